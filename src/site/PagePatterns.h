#pragma once

#include "SiteAddresses.h"

#include <QRegularExpression>
#include <QString>

// What the page readers share: how their patterns are matched, the link pattern, and
// the album directory that relative links on album pages point into.
namespace AlbumFun::PagePatterns {

// A link: its target (group 1) and its text (group 2). The text is greedy, so two
// links on one line make one match whose text runs to the line's last "</a>".
inline const QString Link = QString::fromUtf16(uR"re(<a\s+href\s*=\s*"?([^" >]+)"?\s*>(.+)</a>)re");

// Every reader walks all matches left to right, in multi-line mode, case-sensitive;
// "." stops at a line feed and repetition is greedy (the engine's defaults).
inline QRegularExpression Compile(const QString &pattern)
{
    return QRegularExpression(pattern, QRegularExpression::MultilineOption);
}

// The album directory on the main host; "./show.php?i=..." and "./album.php?id=..."
// on the site's pages are relative to it.
inline QString AlbumDirectory()
{
    return SiteAddresses::MainSite() + QStringLiteral("/album/");
}

} // namespace AlbumFun::PagePatterns

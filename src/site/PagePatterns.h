#pragma once

#include "SiteAddresses.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <array>

// The patterns the page readers read the site's pages with, and their matching.
//
// Each pattern is matched as a backtracking regular-expression engine matches it: all
// matches, left to right, without overlap; case-sensitive; "." any character but a line
// feed; "\s" one of tab, line feed, vertical tab, form feed, carriage return and space;
// greedy repetition, the first way that matches winning. The matching is written out
// pattern by pattern instead of being left to such an engine, because the engine's
// backtracking takes time quadratic in the page on hostile pages (a link that is never
// closed, long runs of blanks): here every page is read in time linear in its length.
// The results are the engine's for every text that is valid UTF-16, which every page is
// once decoded (Utf8ToText); a lone surrogate counts as one ordinary character.
namespace AlbumFun::PagePatterns {

// A link: its target (group 1) and its text (group 2). The text is greedy, so two
// links on one line make one match whose text runs to the line's last "</a>".
inline const QString Link = QString::fromUtf16(uR"re(<a\s+href\s*=\s*"?([^" >]+)"?\s*>(.+)</a>)re");
// An image that may be an album's cover: its source (group 1).
inline const QString Cover = QString::fromUtf16(uR"re(<img\s+src\s*=\s*"?([^" >]+)"?\sborder=)re");
// A photo's caption block: the kind letter (group 1, may take no part), the kind icon's
// end (group 2) and the caption, to the line's last "</font>" (group 3).
inline const QString Caption = QString::fromUtf16(
    uR"re(([mv])?(-1.gif'></a></span>)?\s+<b>\s+<font class="small-e">(.+)</font>)re");
// A friend: the account name (group 1) and the shown name (group 2).
inline const QString Option =
    QString::fromUtf16(uR"re(<option\svalue=([^" >]+)>([^" >]+)</option>)re");
// The file a photo page names (group 1).
inline const QString FileParameter = QString::fromUtf16(uR"re(file=(http://[^"]+)" />)re");

// One match: where it stands in the text and where each group stands.
struct Match {
    qsizetype start = 0;
    qsizetype end = 0;
    // Group n (1 to 3) is [groupStart[n - 1], groupEnd[n - 1]); start -1 when it took no
    // part in the match.
    std::array<qsizetype, 3> groupStart{-1, -1, -1};
    std::array<qsizetype, 3> groupEnd{-1, -1, -1};

    // The text of group n; empty when it took no part.
    QStringView captured(QStringView text, int group) const
    {
        const qsizetype from = groupStart[group - 1];
        return from < 0 ? QStringView() : text.sliced(from, groupEnd[group - 1] - from);
    }
};

// Every match of the pattern of that name in the text, in order.
QList<Match> linkMatches(QStringView text);
QList<Match> coverMatches(QStringView text);
QList<Match> captionMatches(QStringView text);
QList<Match> optionMatches(QStringView text);
QList<Match> fileParameterMatches(QStringView text);

// The album directory on the main host; "./show.php?i=..." and "./album.php?id=..."
// on the site's pages are relative to it.
inline QString albumDirectory()
{
    return SiteAddresses::mainSite() + QStringLiteral("/album/");
}

} // namespace AlbumFun::PagePatterns

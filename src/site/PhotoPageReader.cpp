#include "PhotoPageReader.h"

#include "AlbumFun.h"
#include "PageAccess.h"
#include "PagePatterns.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace AlbumFun {

namespace {

const QString PhotoLinkTarget = QStringLiteral("./show.php?i=");

// The attribute that the first photo of a page carries after its target; it would keep
// the link pattern from matching that link.
const QString FirstPicAttribute = QStringLiteral(" id=\"FirstPic\"");

// The picture address inside a photo link's text: the thumbnail's source, taken to the
// full-size picture by dropping the thumbnail folder.
QString pictureAddress(const QString &linkText)
{
    const QString thumbnail =
        TextBetween(linkText, QStringLiteral("<img src=\""), QStringLiteral("\""), QString());
    return ReplaceText(thumbnail, QStringLiteral("thumbs/t"), QString());
}

// The text without leading and trailing blanks (the space character only).
QString trimBlanks(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == u' ')
        ++first;
    while (last > first && text[last - 1] == u' ')
        --last;
    return text.mid(first, last - first);
}

// The text with every UTF-16 unit in upper case, unit for unit, so that positions in it
// are positions in the original text.
QString upperUnits(const QString &text)
{
    QString upper = text;
    for (QChar &unit : upper)
        unit = unit.toUpper();
    return upper;
}

} // namespace

QStringList ParsePhotoLinks(const QString &text)
{
    static const QRegularExpression link = PagePatterns::Compile(PagePatterns::Link);
    const QString page = ReplaceText(text, FirstPicAttribute, QString());
    QStringList photos;
    for (auto matches = link.globalMatch(page); matches.hasNext();) {
        const QRegularExpressionMatch match = matches.next();
        const QString target = match.captured(1);
        if (!target.contains(PhotoLinkTarget))
            continue;
        photos << pictureAddress(match.captured(2))
               << PagePatterns::AlbumDirectory() + target.mid(2);
    }
    return photos;
}

QStringList ParsePhotoCaptions(const QString &text)
{
    static const QRegularExpression caption = PagePatterns::Compile(
        uR"re(([mv])?(-1.gif'></a></span>)?\s+<b>\s+<font class="small-e">(.+)</font>)re"_s);
    QStringList captions;
    for (auto matches = caption.globalMatch(text); matches.hasNext();) {
        const QRegularExpressionMatch match = matches.next();
        QString kind = trimBlanks(match.captured(1));
        if (kind.isEmpty())
            kind = QStringLiteral(" ");
        captions << u'@' + kind + u'@' + trimBlanks(match.captured(3));
    }
    return captions;
}

QString FindFileAddress(const QString &address)
{
    return FindFileAddress(address, GetPageText);
}

QString FindFileAddress(const QString &address, const PageTextSource &fetchPage)
{
    static const QRegularExpression file =
        PagePatterns::Compile(uR"re(file=(http://[^"]+)" />)re"_s);
    QString found = address;
    for (auto matches = file.globalMatch(fetchPage(address)); matches.hasNext();)
        found = matches.next().captured(1);
    return found;
}

QString TextBetween(const QString &text, const QString &startMarker, const QString &endMarker,
                    const QString &defaultText)
{
    const QString upper = upperUnits(text);
    const qsizetype start = upper.indexOf(upperUnits(startMarker));
    if (start < 0)
        return defaultText;
    const qsizetype from = start + startMarker.size();
    const qsizetype end = upper.indexOf(upperUnits(endMarker), from);
    if (end < 0)
        return defaultText;
    return text.mid(from, end - from);
}

} // namespace AlbumFun

#include "PhotoPageReader.h"

#include "PagePatterns.h"
#include "base/AlbumFun.h"
#include "base/TextSearch.h"

namespace AlbumFun {

namespace {

const QString PhotoLinkTarget = QStringLiteral("./show.php?i=");

// The attribute that the first photo of a page carries after its target; it would keep
// the link pattern from matching that link.
const QString FirstPicAttribute = QStringLiteral(" id=\"FirstPic\"");

// The unit in upper case; letters of ASCII, by far the most of a page, without a lookup.
char16_t upperUnit(QChar unit)
{
    const char16_t c = unit.unicode();
    if (c < 0x80)
        return c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c;
    return unit.toUpper().unicode();
}

// Where `marker` first stands in `text` at or after `from`, unit by unit in upper case;
// -1 when it does not.
qsizetype indexOfUpper(QStringView text, QStringView marker, qsizetype from)
{
    if (marker.isEmpty())
        return from <= text.size() ? from : -1;
    const char16_t first = upperUnit(marker.front());
    for (qsizetype at = from; at + marker.size() <= text.size(); ++at) {
        if (upperUnit(text[at]) != first)
            continue;
        qsizetype i = 1;
        while (i < marker.size() && upperUnit(text[at + i]) == upperUnit(marker[i]))
            ++i;
        if (i == marker.size())
            return at;
    }
    return -1;
}

QStringView textBetween(QStringView text, QStringView startMarker, QStringView endMarker,
                        bool *found)
{
    *found = false;
    const qsizetype start = indexOfUpper(text, startMarker, 0);
    if (start < 0)
        return {};
    const qsizetype from = start + startMarker.size();
    const qsizetype end = indexOfUpper(text, endMarker, from);
    if (end < 0)
        return {};
    *found = true;
    return text.sliced(from, end - from);
}

// The picture address inside a photo link's text: the thumbnail's source, taken to the
// full-size picture by dropping the thumbnail folder.
QString pictureAddress(QStringView linkText)
{
    bool found = false;
    const QStringView thumbnail = textBetween(linkText, u"<img src=\"", u"\"", &found);
    return ReplaceText(thumbnail.toString(), QStringLiteral("thumbs/t"), QString());
}

// The text without leading and trailing blanks (the space character only).
QString trimBlanks(QStringView text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == u' ')
        ++first;
    while (last > first && text[last - 1] == u' ')
        --last;
    return text.sliced(first, last - first).toString();
}

} // namespace

QStringList ParsePhotoLinks(const QString &text)
{
    const QString page = ReplaceText(text, FirstPicAttribute, QString());
    const QString albumDirectory = PagePatterns::albumDirectory();
    QStringList photos;
    for (const PagePatterns::Match &match : PagePatterns::linkMatches(page)) {
        const QStringView target = match.captured(page, 1);
        if (findText(target, PhotoLinkTarget) < 0)
            continue;
        photos << pictureAddress(match.captured(page, 2))
               << QString(albumDirectory).append(target.sliced(2));
    }
    return photos;
}

QStringList ParsePhotoCaptions(const QString &text)
{
    QStringList captions;
    for (const PagePatterns::Match &match : PagePatterns::captionMatches(text)) {
        QString kind = trimBlanks(match.captured(text, 1));
        if (kind.isEmpty())
            kind = QStringLiteral(" ");
        captions << u'@' + kind + u'@' + trimBlanks(match.captured(text, 3));
    }
    return captions;
}

QString FindFileAddress(const QString &address, const PageTextSource &fetchPage)
{
    const QString page = fetchPage(address);
    const QList<PagePatterns::Match> matches = PagePatterns::fileParameterMatches(page);
    return matches.isEmpty() ? address : matches.last().captured(page, 1).toString();
}

} // namespace AlbumFun

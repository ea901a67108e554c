#include "AlbumListReader.h"

#include "AlbumFun.h"
#include "PageAccess.h"
#include "PagePatterns.h"
#include "SiteAddresses.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace AlbumFun {

namespace {

// The texts that follow the album count on page 1 of a list, tried in this order; the
// first one that occurs anywhere on the page is used.
const QString CountMarkers[] = {
    QStringLiteral("本相簿\t\t  </font>"),
    QStringLiteral("Albums\t\t  </font>"),
    QStringLiteral("Albums，          Capacity Usage"),
    QStringLiteral("本相簿，          空間使用狀況"),
};

// The count stands in the six characters before the marker.
constexpr qsizetype CountWidth = 6;
constexpr int AlbumsPerListPage = 20;

const QString AlbumLinkTarget = QStringLiteral("./album.php?id=");

// Where the first marker found stands in the page; -1 when none does.
qsizetype findCountMarker(const QString &page)
{
    for (const QString &marker : CountMarkers) {
        const qsizetype at = page.indexOf(marker);
        if (at >= 0)
            return at;
    }
    return -1;
}

// The decimal number at the start of the text, blanks, tabs and line feeds ignored
// wherever they stand; 0 when it begins with anything else.
int readCount(QStringView text)
{
    int count = 0;
    for (const QChar character : text) {
        if (character == u' ' || character == u'\t' || character == u'\n')
            continue;
        if (character < u'0' || character > u'9')
            break;
        count = count * 10 + (character.unicode() - u'0');
    }
    return count;
}

// How many list pages hold `count` albums; at least one.
int listPageCount(int count)
{
    return (count - 1) / AlbumsPerListPage + 1;
}

// The icon that marks a locked album inside its link text, written exactly as the
// site writes it.
QString keyIconTag()
{
    return QStringLiteral("<img border='0' src='http://") +
           QLatin1String(SiteAddresses::PictureHost) +
           QStringLiteral("/photos/icon/album/key.gif'>");
}

QString albumTitle(const QString &linkText)
{
    return ReplaceText(linkText.chopped(1), keyIconTag(), LockMark);
}

QString albumAddress(const QString &target)
{
    const QString absolute = ReplaceText(
        target, AlbumLinkTarget, PagePatterns::AlbumDirectory() + QStringLiteral("album.php?id="));
    return ReplaceText(absolute, QStringLiteral("amp;"), QString());
}

// Title and address of every album link, in document order.
QStringList readAlbums(const QString &text)
{
    static const QRegularExpression link = PagePatterns::Compile(PagePatterns::Link);
    QStringList albums;
    for (auto matches = link.globalMatch(text); matches.hasNext();) {
        const QRegularExpressionMatch match = matches.next();
        const QString target = match.captured(1);
        if (!target.contains(AlbumLinkTarget))
            continue;
        albums << albumTitle(match.captured(2)) << albumAddress(target);
    }
    return albums;
}

// A source counts as a cover when it lies on one of the picture servers (a name ending
// in "." and the picture host) or is the site's placeholder cover.
bool isCover(const QString &source)
{
    return source.contains(u'.' + QLatin1String(SiteAddresses::PictureHost)) ||
           source.contains(QLatin1String(SiteAddresses::Domain) +
                           QStringLiteral("/photos/icon/cover.gif"));
}

// Every cover picture address, in document order.
QStringList readCovers(const QString &text)
{
    static const QRegularExpression image =
        PagePatterns::Compile(uR"re(<img\s+src\s*=\s*"?([^" >]+)"?\sborder=)re"_s);
    QStringList covers;
    for (auto matches = image.globalMatch(text); matches.hasNext();) {
        const QString source = matches.next().captured(1);
        if (isCover(source))
            covers << ReplaceText(source, QStringLiteral("amp;"), QString());
    }
    return covers;
}

// Albums (title, address pairs) and covers paired by position.
QStringList withCovers(const QStringList &albums, const QStringList &covers)
{
    QStringList list;
    list.reserve(albums.size() + covers.size());
    for (qsizetype album = 0; album < covers.size(); ++album)
        list << albums[2 * album] << albums[2 * album + 1] << covers[album];
    return list;
}

} // namespace

QStringList GetAlbumList(const QString &account, int &stride)
{
    return GetAlbumList([&account](int page) { return GetAlbumListPage(account, page); }, stride);
}

QStringList GetAlbumList(const AlbumListPageSource &fetchPage, int &stride)
{
    QString text = fetchPage(1);
    const qsizetype marker = findCountMarker(text);
    if (marker >= 0) {
        const qsizetype countStart = qMax<qsizetype>(0, marker - CountWidth);
        const int pages =
            listPageCount(readCount(QStringView(text).sliced(countStart, marker - countStart)));
        for (int page = 2; page <= pages; ++page)
            text += fetchPage(page);
    }
    return ParseAlbumList(text, stride);
}

QStringList ParseAlbumList(const QString &text, int &stride)
{
    const QStringList albums = readAlbums(text);
    if (albums.isEmpty())
        return {};
    const QStringList covers = readCovers(text);
    if (covers.size() * 2 == albums.size()) {
        stride = 3;
        return withCovers(albums, covers);
    }
    stride = 2;
    return albums;
}

} // namespace AlbumFun

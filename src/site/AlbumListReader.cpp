#include "AlbumListReader.h"

#include "PagePatterns.h"
#include "SiteAddresses.h"
#include "base/AlbumFun.h"
#include "base/TextSearch.h"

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
const QString KeyIconTag = QStringLiteral("<img border='0' src='http://") +
                           QLatin1String(SiteAddresses::PictureHost) +
                           QStringLiteral("/photos/icon/album/key.gif'>");

const QString AlbumPageScript = PagePatterns::albumDirectory() + QStringLiteral("album.php?id=");
const QString AmpersandEntityRest = QStringLiteral("amp;");

QString albumTitle(QStringView linkText)
{
    return ReplaceText(linkText.chopped(1).toString(), KeyIconTag, LockMark);
}

// `piece` with every "amp;" removed, appended to `address`.
void appendWithoutAmp(QString &address, QStringView piece)
{
    qsizetype from = 0;
    for (qsizetype at = findText(piece, AmpersandEntityRest); at >= 0;
         at = findText(piece, AmpersandEntityRest, from)) {
        address.append(piece.sliced(from, at - from));
        from = at + AmpersandEntityRest.size();
    }
    address.append(piece.sliced(from));
}

// The target with every "./album.php?id=" replaced by the album page script, then every
// "amp;" removed, so that "&amp;" reads "&". Both in one pass, starting at the first
// "./album.php?id=" (`first`): the script holds no "amp;" and cannot form one with the
// text beside it, so the "amp;" to remove are those of the pieces between the scripts.
QString albumAddress(QStringView target, qsizetype first)
{
    QString address;
    address.reserve(target.size() + AlbumPageScript.size());
    qsizetype from = 0;
    for (qsizetype at = first; at >= 0; at = findText(target, AlbumLinkTarget, from)) {
        appendWithoutAmp(address, target.sliced(from, at - from));
        address.append(AlbumPageScript);
        from = at + AlbumLinkTarget.size();
    }
    appendWithoutAmp(address, target.sliced(from));
    return address;
}

// Title and address of every album link, in document order.
QStringList readAlbums(const QString &text)
{
    const QList<PagePatterns::Match> links = PagePatterns::linkMatches(text);
    QStringList albums;
    albums.reserve(2 * links.size());
    for (const PagePatterns::Match &match : links) {
        const QStringView target = match.captured(text, 1);
        const qsizetype first = findText(target, AlbumLinkTarget);
        if (first < 0)
            continue;
        albums << albumTitle(match.captured(text, 2)) << albumAddress(target, first);
    }
    return albums;
}

// A source counts as a cover when it lies on one of the picture servers (a name ending
// in "." and the picture host) or is the site's placeholder cover.
const QString PictureServer = u'.' + QLatin1String(SiteAddresses::PictureHost);
const QString PlaceholderCover =
    QLatin1String(SiteAddresses::Domain) + QStringLiteral("/photos/icon/cover.gif");

bool isCover(QStringView source)
{
    return findText(source, PictureServer) >= 0 || findText(source, PlaceholderCover) >= 0;
}

// Every cover picture address, in document order.
QStringList readCovers(const QString &text)
{
    QStringList covers;
    for (const PagePatterns::Match &match : PagePatterns::coverMatches(text)) {
        const QStringView source = match.captured(text, 1);
        if (isCover(source))
            covers << ReplaceText(source.toString(), AmpersandEntityRest, QString());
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

QString unmarkedTitle(const QString &title)
{
    return ReplaceText(title, LockMark, QString());
}

int listPageCount(const QString &firstPage)
{
    const qsizetype marker = findCountMarker(firstPage);
    if (marker < 0)
        return 1;
    const qsizetype countStart = qMax<qsizetype>(0, marker - CountWidth);
    return listPageCount(readCount(QStringView(firstPage).sliced(countStart, marker - countStart)));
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

/*
 * Builds each album-site page as UTF-8 HTML. Helpers in the anonymous namespace produce fragments:
 * the header, count block, album and photo cells, rows of page links and the breadcrumb path. The
 * public functions join these fragments and wrap them with document(). Accounts, albums and photos
 * come in as arguments; only siteHomePage reads the world singleton itself. Both grids hold four
 * cells a row, and nothing is kept between calls.
 */
#include "SitePages.h"

#include "site/SiteAddresses.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace SitePages {

namespace {

using DemoWorld::Account;
using DemoWorld::Album;
using DemoWorld::Photo;

// With 45 albums the list has (45 + 19) / 20 = 3 pages, and page 3 holds albums 40 to 44.
constexpr int AlbumsPerListPage = 20;
// Used for both grids, the album list and an album's photos, to start a new table row.
constexpr int PhotosPerRow = 4;

QString iconAddress(const QString &name)
{
    return u"http://"_s + QLatin1String(SiteAddresses::PictureHost) + u"/photos/icon/"_s + name;
}

// The tag that marks a locked album's link, written exactly as the site writes it.
QString keyIconTag()
{
    // Uses single quotes, unlike the double-quoted tags elsewhere in these pages.
    return u"<img border='0' src='"_s + iconAddress(u"album/key.gif"_s) + u"'>"_s;
}

// Title and body go in unescaped, so each caller escapes what needs it: unknownAccountPage,
// errorPage, and the caption and account name where they escape.
QByteArray document(const QString &title, const QString &body)
{
    const QString html =
        u"<html>\n<head>\n"
        u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
        u"<title>"_s +
        title + u"</title>\n</head>\n<body bgcolor=\"#ffffff\">\n"_s + body +
        u"</body>\n</html>\n"_s;
    return html.toUtf8();
}

// An empty visitor leaves out the logged-in line; a non-empty name is inserted unescaped.
QString header(const QString &visitor)
{
    QString text = u"<table width=\"100%\"><tr><td>\n<img src=\""_s + iconAddress(u"logo.gif"_s) +
                   u"\" border=\"0\" alt=\"PhotoAlbum\">\n</td></tr></table>\n"_s;
    if (!visitor.isEmpty())
        text += u"<div class=\"user\">已登入："_s + visitor + u"</div>\n"_s;
    return text;
}

// Each marker is the text that follows the count. A value outside the enum falls through to an
// empty string.
QString countMarker(DemoWorld::CountMarker marker)
{
    switch (marker) {
    case DemoWorld::CountMarker::ChineseTabs:
        return u"本相簿\t\t  </font>"_s;
    case DemoWorld::CountMarker::EnglishTabs:
        return u"Albums\t\t  </font>"_s;
    case DemoWorld::CountMarker::EnglishUsage:
        return u"Albums，          Capacity Usage: 3.2 MB / 1024 MB</font>"_s;
    case DemoWorld::CountMarker::ChineseUsage:
        return u"本相簿，          空間使用狀況：1.8 MB / 1024 MB</font>"_s;
    }
    return QString();
}

// The count stands right-aligned before the marker, so the six characters in front of
// the marker hold blanks and the number.
QString countBlock(const Account &account)
{
    // The field width of 7 right-aligns the count, followed by one space. For 12 albums, five
    // blanks, "12" and a blank come before the marker.
    return u"<table class=\"summary\"><tr><td>\n<font class=\"small-e\">\n"_s +
           QStringLiteral("%1 ").arg(account.albums.size(), 7) + countMarker(account.marker) +
           u"\n</td></tr></table>\n"_s;
}

QString friendsBlock(const Account &account)
{
    // With no friend options the whole form is left out.
    if (account.friendOptions.isEmpty())
        return QString();
    // The option strings are joined one per line and inserted as they are.
    return u"<form name=\"friendlist\" method=\"get\" action=\"/album/\">\n"
           u"<select name=\"id\" onchange=\"location.href='/album/'+this.value\">\n"
           u"<option value=\"\">好友的相簿</option>\n"_s +
           account.friendOptions.join(u'\n') + u"\n</select>\n</form>\n"_s;
}

QString albumLinkText(const Album &album)
{
    // AtEnd places the key last with no trailing space; the other placements end with a space.
    switch (album.keyIcon) {
    case DemoWorld::KeyIcon::None:
        return album.title + u' ';
    case DemoWorld::KeyIcon::BeforeTitle:
        return keyIconTag() + album.title + u' ';
    case DemoWorld::KeyIcon::AfterTitle:
        return album.title + keyIconTag() + u' ';
    case DemoWorld::KeyIcon::AtEnd:
        return album.title + keyIconTag();
    }
    return album.title;
}

QString albumTarget(const Album &album)
{
    // Book 0 means the address has no book parameter; "&amp;" is the ampersand as escaped inside
    // HTML.
    QString target = u"./album.php?id="_s + album.account;
    if (album.book != 0)
        target += u"&amp;book="_s + QString::number(album.book);
    return target;
}

// The cover's anchor opens on a line of its own, so that the cover is not read as a
// second link to the album.
QString albumCell(const Album &album)
{
    const QString target = albumTarget(album);
    // Only the title link's href depends on quotedLink; the cover link's href is always quoted.
    const QString href = album.quotedLink ? u'"' + target + u'"' : target;
    QString cell = u"<td align=\"center\" valign=\"top\" width=\"25%\">\n"_s;
    // An album without a cover shows placeholder text instead of a linked image.
    if (album.coverAddress.isEmpty())
        cell += u"<div class=\"nocover\">尚無封面</div>\n"_s;
    else
        cell += u"<a href=\""_s + target + u"\">\n<img src=\""_s + album.coverAddress +
                u"\" border=\"0\" width=\"160\" height=\"120\" alt=\"\"></a><br>\n"_s;
    cell += u"<a href="_s + href + u'>' + albumLinkText(album) + u"</a>\n"_s;
    // The count is the album's whole number of photos, not the photos on one page.
    cell += u"<br><font class=\"small-e\">"_s + QString::number(album.photos.size()) +
            u" 張相片</font>\n</td>\n"_s;
    return cell;
}

QString listPageLinks(const Account &account, int pages, int current)
{
    // A single page gets no link row at all.
    if (pages <= 1)
        return QString();
    QString links = u"<div class=\"pages\">頁次：\n"_s;
    // The current page is shown bold and unlinked. The other pages link to
    // "/album/<name>&page=<n>", the form answerAlbumList parses.
    for (int page = 1; page <= pages; ++page) {
        if (page == current)
            links += u"<b>"_s + QString::number(page) + u"</b>\n"_s;
        else
            links += u"<a href=\"/album/"_s + account.name + u"&page="_s + QString::number(page) +
                     u"\">"_s + QString::number(page) + u"</a>\n"_s;
    }
    return links + u"</div>\n"_s;
}

QString albumPageAddress(const Album &album, int page)
{
    // The page address is "./" + album.query() + "&page=" + n.
    return u"./"_s + album.query() + u"&page="_s + QString::number(page);
}

// The pages that page `current` links to: all of them, or a window that reaches past
// page 10 only as the reader goes further.
int lastLinkedPage(const Album &album, int current)
{
    const int pages = album.pageCount();
    if (album.pageLinks == DemoWorld::PageLinks::All)
        return pages;
    // For 30 pages: current 3 gives min(30, max(10, 8)) = 10, current 12 gives 17, and current 28
    // gives 30.
    return qMin(pages, qMax(10, current + 5));
}

QString albumPageLinks(const Album &album, int current)
{
    // Gives no row for a single-page album, even one that has PageLinks::All.
    if (album.pageCount() <= 1)
        return QString();
    const int last = lastLinkedPage(album, current);
    QString links = u"<div class=\"pages\">頁次：\n"_s;
    for (int page = 1; page <= last; ++page) {
        if (page == current)
            links += u"<b>"_s + QString::number(page) + u"</b>\n"_s;
        else
            links += u"<a href=\""_s + albumPageAddress(album, page) + u"\">"_s +
                     QString::number(page) + u"</a>\n"_s;
    }
    // A "next page" link is added whenever a later page exists.
    if (current < album.pageCount())
        links += u"<a href=\""_s + albumPageAddress(album, current + 1) + u"\">下一頁</a>\n"_s;
    return links + u"</div>\n"_s;
}

QString photoTarget(const Album &album, const Photo &photo)
{
    // The photo is named by its id in "i" and the album's account in "id", plus book when it is
    // not 0.
    QString target = u"./show.php?i="_s + QString::number(photo.id) + u"&amp;id="_s + album.account;
    if (album.book != 0)
        target += u"&amp;book="_s + QString::number(album.book);
    return target;
}

// One photo: the link with its thumbnail on one line, then the kind icon of a marked
// photo, then the caption block.
QString photoCell(const Album &album, const Photo &photo, bool first)
{
    // capitalImageTag only switches the thumbnail's markup to upper case; the attributes are the
    // same.
    const QString image = photo.capitalImageTag
                              ? u"<IMG SRC=\""_s + photo.thumbnailAddress() +
                                    u"\" WIDTH=\"160\" HEIGHT=\"120\" BORDER=\"0\" ALT=\"\">"_s
                              : u"<img src=\""_s + photo.thumbnailAddress() +
                                    u"\" width=\"160\" height=\"120\" border=\"0\" alt=\"\">"_s;
    // Only the first cell on each page gets id="FirstPic".
    QString cell = u"<td align=\"center\" valign=\"top\" width=\"25%\">\n<a href=\""_s +
                   photoTarget(album, photo) + u'"' + (first ? u" id=\"FirstPic\""_s : QString()) +
                   u'>' + image + u"</a>\n"_s;
    // A marked photo gets a kind icon named "icon_<kind>-1.gif" linking to media.php. An unmarked
    // photo gets a bare line break.
    if (photo.isMarked())
        cell += u"<br><span class=\"kind\"><a href='/album/media.php'><img src='"_s +
                iconAddress(u"icon_"_s + photo.kind + u"-1.gif"_s) + u"'></a></span>\n"_s;
    else
        cell += u"<br>\n"_s;
    // The caption is inserted unescaped here; photoPage escapes it.
    cell += u"<b>\n<font class=\"small-e\">"_s + photo.caption + u"</font></b>\n</td>\n"_s;
    return cell;
}

QString albumPath(const Album &album)
{
    // The breadcrumb shows the account as a link, then the album title, both unescaped.
    return u"<div class=\"path\"><a href=\"/album/"_s + album.account + u"\">"_s + album.account +
           u"</a> &gt; "_s + album.title + u"</div>\n"_s;
}

} // namespace

QByteArray albumListPage(const Account &account, int page, const QString &visitor)
{
    // Always at least 1 page, so an account with no albums still gets page 1 with an empty table.
    const int pages =
        qMax(1, int((account.albums.size() + AlbumsPerListPage - 1) / AlbumsPerListPage));
    QString body = header(visitor) + u"<h2>"_s + account.shownName + u" 的相簿</h2>\n"_s +
                   friendsBlock(account) + countBlock(account) +
                   u"<table class=\"albums\" cellspacing=\"8\">\n<tr>\n"_s;
    // Page 2 covers indexes 20 to 39. A page past the end gives first ≥ size, so the loop draws
    // nothing. SiteServer passes a page of 1 or more.
    const qsizetype first = qsizetype(page - 1) * AlbumsPerListPage;
    const qsizetype end = qMin(account.albums.size(), first + AlbumsPerListPage);
    for (qsizetype i = first; i < end; ++i) {
        // A new row starts when i - first reaches 4, 8 and so on, so rows restart on every page.
        if (i > first && (i - first) % PhotosPerRow == 0)
            body += u"</tr>\n<tr>\n"_s;
        body += albumCell(account.albums[i]);
    }
    body += u"</tr>\n</table>\n"_s + listPageLinks(account, pages, page);
    return document(account.shownName + u" 的相簿"_s, body);
}

QByteArray unknownAccountPage(const QString &name)
{
    return document(u"查無此帳號"_s,
                    header(QString()) + u"<p>查無此帳號："_s + name.toHtmlEscaped() + u"</p>\n"_s);
}

QByteArray albumPage(const Album &album, int page, const QString &visitor)
{
    QString body = header(visitor) + albumPath(album) +
                   u"<table class=\"photos\" cellspacing=\"8\">\n<tr>\n"_s;
    // Same paging as the album list, but with the album's own photosPerPage.
    const qsizetype first = qsizetype(page - 1) * album.photosPerPage;
    const qsizetype end = qMin(album.photos.size(), first + album.photosPerPage);
    for (qsizetype i = first; i < end; ++i) {
        if (i > first && (i - first) % PhotosPerRow == 0)
            body += u"</tr>\n<tr>\n"_s;
        // i == first flags the page's first photo for the FirstPic id.
        body += photoCell(album, album.photos[i], i == first);
    }
    body += u"</tr>\n</table>\n"_s + albumPageLinks(album, page);
    return document(album.title, body);
}

QByteArray passwordPage(const Album &album, bool refused)
{
    // The header always leaves out the visitor here, so a logged-in visitor's name is not shown on
    // the locked page.
    QString body = header(QString()) + albumPath(album) + u"<div class=\"locked\">\n"_s +
                   keyIconTag() + u" 此相簿需要密碼才能觀看\n"_s;
    // The refusal line is in English, unlike the rest of the page.
    if (refused)
        body += u"<p class=\"error\">Password is incorrect, please try again.</p>\n"_s;
    // The form posts to albumTarget, the same album.php address the album link uses, where
    // answerAlbum checks "passwd".
    body += u"<form method=\"post\" action=\""_s + albumTarget(album) +
            u"\">\n請輸入密碼：<input type=\"password\" name=\"passwd\" size=\"12\">\n"
            u"<input type=\"submit\" name=\"submit\" value=\"確定\">\n</form>\n</div>\n"_s;
    return document(album.title, body);
}

QByteArray photoPage(const Album &album, const Photo &photo)
{
    QString body = header(QString()) + albumPath(album);
    // An unmarked photo shows its picture. A marked photo with no media address gets a removal
    // note. Otherwise a marked photo gets the Flash player with file=<mediaAddress>.
    if (!photo.isMarked()) {
        body += u"<div class=\"photo\"><img src=\""_s + photo.pictureAddress() +
                u"\" border=\"0\" alt=\"\"></div>\n"_s;
    } else if (photo.mediaAddress.isEmpty()) {
        body += u"<p>此影音檔已被移除。</p>\n"_s;
    } else {
        const QString player = iconAddress(u"player.swf"_s);
        body += u"<object width=\"480\" height=\"360\">\n<param name=\"movie\" value=\""_s +
                player + u"\" />\n<param name=\"flashvars\" value=\"file="_s + photo.mediaAddress +
                u"\" />\n<embed src=\""_s + player +
                u"\" width=\"480\" height=\"360\" flashvars=\"file="_s + photo.mediaAddress +
                u"\" />\n</object>\n"_s;
    }
    // Unlike in the album grid, the caption is escaped here.
    body += u"<p class=\"caption\">"_s + photo.caption.toHtmlEscaped() + u"</p>\n"_s;
    return document(album.title, body);
}

QByteArray loginPage()
{
    return document(u"登入"_s,
                    header(QString()) +
                        u"<form method=\"post\" action=\"/lib/login.php\">\n"
                        u"<input type=\"hidden\" name=\"location\" value=\"/index.php\">\n"
                        u"帳號：<input type=\"text\" name=\"userid\" size=\"12\">\n"
                        u"密碼：<input type=\"password\" name=\"passwd\" size=\"12\">\n"
                        u"<input type=\"submit\" name=\"submit\" value=\"登入\">\n</form>\n"_s);
}

QByteArray loginReply(const QString &user, bool accepted)
{
    // The user name in the accepted reply is inserted unescaped.
    if (accepted)
        return document(u"登入成功"_s,
                        u"<p>歡迎回來，<font color=blue>"_s + user +
                            u"</font></p>\n<p><a href=\"/index.php\">回首頁</a></p>\n"_s);
    // The login page's whole document is turned back into text and placed after the error line, so
    // the failed reply offers the form again.
    return document(u"登入失敗"_s,
                    u"<p>登入失敗：帳號或密碼錯誤。</p>\n"_s + QString::fromUtf8(loginPage()));
}

QByteArray siteHomePage(const QString &visitor)
{
    QString body = header(visitor) + u"<h2>PhotoAlbum 相簿</h2>\n<ul>\n"_s;
    // Lists every account of the world in its own order. The name is unescaped in the href and
    // escaped in the parentheses.
    for (const Account &account : DemoWorld::World::instance().accounts())
        body += u"<li><a href=\"/album/"_s + account.name + u"\">"_s + account.shownName +
                u"</a> ("_s + account.name.toHtmlEscaped() + u")</li>\n"_s;
    body += u"</ul>\n<p><a href=\"/lib/login.php\">登入</a></p>\n"_s;
    return document(u"PhotoAlbum"_s, body);
}

QByteArray makerHomePage()
{
    // A fixed page that takes no input.
    return document(u"Pixhaven"_s, u"<h1>Pixhaven</h1>\n<p>把相簿整本備份到自己的電腦。</p>\n"
                                   u"<p><a href=\"/?Pixhaven\">下載最新版</a></p>\n"_s);
}

QByteArray errorPage(int status, const QString &address)
{
    // Only 404 gets a reason phrase; 429 and 502 give just "429" and "502".
    const QString title = QString::number(status) + (status == 404 ? u" Not Found"_s : QString());
    return document(title,
                    u"<h1>"_s + title + u"</h1>\n<p>"_s + address.toHtmlEscaped() + u"</p>\n"_s);
}

} // namespace SitePages

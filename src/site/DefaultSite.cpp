/*
 * DefaultSite keeps no state: every method is const and works only from its arguments and the
 * constants below, so calls may come in any order. Reading is handed to the page readers, and
 * their flat string lists are regrouped into Album and Photo records. Forms and addresses are
 * built by joining this site's fixed pieces with the caller's values.
 */
#include "DefaultSite.h"

#include "AlbumListReader.h"
#include "AlbumPages.h"
#include "FriendListReader.h"
#include "PageAccess.h"
#include "PhotoNaming.h"
#include "PhotoPageReader.h"
#include "SiteAddresses.h"
#include "base/AlbumFun.h"
#include "http/HttpFun.h"
#include "http/URLStruct.h"

namespace {

// Each marker is found with a case-sensitive substring search anywhere in the reply.
const QString NoSuchAccountText = QStringLiteral("查無此帳號");
const QString BookKey = QStringLiteral("&book=");
const QString PageKey = QStringLiteral("&page=");
const QString PasswordRefused = QStringLiteral("Password is incorrect");
// These submit pieces are url-encoded already and are appended unchanged; only the user's values
// pass through HttpFun::FormValue.
const QByteArray AlbumPasswordSubmit = QByteArrayLiteral("&submit=%E7%A2%BA%E5%AE%9A");
const QByteArray LoginLocation = QByteArrayLiteral("location=%2Findex.php&userid=");
const QByteArray LoginSubmit = QByteArrayLiteral("&submit=%E7%99%BB%E5%85%A5");

} // namespace

QString DefaultSite::listPageAddress(const QString &account, int page) const
{
    return AlbumFun::albumListPageAddress(account, page);
}

int DefaultSite::listPageCount(const QString &firstPage) const
{
    return AlbumFun::listPageCount(firstPage);
}

QList<AlbumSite::Album> DefaultSite::readAlbumList(const QString &pages) const
{
    // ParseAlbumList takes the stride by reference, and the code checks for 3 afterwards; the loop
    // steps by whatever stride the call leaves.
    int stride = 2;
    const QStringList list = AlbumFun::ParseAlbumList(pages, stride);
    QList<Album> albums;
    // For example, with stride 3 and 8 entries, i=0 and i=3 give two full albums. At i=6, the test
    // 7<8 holds and list.value(8) gives an empty cover. A lone trailing entry is dropped.
    for (qsizetype i = 0; i + 1 < list.size(); i += stride)
        albums.append({list[i], list[i + 1], stride == 3 ? list.value(i + 2) : QString()});
    return albums;
}

QStringList DefaultSite::readFriends(const QString &firstPage) const
{
    return AlbumFun::ParseFriendList(firstPage);
}

bool DefaultSite::saysNoSuchAccount(const QString &firstPage) const
{
    return firstPage.contains(NoSuchAccountText);
}

int DefaultSite::albumNumber(const QString &albumAddress) const
{
    const qsizetype at = albumAddress.indexOf(BookKey);
    if (at < 0)
        return 0;
    const QStringView rest = QStringView(albumAddress).sliced(at + BookKey.size());
    qsizetype digits = 0;
    // For "…&book=123x&page=2" the loop counts three digits and returns 123. No digits gives an
    // empty view, which toInt refuses, so the result is 0.
    while (digits < rest.size() && rest[digits] >= u'0' && rest[digits] <= u'9')
        ++digits;
    bool fits = false;
    const int number = rest.first(digits).toInt(&fits);
    return fits ? number : 0;
}

QString DefaultSite::albumPageAddress(const QString &albumAddress, int page) const
{
    // Page 0 and negative pages also give the bare address; page 3 gives address + "&page=3".
    return page <= 1 ? albumAddress : albumAddress + PageKey + QString::number(page);
}

int DefaultSite::lastLinkedPage(const QString &albumText, int lastPage) const
{
    return AlbumPages::lastLinkedPage(albumText, lastPage);
}

bool DefaultSite::asksForPassword(const QString &pageText) const
{
    return AlbumPages::asksForPassword(pageText);
}

AlbumSite::Form DefaultSite::albumPasswordForm(const QString &albumAddress,
                                               const QString &password) const
{
    // The album's address is both the target and the Referer.
    return {albumAddress, albumAddress,
            "passwd=" + HttpFun::FormValue(password) + AlbumPasswordSubmit};
}

bool DefaultSite::refusesPassword(const QString &replyText) const
{
    return replyText.contains(PasswordRefused);
}

QList<AlbumSite::Photo> DefaultSite::readPhotos(const QString &albumText) const
{
    const QStringList links = AlbumFun::ParsePhotoLinks(albumText);
    const QStringList captions = AlbumFun::ParsePhotoCaptions(albumText);
    // If either list fails IsFilledArray, no photo comes back, even when the other list has
    // entries.
    if (!AlbumFun::IsFilledArray(links) || !AlbumFun::IsFilledArray(captions))
        return {};
    // Captions go with photos by position; a photo left without one is named as if its
    // caption were empty.
    QList<Photo> photos;
    // Links come in pairs, picture then photo page. With 5 links, k takes 0 and 2, making two
    // photos with captions 0 and 1. The odd last link and any extra captions are ignored.
    for (qsizetype k = 0; k + 1 < links.size(); k += 2) {
        const QString caption = captions.value(k / 2);
        photos.append(
            {links[k], caption,
             AlbumFun::ReplaceText(links[k + 1], QStringLiteral("&amp;"), QStringLiteral("&")),
             PhotoNaming::isMarked(caption)});
    }
    return photos;
}

QString DefaultSite::fileAddress(const QString &photoPageText) const
{
    // The lambda ignores the address it is given and hands back the page already read, so the
    // finder works on that text without a fetch.
    return AlbumFun::FindFileAddress(QString(),
                                     [&photoPageText](const QString &) { return photoPageText; });
}

QString DefaultSite::originalAddress(const QString &picture) const
{
    URLStruct record;
    record.SetURL(picture);
    // Scheme, host, path and file are rejoined with 'o' between path and file; nothing else from
    // the address is kept.
    return record.Scheme() + QStringLiteral("://") + record.Host() + record.Path() + u'o' +
           record.File();
}

AlbumSite::Form DefaultSite::loginForm(const QString &userName, const QString &password) const
{
    const QString site = SiteAddresses::mainSite();
    // Both the user name and the password are form-encoded; the target and Referer both sit on the
    // main host.
    return {site + QStringLiteral("/lib/login.php"), site + QStringLiteral("/index.php"),
            LoginLocation + HttpFun::FormValue(userName) +
                "&passwd=" + HttpFun::FormValue(password) + LoginSubmit};
}

bool DefaultSite::loggedIn(const QString &replyText, const QString &userName) const
{
    // The user name is matched exactly as given, case-sensitively, inside the blue font markup.
    return replyText.contains(QStringLiteral("color=blue>") + userName + QStringLiteral("</font>"));
}

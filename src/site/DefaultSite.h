#pragma once

#include "AlbumSite.h"

// The album site the program is made for, at the hosts SiteAddresses names: page 1 of an
// account's list comes through the maker's service, every other page from the site's
// main host, and its pages are read with the page readers of this folder.
class DefaultSite : public AlbumSite {
public:
    QString listPageAddress(const QString &account, int page) const override;
    int listPageCount(const QString &firstPage) const override;
    QList<Album> readAlbumList(const QString &pages) const override;
    QStringList readFriends(const QString &firstPage) const override;
    // The site's page for an account it does not know says "查無此帳號".
    bool saysNoSuchAccount(const QString &firstPage) const override;
    // The leading decimal digits after the first "&book="; 0 when there are none or when
    // they do not fit a 32-bit number.
    int albumNumber(const QString &albumAddress) const override;

    // The album's address, then "&page=" and the number for page 2 on.
    QString albumPageAddress(const QString &albumAddress, int page) const override;
    int lastLinkedPage(const QString &albumText, int lastPage) const override;
    bool asksForPassword(const QString &pageText) const override;
    // "passwd=" + password + "&submit=%E7%A2%BA%E5%AE%9A" posted to the album's address,
    // with that address as the Referer; refused when the reply says "Password is
    // incorrect".
    Form albumPasswordForm(const QString &albumAddress, const QString &password) const override;
    bool refusesPassword(const QString &replyText) const override;
    // Photo links and captions paired by position; "&amp;" in a photo page's address
    // reads "&".
    QList<Photo> readPhotos(const QString &albumText) const override;
    // The last "file=" parameter of the page.
    QString fileAddress(const QString &photoPageText) const override;
    // The same folder on the same host, "o" before the file name, by the same scheme. A
    // port named in the address is not carried over.
    QString originalAddress(const QString &picture) const override;

    // "location=%2Findex.php&userid=" + user name + "&passwd=" + password +
    // "&submit=%E7%99%BB%E5%85%A5" posted to the main host's "/lib/login.php", with its
    // "/index.php" as the Referer. Logged in when the reply names the user in blue
    // ("color=blue>" + user name + "</font>").
    Form loginForm(const QString &userName, const QString &password) const override;
    bool loggedIn(const QString &replyText, const QString &userName) const override;
};

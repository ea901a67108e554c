#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Everything the program knows about an album site, asked through one object: where its
// pages are, how they are read, its forms and the signs its replies give. The copy
// engine and the front ends are handed one and ask it; none of them spells a site's
// address, form field or marker. DefaultSite is the site the program is made for.
//
// Pages go in as decoded text (AlbumFun::Utf8ToText). The facts come out in the
// program's own forms: a locked album's title begins with the lock mark
// (AlbumFun::LockMark), and a photo's caption is a caption entry ("@", kind letter, "@",
// caption; PhotoNaming reads it).
class AlbumSite {
public:
    // An album as the account's list shows it.
    struct Album {
        QString title;   // a locked album's title begins with the lock mark
        QString address; // the album's page address
        QString cover;   // the cover picture's address; empty when the list gives no covers
    };

    // A photo as the album's pages show it.
    struct Photo {
        QString picture;     // the picture's address; empty when the page shows none
        QString caption;     // the caption entry; empty when the pages gave it none
        QString page;        // the photo page's address
        bool marked = false; // a media file: its photo page names the file to fetch
    };

    // A form to post: where it goes, the Referer it goes with and its url-encoded body.
    struct Form {
        QString address;
        QString referer;
        QByteArray body;
    };

    virtual ~AlbumSite() = default;

    // Page `page` (from 1) of the account's album list.
    virtual QString listPageAddress(const QString &account, int page) const = 0;
    // How many list pages the account has, as page 1 tells; 1 when it names no count.
    virtual int listPageCount(const QString &firstPage) const = 0;
    // The albums of the list pages (joined in page order), in list order; empty when the
    // pages name none.
    virtual QList<Album> readAlbumList(const QString &pages) const = 0;
    // The friends page 1 of the list offers: shown name and account name pairs.
    virtual QStringList readFriends(const QString &firstPage) const = 0;
    // Whether page 1 of the list says the site has no such account.
    virtual bool saysNoSuchAccount(const QString &firstPage) const = 0;
    // The number the site gives the album at this address; 0 when it names none.
    virtual int albumNumber(const QString &albumAddress) const = 0;

    // Page `page` (from 1) of the album at `albumAddress`.
    virtual QString albumPageAddress(const QString &albumAddress, int page) const = 0;
    // The album's last page as the pages read so far (joined) link to it; `lastPage` when
    // they link to no later one. Never above AlbumPages::MaxPages.
    virtual int lastLinkedPage(const QString &albumText, int lastPage) const = 0;
    // Whether an album page is the album's password form rather than its photos.
    virtual bool asksForPassword(const QString &pageText) const = 0;
    // The password form of a locked album, and whether its reply refuses the password.
    virtual Form albumPasswordForm(const QString &albumAddress, const QString &password) const = 0;
    virtual bool refusesPassword(const QString &replyText) const = 0;
    // The photos of the album's pages (joined in page order), in order; empty when the
    // pages show no photo or no caption.
    virtual QList<Photo> readPhotos(const QString &albumText) const = 0;
    // The address of the file a marked photo's page names; empty when it names none.
    virtual QString fileAddress(const QString &photoPageText) const = 0;
    // Where a photo's full-size original would be, beside the picture at `picture`.
    virtual QString originalAddress(const QString &picture) const = 0;

    // The login form, and whether its reply says the user is logged in.
    virtual Form loginForm(const QString &userName, const QString &password) const = 0;
    virtual bool loggedIn(const QString &replyText, const QString &userName) const = 0;
};

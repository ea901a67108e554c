#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The demo site's generated world: accounts, their albums and photos, and every file
// the picture servers hold. It is built once, the same on every run, and only read
// afterwards, so any thread may look things up.
namespace DemoWorld {

// The text after the album count on an account's list pages; the program reads the
// count from the six characters before it.
enum class CountMarker {
    ChineseTabs,  // "本相簿\t\t  </font>"
    EnglishTabs,  // "Albums\t\t  </font>"
    EnglishUsage, // "Albums，          Capacity Usage"
    ChineseUsage, // "本相簿，          空間使用狀況"
};

// Which pages an album page links to.
enum class PageLinks {
    All,    // every page of the album, on every page
    Window, // page p links pages 1 to max(10, p + 5), as far as the album goes
};

// Where the key icon stands in a locked album's link text.
enum class KeyIcon {
    None,
    BeforeTitle, // the icon, the title, a blank: the title reads "(需密碼)" + title
    AfterTitle,  // the title, the icon, a blank: the mark ends up after the title
    AtEnd,       // the title, the icon and nothing after it: the tag stays half in the title
};

// What a file on the picture servers is, enough to make its bytes.
struct Asset {
    enum class Kind { Jpeg, Gif, Video, Music };
    Kind kind = Kind::Jpeg;
    int width = 0;
    int height = 0;
    int noise = 0; // grain added to every pixel; more grain, bigger JPEG files
    QString label; // drawn onto the picture
    // Non-zero: a small plain picture padded to this many bytes with comment segments,
    // made in microseconds on any thread (the measurement account's photos).
    int paddedSize = 0;
    // Non-empty: the bytes are made as those of the file at this address are, so the two
    // files are the same picture byte for byte.
    QString madeAs = QString();
};

struct Photo {
    int id = 0;        // the photo page's "i=" key, unique on the site
    QString caption;   // as the album page writes it; may be blank
    QChar kind = u' '; // 'm' (music) or 'v' (video) for a marked photo
    QString file;      // the picture's file name on its server
    QString folder;    // "http://sN.pic.photoalbum.test/photos/<account>/<album>/"
    bool hasOriginal = false;
    bool capitalImageTag = false; // the thumbnail tag written "<IMG SRC="
    QString mediaAddress;  // marked photos: the file their photo page names ("" when removed)
    QString samePictureAs; // non-empty: its picture is that of the photo at this address

    QString pictureAddress() const { return folder + file; }
    QString thumbnailAddress() const { return folder + QStringLiteral("thumbs/t") + file; }
    QString originalAddress() const { return folder + QLatin1Char('o') + file; }
    bool isMarked() const { return kind != u' '; }
};

struct Album {
    QString account;
    int book = 0; // 0: the album has no "&book=" number
    QString title;
    QString password; // empty: not locked
    KeyIcon keyIcon = KeyIcon::None;
    QString coverAddress; // empty: no cover picture on the list page at all
    bool quotedLink = true;
    int photosPerPage = 12;
    PageLinks pageLinks = PageLinks::All;
    // Non-zero: the pictures are padded files of sizes in [smallest, largest] bytes
    // rather than drawn photos.
    int smallestPadded = 0;
    int largestPadded = 0;
    QList<Photo> photos;

    bool isLocked() const { return !password.isEmpty(); }
    int pageCount() const;
    // "album.php?id=<account>&book=<n>" (no "&book=" for an album without a number)
    QString query() const;
    // The album's address on the main host, as the program joins it from the link.
    QString address() const;
};

struct Account {
    QString name;      // the account name, as in the album addresses
    QString shownName; // the name shown in page titles and friend lists
    QString folder;    // the account's folder on the picture servers
    CountMarker marker = CountMarker::ChineseTabs;
    QString loginPassword;     // empty: cannot log in
    QStringList friendOptions; // lines of the friends list, written as they appear
    QList<Album> albums;
};

class World {
public:
    static const World &instance();

    const QList<Account> &accounts() const { return m_accounts; }
    // The account of that name, letters in any case; nullptr when there is none.
    const Account *findAccount(const QString &name) const;
    // book 0 is the album without a number. nullptr when there is none.
    const Album *findAlbum(const QString &account, int book) const;
    // The photo with that key and its album; nullptr when there is none.
    const Photo *findPhoto(int id, const Album **album) const;
    // The file at that address ("http://host/path"); nullptr when there is none.
    const Asset *findAsset(const QString &address) const;

private:
    World();
    void addAccount(Account account);
    void addAssets(const Album &album);

    QList<Account> m_accounts;
    QHash<QString, Asset> m_assets;
};

} // namespace DemoWorld

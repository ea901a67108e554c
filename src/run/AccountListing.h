#pragma once

#include "site/AlbumSite.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// What listing an account gives, the first step of every copy whichever front end
// starts it (AccountReader reads it): the album list read from the site, then the
// account and its albums registered in the history database when that file is there,
// so that the photos saved later are recorded under their albums' keys.
namespace AccountListing {

// Account names the listing takes: 2 to 12 characters.
inline constexpr int ShortestAccount = 2;
inline constexpr int LongestAccount = 12;
bool isListable(const QString &account);

struct Album {
    QString title;   // as listed: a locked album's title begins with the lock mark
    QString address; // the album's page address
    QString cover;   // the cover picture's address; empty when the list gives no covers
    QString key;     // the album's key in the history; empty when none
    bool locked() const;
};

enum class History {
    Absent, // no history database file: nothing registered
    InUse,  // registered; every album has its key
    Failed, // the file is there but cannot be opened or read: not used for this listing
    Busy,   // another program kept the file locked too long: not used for this listing
};

struct Registration {
    History history = History::Absent;
    // InUse: one per album in order; empty for an album without a row in a history
    // that cannot be written
    QStringList keys;
};

// Registers the account and its albums, by the numbers the site gives them, in the
// history database at `historyPath` when the file is there, the albums in one
// transaction.
Registration registerListing(const AlbumSite &site, const QString &historyPath,
                             const QString &account, const QList<Album> &albums);

// Why a listing holds no album.
enum class Failure {
    None,          // albums are listed
    Unreachable,   // the first list page did not arrive: `cause` says why
    NoSuchAccount, // the site says the account does not exist
    NoAlbums,      // the list names no album
};

struct Listing {
    std::shared_ptr<const AlbumSite> site; // the site it was read from
    QString account;
    QList<Album> albums; // in list order
    History history = History::Absent;
    QString historyPath; // InUse: the history the albums are registered in
    Failure failure = Failure::None;
    QString cause; // Unreachable: the address and the system's or the rule's reason
};

// Said when a listing gives up the history database (Failed or Busy); empty otherwise.
QString historyMessage(History history);

} // namespace AccountListing

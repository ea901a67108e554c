#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The download history database: UserDB.dat, at the path its front end names and hands
// to every operation, with the tables
// UserList(AutoID, AccountName), Album(AutoID, UserID, AlbumID, AlbumName) and
// Photo(AlbumAutoID, URL, FileName). The record operations never create the file (only
// CreateSchema and CreateEmptyHistory do: the build lays an empty one beside the
// programs, and ProgramHome::PrepareHistory gives an installed copy its first). Every
// operation opens its own connection and closes it before it returns; every value is
// a bound parameter. A file that lacks the tables is never changed. A file that this
// process cannot write (or whose folder it cannot write) is still read: its rows are
// found, and nothing is added or renamed. A statement waits at most two seconds for a
// lock that another program holds on the file.
namespace DBFun {

// An album of a listing: its number on the site (0 or less when it has none) and its
// title as listed.
struct ListedAlbum {
    int number = 0;
    QString title;
};

// Creates the three tables and their indexes in a new or empty database file at the
// path (used to make the fresh database that the maker's service hands out, and by
// tests); false when the file cannot be made or already holds the tables.
bool CreateSchema(const QString &path);

// Makes the empty history at `path` under a temporary name and renames it into place, so
// that the file is either missing or whole, also when two programs race to make it. A
// file already at the path is never touched. True when a history file is there after.
bool CreateEmptyHistory(const QString &path);

// The account's key in the history at `path`: the row found by name, or a row added for
// it. 0 when the file cannot be written and has no row for the account; nullopt when the
// database cannot be opened or read, and then *busy (when given) says whether it failed
// only because another program kept the file locked past the wait: busy, not damaged.
std::optional<int> RegisterAccount(const QString &path, const QString &account,
                                   bool *busy = nullptr);

// Registers every album of one listing in one transaction: the row found by account key
// and album number, or a row added for it, its name rewritten from the title. An album
// numbered 0 or less is found by account key and name among the rows numbered 0, and
// added as such, so its photos are recorded as any album's. The keys as decimal text, in
// the albums' order; an empty text, when the file cannot be written, for an album that
// has no row. nullopt on a database failure: nothing is registered then (*busy as for
// RegisterAccount).
std::optional<QStringList> RegisterAlbums(const QString &path, int accountKey,
                                          const QList<ListedAlbum> &albums, bool *busy = nullptr);

// The file each address was recorded as saved to (the first row of the address);
// addresses without a row are left out. nullopt on a database failure.
std::optional<QHash<QString, QString>> RecordedFileNames(const QString &path,
                                                         const QStringList &addresses);

// Checks that the bytes are an SQLite database holding the three tables; on failure
// *why says what is wrong.
bool IsHistoryDatabase(const QByteArray &bytes, QString *why);

// How long a reset waits for another connection's lock on UserDB.dat (a run's batch).
inline constexpr int ResetLockWaitMs = 5000;

// Replaces the content of the history at `path` by a fresh database (the bytes the maker's service
// handed out): checked first, then copied into the file in place with SQLite's backup
// under an exclusive lock (its folder made when missing), so that a run with the file
// open goes on recording into the fresh history. A lock held by another connection is
// waited for at most `lockWaitMs`. The old history is kept as UserDB.dat.bak beside it,
// replacing an earlier one, copied under the same lock, so that no batch another run
// commits meanwhile falls between the two files. On failure (the file stayed locked included) the
// old file and UserDB.dat.bak stay as they were and *why says why.
bool ReplaceDatabase(const QString &path, const QByteArray &fresh, QString *why,
                     int lockWaitMs = ResetLockWaitMs);

} // namespace DBFun

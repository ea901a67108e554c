#include "DBFun.h"

#include "HistoryConnection.h"
#include "HistorySchema.h"
#include "HistorySwap.h"
#include "base/AlbumFun.h"

#include <QFile>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QVariant>

#include <initializer_list>
#include <utility>

namespace DBFun {

namespace {

// How long a statement waits for a lock that another program holds on the file.
constexpr int LockWaitMs = 2000;

// The file of the first Photo row of an address: (URL).
constexpr char PhotoFileLookup[] =
    "SELECT FileName FROM Photo WHERE URL = ? ORDER BY rowid LIMIT 1";

// The AlbumID of the row of an album whose address carries no number (the site's
// numbers start at 1); such an album is told apart from the account's others by its name.
constexpr int UnnumberedAlbum = 0;

// What the steps of one operation work with.
struct History {
    QSqlDatabase database;
    QSqlQuery &query; // forward only
    bool writable;    // false: rows are only looked up, nothing is added or changed
};

// Runs `steps` on a connection of its own to the history at `path`, in one transaction, once the
// file is known to hold the tables and has every index. A file that this process cannot
// write is opened read-only and its missing indexes stay missing. nullopt when the file
// is absent, cannot be read or lacks the tables, or when a step fails; the transaction
// is then rolled back and the file is as it was, and *busy (when given) says whether it
// failed only because another program kept the file locked.
template <typename Steps>
auto withHistory(const QString &path, bool *busy, Steps steps)
    -> decltype(steps(std::declval<History &>()))
{
    if (busy)
        *busy = false;
    const bool writable = HistorySchema::canWrite(path);
    const HistoryConnection connection(
        path, writable ? HistoryConnection::Access::ReadWrite : HistoryConnection::Access::ReadOnly,
        LockWaitMs);
    if (!connection.isOpen())
        return std::nullopt;
    QSqlDatabase database = connection.database();
    QSqlQuery query(database);
    query.setForwardOnly(true);
    const auto failed = [&] {
        if (busy)
            *busy = HistoryConnection::isBusy(query.lastError()) ||
                    HistoryConnection::isBusy(database.lastError());
        return std::nullopt;
    };
    // A writer takes the file's write lock first, waiting for it: a deferred transaction
    // that reads and then writes would fail at once when another writer came between.
    const char *begin = writable ? "BEGIN IMMEDIATE" : "BEGIN";
    if (!HistorySchema::hasTables(query) || !HistorySchema::run(query, begin))
        return failed();
    if (writable && !HistorySchema::addMissingIndexes(query))
        return failed();
    History history{database, query, writable};
    auto result = steps(history);
    query.finish();
    if (!result || !database.commit())
        return failed();
    return result;
}

// The key of the first row the lookup found, or of the row the insert then added; 0
// when the lookup found none and the file cannot be written.
std::optional<qint64> findOrAdd(History &history, const char *lookup, const char *insert,
                                std::initializer_list<QVariant> values)
{
    if (!HistorySchema::run(history.query, lookup, values))
        return std::nullopt;
    if (history.query.next())
        return history.query.value(0).toLongLong();
    if (!history.writable)
        return 0;
    if (!HistorySchema::run(history.query, insert, values))
        return std::nullopt;
    return history.query.lastInsertId().toLongLong();
}

QString albumNameFromTitle(const QString &title)
{
    return AlbumFun::ReplaceText(AlbumFun::MakeSafeFileName(title), QStringLiteral("'"), QString());
}

// The album statements of a listing, prepared once for all its albums.
class AlbumRegistry {
public:
    explicit AlbumRegistry(History &history)
        : m_find(history.database), m_findUnnumbered(history.database), m_add(history.database),
          m_rename(history.database), m_writable(history.writable)
    {
        m_find.setForwardOnly(true);
        m_findUnnumbered.setForwardOnly(true);
        m_prepared = m_find.prepare(QStringLiteral(
                         "SELECT AutoID, AlbumName FROM Album WHERE UserID = ? AND AlbumID = ? "
                         "ORDER BY AutoID LIMIT 1")) &&
                     m_findUnnumbered.prepare(QStringLiteral(
                         "SELECT AutoID, AlbumName FROM Album WHERE UserID = ? AND AlbumID = ? "
                         "AND AlbumName = ? ORDER BY AutoID LIMIT 1"));
        if (m_writable) {
            m_prepared =
                m_prepared &&
                m_add.prepare(QStringLiteral(
                    "INSERT INTO Album (UserID, AlbumID, AlbumName) VALUES (?, ?, ?)")) &&
                m_rename.prepare(QStringLiteral("UPDATE Album SET AlbumName = ? WHERE AutoID = ?"));
        }
    }

    bool isPrepared() const { return m_prepared; }

    // The album's key as decimal text, its row found or added and its name rewritten
    // when the file can be written; an empty text when the file cannot be written and
    // the album has no row. An album without a number is known by its name instead: its
    // row carries UnnumberedAlbum, which no numbered album has.
    std::optional<QString> registerAlbum(int accountKey, const ListedAlbum &album)
    {
        const bool numbered = album.number > 0;
        QSqlQuery &find = numbered ? m_find : m_findUnnumbered;
        const bool found = numbered ? HistorySchema::exec(find, {accountKey, album.number})
                                    : HistorySchema::exec(find, {accountKey, UnnumberedAlbum,
                                                                 albumNameFromTitle(album.title)});
        if (!found)
            return std::nullopt;
        const std::optional<qint64> key =
            find.next() ? rename(find, album.title)
                        : add(accountKey, numbered ? album.number : UnnumberedAlbum, album.title);
        find.finish();
        if (!key)
            return std::nullopt;
        return *key > 0 ? QString::number(*key) : QString();
    }

private:
    // The found row's key, its name rewritten when the title gives another one.
    std::optional<qint64> rename(const QSqlQuery &found, const QString &title)
    {
        const qint64 key = found.value(0).toLongLong();
        const QString name = albumNameFromTitle(title);
        if (!m_writable || found.value(1).toString() == name)
            return key;
        if (!HistorySchema::exec(m_rename, {name, key}))
            return std::nullopt;
        return key;
    }

    // The key of a row added for the album; 0 when nothing may be added.
    std::optional<qint64> add(int accountKey, int number, const QString &title)
    {
        if (!m_writable)
            return 0;
        if (!HistorySchema::exec(m_add, {accountKey, number, albumNameFromTitle(title)}))
            return std::nullopt;
        return m_add.lastInsertId().toLongLong();
    }

    QSqlQuery m_find;
    QSqlQuery m_findUnnumbered;
    QSqlQuery m_add;
    QSqlQuery m_rename;
    bool m_writable;
    bool m_prepared = false;
};

bool fail(QString *why, const QString &reason)
{
    if (why)
        *why = reason;
    return false;
}

// Writes the bytes to a temporary file and checks that it is an SQLite database holding
// the three tables; on failure *why says what is wrong.
bool writeHistoryDatabase(QTemporaryFile &file, const QByteArray &bytes, QString *why)
{
    if (bytes.isEmpty())
        return fail(why, QStringLiteral("下載的資料庫是空的"));
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
        return fail(why, QStringLiteral("無法建立暫存檔"));
    if (!HistorySchema::hasDatabaseHeader(file.fileName()))
        return fail(why, QStringLiteral("下載的檔案不是資料庫"));
    const HistoryConnection connection(file.fileName(), HistoryConnection::Access::ReadOnly,
                                       LockWaitMs);
    QSqlQuery query(connection.database());
    query.setForwardOnly(true);
    if (!connection.isOpen() || !HistorySchema::run(query, "PRAGMA quick_check") || !query.next() ||
        query.value(0).toString() != QLatin1String("ok"))
        return fail(why, QStringLiteral("下載的資料庫已損壞"));
    QString missing;
    if (!HistorySchema::hasTables(query, &missing))
        return fail(why, QStringLiteral("下載的資料庫缺少資料表或欄位：%1").arg(missing));
    return true;
}

// A history that is no database at all is in no run's use: it is kept as it is under
// `kept` and the fresh bytes take its place, written beside it and renamed over it.
bool replaceUnreadable(const QString &path, const QString &kept, const QByteArray &fresh,
                       QString *why)
{
    QFile::remove(kept);
    if (!QFile::rename(path, kept))
        return fail(why, QStringLiteral("無法保留舊的資料庫：%1").arg(kept));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(fresh) != fresh.size() || !file.commit())
        return fail(why, QStringLiteral("無法寫入資料庫檔案：%1").arg(file.errorString()));
    // A journal left by an interrupted write belongs to the old file; SQLite would
    // play it back into the new one.
    QFile::remove(path + QStringLiteral("-journal"));
    return true;
}

} // namespace

bool CreateSchema(const QString &path)
{
    const HistoryConnection connection(path, HistoryConnection::Access::Create, LockWaitMs);
    if (!connection.isOpen())
        return false;
    QSqlDatabase database = connection.database();
    QSqlQuery query(database);
    if (!database.transaction() || !HistorySchema::createTables(query))
        return false;
    query.finish();
    return database.commit();
}

bool CreateEmptyHistory(const QString &path)
{
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open())
        return false;
    file.close();
    // The rename never replaces a file that is there (Qt refuses to).
    if (CreateSchema(file.fileName()) && QFile::rename(file.fileName(), path))
        return true;
    return AlbumFun::FileExists(path);
}

std::optional<int> RegisterAccount(const QString &path, const QString &account, bool *busy)
{
    const std::optional<qint64> key = withHistory(path, busy, [&](History &history) {
        return findOrAdd(
            history, "SELECT AutoID FROM UserList WHERE AccountName = ? ORDER BY AutoID LIMIT 1",
            "INSERT INTO UserList (AccountName) VALUES (?)", {account});
    });
    if (!key)
        return std::nullopt;
    return static_cast<int>(*key);
}

std::optional<QStringList> RegisterAlbums(const QString &path, int accountKey,
                                          const QList<ListedAlbum> &albums, bool *busy)
{
    return withHistory(path, busy, [&](History &history) -> std::optional<QStringList> {
        AlbumRegistry registry(history);
        if (!registry.isPrepared())
            return std::nullopt;
        QStringList keys;
        keys.reserve(albums.size());
        for (const ListedAlbum &album : albums) {
            const std::optional<QString> key = registry.registerAlbum(accountKey, album);
            if (!key)
                return std::nullopt;
            keys.append(*key);
        }
        return keys;
    });
}

std::optional<QHash<QString, QString>> RecordedFileNames(const QString &path,
                                                         const QStringList &addresses)
{
    return withHistory(path, nullptr,
                       [&](History &history) -> std::optional<QHash<QString, QString>> {
                           QSqlQuery &query = history.query;
                           query.finish();
                           if (!query.prepare(QString::fromLatin1(PhotoFileLookup)))
                               return std::nullopt;
                           QHash<QString, QString> files;
                           for (const QString &address : addresses) {
                               if (!HistorySchema::exec(query, {address}))
                                   return std::nullopt;
                               if (query.next())
                                   files.insert(address, query.value(0).toString());
                           }
                           return files;
                       });
}

bool IsHistoryDatabase(const QByteArray &bytes, QString *why)
{
    QTemporaryFile file;
    return writeHistoryDatabase(file, bytes, why);
}

bool ReplaceDatabase(const QString &path, const QByteArray &fresh, QString *why, int lockWaitMs)
{
    QTemporaryFile file;
    if (!writeHistoryDatabase(file, fresh, why))
        return false;
    // An installed copy's data folder may not be there yet.
    if (!AlbumFun::MakePath(AlbumFun::ParentPath(path)))
        return fail(why,
                    QStringLiteral("無法建立資料庫的資料夾：%1").arg(AlbumFun::ParentPath(path)));
    const QString kept = path + QStringLiteral(".bak");
    QString reason;
    switch (HistorySwap::swap(file.fileName(), path, kept, lockWaitMs, &reason)) {
    case HistorySwap::Outcome::Swapped:
        return true;
    case HistorySwap::Outcome::Unreadable:
        return replaceUnreadable(path, kept, fresh, why);
    case HistorySwap::Outcome::Busy:
    case HistorySwap::Outcome::Failed:
        break;
    }
    return fail(why, reason);
}

} // namespace DBFun

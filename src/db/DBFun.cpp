#include "DBFun.h"

#include "http/HttpFun.h"
#include "settings/ProgramHome.h"
#include "site/AlbumFun.h"
#include "site/SiteAddresses.h"

#include <QFile>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QUrl>
#include <QVariant>

#include <atomic>
#include <initializer_list>
#include <utility>

namespace DBFun {

namespace {

const char *const TableStatements[] = {
    "CREATE TABLE UserList (AutoID INTEGER PRIMARY KEY AUTOINCREMENT, AccountName TEXT)",
    "CREATE TABLE Album (AutoID INTEGER PRIMARY KEY AUTOINCREMENT, UserID INTEGER, "
    "AlbumID INTEGER, AlbumName TEXT)",
    "CREATE TABLE Photo (AlbumAutoID INTEGER, URL TEXT, FileName TEXT)",
};

// The indexes that keep every lookup fast however many rows the tables hold.
struct Index {
    const char *name;
    const char *statement;
};
const Index Indexes[] = {
    {"UserList_AccountName",
     "CREATE INDEX IF NOT EXISTS UserList_AccountName ON UserList (AccountName)"},
    {"Album_UserID_AlbumID",
     "CREATE INDEX IF NOT EXISTS Album_UserID_AlbumID ON Album (UserID, AlbumID)"},
    {"Photo_URL", "CREATE INDEX IF NOT EXISTS Photo_URL ON Photo (URL)"},
};

// Each table with the columns the program reads and writes.
const char *const ColumnChecks[][2] = {
    {"UserList", "SELECT AutoID, AccountName FROM UserList LIMIT 0"},
    {"Album", "SELECT AutoID, UserID, AlbumID, AlbumName FROM Album LIMIT 0"},
    {"Photo", "SELECT AlbumAutoID, URL, FileName FROM Photo LIMIT 0"},
};

const QByteArray SQLiteMagic("SQLite format 3\0", 16);

enum class Access {
    ReadWrite, // an existing file only: the file is never made here
    ReadOnly,
    Create,
};

// One connection to a database file, made for a single operation under a name of its
// own and removed again when the object goes out of scope. Closing a connection with
// a transaction still open rolls that transaction back.
class Connection {
public:
    Connection(const QString &path, Access access)
        : m_name(QStringLiteral("DBFun-%1").arg(++s_count))
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        // The file is named by a URI so that its mode says whether SQLite may create it.
        database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
        database.setDatabaseName(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) +
                                 ModeSuffix(access));
        m_open = database.open();
    }

    ~Connection()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }

    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    bool isOpen() const { return m_open; }
    QSqlDatabase database() const { return QSqlDatabase::database(m_name, false); }

private:
    static QString ModeSuffix(Access access)
    {
        switch (access) {
        case Access::ReadWrite:
            return QStringLiteral("?mode=rw");
        case Access::ReadOnly:
            return QStringLiteral("?mode=ro");
        case Access::Create:
            break;
        }
        return QStringLiteral("?mode=rwc");
    }

    static inline std::atomic<int> s_count = 0;
    QString m_name;
    bool m_open = false;
};

// Prepares the statement, binds the values in order and runs it.
bool Run(QSqlQuery &query, const char *statement, std::initializer_list<QVariant> values = {})
{
    query.finish();
    if (!query.prepare(QString::fromLatin1(statement)))
        return false;
    for (const QVariant &value : values)
        query.addBindValue(value);
    return query.exec();
}

// Adds the indexes that the file lacks (files made before the indexes existed).
bool AddMissingIndexes(QSqlQuery &query)
{
    if (!Run(query, "SELECT name FROM sqlite_master WHERE type = 'index'"))
        return false;
    QStringList present;
    while (query.next())
        present.append(query.value(0).toString());
    for (const Index &index : Indexes) {
        if (!present.contains(QLatin1String(index.name)) && !Run(query, index.statement))
            return false;
    }
    return true;
}

// Runs `steps` on a connection of its own to UserDB.dat, in one transaction, after adding
// any missing index. nullopt when the file is absent or cannot be read, or when a step
// fails; the transaction is then rolled back.
template <typename Steps>
auto WithHistory(Steps steps) -> decltype(steps(std::declval<QSqlQuery &>()))
{
    Connection connection(DatabasePath(), Access::ReadWrite);
    if (!connection.isOpen())
        return std::nullopt;
    QSqlDatabase database = connection.database();
    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (!AddMissingIndexes(query) || !database.transaction())
        return std::nullopt;
    auto result = steps(query);
    query.finish();
    if (!result || !database.commit())
        return std::nullopt;
    return result;
}

// The key of the first row the lookup found, or of the row the insert then added.
std::optional<qint64> FindOrAdd(QSqlQuery &query, const char *lookup, const char *insert,
                                std::initializer_list<QVariant> values)
{
    if (!Run(query, lookup, values))
        return std::nullopt;
    if (query.next())
        return query.value(0).toLongLong();
    if (!Run(query, insert, values))
        return std::nullopt;
    return query.lastInsertId().toLongLong();
}

QString AlbumNameFromTitle(const QString &title)
{
    return AlbumFun::ReplaceText(AlbumFun::MakeSafeFileName(title), QStringLiteral("'"), QString());
}

bool Fail(QString *why, const QString &reason)
{
    if (why)
        *why = reason;
    return false;
}

// Writes the bytes beside the file and renames them over it, so that the file is
// either the old one or the whole new one.
bool ReplaceFile(const QString &path, const QByteArray &bytes, QString *why)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return Fail(why, QStringLiteral("無法寫入資料庫檔案：%1").arg(file.errorString()));
    // A journal left by an interrupted write belongs to the old file; SQLite would
    // play it back into the new one.
    QFile::remove(path + QStringLiteral("-journal"));
    return true;
}

} // namespace

QString DatabasePath()
{
    return ProgramHome::DatabasePath();
}

bool CreateSchema(const QString &path)
{
    Connection connection(path, Access::Create);
    if (!connection.isOpen())
        return false;
    QSqlDatabase database = connection.database();
    QSqlQuery query(database);
    if (!database.transaction())
        return false;
    for (const char *statement : TableStatements) {
        if (!Run(query, statement))
            return false;
    }
    for (const Index &index : Indexes) {
        if (!Run(query, index.statement))
            return false;
    }
    query.finish();
    return database.commit();
}

std::optional<int> RegisterAccount(const QString &account)
{
    const std::optional<qint64> key = WithHistory([&](QSqlQuery &query) {
        return FindOrAdd(
            query, "SELECT AutoID FROM UserList WHERE AccountName = ? ORDER BY AutoID LIMIT 1",
            "INSERT INTO UserList (AccountName) VALUES (?)", {account});
    });
    if (!key)
        return std::nullopt;
    return static_cast<int>(*key);
}

std::optional<QString> RegisterAlbum(int accountKey, int albumNumber, const QString &title)
{
    return WithHistory([&](QSqlQuery &query) -> std::optional<QString> {
        const std::optional<qint64> key = FindOrAdd(
            query,
            "SELECT AutoID FROM Album WHERE UserID = ? AND AlbumID = ? ORDER BY AutoID LIMIT 1",
            "INSERT INTO Album (UserID, AlbumID) VALUES (?, ?)", {accountKey, albumNumber});
        if (!key || !Run(query, "UPDATE Album SET AlbumName = ? WHERE AutoID = ?",
                         {AlbumNameFromTitle(title), *key}))
            return std::nullopt;
        return QString::number(*key);
    });
}

std::optional<bool> IsPhotoKnown(const QString &address)
{
    return WithHistory([&](QSqlQuery &query) -> std::optional<bool> {
        if (!Run(query, "SELECT 1 FROM Photo WHERE URL = ? LIMIT 1", {address}))
            return std::nullopt;
        return query.next();
    });
}

bool AddPhoto(const QString &address, const QString &albumKey, const QString &fileName)
{
    // Still one row per address when the lookup and the add are called apart.
    return WithHistory([&](QSqlQuery &query) -> std::optional<bool> {
               if (!Run(query,
                        "INSERT INTO Photo (AlbumAutoID, URL, FileName) SELECT ?, ?, ? "
                        "WHERE NOT EXISTS (SELECT 1 FROM Photo WHERE URL = ?)",
                        {albumKey, address, fileName, address}))
                   return std::nullopt;
               return true;
           })
        .has_value();
}

bool IsHistoryDatabase(const QByteArray &bytes, QString *why)
{
    if (bytes.isEmpty())
        return Fail(why, QStringLiteral("下載的資料庫是空的"));
    if (!bytes.startsWith(SQLiteMagic))
        return Fail(why, QStringLiteral("下載的檔案不是資料庫"));

    QTemporaryFile file;
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
        return Fail(why, QStringLiteral("無法建立暫存檔"));
    Connection connection(file.fileName(), Access::ReadOnly);
    QSqlQuery query(connection.database());
    query.setForwardOnly(true);
    if (!connection.isOpen() || !Run(query, "PRAGMA quick_check") || !query.next() ||
        query.value(0).toString() != QLatin1String("ok"))
        return Fail(why, QStringLiteral("下載的資料庫已損壞"));
    for (const auto &[table, check] : ColumnChecks) {
        if (!Run(query, check))
            return Fail(
                why, QStringLiteral("下載的資料庫缺少資料表或欄位：%1").arg(QLatin1String(table)));
    }
    return true;
}

bool ResetDatabase(QString *why)
{
    const HttpFun::HttpResult reply = HttpFun::HttpGet(QLatin1String(SiteAddresses::MakerService) +
                                                       QStringLiteral("/?PixhavenDB"));
    if (reply.status != 0 && (reply.status < 200 || reply.status > 299))
        return Fail(why, QStringLiteral("伺服器回應錯誤（%1）").arg(reply.status));
    if (!reply.complete)
        return Fail(why, QStringLiteral("無法下載資料庫"));
    if (!IsHistoryDatabase(reply.body, why))
        return false;
    // An installed copy's data folder may not be there yet.
    const QString path = DatabasePath();
    if (!AlbumFun::MakePath(AlbumFun::ParentPath(path)))
        return Fail(why,
                    QStringLiteral("無法建立資料庫的資料夾：%1").arg(AlbumFun::ParentPath(path)));
    return ReplaceFile(path, reply.body, why);
}

} // namespace DBFun

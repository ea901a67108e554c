/*
 * Reads, deletes and extends the history's Photo rows as a whole, for checking them against the
 * disk. readRows first checks that the file exists and begins with the SQLite header, then opens
 * it read-only. It picks the query with or without the PhotoHash columns by what
 * HistorySchema::hasHashTable reports, and keeps the rows whose account passes the filter. forget
 * and recordContents both go through writeEach. writeEach opens a read-write connection, runs a
 * preparation step, then runs one bound statement for each value list inside a single transaction,
 * and rolls back on any failure.
 */
#include "HistoryAudit.h"

#include "HistoryConnection.h"
#include "HistorySchema.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace HistoryAudit {

namespace {

// How long each statement on these connections waits for another connection's lock before it fails
// as busy.
constexpr int LockWaitMs = 2000;

// The LEFT JOINs keep a Photo row whose album or account row is missing; its account then reads as
// an empty string, which the account filter does not match unless no accounts are named.
constexpr char RowsOfAll[] = "SELECT UserList.AccountName, Photo.URL, Photo.FileName FROM Photo "
                             "LEFT JOIN Album ON Album.AutoID = Photo.AlbumAutoID "
                             "LEFT JOIN UserList ON UserList.AutoID = Album.UserID "
                             "ORDER BY Photo.rowid";
// The same with the contents recorded, for a file that has the hash table.
constexpr char RowsWithContents[] =
    "SELECT UserList.AccountName, Photo.URL, Photo.FileName, PhotoHash.Size, PhotoHash.Hash "
    "FROM Photo "
    "LEFT JOIN Album ON Album.AutoID = Photo.AlbumAutoID "
    "LEFT JOIN UserList ON UserList.AutoID = Album.UserID "
    "LEFT JOIN PhotoHash ON PhotoHash.URL = Photo.URL "
    "ORDER BY Photo.rowid";

// A digest comes only from the five-column RowsWithContents query and only when the row found a
// PhotoHash match; for RowsOfAll, or a null Hash from the LEFT JOIN, the empty ContentDigest means
// none recorded.
ContentDigest content(const QSqlQuery &query)
{
    if (query.record().count() < 5 || query.value(4).isNull())
        return {};
    return {query.value(4).toByteArray(), query.value(3).toLongLong()};
}

// Runs the statement once for each value, in one transaction, on a connection that may
// write; `prepare` readies the connection first. False when anything failed: nothing is
// changed then.
template <typename Prepare>
bool writeEach(const QString &path, Prepare prepare, const char *statement,
               const QList<QList<QVariant>> &values)
{
    // ReadWrite mode never creates the file, so a missing history fails here instead of being made
    // empty.
    const HistoryConnection connection(path, HistoryConnection::Access::ReadWrite, LockWaitMs);
    // canWrite also requires a writable folder; a read-only file returns false before any
    // transaction begins, so nothing is changed.
    if (!connection.isOpen() || !HistorySchema::canWrite(path))
        return false;
    QSqlDatabase database = connection.database();
    if (!database.transaction())
        return false;
    bool written = true;
    {
        // Scoped so that the query is gone before commit or rollback, leaving no statement active
        // when the transaction ends and none when the connection closes.
        QSqlQuery query(database);
        // The preparation step runs first on the same query, so forget's PhotoHash deletes come
        // before the Photo deletes. If either step fails, written stays false and the loop is
        // skipped.
        written = prepare(query) && query.prepare(QString::fromLatin1(statement));
        for (qsizetype i = 0; written && i < values.size(); ++i) {
            int position = 0;
            // Bound by position, e.g. recordContents passes {address, size, hash} for HashInsert's
            // (URL, Size, Hash).
            for (const QVariant &value : values[i])
                query.bindValue(position++, value);
            written = query.exec();
        }
    }
    // A failed statement and a failed commit both roll back, so a partial batch is never kept;
    // with no values, only the preparation step runs before the commit.
    if (written && database.commit())
        return true;
    database.rollback();
    return false;
}

} // namespace

std::optional<QList<Row>> readRows(const QString &path, const QStringList &accounts)
{
    if (!QFileInfo(path).isFile() || !HistorySchema::hasDatabaseHeader(path))
        return std::nullopt;
    const HistoryConnection connection(path, HistoryConnection::Access::ReadOnly, LockWaitMs);
    if (!connection.isOpen())
        return std::nullopt;
    QList<Row> rows;
    {
        QSqlQuery query(connection.database());
        // hasTables only reads, so a file without the tables yields nullopt and stays untouched.
        if (!HistorySchema::hasTables(query))
            return std::nullopt;
        const std::optional<bool> hashed = HistorySchema::hasHashTable(query);
        if (!hashed || !HistorySchema::run(query, *hashed ? RowsWithContents : RowsOfAll))
            return std::nullopt;
        while (query.next()) {
            const QString account = query.value(0).toString();
            // With accounts {"Foo"}, rows of "foo" and "FOO" are kept too; an empty list keeps
            // every row.
            const bool wanted =
                accounts.isEmpty() || accounts.contains(account, Qt::CaseInsensitive);
            if (wanted)
                rows.append({account, query.value(1).toString(), query.value(2).toString(),
                             content(query)});
        }
    }
    return rows;
}

bool forget(const QString &path, const QStringList &addresses)
{
    // Each address becomes a one-value list, bound to the single placeholder of the Photo delete.
    QList<QList<QVariant>> values;
    for (const QString &address : addresses)
        values.append({address});
    // The contents go first, in the same transaction, when the file keeps them.
    const auto forgetContents = [&](QSqlQuery &query) {
        const std::optional<bool> hashed = HistorySchema::hasHashTable(query);
        if (!hashed)
            return false;
        // A file without PhotoHash has no contents to forget; the step succeeds without creating
        // the table.
        if (!*hashed)
            return true;
        if (!query.prepare(QString::fromLatin1(HistorySchema::HashDelete)))
            return false;
        for (const QString &address : addresses) {
            if (!HistorySchema::exec(query, {address}))
                return false;
        }
        return true;
    };
    return writeEach(path, forgetContents, "DELETE FROM Photo WHERE URL = ?", values);
}

bool recordContents(const QString &path, const QHash<QString, ContentDigest> &contents)
{
    QList<QList<QVariant>> values;
    // Keys are unique, and HashInsert replaces any digest already recorded for the same address.
    for (auto it = contents.cbegin(); it != contents.cend(); ++it)
        values.append({it.key(), it->size, it->hash});
    // addHashTable as the preparation step creates PhotoHash and its index inside the same
    // transaction, so a failed batch leaves an older file still without them.
    return writeEach(path, HistorySchema::addHashTable, HistorySchema::HashInsert, values);
}

} // namespace HistoryAudit

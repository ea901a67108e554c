/*
 * Holds the statements that define the history and the helpers that every user of it shares.
 * createTables makes the three tables, then their indexes, then PhotoHash, all through run. run
 * finishes the query's previous statement before preparing the next, so one QSqlQuery can be
 * reused throughout. The checks only read, using LIMIT 0 selects and sqlite_master lookups, and
 * finish the query before a successful return so no read stays open on the connection.
 */
#include "HistorySchema.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QStringList>

namespace HistorySchema {

namespace {

// Plain CREATE TABLE fails when the file already holds one of these tables, which makes
// createTables fail instead of mixing with existing rows.
const char *const TableStatements[] = {
    "CREATE TABLE UserList (AutoID INTEGER PRIMARY KEY AUTOINCREMENT, AccountName TEXT)",
    ("CREATE TABLE Album (AutoID INTEGER PRIMARY KEY AUTOINCREMENT, UserID INTEGER, "
     "AlbumID INTEGER, AlbumName TEXT)"),
    "CREATE TABLE Photo (AlbumAutoID INTEGER, URL TEXT, FileName TEXT)",
};

// The indexes that keep every lookup fast however many rows the tables hold.
struct Index {
    const char *name;
    const char *statement;
};
// Each index carries its name, so that missingIndexes can look it up in sqlite_master; IF NOT
// EXISTS lets a statement run again harmlessly.
const Index Indexes[] = {
    {"UserList_AccountName",
     "CREATE INDEX IF NOT EXISTS UserList_AccountName ON UserList (AccountName)"},
    {"Album_UserID_AlbumID",
     "CREATE INDEX IF NOT EXISTS Album_UserID_AlbumID ON Album (UserID, AlbumID)"},
    {"Photo_URL", "CREATE INDEX IF NOT EXISTS Photo_URL ON Photo (URL)"},
};

// The contents of the saved files, beside the three tables, and their index.
const char *const HashTableStatements[] = {
    ("CREATE TABLE IF NOT EXISTS PhotoHash (URL TEXT PRIMARY KEY, Size INTEGER NOT NULL, "
     "Hash BLOB NOT NULL)"),
    "CREATE INDEX IF NOT EXISTS PhotoHash_Hash ON PhotoHash (Hash)",
};

// Each table with the columns the program reads and writes.
const char *const ColumnChecks[][2] = {
    {"UserList", "SELECT AutoID, AccountName FROM UserList LIMIT 0"},
    {"Album", "SELECT AutoID, UserID, AlbumID, AlbumName FROM Album LIMIT 0"},
    {"Photo", "SELECT AlbumAutoID, URL, FileName FROM Photo LIMIT 0"},
};

// The explicit length of 16 keeps the terminating zero in the array, so the comparison includes
// it.
const QByteArray SQLiteMagic("SQLite format 3\0", 16);

} // namespace

bool hasDatabaseHeader(const QString &path)
{
    QFile file(path);
    // A file shorter than 16 bytes reads fewer bytes and compares unequal, so an empty file is
    // rejected.
    return file.open(QIODevice::ReadOnly) && file.read(SQLiteMagic.size()) == SQLiteMagic;
}

bool canWrite(const QString &path)
{
    const QFileInfo file(path);
    // A file that does not exist is not writable, so a missing history yields false.
    return file.isWritable() && QFileInfo(file.absolutePath()).isWritable();
}

bool exec(QSqlQuery &query, std::initializer_list<QVariant> values)
{
    int position = 0;
    // Positions start at 0; values must come in the order of the statement's placeholders.
    for (const QVariant &value : values)
        query.bindValue(position++, value);
    return query.exec();
}

bool run(QSqlQuery &query, const char *statement, std::initializer_list<QVariant> values)
{
    // Releases the previous statement's result first, so reusing the query never leaves an earlier
    // read open.
    query.finish();
    return query.prepare(QString::fromLatin1(statement)) && exec(query, values);
}

bool createTables(QSqlQuery &query)
{
    for (const char *statement : TableStatements) {
        if (!run(query, statement))
            return false;
    }
    for (const Index &index : Indexes) {
        if (!run(query, index.statement))
            return false;
    }
    return addHashTable(query);
}

bool addHashTable(QSqlQuery &query)
{
    for (const char *statement : HashTableStatements) {
        if (!run(query, statement))
            return false;
    }
    return true;
}

bool hasTables(QSqlQuery &query, QString *missing)
{
    // Each check selects every used column with LIMIT 0; an unknown table or column fails the
    // statement, and the first failing table in UserList, Album, Photo order is reported. Extra
    // columns pass.
    for (const auto &[table, check] : ColumnChecks) {
        if (!run(query, check)) {
            if (missing)
                *missing = QLatin1String(table);
            return false;
        }
    }
    query.finish();
    return true;
}

std::optional<bool> hasHashTable(QSqlQuery &query)
{
    if (!run(query, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'PhotoHash'"))
        return std::nullopt;
    // A row exists only when the table does.
    const bool found = query.next();
    query.finish();
    return found;
}

std::optional<QList<const char *>> missingIndexes(QSqlQuery &query)
{
    if (!run(query, "SELECT name FROM sqlite_master WHERE type = 'index'"))
        return std::nullopt;
    QStringList present;
    while (query.next())
        present.append(query.value(0).toString());
    query.finish();
    QList<const char *> missing;
    for (const Index &index : Indexes) {
        // Matched by exact name, so an index of the same columns under another name still counts
        // as missing.
        if (!present.contains(QLatin1String(index.name)))
            missing.append(index.statement);
    }
    return missing;
}

bool addIndexes(QSqlQuery &query, const QList<const char *> &statements)
{
    for (const char *statement : statements) {
        if (!run(query, statement))
            return false;
    }
    return true;
}

bool addMissingIndexes(QSqlQuery &query)
{
    const std::optional<QList<const char *>> missing = missingIndexes(query);
    // When the read fails, no statement runs and the result is false.
    return missing && addIndexes(query, *missing);
}

} // namespace HistorySchema

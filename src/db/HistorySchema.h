#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <optional>

class QSqlQuery;

// What every user of the history file shares: its tables, its indexes, the checks that
// a file holds them, and the statements more than one user runs. UserList(AutoID,
// AccountName), Album(AutoID, UserID, AlbumID, AlbumName), Photo(AlbumAutoID, URL,
// FileName); the tables may hold further columns. Beside them PhotoHash(URL, Size, Hash):
// what the file of the address's Photo row held when it was saved (or rehashed), in a
// table of its own so that the three stay as they are; files made before it lack it.
namespace HistorySchema {

// Whether one Photo row has the address: (URL).
inline constexpr char PhotoLookup[] = "SELECT 1 FROM Photo WHERE URL = ? LIMIT 1";
// Adds a Photo row unless the address has one already, so the first row stays the only
// one: (AlbumAutoID, URL, FileName, URL).
inline constexpr char PhotoInsert[] = "INSERT INTO Photo (AlbumAutoID, URL, FileName) "
                                      "SELECT ?, ?, ? WHERE NOT EXISTS "
                                      "(SELECT 1 FROM Photo WHERE URL = ?)";

// Records the content of the address's file: (URL, Size, Hash).
inline constexpr char HashInsert[] =
    "INSERT OR REPLACE INTO PhotoHash (URL, Size, Hash) VALUES (?, ?, ?)";
// The files recorded with this content: (Hash, Size).
inline constexpr char FilesWithContent[] =
    "SELECT Photo.FileName FROM PhotoHash JOIN Photo ON Photo.URL = PhotoHash.URL "
    "WHERE PhotoHash.Hash = ? AND PhotoHash.Size = ?";
// Forgets the content of an address: (URL).
inline constexpr char HashDelete[] = "DELETE FROM PhotoHash WHERE URL = ?";

// Whether the file begins as every SQLite database does. An empty file does not.
bool hasDatabaseHeader(const QString &path);

// Whether this process may write both the file and its folder (where SQLite keeps the
// rollback journal of a write).
bool canWrite(const QString &path);

// Binds the values in order to the prepared query and runs it.
bool exec(QSqlQuery &query, std::initializer_list<QVariant> values = {});
// Prepares the statement, binds the values in order and runs it.
bool run(QSqlQuery &query, const char *statement, std::initializer_list<QVariant> values = {});

// Makes the three tables, the hash table and their indexes.
bool createTables(QSqlQuery &query);

// Whether the three tables are there with the columns the program uses. Reads only.
// False on the first table that is missing or lacks a column (named in *missing), or
// when the file cannot be read (the query's error then says why).
bool hasTables(QSqlQuery &query, QString *missing = nullptr);

// Whether the file has the hash table; nullopt when it cannot be read. Reads only.
std::optional<bool> hasHashTable(QSqlQuery &query);
// Makes the hash table and its index unless the file has them. An older file gets them
// only once a content is to be written into it: opening it changes nothing.
bool addHashTable(QSqlQuery &query);

// The statements that make the indexes the file lacks (files made before the indexes
// existed); nullopt when the file cannot be read. Reads only.
std::optional<QList<const char *>> missingIndexes(QSqlQuery &query);
// Runs the statements MissingIndexes gave.
bool addIndexes(QSqlQuery &query, const QList<const char *> &statements);
// Both in one. Call them only once HasTables said yes, inside a transaction.
bool addMissingIndexes(QSqlQuery &query);

} // namespace HistorySchema

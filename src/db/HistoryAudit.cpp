#include "HistoryAudit.h"

#include "HistoryConnection.h"
#include "HistorySchema.h"

#include <QFileInfo>
#include <QSqlQuery>

namespace HistoryAudit {

namespace {

constexpr int LockWaitMs = 2000;

constexpr char RowsOfAll[] = "SELECT UserList.AccountName, Photo.URL, Photo.FileName FROM Photo "
                             "LEFT JOIN Album ON Album.AutoID = Photo.AlbumAutoID "
                             "LEFT JOIN UserList ON UserList.AutoID = Album.UserID "
                             "ORDER BY Photo.rowid";

} // namespace

std::optional<QList<Row>> ReadRows(const QString &path, const QStringList &accounts)
{
    if (!QFileInfo(path).isFile() || !HistorySchema::HasDatabaseHeader(path))
        return std::nullopt;
    const HistoryConnection connection(path, HistoryConnection::Access::ReadOnly, LockWaitMs);
    if (!connection.isOpen())
        return std::nullopt;
    QList<Row> rows;
    {
        QSqlQuery query(connection.database());
        if (!HistorySchema::HasTables(query) || !HistorySchema::Run(query, RowsOfAll))
            return std::nullopt;
        while (query.next()) {
            const QString account = query.value(0).toString();
            const bool wanted =
                accounts.isEmpty() || accounts.contains(account, Qt::CaseInsensitive);
            if (wanted)
                rows.append({account, query.value(1).toString(), query.value(2).toString()});
        }
    }
    return rows;
}

bool Forget(const QString &path, const QStringList &addresses)
{
    const HistoryConnection connection(path, HistoryConnection::Access::ReadWrite, LockWaitMs);
    if (!connection.isOpen() || !HistorySchema::CanWrite(path))
        return false;
    QSqlDatabase database = connection.database();
    if (!database.transaction())
        return false;
    bool deleted = true;
    {
        QSqlQuery query(database);
        deleted = query.prepare(QStringLiteral("DELETE FROM Photo WHERE URL = ?"));
        for (qsizetype i = 0; deleted && i < addresses.size(); ++i)
            deleted = HistorySchema::Exec(query, {addresses[i]});
    }
    if (deleted && database.commit())
        return true;
    database.rollback();
    return false;
}

} // namespace HistoryAudit

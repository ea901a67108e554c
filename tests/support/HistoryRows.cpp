/*
 * Reads a two-column query from an SQLite file into a map, through a connection that is added and
 * removed within the call.
 */
#include "HistoryRows.h"

#include <QSqlDatabase>
#include <QSqlQuery>

QMap<QString, QVariant> historyPairs(const QString &database, const QString &select)
{
    const QString connection = QStringLiteral("test-history-rows");
    QMap<QString, QVariant> pairs;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(database);
        if (db.open()) {
            QSqlQuery query(select, db);
            while (query.next())
                pairs.insert(query.value(0).toString(), query.value(1));
        }
    }
    // This runs only after the inner block ends, so no handle to the connection is still alive
    // when it is removed.
    QSqlDatabase::removeDatabase(connection);
    return pairs;
}

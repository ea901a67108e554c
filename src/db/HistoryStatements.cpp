/*
 * Builds the query for which of several bound addresses have a Photo row, and makes a run's four
 * queries forward-only.
 */
#include "HistoryStatements.h"

QString photosAmong(int count)
{
    // Count 3 gives "IN (?, ?, ?)", one placeholder for each bound address.
    return QStringLiteral("SELECT URL FROM Photo WHERE URL IN (?%1)")
        .arg(QStringLiteral(", ?").repeated(count - 1));
}

HistoryStatements::HistoryStatements(const QSqlDatabase &database)
    : lookup(database), preload(database), dataVersion(database), schema(database)
{
    dataVersion.setForwardOnly(true);
    lookup.setForwardOnly(true);
    preload.setForwardOnly(true);
    schema.setForwardOnly(true);
}

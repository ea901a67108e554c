#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

// The addresses among `count` bound ones that have a Photo row.
QString photosAmong(int count);

// The statements of a run's lookups, prepared once on its connection.
struct HistoryStatements {
    explicit HistoryStatements(const QSqlDatabase &database);
    QSqlQuery lookup;
    QSqlQuery preload;     // a chunk of addresses (PhotosAmong)
    QSqlQuery dataVersion; // changes when another connection has committed
    QSqlQuery schema;      // the checks at open
};

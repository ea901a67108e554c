#pragma once

#include <QString>
#include <QStringList>

// History files filled for measurements.

// Runs the statements on a connection of their own, in one transaction.
bool runStatements(const QString &path, const QStringList &statements);

// The address of Photo row `row` as fillPhotos makes it.
QString photoAddress(qint64 row);

// Adds Photo rows 0 .. rows - 1, made by SQLite itself in one statement so that a million
// take seconds.
bool fillPhotos(const QString &path, qint64 rows);

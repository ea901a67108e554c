#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

// The rows of a two-column SELECT on the history at `database`, read with an SQL
// connection of the test's own: the first column's text -> the second column. Empty when
// the file cannot be read.
QMap<QString, QVariant> historyPairs(const QString &database, const QString &select);

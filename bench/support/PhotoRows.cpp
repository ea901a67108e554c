/*
 * Fills history databases for measurements. runStatements opens a SQLite connection of its own,
 * runs the statements in one transaction and removes the connection again. fillPhotos hands it one
 * recursive INSERT that makes the Photo rows, and photoAddress rebuilds the URL that statement
 * gives a row, so a driver can know an address without reading it back.
 */
#include "PhotoRows.h"

#include <QSqlDatabase>
#include <QSqlQuery>

bool runStatements(const QString &path, const QStringList &statements)
{
    const QString name = QStringLiteral("bench");
    bool ok = false;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(path);
        ok = database.open() && database.transaction();
        QSqlQuery query(database);
        for (const QString &statement : statements)
            ok = ok && query.exec(statement);
        query.finish();
        ok = ok && database.commit();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

QString photoAddress(qint64 row)
{
    return QStringLiteral("http://s%1.pic.photoalbum.test/photo/%2.jpg").arg(row % 9 + 1).arg(row);
}

bool fillPhotos(const QString &path, qint64 rows)
{
    // Row i goes to album i / 100 + 1, so rows 0..99 share album 1. Its server digit is i % 9 + 1,
    // the same as in photoAddress.
    return runStatements(
        path, {QStringLiteral(
                   "INSERT INTO Photo (AlbumAutoID, URL, FileName) "
                   "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
                   "WHERE i + 1 < %1) "
                   "SELECT i / 100 + 1, "
                   "'http://s' || (i % 9 + 1) || '.pic.photoalbum.test/photo/' || i || '.jpg', "
                   "'/home/user/Pictures/Kestrel/Album ' || (i / 100) || '/' || i || '.jpg' "
                   "FROM n")
                   .arg(rows)});
}

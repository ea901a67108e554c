#include "HistoryConnection.h"

#include <QFileInfo>
#include <QSqlError>
#include <QUrl>
#include <QUuid>

namespace {

QString modeSuffix(HistoryConnection::Access access)
{
    switch (access) {
    case HistoryConnection::Access::ReadWrite:
        return QStringLiteral("?mode=rw");
    case HistoryConnection::Access::ReadOnly:
        return QStringLiteral("?mode=ro");
    case HistoryConnection::Access::Create:
        break;
    }
    return QStringLiteral("?mode=rwc");
}

} // namespace

HistoryConnection::HistoryConnection(const QString &path, Access access, int busyTimeoutMs)
    : m_name(QStringLiteral("History-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    database.setConnectOptions(
        QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    // An empty or relative name would make SQLite read "?mode=..." as a file name in the
    // current folder, so only an absolute file URI is ever opened.
    if (path.isEmpty())
        return;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    database.setDatabaseName(QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded) +
                             modeSuffix(access));
    m_open = database.open();
}

HistoryConnection::~HistoryConnection()
{
    QSqlDatabase::database(m_name, false).close();
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase HistoryConnection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

bool HistoryConnection::isBusy(const QSqlError &error)
{
    // SQLITE_BUSY, also in its extended forms, which keep it in the low byte.
    constexpr int Busy = 5;
    bool isNumber = false;
    const int code = error.nativeErrorCode().toInt(&isNumber);
    return isNumber && (code & 0xff) == Busy;
}

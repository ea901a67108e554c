/*
 * Implements HistorySession's transaction statements and its lock-wait pause. Every prepare or
 * exec failure stores the query's error in the session. retry then checks that error with
 * HistoryConnection::isBusy to decide whether to pause and try again.
 */
#include "HistorySession.h"

#include "HistorySchema.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

namespace {

// The pause between two tries of a statement that met another program's lock.
constexpr qint64 LockPauseNs = 5'000'000;

} // namespace

// A busy timeout of zero makes a locked file fail at once, leaving the waiting to retry's pauses
// against m_waitLeftNs; the three queries are built after m_connection, as member order requires.
HistorySession::HistorySession(const QString &path, HistoryConnection::Access access,
                               qint64 waitLeftNs)
    : m_connection(path, access, 0), m_waitLeftNs(waitLeftNs), m_begin(database()),
      m_commit(database()), m_rollback(database())
{
}

bool HistorySession::prepare(QSqlQuery &query, const QString &statement)
{
    if (query.prepare(statement))
        return true;
    keepError(query);
    return false;
}

bool HistorySession::prepare(QSqlQuery &query, const char *statement)
{
    return prepare(query, QString::fromLatin1(statement));
}

bool HistorySession::exec(QSqlQuery &query, std::initializer_list<QVariant> values)
{
    if (HistorySchema::exec(query, values))
        return true;
    keepError(query);
    return false;
}

bool HistorySession::prepareTransactions()
{
    return prepare(m_begin, "BEGIN IMMEDIATE") && prepare(m_commit, "COMMIT") &&
           prepare(m_rollback, "ROLLBACK");
}

bool HistorySession::commit()
{
    // With a null m_commitTurn the locker does nothing.
    const QMutexLocker turn(m_commitTurn);
    return exec(m_commit);
}

bool HistorySession::pause()
{
    if (m_waitLeftNs <= 0)
        return false;
    QElapsedTimer timer;
    timer.start();
    // Sleeps at most 5 ms, e.g. 3000 µs when 3 ms are left; the time actually elapsed is
    // subtracted, so the remainder can fall below zero.
    QThread::usleep(std::min(LockPauseNs, m_waitLeftNs) / 1000);
    m_waitLeftNs -= timer.nsecsElapsed();
    return true;
}

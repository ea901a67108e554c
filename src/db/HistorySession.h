#pragma once

#include "HistoryConnection.h"

#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <initializer_list>

// One connection to a history file, with the time its statements may still spend waiting
// for another program's lock on the file. Statements run through it keep their error; a
// step that meets such a lock is tried again, pausing between tries, until that time is
// spent, and then fails at once.
//
// Made, used and destroyed on one thread, as every connection must be.
class HistorySession {
public:
    HistorySession(const QString &path, HistoryConnection::Access access, qint64 waitLeftNs);

    HistorySession(const HistorySession &) = delete;
    HistorySession &operator=(const HistorySession &) = delete;

    bool isOpen() const { return m_connection.isOpen(); }
    QSqlDatabase database() const { return m_connection.database(); }
    // Why the last statement run through the session failed.
    const QSqlError &error() const { return m_error; }

    // The waiting time left, in nanoseconds; at most zero once it is spent.
    qint64 waitLeftNs() const { return m_waitLeftNs; }
    void setWaitLeftNs(qint64 waitLeftNs) { m_waitLeftNs = waitLeftNs; }

    // Prepares the statement; keeps the error when that fails.
    bool prepare(QSqlQuery &query, const QString &statement);
    bool prepare(QSqlQuery &query, const char *statement);
    // Runs the prepared query with the values, bound in order; keeps the error when it
    // fails.
    bool exec(QSqlQuery &query, std::initializer_list<QVariant> values = {});
    // Keeps the query's error as the session's.
    void keepError(const QSqlQuery &query) { m_error = query.lastError(); }
    // Prepares the statements that transaction() runs.
    bool prepareTransactions();
    // A mutex that transaction() holds while it commits; none when null.
    void setCommitTurn(QMutex *turn) { m_commitTurn = turn; }

    // Runs the step again while it fails because another program holds a lock on the
    // file, pausing between tries, for as long as waiting time is left. The step must
    // hold no lock when it fails. False when it failed for good: error() says why.
    template <typename Step> bool retry(Step step)
    {
        while (!step()) {
            if (!HistoryConnection::isBusy(m_error) || !pause())
                return false;
        }
        return true;
    }
    // Runs the steps between "BEGIN IMMEDIATE" and "COMMIT", all again when the file is
    // locked; rolled back when they fail.
    template <typename Steps> bool transaction(Steps steps)
    {
        return retry([&] {
            if (exec(m_begin) && steps() && commit())
                return true;
            m_rollback.exec();
            return false;
        });
    }

private:
    // Waits a little of the waiting time; false when none is left.
    bool pause();
    bool commit();

    HistoryConnection m_connection;
    QSqlError m_error;
    qint64 m_waitLeftNs;
    QMutex *m_commitTurn = nullptr;
    // After the connection: gone before it.
    QSqlQuery m_begin;
    QSqlQuery m_commit;
    QSqlQuery m_rollback;
};

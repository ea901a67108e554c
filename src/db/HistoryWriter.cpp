/*
 * Writes batches of Photo rows, one at a time and each in one transaction, on a thread of its own.
 * write() stores the batch under m_mutex and wakes the thread. The thread then stores a Result,
 * wakes any waiter and queues finished() to the writer's own thread. take() and wait() collect
 * that result and clear m_busy, which only the owning thread touches. The destructor sets
 * m_closing and joins the thread, which still writes a batch already handed over.
 */
#include "HistoryWriter.h"

#include "HistorySchema.h"
#include "HistorySession.h"

#include <QSqlQuery>
#include <QThread>

#include <algorithm>
#include <utility>

HistoryWriter::HistoryWriter(const QString &path, QObject *parent)
    : QObject(parent), m_path(path), m_thread(QThread::create([this] { run(); }))
{
    m_thread->start();
}

HistoryWriter::~HistoryWriter()
{
    {
        const QMutexLocker locker(&m_mutex);
        m_closing = true;
    }
    m_changed.wakeAll();
    m_thread->wait();
}

void HistoryWriter::write(QList<Row> rows, qint64 waitLeftNs)
{
    Q_ASSERT(!m_busy);
    m_busy = true;
    {
        const QMutexLocker locker(&m_mutex);
        m_rows = std::move(rows);
        m_waitLeftNs = waitLeftNs;
    }
    m_changed.wakeAll();
}

std::optional<HistoryWriter::Result> HistoryWriter::take()
{
    const QMutexLocker locker(&m_mutex);
    if (!m_result)
        return std::nullopt;
    m_busy = false;
    // Leaves m_result empty, so a second take() gives nullopt until the next batch is written.
    return std::exchange(m_result, std::nullopt);
}

HistoryWriter::Result HistoryWriter::wait()
{
    Q_ASSERT(m_busy);
    QMutexLocker locker(&m_mutex);
    while (!m_result)
        m_changed.wait(&m_mutex);
    m_busy = false;
    return *std::exchange(m_result, std::nullopt);
}

// The thread: writes each batch handed over until the writer closes, a batch handed
// over before that included.
void HistoryWriter::run()
{
    HistorySession session(m_path, HistoryConnection::Access::ReadWrite, 0);
    session.setCommitTurn(&m_commitTurn);
    QSqlQuery insert(session.database());
    QSqlQuery content(session.database());
    const bool ready = session.isOpen() && session.prepareTransactions() &&
                       session.prepare(insert, HistorySchema::PhotoInsert);
    // An older file gets the table of contents with the first content written into it;
    // each try of a batch makes sure of it, as a try that failed took it back.
    bool contentReady = false;
    const auto add = [&](const Row &row) {
        if (!session.exec(insert, {row.albumKey, row.address, row.fileName, row.address}))
            return false;
        if (insert.numRowsAffected() != 1 || !row.content.isValid())
            return true;
        if (!contentReady && !(HistorySchema::addHashTable(content) &&
                               session.prepare(content, HistorySchema::HashInsert)))
            return false;
        contentReady = true;
        return session.exec(content, {row.address, row.content.size, row.content.hash});
    };
    for (;;) {
        QList<Row> rows;
        {
            QMutexLocker locker(&m_mutex);
            while (!m_rows && !m_closing)
                m_changed.wait(&m_mutex);
            // The wait ends with m_rows set whenever a batch is pending, so closing alone never
            // drops a batch handed over.
            if (!m_rows)
                return;
            rows = *std::exchange(m_rows, std::nullopt);
            session.setWaitLeftNs(m_waitLeftNs);
        }
        const bool written = ready && session.transaction([&] {
            contentReady = false;
            return std::all_of(rows.cbegin(), rows.cend(), add);
        });
        {
            const QMutexLocker locker(&m_mutex);
            // waitedNs is the allowance handed over minus what the session has left. For example,
            // 500 ms given and 380 ms left gives 120 ms waited.
            m_result = Result{written, m_waitLeftNs - session.waitLeftNs()};
        }
        m_changed.wakeAll();
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT finished(); }, Qt::QueuedConnection);
    }
}

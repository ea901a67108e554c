#pragma once

#include "base/ContentHash.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QWaitCondition>

#include <memory>
#include <optional>

class QThread;

// Writes new Photo rows to a history file on a thread of its own, so that the disk's
// waits of a commit fall on that thread: a connection of its own, opened, used and closed
// there, and one batch at a time, each in one transaction. The thread that made the
// writer hands it a batch with the time it may spend waiting for another program's lock,
// and learns the result from finished() (delivered on that thread) or by waiting for it.
class HistoryWriter : public QObject {
    Q_OBJECT
public:
    struct Row {
        QString address;
        QString albumKey;
        QString fileName;
        ContentDigest content; // none: the row gets no hash
    };
    struct Result {
        bool written = false; // every row is committed; false: none is
        qint64 waitedNs = 0;  // the time spent waiting for another program's lock
    };

    explicit HistoryWriter(const QString &path, QObject *parent = nullptr);
    // Waits for the batch being written, then closes the connection and ends the thread.
    ~HistoryWriter() override;

    // Whether a batch was handed over whose result was not taken yet.
    bool isBusy() const { return m_busy; }
    // Hands a batch over; only while not busy. Rows whose address has a row already are
    // left out, and so is their content.
    void write(QList<Row> rows, qint64 waitLeftNs);
    // The result of the batch handed over once it is written; nullopt while it is being
    // written, or when none was handed over.
    std::optional<Result> take();
    // Waits until the batch handed over is written and gives its result; only while
    // busy.
    Result wait();

    // Held by the writer while it commits. A reader of the same file on another
    // connection holds it while it reads, and so never meets the lock of the writer's
    // commit, nor does the writer's commit meet the reader's lock.
    QMutex &commitTurn() { return m_commitTurn; }

Q_SIGNALS:
    // The batch handed over is written: take() gives its result.
    void finished();

private:
    void run();

    const QString m_path;
    bool m_busy = false;
    std::unique_ptr<QThread> m_thread;
    QMutex m_commitTurn;
    // Shared with the thread, under the mutex.
    QMutex m_mutex;
    QWaitCondition m_changed;
    std::optional<QList<Row>> m_rows;
    qint64 m_waitLeftNs = 0;
    std::optional<Result> m_result;
    bool m_closing = false;
};

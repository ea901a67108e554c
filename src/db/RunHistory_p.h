#pragma once

#include "HistorySession.h"
#include "HistoryStatements.h"
#include "HistoryWriter.h"
#include "PendingJournal.h"
#include "RunHistory.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

// What a RunHistory keeps: its connections, the batch, and what its lookups know.
class RunHistory::Private {
public:
    Private(RunHistory *q, const QString &path, int lockWaitMs);

    void open();
    bool openSchema(bool writable);
    void settle();

    template <typename Step> bool read(Step step);
    std::optional<qint64> dataVersion();
    bool preloadChunk(const QStringList &addresses);
    bool preloadIsCurrent();

    void writeIfDue();
    void write();
    bool writeAndWait(const QList<HistoryWriter::Row> &rows);
    void land(const HistoryWriter::Result &result);
    bool commit();
    void trimJournal();
    void setState(State newState);

    RunHistory *const q;
    const QString path;
    const qint64 lockWaitNs;
    State state = State::Unavailable;
    // The lookups' connection, with the run's waiting time for other programs' locks.
    std::unique_ptr<HistorySession> session;
    std::optional<HistoryStatements> statements; // after the session: gone before it
    // Writes the rows, on a thread and a connection of its own; made when new photos
    // may be recorded.
    std::unique_ptr<HistoryWriter> writer;
    // Made when new photos may be recorded, also while the file is locked: notes that
    // cannot be committed in this run are settled by the next one.
    std::optional<PendingJournal> journal;
    QList<HistoryWriter::Row> batch;
    QList<HistoryWriter::Row> writing; // the batch the writer has
    // Addresses added in this run whose rows are not committed: the batch's, the
    // writer's, and every one added while rows cannot be written.
    QSet<QString> uncommitted;
    // Addresses known to have a row: found by a preload, or committed in this run.
    QSet<QString> recorded;
    // Every address a preload looked up, and the file's data version then: once another
    // connection (another run, or this history's own writer) has committed, an address
    // the preload did not find is looked up again before it is answered.
    QSet<QString> preloaded;
    qint64 preloadedVersion = -1; // -1 once another connection has committed
    // Noted addresses whose rows are not committed.
    QSet<QString> unsettled;
    // Committed addresses whose notes are still in the journal.
    QStringList settledNotes;
    QTimer batchTimer;
};

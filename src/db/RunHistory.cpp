#include "RunHistory.h"

#include "HistoryConnection.h"
#include "HistorySchema.h"
#include "PendingJournal.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

// A batch is committed when it holds this many rows, or this long after its first row.
constexpr int BatchRows = 100;
constexpr int BatchMs = 1000;
// The pause between two tries of a statement that met another program's lock.
constexpr qint64 LockPauseNs = 5'000'000;
// Lookups read the file through a memory map of up to this size (a history of a million
// photos takes about 170 MB): a page that the connection has not read yet then costs no
// system call, so a lookup in a large history costs about what one in a small one does.
// Only the pages read take memory.
constexpr char MapFile[] = "PRAGMA mmap_size = 1073741824";

struct Row {
    QString address;
    QString albumKey;
    QString fileName;
};

// The statements of a run, prepared once on its connection.
struct Statements {
    explicit Statements(const QSqlDatabase &database)
        : lookup(database), insert(database), begin(database), commit(database), rollback(database),
          schema(database)
    {
        lookup.setForwardOnly(true);
        schema.setForwardOnly(true);
    }
    QSqlQuery lookup;
    QSqlQuery insert;
    QSqlQuery begin;
    QSqlQuery commit;
    QSqlQuery rollback;
    QSqlQuery schema; // the checks at open
};

} // namespace

class RunHistory::Private {
public:
    Private(RunHistory *q, const QString &path, int lockWaitMs)
        : q(q), path(path), waitLeftNs(qint64(lockWaitMs) * 1'000'000)
    {
        batchTimer.setSingleShot(true);
        batchTimer.setInterval(BatchMs);
        QObject::connect(&batchTimer, &QTimer::timeout, q, [this] { commit(); });
    }

    void open();
    bool openSchema(bool writable);
    void settle();
    bool commit();
    bool writeRows(const QList<Row> &rows);
    void setState(State newState);

    // Runs the step again while it fails because another program holds a lock on the
    // file, pausing between tries, for as long as the run's waiting time lasts. The step
    // must hold no lock when it fails. False when it failed for good: `error` says why.
    template <typename Step> bool retry(Step step)
    {
        while (!step()) {
            if (!HistoryConnection::IsBusy(error) || !pause())
                return false;
        }
        return true;
    }
    // Runs the steps between "BEGIN IMMEDIATE" and "COMMIT", all again when the file is
    // locked; rolled back when they fail.
    template <typename Steps> bool transaction(Steps steps)
    {
        return retry([&] {
            if (exec(statements->begin) && steps() && exec(statements->commit))
                return true;
            statements->rollback.exec();
            return false;
        });
    }
    // Waits a little of the run's waiting time; false when none is left.
    bool pause();
    // Runs the prepared query with the values; keeps the error when it fails.
    bool exec(QSqlQuery &query, std::initializer_list<QVariant> values = {});
    bool prepare(QSqlQuery &query, const char *statement);

    RunHistory *const q;
    const QString path;
    qint64 waitLeftNs;
    State state = State::Unavailable;
    QSqlError error;
    std::unique_ptr<HistoryConnection> connection;
    std::optional<Statements> statements; // after the connection: gone before it
    // Made when new photos may be recorded, also while the file is locked: notes that
    // cannot be committed in this run are settled by the next one.
    std::optional<PendingJournal> journal;
    QList<Row> batch;
    // Addresses added in this run whose rows are not committed: the batch's, and every
    // one added while rows cannot be written.
    QSet<QString> uncommitted;
    QTimer batchTimer;
};

void RunHistory::Private::open()
{
    // Missing, unreadable, or not a database (an empty file included): left untouched.
    if (!HistorySchema::HasDatabaseHeader(path))
        return;
    const bool writable = HistorySchema::CanWrite(path);
    connection = std::make_unique<HistoryConnection>(
        path, writable ? HistoryConnection::Access::ReadWrite : HistoryConnection::Access::ReadOnly,
        0);
    if (!connection->isOpen() || !openSchema(writable)) {
        statements.reset();
        connection.reset();
        return;
    }
    if (state == State::ReadWrite)
        settle();
}

// Checks the tables, prepares the statements and adds the missing indexes; sets the
// state the history opens in. False when it is unusable.
bool RunHistory::Private::openSchema(bool writable)
{
    statements.emplace(connection->database());
    QSqlQuery &schema = statements->schema;
    HistorySchema::Run(schema, MapFile);
    std::optional<QList<const char *>> missingIndexes;
    const bool readable = retry([&] {
        missingIndexes.reset();
        if (HistorySchema::HasTables(schema))
            missingIndexes = HistorySchema::MissingIndexes(schema);
        if (!missingIndexes) {
            error = schema.lastError();
            return false;
        }
        return prepare(statements->lookup, HistorySchema::PhotoLookup);
    });
    if (!readable)
        return false;
    state = State::ReadOnly;
    if (!writable)
        return true;
    journal.emplace(path);
    const bool ready = prepare(statements->insert, HistorySchema::PhotoInsert) &&
                       prepare(statements->begin, "BEGIN IMMEDIATE") &&
                       prepare(statements->commit, "COMMIT") &&
                       prepare(statements->rollback, "ROLLBACK") &&
                       (missingIndexes->isEmpty() || transaction([&] {
                            if (HistorySchema::AddIndexes(schema, *missingIndexes))
                                return true;
                            error = schema.lastError();
                            return false;
                        }));
    schema.finish();
    if (ready)
        state = State::ReadWrite;
    return true;
}

// The journals of histories that ended without committing: a photo whose file is in
// place gets its row, and a temporary file left behind is removed.
void RunHistory::Private::settle()
{
    PendingJournal::SettleAbandoned(path, [this](const QList<PendingJournal::Note> &notes) {
        QList<Row> rows;
        for (const PendingJournal::Note &note : notes) {
            if (QFileInfo::exists(note.fileName))
                rows.append({note.address, note.albumKey, note.fileName});
            if (!note.tempName.isEmpty() && note.tempName != note.fileName)
                QFile::remove(note.tempName);
        }
        if (rows.isEmpty())
            return true;
        if (state == State::ReadWrite && writeRows(rows))
            return true;
        setState(State::ReadOnly);
        return false;
    });
}

bool RunHistory::Private::commit()
{
    batchTimer.stop();
    if (state != State::ReadWrite)
        return false;
    if (batch.isEmpty())
        return true;
    if (!writeRows(batch)) {
        // The rows stay noted in the journal: the next history opened adds them.
        batch.clear();
        setState(State::ReadOnly);
        return false;
    }
    QStringList addresses;
    addresses.reserve(batch.size());
    for (const Row &row : std::as_const(batch)) {
        addresses.append(row.address);
        uncommitted.remove(row.address);
    }
    batch.clear();
    journal->remove(addresses);
    return true;
}

bool RunHistory::Private::writeRows(const QList<Row> &rows)
{
    return transaction([&] {
        return std::all_of(rows.cbegin(), rows.cend(), [&](const Row &row) {
            return exec(statements->insert, {row.albumKey, row.address, row.fileName, row.address});
        });
    });
}

void RunHistory::Private::setState(State newState)
{
    if (state == newState)
        return;
    state = newState;
    Q_EMIT q->stateChanged(newState);
}

bool RunHistory::Private::pause()
{
    if (waitLeftNs <= 0)
        return false;
    QElapsedTimer timer;
    timer.start();
    QThread::usleep(std::min(LockPauseNs, waitLeftNs) / 1000);
    waitLeftNs -= timer.nsecsElapsed();
    return true;
}

bool RunHistory::Private::exec(QSqlQuery &query, std::initializer_list<QVariant> values)
{
    if (HistorySchema::Exec(query, values))
        return true;
    error = query.lastError();
    return false;
}

bool RunHistory::Private::prepare(QSqlQuery &query, const char *statement)
{
    if (query.prepare(QString::fromLatin1(statement)))
        return true;
    error = query.lastError();
    return false;
}

RunHistory::RunHistory(const QString &path, int lockWaitMs, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(this, path, lockWaitMs))
{
    d->open();
}

RunHistory::~RunHistory()
{
    // Whoever listens is going away with the run.
    blockSignals(true);
    d->commit();
}

RunHistory::State RunHistory::state() const
{
    return d->state;
}

std::optional<bool> RunHistory::isKnown(const QString &address)
{
    if (d->state == State::Unavailable)
        return std::nullopt;
    if (d->uncommitted.contains(address))
        return true;
    QSqlQuery &lookup = d->statements->lookup;
    if (!d->retry([&] { return d->exec(lookup, {address}); })) {
        d->setState(State::Unavailable);
        return std::nullopt;
    }
    const bool found = lookup.next();
    lookup.finish();
    return found;
}

bool RunHistory::notePending(const QString &address, const QString &albumKey,
                             const QString &fileName, const QString &tempName)
{
    if (!d->journal || d->state == State::Unavailable)
        return true;
    return d->journal->add({address, albumKey, fileName, tempName});
}

void RunHistory::addPhoto(const QString &address, const QString &albumKey, const QString &fileName)
{
    if (d->state == State::Unavailable)
        return;
    d->uncommitted.insert(address);
    if (d->state != State::ReadWrite)
        return;
    d->batch.append({address, albumKey, fileName});
    if (d->batch.size() == 1)
        d->batchTimer.start();
    if (d->batch.size() >= BatchRows)
        d->commit();
}

void RunHistory::dropPending(const QString &address)
{
    if (d->journal)
        d->journal->remove({address});
}

bool RunHistory::commit()
{
    return d->commit();
}

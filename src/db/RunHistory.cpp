#include "RunHistory.h"

#include "HistorySchema.h"
#include "RunHistory_p.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QSqlQuery>

#include <utility>

namespace {

// A batch is due when it holds this many rows, or this long after its first row.
constexpr int BatchRows = 100;
constexpr int BatchMs = 1000;
// The addresses one statement of a preload looks up: well within SQLite's limit of bound
// parameters, and few enough that a chunk takes a fraction of a millisecond.
constexpr int PreloadChunk = 500;
// Lookups read the file through a memory map of up to this size (a history of a million
// photos takes about 170 MB): a page that the connection has not read yet then costs no
// system call, so a lookup in a large history costs about what one in a small one does.
// Only the pages read take memory.
constexpr char MapFile[] = "PRAGMA mmap_size = 1073741824";

using Row = HistoryWriter::Row;

} // namespace

RunHistory::Private::Private(RunHistory *q, const QString &path, int lockWaitMs)
    : q(q), path(path), lockWaitNs(qint64(lockWaitMs) * 1'000'000)
{
    batchTimer.setSingleShot(true);
    batchTimer.setInterval(BatchMs);
    QObject::connect(&batchTimer, &QTimer::timeout, q, [this] { writeIfDue(); });
}

void RunHistory::Private::open()
{
    // Missing, unreadable, or not a database (an empty file included): left untouched.
    if (!HistorySchema::hasDatabaseHeader(path))
        return;
    const bool writable = HistorySchema::canWrite(path);
    session = std::make_unique<HistorySession>(
        path, writable ? HistoryConnection::Access::ReadWrite : HistoryConnection::Access::ReadOnly,
        lockWaitNs);
    if (!session->isOpen() || !openSchema(writable)) {
        statements.reset();
        session.reset();
        return;
    }
    if (state == State::ReadWrite)
        settle();
}

// Checks the tables, prepares the statements and adds the missing indexes; sets the
// state the history opens in. False when it is unusable.
bool RunHistory::Private::openSchema(bool writable)
{
    statements.emplace(session->database());
    QSqlQuery &schema = statements->schema;
    HistorySchema::run(schema, MapFile);
    std::optional<QList<const char *>> missingIndexes;
    const bool readable = session->retry([&] {
        missingIndexes.reset();
        if (HistorySchema::hasTables(schema))
            missingIndexes = HistorySchema::missingIndexes(schema);
        if (!missingIndexes) {
            session->keepError(schema);
            return false;
        }
        return session->prepare(statements->lookup, HistorySchema::PhotoLookup) &&
               session->prepare(statements->preload, photosAmong(PreloadChunk)) &&
               session->prepare(statements->dataVersion, "PRAGMA data_version");
    });
    if (!readable)
        return false;
    state = State::ReadOnly;
    if (!writable)
        return true;
    q->m_journal = &journal.emplace(path);
    const bool ready =
        session->prepareTransactions() && (missingIndexes->isEmpty() || session->transaction([&] {
            if (HistorySchema::addIndexes(schema, *missingIndexes))
                return true;
            session->keepError(schema);
            return false;
        }));
    schema.finish();
    if (!ready)
        return true;
    writer = std::make_unique<HistoryWriter>(path);
    QObject::connect(writer.get(), &HistoryWriter::finished, q, [this] { writeIfDue(); });
    state = State::ReadWrite;
    return true;
}

// The journals of histories that ended without committing: a photo whose file is in
// place gets its row, a temporary file left behind is removed, and kept parts move here.
void RunHistory::Private::settle()
{
    PendingJournal::settleAbandoned(path, *journal, [this](const auto &notes) {
        QList<Row> rows;
        for (const PendingJournal::Note &note : notes) {
            if (QFileInfo::exists(note.fileName))
                rows.append({note.address, note.albumKey, note.fileName, note.content});
            if (!note.tempName.isEmpty() && note.tempName != note.fileName)
                QFile::remove(note.tempName);
        }
        if (rows.isEmpty())
            return true;
        if (state == State::ReadWrite && writeAndWait(rows))
            return true;
        setState(State::ReadOnly);
        return false;
    });
}

// Runs the reading step as retry() does, in turn with the writer's commits: a lock met
// is then always another program's.
template <typename Step> bool RunHistory::Private::read(Step step)
{
    return session->retry([&] {
        const QMutexLocker turn(writer ? &writer->commitTurn() : nullptr);
        return step();
    });
}

// The file's data version as this connection sees it; nullopt when it cannot be read.
std::optional<qint64> RunHistory::Private::dataVersion()
{
    QSqlQuery &query = statements->dataVersion;
    std::optional<qint64> version;
    const bool ran = read([&] {
        if (!session->exec(query) || !query.next())
            return false;
        version = query.value(0).toLongLong();
        query.finish();
        return true;
    });
    return ran ? version : std::nullopt;
}

// Whether the preload's answers of "no row" still hold: no other connection has
// committed since (once one has, each address is looked up in the file). While this
// history's own batch is written the file is not read: the check would wait for that
// commit, and what changes meanwhile is this run's own rows; the next lookup checks.
bool RunHistory::Private::preloadIsCurrent()
{
    if (writer && writer->isBusy())
        return true;
    if (preloadedVersion < 0)
        return false;
    if (dataVersion() == preloadedVersion)
        return true;
    // Changed once, it stays changed: the version is not read again.
    preloadedVersion = -1;
    return false;
}

// Looks the addresses up in one statement; those not in the chunk's full size are made
// up with NULL, which matches no row.
bool RunHistory::Private::preloadChunk(const QStringList &addresses)
{
    QSqlQuery &query = statements->preload;
    QStringList found;
    const bool ran = read([&] {
        found.clear();
        for (int position = 0; position < PreloadChunk; ++position)
            query.bindValue(position, position < addresses.size() ? QVariant(addresses[position])
                                                                  : QVariant());
        if (!query.exec()) {
            session->keepError(query);
            return false;
        }
        while (query.next())
            found.append(query.value(0).toString());
        const bool whole = !query.lastError().isValid();
        if (!whole)
            session->keepError(query);
        query.finish();
        return whole;
    });
    if (!ran)
        return false;
    for (const QString &address : found)
        recorded.insert(address);
    for (const QString &address : addresses)
        preloaded.insert(address);
    return true;
}

// Hands the batch to the writer once it is due and the writer is free; the result of a
// batch the writer has finished is taken first.
void RunHistory::Private::writeIfDue()
{
    if (writer && writer->isBusy()) {
        const std::optional<HistoryWriter::Result> result = writer->take();
        if (!result)
            return;
        land(*result);
    }
    if (state != State::ReadWrite || batch.isEmpty() ||
        (batch.size() < BatchRows && batchTimer.isActive()))
        return;
    write();
}

void RunHistory::Private::write()
{
    batchTimer.stop();
    writing = std::exchange(batch, {});
    writer->write(writing, session->waitLeftNs());
}

// Writes the rows, apart from any batch, and waits for them.
bool RunHistory::Private::writeAndWait(const QList<Row> &rows)
{
    writer->write(rows, session->waitLeftNs());
    const HistoryWriter::Result result = writer->wait();
    session->setWaitLeftNs(session->waitLeftNs() - result.waitedNs);
    return result.written;
}

// The writer's batch is written, or failed. Its rows are committed, or still noted in the
// journal, and the next history opened adds them.
void RunHistory::Private::land(const HistoryWriter::Result &result)
{
    session->setWaitLeftNs(session->waitLeftNs() - result.waitedNs);
    const QList<Row> rows = std::exchange(writing, {});
    if (!result.written) {
        batch.clear();
        batchTimer.stop();
        if (state == State::ReadWrite)
            setState(State::ReadOnly);
        return;
    }
    for (const Row &row : rows) {
        uncommitted.remove(row.address);
        recorded.insert(row.address);
        if (unsettled.remove(row.address))
            settledNotes.append(row.address);
    }
    // Only a journal left without notes is trimmed here: it is emptied in place, while
    // rewriting it with the notes still needed (kept parts too) would wait for the disk.
    if (unsettled.isEmpty() && !journal->holdsParts())
        trimJournal();
    Q_EMIT q->committed(int(rows.size()));
}

bool RunHistory::Private::commit()
{
    batchTimer.stop();
    if (writer && writer->isBusy())
        land(writer->wait());
    if (state == State::ReadWrite && !batch.isEmpty()) {
        write();
        land(writer->wait());
    }
    trimJournal();
    return state == State::ReadWrite;
}

void RunHistory::Private::trimJournal()
{
    if (settledNotes.isEmpty())
        return;
    journal->remove(settledNotes);
    settledNotes.clear();
}

void RunHistory::Private::setState(State newState)
{
    if (state == newState)
        return;
    state = newState;
    Q_EMIT q->stateChanged(newState);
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

void RunHistory::preload(const QStringList &addresses)
{
    if (d->state == State::Unavailable)
        return;
    // Read first: a commit made while the preload runs makes it look again.
    const std::optional<qint64> version = d->dataVersion();
    if (!version) {
        d->setState(State::Unavailable);
        return;
    }
    d->preloadedVersion = *version;
    d->preloaded.reserve(d->preloaded.size() + addresses.size());
    for (qsizetype from = 0; from < addresses.size(); from += PreloadChunk) {
        if (!d->preloadChunk(addresses.mid(from, PreloadChunk))) {
            d->setState(State::Unavailable);
            return;
        }
    }
}

std::optional<bool> RunHistory::isKnown(const QString &address)
{
    if (d->state == State::Unavailable)
        return std::nullopt;
    if (d->uncommitted.contains(address) || d->recorded.contains(address))
        return true;
    if (d->preloaded.contains(address) && d->preloadIsCurrent())
        return false;
    QSqlQuery &lookup = d->statements->lookup;
    bool found = false;
    const bool ran = d->read([&] {
        if (!d->session->exec(lookup, {address}))
            return false;
        found = lookup.next();
        lookup.finish();
        return true;
    });
    if (!ran) {
        d->setState(State::Unavailable);
        return std::nullopt;
    }
    return found;
}

bool RunHistory::notePending(const QString &address, const QString &albumKey,
                             const QString &fileName, const QString &tempName,
                             const ContentDigest &content)
{
    if (!d->journal || d->state == State::Unavailable)
        return true;
    if (!d->journal->add({address, albumKey, fileName, tempName, content, std::nullopt}))
        return false;
    d->unsettled.insert(address);
    return true;
}

void RunHistory::addPhoto(const QString &address, const QString &albumKey, const QString &fileName,
                          const ContentDigest &content)
{
    if (d->state == State::Unavailable)
        return;
    d->uncommitted.insert(address);
    if (d->state != State::ReadWrite)
        return;
    d->batch.append({address, albumKey, fileName, content});
    if (d->batch.size() == 1)
        d->batchTimer.start();
    if (d->batch.size() >= BatchRows)
        d->writeIfDue();
}

QStringList RunHistory::filesWithContent(const ContentDigest &content)
{
    if (d->state == State::Unavailable || !content.isValid())
        return {};
    QSqlQuery query(d->session->database());
    QStringList files;
    // A file from before contents were kept has no table for them until the first one
    // is written: it has none to give. A lookup that fails gives none either.
    d->read([&] {
        if (!d->session->prepare(query, HistorySchema::FilesWithContent) ||
            !d->session->exec(query, {content.hash, content.size}))
            return false;
        while (query.next())
            files.append(query.value(0).toString());
        return true;
    });
    return files;
}

void RunHistory::dropPending(const QString &address)
{
    if (!d->journal)
        return;
    d->journal->remove({address});
    d->unsettled.remove(address);
}

bool RunHistory::commit()
{
    return d->commit();
}

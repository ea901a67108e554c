#include "PhotoDownloads.h"

#include "base/AlbumFun.h"
#include "base/SinkFile.h"
#include "http/Transfer.h"
#include "site/PhotoNaming.h"

#include <QDir>

#include <algorithm>
#include <utility>

PhotoDownloads::PhotoDownloads(const CopyOptions &options, QList<CopyEntry> &entries,
                               QObject *parent)
    : QObject(parent), m_options(options), m_entries(entries), m_placement(options),
      m_schedule(options.retryDelayUnit, options.retries),
      m_pace(options.jobs, options.sleepMs, options.limitRate, options.retryDelayUnit,
             options.maxJobs)
{
    connect(&m_pace, &RequestPace::limitChanged, this, &PhotoDownloads::limitChanged);
    connect(&m_placement, &PhotoPlacement::logLine, this, &PhotoDownloads::warn);
    connect(&m_schedule, &DownloadSchedule::retryDue, this, [this] { pump(); });
    connect(&m_pace, &RequestPace::ready, this, [this] { pump(); });
}

PhotoDownloads::~PhotoDownloads()
{
    stop();
}

void PhotoDownloads::start()
{
    m_running = true;
    const QString folder = accountFolder();
    if (!m_placement.makeFolder(folder)) {
        failWriting(0, m_placement.takeWriteFailure());
        return;
    }
    m_folderLock = std::make_unique<FolderLock>(folder, m_options.waitForFolder);
    connect(m_folderLock.get(), &FolderLock::taken, this, &PhotoDownloads::begin);
    connect(m_folderLock.get(), &FolderLock::logLine, this, &PhotoDownloads::warn);
    connect(m_folderLock.get(), &FolderLock::waiting, this, &PhotoDownloads::warn);
    connect(m_folderLock.get(), &FolderLock::busy, this, [this](const QString &why) {
        m_failure = why;
        log(why);
        finish(Ending::FolderBusy);
    });
    m_folderLock->take();
}

void PhotoDownloads::entriesAdded()
{
    if (!m_running || !m_begun)
        return;
    lookUpNewEntries();
    m_schedule.begin(m_entries.size());
    pump();
}

void PhotoDownloads::lastEntriesIn()
{
    m_moreToCome = false;
    if (m_running && m_begun)
        pump();
}

void PhotoDownloads::stop()
{
    if (!m_running)
        return;
    m_running = false;
    cancelFrom(0);
    m_schedule.stop();
    m_placement.closeHistory();
    // Given back at once; the object stays, as this may be inside one of its signals.
    if (m_folderLock)
        m_folderLock->release();
}

QString PhotoDownloads::accountFolder() const
{
    return m_options.targetFolder + QDir::separator() +
           PhotoNaming::accountFolderName(m_options.account);
}

void PhotoDownloads::begin()
{
    lookUpNewEntries();
    m_begun = true;
    m_schedule.begin(m_entries.size());
    pump();
}

// Every address of the entries not yet looked up that the history may know, at once,
// before the first of those photos.
void PhotoDownloads::lookUpNewEntries()
{
    QStringList addresses;
    for (; m_lookedUp < m_entries.size(); ++m_lookedUp) {
        if (!m_entries[m_lookedUp].albumKey.isEmpty())
            addresses.append(m_entries[m_lookedUp].address);
    }
    m_placement.lookUp(m_options.historyPath, addresses);
}

// Starts due entries, lowest first, until as many requests as allowed are in flight.
void PhotoDownloads::pump()
{
    while (m_running && qsizetype(m_inFlight.size()) < photoSlots() && m_pace.mayStart()) {
        const qsizetype index = m_schedule.nextDue();
        if (index < 0)
            break;
        startEntry(index);
    }
    if (m_running) {
        m_schedule.armTimer(qsizetype(m_inFlight.size()) < photoSlots());
        m_pace.armTimer(!m_schedule.isSettled());
        endWhenSettled();
    }
}

// While albums are still read their pages keep their share of the requests; one at a
// time, the photos wait for the last page.
int PhotoDownloads::photoSlots() const
{
    if (!m_moreToCome)
        return m_pace.limit();
    return std::max(m_pace.limit() - m_options.pageSlots(), m_options.jobs == 1 ? 0 : 1);
}

void PhotoDownloads::startEntry(qsizetype index)
{
    m_schedule.take(index);
    m_retryWaiting.remove(index);
    CopyEntry &entry = m_entries[index];
    // A photo in the history is done without a request.
    if (m_placement.isKnown(entry.address, entry.albumKey)) {
        markDone(index);
        return;
    }
    if (waitsForSameAddress(index))
        return;
    const QString path = fullPath(entry);
    if (!m_placement.isInside(path)) {
        giveUp(index);
        return;
    }
    if (!m_placement.makeFolder(AlbumFun::ParentPath(path))) {
        failWriting(index, m_placement.takeWriteFailure());
        return;
    }
    if (!m_reserved.contains(index))
        m_reserved.insert(index, m_placement.reserveName(path, entry.address));
    if (!m_placement.isInside(m_reserved[index])) {
        giveUp(index);
        return;
    }
    std::unique_ptr<SinkFile> file = m_placement.openTemporary(m_reserved[index], entry.address);
    if (!file) {
        if (const QString why = m_placement.takeWriteFailure(); !why.isEmpty())
            failWriting(index, why);
        else
            noteFailure(index);
        return;
    }
    std::unique_ptr<Transfer> transfer(m_placement.request(entry.address, *file));
    transfer->setStallTimeout(m_options.stallMs);
    m_pace.send(*transfer);
    m_placement.watch(*transfer, path);
    connect(transfer.get(), &Transfer::received, this,
            [this, index, sent = transfer.get()](qint64 received) {
                // What an earlier run kept arrived then, not now.
                m_bytes += received - std::max(m_entries[index].bytes, sent->result().continued);
                m_entries[index].bytes = received;
                m_entries[index].size = sent->result().length;
                Q_EMIT entryChanged(int(index));
            });
    connect(transfer.get(), &Transfer::finished, this, [this, index] { onPhotoFetched(index); });
    m_inFlight.emplace(index, InFlight{std::move(transfer), std::move(file), ++m_tickets, {}});
    m_fetching.insert(entry.address, index);
    entry.state = CopyEntry::State::Fetching;
    Q_EMIT entryChanged(int(index));
}

// A photo that the history will know once it is saved is asked for once: an entry
// with the address of one in flight waits for it, and starts again when it ends.
bool PhotoDownloads::waitsForSameAddress(qsizetype index)
{
    const CopyEntry &entry = m_entries[index];
    if (!m_fetching.contains(entry.address) || !m_placement.remembers(entry.albumKey))
        return false;
    m_behind.insert(entry.address, index);
    return true;
}

void PhotoDownloads::onPhotoFetched(qsizetype index)
{
    auto node = m_inFlight.extract(index);
    InFlight &fetched = node.mapped();
    fetched.result = fetched.transfer->result();
    Q_EMIT answered(fetched.transfer->address(), fetched.result);
    // The transfer is still inside its own signal: it goes once control is back.
    fetched.transfer.release()->deleteLater();
    // A large photo's last bytes may still be hashing: it is settled once they are.
    const auto hashed = [this, index, ticket = fetched.ticket] { onPhotoHashed(index, ticket); };
    if (fetched.file->whenHashed(m_relay.queued(hashed)))
        m_inFlight.insert(std::move(node));
    else
        settle(index, fetched);
}

// Unless the request was cancelled meanwhile.
void PhotoDownloads::onPhotoHashed(qsizetype index, quint64 ticket)
{
    const auto it = m_inFlight.find(index);
    if (it != m_inFlight.end() && it->second.ticket == ticket && !it->second.transfer)
        settle(index, m_inFlight.extract(it).mapped());
}

// The reply is in and the body hashed: the photo is kept, or its try failed.
void PhotoDownloads::settle(qsizetype index, InFlight &fetched)
{
    const Transfer::Result &result = fetched.result;
    SinkFile &file = *fetched.file;
    releaseAddress(index);
    // The try that entries after it were held back for is over.
    if (index == m_roomRetry) {
        m_roomRetry = -1;
        m_schedule.holdFrom(-1);
    }
    if (m_placement.keep(m_entries[index], result, file)) {
        markDone(index);
    } else {
        m_placement.drop(m_entries[index], file, result);
        if (const QString why = m_placement.takeWriteFailure(); !why.isEmpty())
            outOfRoom(index, why);
        else if (!result.refused.isEmpty())
            refuse(index, result.refused);
        else
            noteFailure(index, result.retryAfterMs);
    }
    pump();
}

// The entries that waited for the entry's address are due again.
void PhotoDownloads::releaseAddress(qsizetype index)
{
    const QString &address = m_entries[index].address;
    if (m_fetching.value(address, -1) != index)
        return;
    m_fetching.remove(address);
    for (const qsizetype waiting : m_behind.values(address))
        m_schedule.putBack(waiting);
    m_behind.remove(address);
}

void PhotoDownloads::markDone(qsizetype index)
{
    CopyEntry &entry = m_entries[index];
    entry.state = CopyEntry::State::Done;
    ++m_done;
    m_placement.photoDone(entry);
    if (!entry.savedPath.isEmpty()) {
        ++m_saved;
        m_savedBytes += entry.bytes;
    }
    Q_EMIT entryChanged(int(index));
}

// An address this program does not fetch: asking again would not change that.
void PhotoDownloads::refuse(qsizetype index, const QString &address)
{
    Q_EMIT refused(address);
    giveUp(index);
}

void PhotoDownloads::giveUp(qsizetype index)
{
    CopyEntry &entry = m_entries[index];
    entry.state = CopyEntry::State::GivenUp;
    ++m_givenUp;
    m_placement.giveUp(m_reserved.value(index));
    log(QStringLiteral("下載失敗-") + entry.targetPath);
    Q_EMIT entryChanged(int(index));
    Q_EMIT givenUp(int(index), entry.failure);
}

void PhotoDownloads::noteFailure(qsizetype index, int atLeastMs)
{
    CopyEntry &entry = m_entries[index];
    ++entry.tries;
    if (!m_schedule.retryLater(index, entry.tries, atLeastMs)) {
        giveUp(index);
        return;
    }
    entry.state = CopyEntry::State::Waiting;
    ++m_retries;
    m_retryWaiting.insert(index);
    Q_EMIT entryChanged(int(index));
    Q_EMIT retrying(int(index), m_schedule.waitOf(index));
}

// Photos after this one may have taken the room it needed: they give it back and wait
// while it tries once more without them, as it would have been fetched one at a time.
// Out of room without them, it ends the run.
void PhotoDownloads::outOfRoom(qsizetype index, const QString &why)
{
    if (m_inFlight.upper_bound(index) == m_inFlight.end()) {
        failWriting(index, why);
        return;
    }
    cancelFrom(index + 1, true);
    m_roomRetry = index;
    m_schedule.holdFrom(index + 1);
    m_schedule.putBack(index);
    m_entries[index].state = CopyEntry::State::Waiting;
    Q_EMIT entryChanged(int(index));
}

// The run ends as a write failure once the entries before this one have finished, as
// they would have one at a time; this one and later ones are not started any more.
void PhotoDownloads::failWriting(qsizetype index, const QString &why)
{
    if (m_failedAt < 0 || index < m_failedAt) {
        m_failedAt = index;
        m_failure = why;
    }
    m_entries[index].state = CopyEntry::State::Waiting;
    Q_EMIT entryChanged(int(index));
    m_schedule.cutAt(index);
    m_retryWaiting.removeIf([index](qsizetype waiting) { return waiting >= index; });
    cancelFrom(index + 1);
    endWhenSettled();
}

void PhotoDownloads::endWhenSettled()
{
    if (!m_inFlight.empty() || !m_schedule.isSettled())
        return;
    // A write failure ends the run without waiting for the albums still being read.
    if (m_moreToCome && m_failedAt < 0)
        return;
    if (m_failedAt >= 0) {
        finish(Ending::WriteFailure);
        return;
    }
    log(QStringLiteral("抓完！Q_Q"));
    if (m_givenUp > 0)
        log(QStringLiteral("有 %1 張相片下載失敗").arg(m_givenUp));
    finish(Ending::Finished);
}

// Cancels the requests in flight from this entry on; what arrived is kept when it may be
// continued (PhotoPlacement::drop), and their entries wait (and, `again`, are due again).
void PhotoDownloads::cancelFrom(qsizetype index, bool again)
{
    // They may be stopped from inside their own signals: they go once control is back.
    for (auto it = m_inFlight.lower_bound(index); it != m_inFlight.end();) {
        auto &[entry, fetching] = *it;
        // A request whose reply is in is only waiting for its hash.
        if (fetching.transfer) {
            fetching.transfer->abort();
            fetching.result = fetching.transfer->result();
            fetching.transfer.release()->deleteLater();
        }
        m_placement.drop(m_entries[entry], *fetching.file, fetching.result);
        fetching.file.release()->deleteLater();
        m_entries[entry].state = CopyEntry::State::Waiting;
        releaseAddress(entry);
        if (again)
            m_schedule.putBack(entry);
        it = m_inFlight.erase(it);
    }
}

void PhotoDownloads::finish(Ending ending)
{
    stop();
    Q_EMIT finished(ending);
}

void PhotoDownloads::addProgress(RunProgress &progress) const
{
    progress.done = m_done;
    progress.givenUp = m_givenUp;
    progress.retrying = int(m_retryWaiting.size());
    progress.retries = m_retries;
    progress.received = m_bytes;
    progress.inFlightLimit = m_pace.limit();
    for (const auto &[index, fetching] : m_inFlight)
        progress.addInFlight(m_entries[index].bytes, m_entries[index].size);
    if (m_saved > 0)
        progress.savedAverage = m_savedBytes / m_saved;
}

QString PhotoDownloads::fullPath(const CopyEntry &entry) const
{
    return m_options.targetFolder + QDir::separator() + entry.targetPath;
}

#include "CopyRun.h"

#include "AlbumCollection.h"
#include "DownloadSchedule.h"
#include "OriginalProbes.h"
#include "PhotoPlacement.h"
#include "RequestPace.h"
#include "base/AlbumFun.h"
#include "http/Transfer.h"
#include "site/AlbumListReader.h"
#include "site/PhotoNaming.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <map>
#include <memory>

class CopyRun::Private : public QObject {
public:
    Private(CopyRun &run, CopyOptions options)
        : q(run), options(std::move(options)), placement(this->options),
          schedule(this->options.retryDelayUnit, this->options.retries),
          pace(this->options.jobs, this->options.sleepMs, this->options.limitRate)
    {
        QObject::connect(&placement, &PhotoPlacement::logLine, this, &Private::log);
        QObject::connect(&schedule, &DownloadSchedule::retryDue, this, [this] { pump(); });
        QObject::connect(&pace, &RequestPace::ready, this, [this] { pump(); });
    }

    // Collection: the albums one after the other.
    void collectAlbums();
    void onAlbumCollected(int album, const QList<CopyEntry> &photos);
    void onAlbumsCollected();
    // The originals, probed with several requests in flight; found ones are logged in
    // list order.
    void probeOriginals();
    void onOriginalFound(qsizetype index, const QString &address);
    void onProbesFinished();
    void startDownloads();

    // The download run.
    void openHistory();
    void pump();
    void startEntry(qsizetype index);
    void onPhotoFetched(qsizetype index);
    void markDone(qsizetype index);
    void noteFailure(qsizetype index, int atLeastMs = 0);
    void refuse(qsizetype index, const QString &address);
    void giveUp(qsizetype index);
    void endWhenSettled();

    void stopTransfers();
    void end(CopyRun::Outcome outcome);
    void log(const QString &line) { Q_EMIT q.logLine(line); }
    void logRefused(const QString &address)
    {
        log(QStringLiteral("拒絕抓取本機或內部網路位址-") + address);
    }
    QString fullPath(const CopyEntry &entry) const
    {
        return options.targetFolder + QDir::separator() + entry.targetPath;
    }

    CopyRun &q;
    CopyOptions options;
    QList<CopyEntry> entries;
    bool running = false;

    std::unique_ptr<AlbumCollection> collection;
    std::unique_ptr<OriginalProbes> probes;
    PhotoPlacement placement;
    QHash<qsizetype, QString> reserved; // entry -> the name it keeps for its retries
    struct InFlight {
        std::unique_ptr<Transfer> transfer;
        std::unique_ptr<QFile> file;
    };
    std::map<qsizetype, InFlight> inFlight;
    DownloadSchedule schedule;
    RequestPace pace;
    int done = 0;
    int givenUp = 0;
    qint64 bytes = 0;
};

void CopyRun::Private::collectAlbums()
{
    collection = std::make_unique<AlbumCollection>(options);
    QObject::connect(collection.get(), &AlbumCollection::logLine, this, &Private::log);
    QObject::connect(collection.get(), &AlbumCollection::refused, this, &Private::logRefused);
    QObject::connect(collection.get(), &AlbumCollection::albumSkipped, &q, &CopyRun::albumSkipped);
    QObject::connect(collection.get(), &AlbumCollection::albumCollected, this,
                     &Private::onAlbumCollected);
    QObject::connect(collection.get(), &AlbumCollection::finished, this,
                     &Private::onAlbumsCollected);
    collection->start();
}

void CopyRun::Private::onAlbumCollected(int album, const QList<CopyEntry> &photos)
{
    const int first = int(entries.size());
    entries.append(photos);
    Q_EMIT q.albumCollected(album, first, int(photos.size()));
}

void CopyRun::Private::onAlbumsCollected()
{
    // The collection is still inside its own signal: it goes once control is back.
    collection.release()->deleteLater();
    if (options.findOriginals)
        probeOriginals();
    else
        startDownloads();
}

void CopyRun::Private::probeOriginals()
{
    log(QStringLiteral("嘗試找尋原始圖檔..."));
    QStringList addresses;
    for (const CopyEntry &entry : std::as_const(entries))
        addresses.append(entry.address);
    probes = std::make_unique<OriginalProbes>(addresses, options.jobs);
    QObject::connect(probes.get(), &OriginalProbes::found, this, &Private::onOriginalFound);
    QObject::connect(probes.get(), &OriginalProbes::finished, this, &Private::onProbesFinished);
    probes->start();
}

void CopyRun::Private::onOriginalFound(qsizetype index, const QString &address)
{
    if (!running)
        return;
    entries[index].address = address;
    log(entries[index].targetPath + QStringLiteral(" 找到原始圖檔"));
}

void CopyRun::Private::onProbesFinished()
{
    if (!running)
        return;
    // The probes are still inside their own signal: they go once control is back.
    probes.release()->deleteLater();
    log(QStringLiteral("原始圖檔尋找完成..."));
    startDownloads();
}

void CopyRun::Private::startDownloads()
{
    if (entries.isEmpty()) {
        log(QStringLiteral("沒有任何相片可抓取"));
        end(CopyRun::Outcome::NothingToFetch);
        return;
    }
    log(QStringLiteral("開始抓取相片...(") + QString::number(entries.size()) + u')');
    Q_EMIT q.downloadStarted(int(entries.size()));
    // A listener may have cancelled the run (a dry run stops here).
    if (!running)
        return;
    openHistory();
    schedule.begin(entries.size());
    pump();
}

// Every address the run may look up, at once, before the first photo.
void CopyRun::Private::openHistory()
{
    QStringList addresses;
    for (const CopyEntry &entry : std::as_const(entries)) {
        if (!entry.albumKey.isEmpty())
            addresses.append(entry.address);
    }
    placement.openHistory(options.historyPath, addresses);
}

// Starts due entries, lowest first, until as many requests as allowed are in flight.
void CopyRun::Private::pump()
{
    while (running && qsizetype(inFlight.size()) < pace.limit() && pace.mayStart()) {
        const qsizetype index = schedule.nextDue();
        if (index < 0)
            break;
        startEntry(index);
    }
    if (running) {
        schedule.armTimer(qsizetype(inFlight.size()) < pace.limit());
        pace.armTimer(!schedule.isSettled());
        endWhenSettled();
    }
}

void CopyRun::Private::startEntry(qsizetype index)
{
    schedule.take(index);
    CopyEntry &entry = entries[index];
    // A photo in the history is done without a request.
    if (placement.isKnown(entry.address, entry.albumKey)) {
        markDone(index);
        return;
    }
    const QString path = fullPath(entry);
    if (!placement.isInside(path)) {
        giveUp(index);
        return;
    }
    if (!placement.makeFolder(AlbumFun::ParentPath(path))) {
        end(CopyRun::Outcome::WriteFailure);
        return;
    }
    if (!reserved.contains(index))
        reserved.insert(index, placement.reserveName(path, entry.address));
    if (!placement.isInside(reserved[index])) {
        giveUp(index);
        return;
    }
    auto file = std::make_unique<QFile>(reserved[index] + PhotoNaming::TemporarySuffix);
    // Only a new file: a link left at the temporary name is never written through.
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (!AlbumFun::DirectoryExists(AlbumFun::ParentPath(path)))
            end(CopyRun::Outcome::WriteFailure);
        else
            noteFailure(index);
        return;
    }
    std::unique_ptr<Transfer> transfer(
        Transfer::Get(entry.address, Transfer::Kind::File, file.get()));
    pace.send(*transfer);
    placement.watch(*transfer, path);
    QObject::connect(transfer.get(), &Transfer::received, this, [this, index](qint64 received) {
        bytes += received - entries[index].bytes;
        entries[index].bytes = received;
        Q_EMIT q.entryChanged(int(index));
    });
    QObject::connect(transfer.get(), &Transfer::finished, this,
                     [this, index] { onPhotoFetched(index); });
    inFlight.emplace(index, InFlight{std::move(transfer), std::move(file)});
    entry.state = CopyEntry::State::Fetching;
    Q_EMIT q.entryChanged(int(index));
}

void CopyRun::Private::onPhotoFetched(qsizetype index)
{
    auto node = inFlight.extract(index);
    InFlight &fetched = node.mapped();
    const Transfer::Result result = fetched.transfer->result();
    // The transfer is still inside its own signal: it goes once control is back.
    fetched.transfer.release()->deleteLater();
    QFile &file = *fetched.file;
    if (placement.keep(entries[index], result, file)) {
        markDone(index);
    } else {
        file.remove();
        if (result.refused.isEmpty())
            noteFailure(index, result.retryAfterMs);
        else
            refuse(index, result.refused);
        if (placement.diskFull())
            end(CopyRun::Outcome::WriteFailure);
    }
    pump();
}

void CopyRun::Private::markDone(qsizetype index)
{
    entries[index].state = CopyEntry::State::Done;
    ++done;
    Q_EMIT q.entryChanged(int(index));
}

// An address this program does not fetch: asking again would not change that.
void CopyRun::Private::refuse(qsizetype index, const QString &address)
{
    logRefused(address);
    giveUp(index);
}

void CopyRun::Private::giveUp(qsizetype index)
{
    CopyEntry &entry = entries[index];
    entry.state = CopyEntry::State::GivenUp;
    ++givenUp;
    log(QStringLiteral("下載失敗-") + entry.targetPath);
    Q_EMIT q.entryChanged(int(index));
}

void CopyRun::Private::noteFailure(qsizetype index, int atLeastMs)
{
    CopyEntry &entry = entries[index];
    ++entry.tries;
    if (!schedule.retryLater(index, entry.tries, atLeastMs)) {
        giveUp(index);
        return;
    }
    entry.state = CopyEntry::State::Waiting;
    Q_EMIT q.entryChanged(int(index));
}

void CopyRun::Private::endWhenSettled()
{
    if (!inFlight.empty() || !schedule.isSettled())
        return;
    log(QStringLiteral("抓完！Q_Q"));
    if (givenUp > 0)
        log(QStringLiteral("共 %1 張相片下載失敗").arg(givenUp));
    end(CopyRun::Outcome::Finished);
}

// Cancels the requests in flight; their temporary files go, and their entries wait.
void CopyRun::Private::stopTransfers()
{
    // They may be stopped from inside one of their own signals: they go once control
    // is back.
    for (auto &[index, fetching] : inFlight) {
        fetching.transfer->abort();
        fetching.file->remove();
        fetching.transfer.release()->deleteLater();
        fetching.file.release()->deleteLater();
        entries[index].state = CopyEntry::State::Waiting;
    }
    inFlight.clear();
    schedule.stop();
}

void CopyRun::Private::end(CopyRun::Outcome outcome)
{
    if (!running)
        return;
    running = false;
    stopTransfers();
    if (collection) {
        collection->stop();
        collection.release()->deleteLater();
    }
    if (probes)
        probes.release()->deleteLater();
    if (outcome == CopyRun::Outcome::WriteFailure)
        log(QStringLiteral("無法寫入檔案，作業終止"));
    placement.closeHistory();
    Q_EMIT q.finished(outcome);
}

CopyRun::CopyRun(CopyOptions options, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(*this, std::move(options)))
{
    d->options.jobs = qBound(1, d->options.jobs, 16);
}

CopyRun::~CopyRun()
{
    d->running = false;
    d->stopTransfers();
}

void CopyRun::start()
{
    if (d->running)
        return;
    d->running = true;
    d->collectAlbums();
}

void CopyRun::cancel()
{
    d->end(Outcome::Cancelled);
}

void CopyRun::setUseCaptions(bool useCaptions)
{
    d->options.useCaptions = useCaptions;
}

void CopyRun::setFindOriginals(bool findOriginals)
{
    d->options.findOriginals = findOriginals;
}

const QList<CopyEntry> &CopyRun::entries() const
{
    return d->entries;
}

int CopyRun::doneCount() const
{
    return d->done;
}

int CopyRun::givenUpCount() const
{
    return d->givenUp;
}

qint64 CopyRun::bytesReceived() const
{
    return d->bytes;
}

bool CopyRun::isRunning() const
{
    return d->running;
}

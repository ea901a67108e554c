/*
 * Drives a copy run through three stages held by Private: AlbumCollection reads the albums into
 * entries, OriginalProbes may replace entry addresses, and PhotoDownloads fetches the entries.
 * Each stage's finished signal starts the next. With fetchWhileReading, and no probing, the first
 * album with photos starts the downloads, later albums reach them through entriesAdded, and
 * startDownloads ends the growth with lastEntriesIn. The running flag is checked after any signal
 * a listener could answer, because end() may already have run inside it. Every stage reports its
 * finished requests to one ConnectionWatch, whose lost signal ends the run.
 */
#include "CopyRun.h"

#include "AlbumCollection.h"
#include "ConnectionWatch.h"
#include "OriginalProbes.h"
#include "PhotoDownloads.h"

#include <QMetaMethod>
#include <QTimer>

#include <memory>
#include <utility>

// Private is a QObject, so its connections and queued calls end when it is destroyed.
class CopyRun::Private : public QObject {
public:
    Private(CopyRun &run, CopyOptions options) : q(run), options(std::move(options))
    {
        connect(&watch, &ConnectionWatch::lost, this, &Private::onConnectionLost);
        // Every entry change asks for a progress report, and progressChanged merges them.
        connect(&q, &CopyRun::entryChanged, this, &Private::progressChanged);
    }

    // Collection: the albums read side by side, reported in list order.
    void collectAlbums();
    void onAlbumCollected(int album, const QList<CopyEntry> &photos);
    void onAlbumSkipped(int album, SkipReason reason, const QString &cause);
    void onAlbumsCollected();
    // The originals, probed with several requests in flight; found ones are logged in
    // list order.
    void probeOriginals();
    void onOriginalFound(qsizetype index, const QString &address);
    void onProbesFinished();
    // The photos.
    void startDownloads();
    void fetchPhotos();
    void onDownloadsFinished(PhotoDownloads::Ending ending);
    void onRetrying(int index, int delayMs);
    void onConnectionLost(const QString &host, const QString &reason);
    // Progress is told once control is back in the event loop, however much changed.
    void progressChanged();
    RunProgress progress() const;

    void end(CopyRun::Outcome outcome);
    void log(const QString &line) { Q_EMIT q.logLine(line); }
    void logRefused(const QString &address)
    {
        log(QStringLiteral("拒絕抓取本機或內部網路位址-") + address);
    }

    CopyRun &q;
    CopyOptions options;
    // Grows as albums are collected, in the order collection reports them; after downloadStarted
    // it no longer grows.
    QList<CopyEntry> entries;
    // Set by start(); cleared by end() and by the destructor.
    bool running = false;
    int albumsRead = 0;
    bool allFound = false;
    // True while a queued progress report is pending.
    bool progressDue = false;
    bool lost = false; // ConnectionLost
    QString lostHost;
    ConnectionWatch watch;

    // A stage is released to deleteLater rather than reset, because it may still be inside its own
    // signal.
    std::unique_ptr<AlbumCollection> collection;
    std::unique_ptr<OriginalProbes> probes;
    std::unique_ptr<PhotoDownloads> downloads;
};

void CopyRun::Private::collectAlbums()
{
    collection = std::make_unique<AlbumCollection>(options);
    QObject::connect(collection.get(), &AlbumCollection::logLine, this, &Private::log);
    QObject::connect(collection.get(), &AlbumCollection::refused, this, &Private::logRefused);
    QObject::connect(collection.get(), &AlbumCollection::albumSkipped, this,
                     &Private::onAlbumSkipped);
    // The collection's finished requests count toward a lost connection, as the downloads' do.
    QObject::connect(collection.get(), &AlbumCollection::answered, &watch, &ConnectionWatch::note);
    QObject::connect(collection.get(), &AlbumCollection::albumIncomplete, &q,
                     &CopyRun::albumIncomplete);
    QObject::connect(collection.get(), &AlbumCollection::albumCollected, this,
                     &Private::onAlbumCollected);
    QObject::connect(collection.get(), &AlbumCollection::finished, this,
                     &Private::onAlbumsCollected);
    collection->start();
}

void CopyRun::Private::onAlbumCollected(int album, const QList<CopyEntry> &photos)
{
    // first is where this album's photos begin: with 12 entries already and 5 photos, they become
    // entries 12 to 16.
    const int first = int(entries.size());
    entries.append(photos);
    ++albumsRead;
    progressChanged();
    Q_EMIT q.albumCollected(album, first, int(photos.size()));
    // Probing needs every address before any photo is fetched, so findOriginals, like a run
    // without fetchWhileReading, waits for onAlbumsCollected.
    if (!running || photos.isEmpty() || !options.fetchWhileReading || options.findOriginals)
        return;
    // Only the first album with photos creates the downloads; later ones only tell it that entries
    // grew.
    if (downloads)
        downloads->entriesAdded();
    else
        fetchPhotos();
}

void CopyRun::Private::onAlbumSkipped(int album, SkipReason reason, const QString &cause)
{
    // A skipped album still counts as read, so albumsRead reaches the album count.
    ++albumsRead;
    progressChanged();
    Q_EMIT q.albumSkipped(album, reason, cause);
}

void CopyRun::Private::onAlbumsCollected()
{
    // The collection is still inside its own signal: it goes once control is back.
    collection.release()->deleteLater();
    // The next step starts from the event loop: reading the last page and preparing the
    // photos (folders, the history, the first requests) are two stretches, not one long
    // one in which a window could not repaint.
    QTimer::singleShot(0, this, [this] {
        // cancel() may come between the collection's end and this turn of the loop.
        if (!running)
            return;
        if (options.findOriginals)
            probeOriginals();
        else
            startDownloads();
    });
}

void CopyRun::Private::probeOriginals()
{
    log(QStringLiteral("嘗試找尋原始圖檔..."));
    QStringList addresses;
    for (const CopyEntry &entry : std::as_const(entries))
        addresses.append(entry.address);
    probes = std::make_unique<OriginalProbes>(
        *options.site, addresses, options.jobs > 0 ? options.jobs : AdaptiveWindow::Start,
        options.stallMs);
    QObject::connect(probes.get(), &OriginalProbes::found, this, &Private::onOriginalFound);
    QObject::connect(probes.get(), &OriginalProbes::finished, this, &Private::onProbesFinished);
    probes->start();
}

void CopyRun::Private::onOriginalFound(qsizetype index, const QString &address)
{
    // A result that arrives after end() changes nothing.
    if (!running)
        return;
    // The index matches entries, because the addresses were handed to the probes in entry order.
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
    // From here on no entry is added, and progress reports that every photo is found.
    allFound = true;
    progressChanged();
    Q_EMIT q.downloadStarted(int(entries.size()));
    // A listener may have cancelled the run (a dry run stops here).
    if (!running)
        return;
    // The downloads already exist when an album started them during reading; either way,
    // lastEntriesIn tells them that no entry follows.
    if (!downloads)
        fetchPhotos();
    // Starting the downloads may already have ended the run.
    if (running)
        downloads->lastEntriesIn();
}

void CopyRun::Private::fetchPhotos()
{
    downloads = std::make_unique<PhotoDownloads>(options, entries);
    connect(downloads.get(), &PhotoDownloads::logLine, this, &Private::log);
    connect(downloads.get(), &PhotoDownloads::refused, this, &Private::logRefused);
    // Forwarded to q, which also reaches progressChanged through the constructor's connection.
    connect(downloads.get(), &PhotoDownloads::entryChanged, &q, &CopyRun::entryChanged);
    connect(downloads.get(), &PhotoDownloads::warning, &q, &CopyRun::warning);
    connect(downloads.get(), &PhotoDownloads::answered, &watch, &ConnectionWatch::note);
    connect(downloads.get(), &PhotoDownloads::retrying, this, &Private::onRetrying);
    connect(downloads.get(), &PhotoDownloads::givenUp, &q, &CopyRun::photoGivenUp);
    connect(downloads.get(), &PhotoDownloads::limitChanged, &q, &CopyRun::inFlightLimitChanged);
    connect(downloads.get(), &PhotoDownloads::limitChanged, this, &Private::progressChanged);
    connect(downloads.get(), &PhotoDownloads::finished, this, &Private::onDownloadsFinished);
    downloads->start();
}

void CopyRun::Private::onDownloadsFinished(PhotoDownloads::Ending ending)
{
    switch (ending) {
    case PhotoDownloads::Ending::Finished:
        end(CopyRun::Outcome::Finished);
        break;
    case PhotoDownloads::Ending::WriteFailure:
        // The failure text is logged before end() adds its own ending line.
        log(downloads->failure());
        end(CopyRun::Outcome::WriteFailure);
        break;
    case PhotoDownloads::Ending::FolderBusy:
        end(CopyRun::Outcome::FolderBusy);
        break;
    }
}

void CopyRun::Private::onRetrying(int index, int delayMs)
{
    // The entry's tries count the failed try just made, so they give the number of this retry.
    Q_EMIT q.retryScheduled(index, entries[index].tries, options.retries, delayMs);
}

// The photos saved are recorded as a cancel records them, so a later run goes on from
// where this one stopped.
void CopyRun::Private::onConnectionLost(const QString &host, const QString &reason)
{
    if (!running)
        return;
    // Set before the log line, so failure() gives the connection text rather than the downloads'
    // failure.
    lost = true;
    lostHost = host;
    log(q.failure() + QStringLiteral("，作業終止"));
    Q_EMIT q.connectionLost(host, reason);
    end(CopyRun::Outcome::ConnectionLost);
}

// Nothing is reckoned for a run that nobody follows.
void CopyRun::Private::progressChanged()
{
    static const QMetaMethod progressed = QMetaMethod::fromSignal(&CopyRun::progressed);
    // std::exchange sets progressDue and returns its old value, so only the first change in a pass
    // queues a report; with no listener connected, nothing is queued.
    if (!q.isSignalConnected(progressed) || std::exchange(progressDue, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before emitting, so a change a listener makes queues the next report.
            progressDue = false;
            // After the end, no report is sent here; end() has already emitted the last one.
            if (running)
                Q_EMIT q.progressed(progress());
        },
        Qt::QueuedConnection);
}

RunProgress CopyRun::Private::progress() const
{
    RunProgress progress;
    progress.albums = int(options.albums.size());
    progress.albumsRead = albumsRead;
    progress.allFound = allFound;
    progress.photos = entries.size();
    // The downloads, once they exist, add their own counts.
    if (downloads)
        downloads->addProgress(progress);
    return progress;
}

void CopyRun::Private::end(CopyRun::Outcome outcome)
{
    // The run ends only once: a cancel() after the run finished does nothing.
    if (!running)
        return;
    // Cleared first, so handlers reached while the stages stop see the run as over.
    running = false;
    // The downloads are only stopped, not deleted, so doneCount, failure and progress can still
    // read them after the end.
    if (downloads)
        downloads->stop();
    if (collection) {
        collection->stop();
        collection.release()->deleteLater();
    }
    if (probes)
        probes.release()->deleteLater();
    if (outcome == CopyRun::Outcome::WriteFailure)
        log(QStringLiteral("無法寫入檔案，作業終止"));
    // Emitted directly, not queued, so the last progress comes before finished.
    Q_EMIT q.progressed(progress());
    Q_EMIT q.finished(outcome);
}

CopyRun::CopyRun(CopyOptions options, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(*this, std::move(options)))
{
    CopyOptions &kept = d->options;
    // A fixed job count is capped at the default ceiling; zero or a negative count means a
    // measured pace, so -3 becomes 0.
    kept.jobs = kept.jobs > 0 ? qMin(kept.jobs, AdaptiveWindow::DefaultCeiling) : 0;
    // Clamped to 1 through MostJobs: 0 becomes 1, and 100 becomes 32.
    kept.maxJobs = qBound(1, kept.maxJobs, CopyRun::MostJobs);
}

CopyRun::~CopyRun()
{
    // Cleared so that nothing reached while the stages are destroyed acts as if the run went on.
    d->running = false;
}

void CopyRun::start()
{
    // A second start() while running is ignored.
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
    // Zero before any download exists.
    return d->downloads ? d->downloads->doneCount() : 0;
}

int CopyRun::givenUpCount() const
{
    return d->downloads ? d->downloads->givenUpCount() : 0;
}

qint64 CopyRun::bytesReceived() const
{
    return d->downloads ? d->downloads->bytesReceived() : 0;
}

RunProgress CopyRun::progress() const
{
    return d->progress();
}

QString CopyRun::failure() const
{
    // A lost connection comes before any downloads failure.
    if (d->lost)
        return QStringLiteral("連續 %1 個請求都連不上 %2")
            .arg(ConnectionWatch::Limit)
            .arg(d->lostHost);
    return d->downloads ? d->downloads->failure() : QString();
}

bool CopyRun::hasHistory() const
{
    return !d->options.historyPath.isEmpty();
}

bool CopyRun::isRunning() const
{
    return d->running;
}

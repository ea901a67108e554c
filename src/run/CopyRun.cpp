#include "CopyRun.h"

#include "AlbumReader.h"
#include "Transfer.h"
#include "db/RunHistory.h"
#include "http/HttpFun.h"
#include "http/URLStruct.h"
#include "site/AlbumFun.h"
#include "site/AlbumListReader.h"
#include "site/ImageCheck.h"
#include "site/PhotoNaming.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <map>
#include <memory>

namespace {

// Failed tries after the first before an entry is given up.
constexpr int MaxRetries = 4;

qint64 Now()
{
    return QDeadlineTimer::current().deadline();
}

QString Unmarked(const QString &title)
{
    return AlbumFun::ReplaceText(title, AlbumFun::LockMark, QString());
}

// The address of a photo's original: the same folder on the same host, "o" before the
// file name. A port named in the address is not carried over.
QString OriginalAddress(const QString &address)
{
    URLStruct record;
    record.SetURL(address);
    return QStringLiteral("http://") + record.Host() + record.Path() + u'o' + record.File();
}

} // namespace

class CopyRun::Private : public QObject {
public:
    Private(CopyRun &run, CopyOptions options) : q(run), options(std::move(options))
    {
        retryTimer.setSingleShot(true);
        QObject::connect(&retryTimer, &QTimer::timeout, this, [this] { pump(); });
    }

    // Collection: the albums one after the other.
    void readNextAlbum();
    void onAlbumRead(AlbumReader *reader);
    void addEntries(int album, const QList<AlbumReader::Photo> &photos);
    // The originals, probed with several requests in flight; found ones are logged in
    // list order.
    void probeOriginals();
    void startProbes();
    void onProbe(qsizetype index, Transfer *probe);
    void logProbesInOrder();
    void startDownloads();

    // The download run.
    void openHistory();
    void onHistoryState(RunHistory::State state);
    void pump();
    qsizetype nextDueEntry() const;
    void startEntry(qsizetype index);
    bool isKnown(const CopyEntry &entry);
    bool makeFolder(const QString &folder);
    bool isInsideAccountFolder(const QString &path) const
    {
        return PhotoNaming::IsInsideAccountFolder(options.targetFolder, options.account, path);
    }
    QString reserveName(const QString &path);
    void onPhotoFetched(qsizetype index);
    bool isPhoto(const CopyEntry &entry, const Transfer::Result &result) const;
    bool keepFile(CopyEntry &entry, const QString &temporary);
    void markDone(qsizetype index);
    void noteFailure(qsizetype index);
    void refuse(qsizetype index, const QString &address);
    void giveUp(qsizetype index);
    void scheduleRetry();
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

    int album = -1;
    std::unique_ptr<AlbumReader> reader;

    qsizetype probesStarted = 0;
    qsizetype probesLogged = 0;
    int probesInFlight = 0;
    QList<int> probeAnswers; // per entry: 0 not yet answered, 1 found, -1 not found

    std::unique_ptr<RunHistory> history;
    QSet<QString> madeFolders;
    QSet<QString> reservedNames;
    QHash<qsizetype, QString> reserved; // entry -> the name it keeps for its retries
    struct InFlight {
        std::unique_ptr<Transfer> transfer;
        std::unique_ptr<QFile> file;
    };
    std::map<qsizetype, InFlight> inFlight;
    QHash<qsizetype, qint64> retryAt;
    qsizetype nextFresh = 0;
    int done = 0;
    int givenUp = 0;
    qint64 bytes = 0;
    QTimer retryTimer;
};

void CopyRun::Private::readNextAlbum()
{
    if (++album >= options.albums.size()) {
        reader.reset();
        if (options.findOriginals)
            probeOriginals();
        else
            startDownloads();
        return;
    }
    const CopyAlbum &current = options.albums[album];
    reader = std::make_unique<AlbumReader>(current.address, current.password,
                                           AlbumFun::IsLockedTitle(current.title), options.jobs);
    AlbumReader *started = reader.get();
    QObject::connect(started, &AlbumReader::refused, this, &Private::logRefused);
    QObject::connect(started, &AlbumReader::finished, this,
                     [this, started] { onAlbumRead(started); });
    started->start();
}

void CopyRun::Private::onAlbumRead(AlbumReader *finished)
{
    const QString &title = options.albums[album].title;
    switch (finished->outcome()) {
    case AlbumReader::Outcome::NoPassword:
        log(QStringLiteral("未輸入密碼-") + Unmarked(title));
        break;
    case AlbumReader::Outcome::WrongPassword:
        log(QStringLiteral("密碼錯誤-") + Unmarked(title));
        break;
    case AlbumReader::Outcome::Read:
        addEntries(album, finished->photos());
        log(u'(' + title + QStringLiteral(")清單抓取完成"));
        break;
    }
    // The reader is still inside its own signal: it goes once control is back.
    reader.release()->deleteLater();
    QMetaObject::invokeMethod(
        this, [this] { readNextAlbum(); }, Qt::QueuedConnection);
}

void CopyRun::Private::addEntries(int albumIndex, const QList<AlbumReader::Photo> &photos)
{
    const CopyAlbum &source = options.albums[albumIndex];
    const int first = int(entries.size());
    for (const AlbumReader::Photo &photo : photos) {
        CopyEntry entry;
        entry.address = photo.address;
        entry.caption = photo.caption.mid(3);
        entry.marked = photo.marked;
        entry.album = albumIndex;
        entry.albumKey = source.key;
        const QString name =
            PhotoNaming::PhotoName(photo.caption, photo.address, options.useCaptions);
        entry.targetPath =
            PhotoNaming::TargetPath(options.account, source.title, name, photo.marked);
        entries.append(entry);
    }
    Q_EMIT q.albumCollected(albumIndex, first, int(entries.size()) - first);
}

void CopyRun::Private::probeOriginals()
{
    log(QStringLiteral("嘗試找尋原始圖檔..."));
    probeAnswers = QList<int>(entries.size(), 0);
    startProbes();
    if (probesInFlight == 0)
        logProbesInOrder();
}

void CopyRun::Private::startProbes()
{
    while (probesInFlight < options.jobs && probesStarted < entries.size()) {
        const qsizetype index = probesStarted++;
        auto *probe = Transfer::Get(OriginalAddress(entries[index].address), Transfer::Kind::Status,
                                    nullptr, this);
        ++probesInFlight;
        QObject::connect(probe, &Transfer::finished, this,
                         [this, index, probe] { onProbe(index, probe); });
    }
}

// A probe whose status is anything but 200, none included, leaves the entry as it was.
void CopyRun::Private::onProbe(qsizetype index, Transfer *probe)
{
    probe->deleteLater();
    --probesInFlight;
    const bool found = probe->result().complete && probe->result().status == 200;
    probeAnswers[index] = found ? 1 : -1;
    if (!running)
        return;
    startProbes();
    logProbesInOrder();
}

void CopyRun::Private::logProbesInOrder()
{
    while (probesLogged < entries.size() && probeAnswers[probesLogged] != 0) {
        CopyEntry &entry = entries[probesLogged];
        if (probeAnswers[probesLogged] > 0) {
            entry.address = OriginalAddress(entry.address);
            log(entry.targetPath + QStringLiteral(" 找到原始圖檔"));
        }
        ++probesLogged;
    }
    if (probesLogged == entries.size() && probesInFlight == 0) {
        log(QStringLiteral("原始圖檔尋找完成..."));
        startDownloads();
    }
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
    pump();
}

void CopyRun::Private::openHistory()
{
    const bool recorded = std::any_of(entries.cbegin(), entries.cend(), [](const CopyEntry &entry) {
        return !entry.albumKey.isEmpty();
    });
    if (options.historyPath.isEmpty() || !recorded)
        return;
    history = std::make_unique<RunHistory>(options.historyPath);
    QObject::connect(history.get(), &RunHistory::stateChanged, this,
                     [this](RunHistory::State state) { onHistoryState(state); });
    // Every address the run may look up, at once, before the first photo: lookups then
    // never wait for the history's own commits.
    QStringList addresses;
    for (const CopyEntry &entry : std::as_const(entries)) {
        if (!entry.albumKey.isEmpty())
            addresses.append(entry.address);
    }
    history->preload(addresses);
    // A history that fell while preloading has said so already, and is gone.
    if (history && history->state() != RunHistory::State::ReadWrite)
        onHistoryState(history->state());
}

// Says once what the run does without a usable history. One that cannot be read any
// more is left out for the rest of the run; one that cannot be written still answers
// lookups, and keeps the notes of new photos for its next open.
void CopyRun::Private::onHistoryState(RunHistory::State state)
{
    switch (state) {
    case RunHistory::State::ReadWrite:
        break;
    case RunHistory::State::ReadOnly:
        log(QStringLiteral("資料庫無法寫入，新抓取的相片不會記錄"));
        break;
    case RunHistory::State::Unavailable:
        log(QStringLiteral("無法使用資料庫，本次抓取不查詢也不記錄"));
        // Not from inside its own signal.
        history.release()->deleteLater();
        break;
    }
}

// Starts due entries, lowest first, until as many requests as allowed are in flight.
void CopyRun::Private::pump()
{
    while (running && qsizetype(inFlight.size()) < options.jobs) {
        const qsizetype index = nextDueEntry();
        if (index < 0)
            break;
        startEntry(index);
    }
    if (running) {
        scheduleRetry();
        endWhenSettled();
    }
}

// A due retry comes before the next entry not yet tried; -1 when none is due.
qsizetype CopyRun::Private::nextDueEntry() const
{
    const qint64 now = Now();
    qsizetype due = -1;
    for (auto it = retryAt.cbegin(); it != retryAt.cend(); ++it) {
        if (it.value() <= now && (due < 0 || it.key() < due))
            due = it.key();
    }
    if (due >= 0)
        return due;
    return nextFresh < entries.size() ? nextFresh : -1;
}

void CopyRun::Private::startEntry(qsizetype index)
{
    if (index == nextFresh)
        ++nextFresh;
    retryAt.remove(index);
    CopyEntry &entry = entries[index];
    if (isKnown(entry)) {
        markDone(index);
        return;
    }
    const QString path = fullPath(entry);
    if (!isInsideAccountFolder(path)) {
        giveUp(index);
        return;
    }
    if (!makeFolder(AlbumFun::ParentPath(path))) {
        end(CopyRun::Outcome::WriteFailure);
        return;
    }
    if (!reserved.contains(index))
        reserved.insert(index, reserveName(path));
    if (!isInsideAccountFolder(reserved[index])) {
        giveUp(index);
        return;
    }
    auto file = std::make_unique<QFile>(reserved[index] + PhotoNaming::TemporarySuffix);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (!AlbumFun::DirectoryExists(AlbumFun::ParentPath(path)))
            end(CopyRun::Outcome::WriteFailure);
        else
            noteFailure(index);
        return;
    }
    std::unique_ptr<Transfer> transfer(
        Transfer::Get(entry.address, Transfer::Kind::File, file.get()));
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

// A photo in the history is done without a request.
bool CopyRun::Private::isKnown(const CopyEntry &entry)
{
    if (!history || entry.albumKey.isEmpty())
        return false;
    // A lookup that fails leaves the history Unavailable, which says so.
    return history->isKnown(entry.address).value_or(false);
}

// Makes the folder the first time the run needs it, and removes the temporary files
// that an earlier run left there when it was killed in the middle of a photo.
bool CopyRun::Private::makeFolder(const QString &folder)
{
    if (madeFolders.contains(folder))
        return true;
    if (!AlbumFun::MakePath(folder))
        return false;
    madeFolders.insert(folder);
    QDir dir(folder);
    const QStringList leftovers = dir.entryList({u'*' + PhotoNaming::TemporarySuffix},
                                                QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &leftover : leftovers)
        dir.remove(leftover);
    return true;
}

// The first name free both on the disk and among the names of this run, so that with
// several requests in flight the photos get the names they would get one at a time.
// A name the file system would not take gives way to "Noname.jpg" beside it.
QString CopyRun::Private::reserveName(const QString &path)
{
    const auto taken = [this](const QString &name) { return reservedNames.contains(name); };
    QString name = PhotoNaming::FreeFilePath(path, taken);
    if (!PhotoNaming::IsAcceptableFileName(QFileInfo(name).fileName()))
        name = PhotoNaming::FreeFilePath(PhotoNaming::FallbackPath(path), taken);
    reservedNames.insert(name);
    return name;
}

void CopyRun::Private::onPhotoFetched(qsizetype index)
{
    auto node = inFlight.extract(index);
    InFlight &fetched = node.mapped();
    const Transfer::Result result = fetched.transfer->result();
    // The transfer is still inside its own signal: it goes once control is back.
    fetched.transfer.release()->deleteLater();
    QFile &file = *fetched.file;
    file.close();
    if (isPhoto(entries[index], result) && keepFile(entries[index], file.fileName())) {
        markDone(index);
    } else {
        file.remove();
        if (result.refused.isEmpty())
            noteFailure(index);
        else
            refuse(index, result.refused);
    }
    pump();
}

// A whole reply with a success status and a body; for a photo, one that is an image
// (an error page sent with status 200 is not). A media file is kept as it comes.
bool CopyRun::Private::isPhoto(const CopyEntry &entry, const Transfer::Result &result) const
{
    return result.complete && result.status >= 200 && result.status < 300 && result.bytes > 0 &&
           (entry.marked || ImageCheck::IsPhotoReply(result.head, result.contentType));
}

// Moves the whole file into place and records it. The pending note comes first, so a
// run killed between the rename and the history's commit still gets the row.
bool CopyRun::Private::keepFile(CopyEntry &entry, const QString &temporary)
{
    const QString name = temporary.chopped(PhotoNaming::TemporarySuffix.size());
    // A history that cannot take rows now keeps the notes for its next open. It stays
    // alive through this call even when it is left out meanwhile.
    RunHistory *recording = entry.albumKey.isEmpty() ? nullptr : history.get();
    if (recording && !recording->notePending(entry.address, entry.albumKey, name, temporary))
        return false;
    if (!QFile::rename(temporary, name)) {
        if (recording)
            recording->dropPending(entry.address);
        return false;
    }
    if (recording)
        recording->addPhoto(entry.address, entry.albumKey, name);
    entry.savedPath = name;
    return true;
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

void CopyRun::Private::noteFailure(qsizetype index)
{
    CopyEntry &entry = entries[index];
    ++entry.tries;
    if (entry.tries > MaxRetries) {
        giveUp(index);
        return;
    }
    entry.state = CopyEntry::State::Waiting;
    retryAt.insert(index, Now() + qint64(entry.tries) * options.retryDelayUnit);
    Q_EMIT q.entryChanged(int(index));
}

void CopyRun::Private::scheduleRetry()
{
    if (retryAt.isEmpty() || qsizetype(inFlight.size()) >= options.jobs) {
        retryTimer.stop();
        return;
    }
    const qint64 earliest = *std::min_element(retryAt.cbegin(), retryAt.cend());
    retryTimer.start(int(qBound<qint64>(0, earliest - Now(), qint64(60) * 60 * 1000)));
}

void CopyRun::Private::endWhenSettled()
{
    if (!inFlight.empty() || !retryAt.isEmpty() || nextFresh < entries.size())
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
    retryTimer.stop();
}

void CopyRun::Private::end(CopyRun::Outcome outcome)
{
    if (!running)
        return;
    running = false;
    stopTransfers();
    reader.reset();
    if (outcome == CopyRun::Outcome::WriteFailure)
        log(QStringLiteral("無法寫入檔案，作業終止"));
    if (history)
        history->commit();
    history.reset();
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
    d->readNextAlbum();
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

#include "PhotoPlacement.h"

#include "FetchFailure.h"

#include "base/AlbumFun.h"
#include "base/SinkFile.h"
#include "db/DBFun.h"
#include "db/RunHistory.h"
#include "site/ImageCheck.h"
#include "site/PhotoNaming.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString cannotWrite(const QString &folder, const QString &reason)
{
    return QStringLiteral("無法寫入 %1：%2").arg(QDir::toNativeSeparators(folder), reason);
}

} // namespace

PhotoPlacement::PhotoPlacement(const CopyOptions &options, QObject *parent)
    : QObject(parent), m_targetFolder(options.targetFolder), m_account(options.account),
      m_refetchMissing(options.refetchMissing), m_skipExisting(options.skipExisting),
      m_hashing(!options.historyPath.isEmpty() || options.linkDuplicates), m_sidecars(options)
{
    if (options.linkDuplicates)
        m_links.emplace(m_targetFolder, m_account);
    connect(&m_sidecars, &PhotoSidecars::logLine, this, &PhotoPlacement::logLine);
}

PhotoPlacement::~PhotoPlacement() = default;

void PhotoPlacement::lookUp(const QString &path, const QStringList &addresses)
{
    if (path.isEmpty() || addresses.isEmpty())
        return;
    if (m_refetchMissing)
        m_recorded.insert(
            DBFun::RecordedFileNames(path, addresses).value_or(QHash<QString, QString>()));
    if (std::exchange(m_historyOpened, true))
        return;
    m_history = std::make_unique<RunHistory>(path);
    connect(m_history.get(), &RunHistory::stateChanged, this,
            [this](RunHistory::State state) { onHistoryState(int(state)); });
    m_history->preload(addresses);
    // A history that fell while preloading has said so already, and is gone.
    if (m_history && m_history->state() != RunHistory::State::ReadWrite)
        onHistoryState(int(m_history->state()));
}

// Says once what the run does without a usable history. One that cannot be read any
// more is left out for the rest of the run; one that cannot be written still answers
// lookups, and keeps the notes of new photos for its next open.
void PhotoPlacement::onHistoryState(int state)
{
    switch (RunHistory::State(state)) {
    case RunHistory::State::ReadWrite:
        break;
    case RunHistory::State::ReadOnly:
        Q_EMIT logLine(QStringLiteral("資料庫無法寫入，新抓取的相片不會記錄"));
        break;
    case RunHistory::State::Unavailable:
        Q_EMIT logLine(QStringLiteral("無法使用資料庫，本次抓取不查詢也不記錄"));
        // Not from inside its own signal.
        m_history.release()->deleteLater();
        break;
    }
}

bool PhotoPlacement::isKnown(const QString &address, const QString &albumKey)
{
    if (!m_history || albumKey.isEmpty())
        return false;
    // A lookup that fails leaves the history Unavailable, which says so.
    if (!m_history->isKnown(address).value_or(false))
        return false;
    const QString recorded = m_recorded.value(address);
    // Anything at the recorded name, a dangling link too, keeps the photo from going back.
    const QFileInfo there(recorded);
    if (recorded.isEmpty() || there.exists() || there.isSymLink() ||
        m_reservedNames.contains(recorded))
        return true;
    // A history may come from elsewhere: a name outside this run's account folder, on
    // paper or through a link on the disk, is never written.
    if (!isInside(recorded) || !PhotoNaming::isRecordedInAccountFolder(m_account, recorded)) {
        Q_EMIT logLine(QStringLiteral("紀錄的檔案在帳號資料夾外，不重新抓取-") + recorded);
        return true;
    }
    m_refetched.insert(address, recorded);
    return false;
}

bool PhotoPlacement::remembers(const QString &albumKey) const
{
    return m_history && !albumKey.isEmpty();
}

void PhotoPlacement::closeHistory()
{
    m_parts.keepAllForLater(m_history.get());
    if (m_history)
        m_history->commit();
    m_history.reset();
    m_sidecars.writeForKnown();
}

bool PhotoPlacement::isInside(const QString &path) const
{
    return PhotoNaming::isInsideAccountFolder(m_targetFolder, m_account, path);
}

// Temporary files that an earlier run left when it was killed in the middle of a photo
// are removed here, before this run writes its own. Only ordinary files go: a link of
// that name, or a folder, is no file of this program's.
bool PhotoPlacement::makeFolder(const QString &folder)
{
    if (m_madeFolders.contains(folder))
        return true;
    QString reason;
    if (!AlbumFun::MakePath(folder, &reason)) {
        m_writeFailure = cannotWrite(folder, reason);
        return false;
    }
    m_madeFolders.insert(folder);
    QDir dir(folder);
    const QStringList leftovers = dir.entryList({u'*' + PhotoNaming::TemporarySuffix},
                                                QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &leftover : leftovers)
        dir.remove(leftover);
    return true;
}

std::unique_ptr<SinkFile> PhotoPlacement::openTemporary(const QString &name, const QString &address)
{
    const QString temporary = name + PhotoNaming::TemporarySuffix;
    std::unique_ptr<SinkFile> file = m_parts.reopen(temporary, address, m_history.get());
    if (!file) {
        file = std::make_unique<SinkFile>(temporary);
        if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            const QString folder = AlbumFun::ParentPath(name);
            if (!AlbumFun::DirectoryExists(folder))
                m_writeFailure = cannotWrite(folder, file->errorString());
            return nullptr;
        }
    }
    if (m_hashing)
        file->hashContent(m_hashWorker);
    return file;
}

void PhotoPlacement::giveUp(const QString &name)
{
    if (!name.isEmpty())
        m_parts.keepForLater(name + PhotoNaming::TemporarySuffix, m_history.get());
}

QString PhotoPlacement::reserveName(const QString &path, const QString &address)
{
    if (const QString recorded = m_refetched.take(address); !recorded.isEmpty()) {
        m_reservedNames.insert(recorded);
        return recorded;
    }
    const auto taken = [this](const QString &name) { return m_reservedNames.contains(name); };
    QString name = PhotoNaming::freeFilePath(path, taken);
    if (!PhotoNaming::isAcceptableFileName(QFileInfo(name).fileName()))
        name = PhotoNaming::freeFilePath(PhotoNaming::fallbackPath(path), taken);
    m_reservedNames.insert(name);
    return name;
}

QStringList PhotoPlacement::unclaimedFiles(const QString &path) const
{
    // A file deleted from the middle of the numbered names leaves a gap: a few are
    // looked past.
    constexpr int GapsLookedPast = 8;
    QStringList files;
    int missing = 0;
    for (QString name = path; missing <= GapsLookedPast; name = PhotoNaming::numberedName(name)) {
        if (!AlbumFun::FileExists(name)) {
            ++missing;
            continue;
        }
        missing = 0;
        if (!m_claimed.contains(name))
            files.append(name);
    }
    return files;
}

void PhotoPlacement::watch(Transfer &transfer, const QString &path) const
{
    if (!m_skipExisting)
        return;
    QList<qint64> lengths;
    for (const QString &file : unclaimedFiles(path))
        lengths.append(QFileInfo(file).size());
    transfer.endIfLengthIn(lengths);
}

// Whether every byte that arrived is on the disk: no write failed, the flush and the
// close went through, and the file holds as many bytes as arrived and as the reply
// announced, when it did. A file that fell short because the disk (or the quota) ran
// out of room ends the run: that is noted with the folder and the system's words.
bool PhotoPlacement::closeWhole(SinkFile &file, const Transfer::Result &result)
{
    const bool written = file.finish() && QFileInfo(file.fileName()).size() == result.bytes;
    if (file.outOfRoom())
        m_writeFailure = cannotWrite(QFileInfo(file.fileName()).absolutePath(), file.reason());
    return written && (result.length < 0 || result.length == result.bytes);
}

bool PhotoPlacement::keep(CopyEntry &entry, const Transfer::Result &result, SinkFile &file)
{
    const QString temporary = file.fileName();
    const bool written = closeWhole(file, result);
    if (result.lengthMatched) {
        for (const QString &file :
             unclaimedFiles(m_targetFolder + QDir::separator() + entry.targetPath)) {
            if (QFileInfo(file).size() == result.length) {
                m_claimed.insert(file);
                takeFromDisk(entry, file);
                // The name given out for it stays free for the photos after it.
                m_reservedNames.remove(temporary.chopped(PhotoNaming::TemporarySuffix.size()));
                QFile::remove(temporary);
                return true;
            }
        }
        return false;
    }
    const bool isPhoto = result.complete && result.status >= 200 && result.status < 300 &&
                         result.bytes > 0 && ImageCheck::isPictureOrMedia(result.head);
    if (!isPhoto) {
        entry.failure = FetchFailure::describe(result);
        return false;
    }
    if (!written) {
        entry.failure = QStringLiteral("無法寫入 %1").arg(temporary);
        return false;
    }
    entry.savedPath = moveIntoPlace(temporary, entry.address, entry.albumKey, file.digest());
    if (entry.savedPath.isEmpty())
        entry.failure = QStringLiteral("無法寫入 %1").arg(temporary);
    return !entry.savedPath.isEmpty();
}

// The file there is the photo: with a history it is recorded as saved, so later runs
// know it without the option.
void PhotoPlacement::takeFromDisk(CopyEntry &entry, const QString &file)
{
    entry.onDisk = true;
    entry.savedPath = file;
    if (m_history && !entry.albumKey.isEmpty())
        m_history->addPhoto(entry.address, entry.albumKey, file);
}

QString PhotoPlacement::moveIntoPlace(const QString &temporary, const QString &address,
                                      const QString &albumKey, const ContentDigest &content)
{
    const QString name = temporary.chopped(PhotoNaming::TemporarySuffix.size());
    // A history that cannot take rows now keeps the notes for its next open. It stays
    // alive through this call even when it is left out meanwhile.
    RunHistory *recording = albumKey.isEmpty() ? nullptr : m_history.get();
    if (recording && !recording->notePending(address, albumKey, name, temporary, content))
        return QString();
    if (!place(temporary, name, content)) {
        if (recording)
            recording->dropPending(address);
        return QString();
    }
    if (recording)
        recording->addPhoto(address, albumKey, name, content);
    return name;
}

// The whole file gets its name: moved there, or, when it is a duplicate that is linked,
// that name given to the file it duplicates and the temporary file dropped.
bool PhotoPlacement::place(const QString &temporary, const QString &name,
                           const ContentDigest &content)
{
    if (m_links && m_links->link(content, name, m_history.get())) {
        QFile::remove(temporary);
        return true;
    }
    if (!AlbumFun::MoveToFreeName(temporary, name))
        return false;
    if (m_links)
        m_links->saved(content, name);
    return true;
}

#include "FolderLock.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QThread>

#include <utility>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Held in the account folder by the run copying into it.
const QString LockName = QStringLiteral(".pixhaven.lock");
// How often a run waiting for the account folder looks again.
constexpr int RetryMs = 500;

// Whether a process holds the file's lock this very moment: a run that is taking it holds
// it before it has written it (and written it through to the disk).
bool isHeldNow(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

} // namespace

FolderLock::FolderLock(const QString &folder, bool wait, QObject *parent)
    : QObject(parent), m_folder(folder), m_wait(wait),
      m_lock(std::make_unique<QLockFile>(folder + QDir::separator() + LockName))
{
    // Held as long as its run is alive, however long that is.
    m_lock->setStaleLockTime(0);
    m_retry.setSingleShot(true);
    m_retry.setInterval(RetryMs);
    connect(&m_retry, &QTimer::timeout, this, &FolderLock::tryTaking);
}

FolderLock::~FolderLock()
{
    release();
}

void FolderLock::take()
{
    tryTaking();
}

void FolderLock::release()
{
    m_released = true;
    m_retry.stop();
    if (m_attempt)
        m_attempt->wait();
    m_lock->unlock();
}

void FolderLock::tryTaking()
{
    QLockFile *lock = m_lock.get();
    m_attempt.reset(QThread::create([lock] { lock->tryLock(0); }));
    connect(m_attempt.get(), &QThread::finished, this, &FolderLock::onAttempt);
    m_attempt->start();
}

void FolderLock::onAttempt()
{
    m_attempt->wait(); // it is leaving its thread
    if (m_released)
        return;
    if (m_lock->isLocked() || m_lock->error() != QLockFile::LockFailedError) {
        Q_EMIT taken();
        return;
    }
    qint64 holder = 0;
    QString host;
    QString program;
    if (!m_lock->getLockInfo(&holder, &host, &program)) {
        if (std::exchange(m_invalidSeen, true))
            takeOverInvalidLock();
        else
            m_retry.start(); // a run taking it this very moment has not written it yet
        return;
    }
    m_invalidSeen = false;
    const QString folder = QDir::toNativeSeparators(m_folder);
    if (!m_wait) {
        Q_EMIT busy(QStringLiteral("另一個抓取作業（行程 %1）正在寫入 %2").arg(holder).arg(folder));
        return;
    }
    if (!std::exchange(m_waiting, true))
        Q_EMIT waiting(
            QStringLiteral("等待另一個抓取作業（行程 %1）寫完 %2...").arg(holder).arg(folder));
    m_retry.start();
}

// A lock file left by a run that crashed or found the disk full while taking it is
// removed when no process holds it (QLockFile checks that under a lock of its own).
void FolderLock::takeOverInvalidLock()
{
    m_invalidSeen = false;
    if (isHeldNow(m_lock->fileName())) {
        m_retry.start(); // a run is taking it: what it writes comes
        return;
    }
    const QString lock = QDir::toNativeSeparators(m_lock->fileName());
    if (m_lock->removeStaleLockFile() && m_lock->tryLock(0)) {
        Q_EMIT logLine(QStringLiteral("鎖定檔 %1 無效，已取代").arg(lock));
        Q_EMIT taken();
        return;
    }
    Q_EMIT busy(QStringLiteral("鎖定檔 %1 無效，也無法取代：請刪除它再試").arg(lock));
}

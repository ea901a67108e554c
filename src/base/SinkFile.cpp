/*
 * Keeps the first error number of writes, flush and close in m_errno, and passes every written
 * byte to an optional BackgroundHash that starts from the bytes already in the file.
 */
#include "SinkFile.h"

#include <cerrno>
#include <cstring>

bool SinkFile::finish()
{
    // errno is cleared before each call, so keepError picks up only what that call set, or EIO
    // when it set nothing.
    errno = 0;
    if (!flush())
        keepError();
    errno = 0;
    close();
    if (error() != QFileDevice::NoError)
        keepError();
    return m_errno == 0 && error() == QFileDevice::NoError;
}

bool SinkFile::outOfRoom() const
{
#ifdef EDQUOT
    if (m_errno == EDQUOT)
        return true;
#endif
    return m_errno == ENOSPC;
}

QString SinkFile::reason() const
{
    if (m_errno != 0)
        return QString::fromLocal8Bit(std::strerror(m_errno));
    return error() == QFileDevice::NoError ? QString() : errorString();
}

void SinkFile::hashContent(std::shared_ptr<HashWorker> worker)
{
    m_hash.emplace(std::move(worker));
    if (size() == 0)
        return;
    // For a continued part, the bytes already on disk are read back in 1 MiB reads so that the
    // hash covers the whole file.
    QFile kept(fileName());
    if (!kept.open(QIODevice::ReadOnly)) {
        m_hash.reset();
        return;
    }
    QByteArray piece;
    while (!(piece = kept.read(1 << 20)).isEmpty())
        m_hash->add(piece.constData(), piece.size());
    if (kept.error() != QFileDevice::NoError)
        m_hash.reset();
}

bool SinkFile::resize(qint64 size)
{
    if (!QFile::resize(size))
        return false;
    if (m_hash && size == 0)
        m_hash->restart();
    return true;
}

qint64 SinkFile::writeData(const char *data, qint64 length)
{
    errno = 0;
    const qint64 written = QFile::writeData(data, length);
    if (written < length)
        keepError();
    // Only the bytes the system took are hashed, so after a short write the hash and the file
    // still match.
    if (m_hash && written > 0)
        m_hash->add(data, written);
    return written;
}

void SinkFile::keepError()
{
    // A failure without an error number (a short write the system did not explain)
    // still counts as one.
    if (m_errno == 0)
        m_errno = errno != 0 ? errno : EIO;
}

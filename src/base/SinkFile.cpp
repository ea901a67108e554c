#include "SinkFile.h"

#include <cerrno>
#include <cstring>

bool SinkFile::finish()
{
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

qint64 SinkFile::writeData(const char *data, qint64 length)
{
    errno = 0;
    const qint64 written = QFile::writeData(data, length);
    if (written < length)
        keepError();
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

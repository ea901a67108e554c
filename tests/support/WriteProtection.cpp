/*
 * Strips a path's write bits. When the process can still write the path, as root can, it also sets
 * the Linux immutable flag. The destructor undoes both.
 */
#include "WriteProtection.h"

#include <QFile>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

bool setImmutable(const QString &path, bool immutable)
{
    // A read-only descriptor is enough for the flag ioctls, and it opens folders as well as files.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        // Other attribute flags are kept; only the immutable bit changes.
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

bool canWrite(const QString &path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

} // namespace

WriteProtection::WriteProtection(const QString &path)
    : m_path(path), m_permissions(QFile::permissions(path))
{
    QFile::setPermissions(path,
                          m_permissions & ~(QFileDevice::WriteOwner | QFileDevice::WriteUser |
                                            QFileDevice::WriteGroup | QFileDevice::WriteOther));
    if (canWrite(path))
        m_immutable = setImmutable(path, true);
    // This is checked after both steps, so the protection counts as active only when access() now
    // denies writing.
    m_active = !canWrite(path);
}

WriteProtection::~WriteProtection()
{
    // The immutable flag comes off first, since while it is set the permission change would also
    // be refused.
    if (m_immutable)
        setImmutable(m_path, false);
    QFile::setPermissions(m_path, m_permissions);
}

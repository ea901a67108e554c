/*
 * Checks that the download folder can be written before a run starts. With create, it makes the
 * folder tree through std::filesystem and proves it can write by opening a temporary file, which
 * is removed when it goes out of scope. Without create, it climbs to the nearest existing path and
 * asks access() for write and search rights.
 */
#include "OutputFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace OutputFolder {

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The folder itself when it is there, else its nearest parent that is.
QString nearestExisting(const QString &folder)
{
    QString path = QDir::cleanPath(folder);
    // The loop stops at a path whose parent is itself, such as the root, so an absolute path with
    // no existing part ends at "/".
    while (!QFileInfo::exists(path) && QFileInfo(path).dir().path() != path)
        path = QFileInfo(path).dir().path();
    return path;
}

bool checkWithoutMaking(const QString &folder, QString *why)
{
    const QString existing = nearestExisting(folder);
    const QFileInfo info(existing);
    // A nearest existing path that is a file, as with report.txt/photos, is refused with the
    // ENOTDIR text.
    if (!info.isDir()) {
        *why = systemReason(ENOTDIR) + QStringLiteral("（%1 不是資料夾）").arg(existing);
        return false;
    }
    if (access(QFile::encodeName(existing).constData(), W_OK | X_OK) != 0) {
        *why = systemReason(errno);
        return false;
    }
    return true;
}

} // namespace

bool check(const QString &folder, bool create, QString *why)
{
    if (!create)
        return checkWithoutMaking(folder, why);
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), error);
    if (error) {
        *why = QString::fromLocal8Bit(error.message().c_str());
        return false;
    }
    QTemporaryFile probe(folder + QStringLiteral("/.pixhaven-write-check-XXXXXX"));
    if (!probe.open()) {
        *why = probe.errorString();
        return false;
    }
    return true;
}

} // namespace OutputFolder

/*
 * Provides whole-file helpers over QFile and a walk that reads every file below a folder.
 * FileSizeLimit is a guard that lowers the process's soft file-size limit and puts the old one
 * back when it goes.
 */
#include "TestFiles.h"

#include <csignal>
#include <sys/resource.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as a failure, as a failed open does.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QMap<QString, QByteArray> filesBelow(const QString &folder)
{
    QMap<QString, QByteArray> found;
    // Hidden and system files are included. Each key is the path relative to the top folder, e.g.
    // "a/b.txt".
    QDirIterator walk(folder, QDir::Files | QDir::Hidden | QDir::System,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString file = walk.next();
        found.insert(QDir(folder).relativeFilePath(file), readFile(file));
    }
    return found;
}

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
    m_before = limit.rlim_cur;
    std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit changes and the hard limit stays, so the old soft value can be restored.
    limit.rlim_cur = rlim_t(bytes);
    m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    if (!m_set || ::getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
    limit.rlim_cur = rlim_t(m_before);
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

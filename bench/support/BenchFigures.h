#pragma once

#include <QDirIterator>
#include <QFile>
#include <QString>

// Figures about this process and its work that the benchmark drivers print.

// The process's peak resident memory (VmHWM) in kB; -1 when the system does not tell.
inline qint64 peakMemoryKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The file tells no size, so it is read whole rather than up to its end.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// How many files lie anywhere below the folder.
inline int filesUnder(const QString &folder)
{
    int count = 0;
    QDirIterator walk(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        walk.next();
        ++count;
    }
    return count;
}

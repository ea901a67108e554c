/*
 * Derives the running program's path and folder, and reads the 8 bytes that end a program file as
 * its build identity.
 */
#include "ProgramFile.h"

#include "base/AlbumFun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace ProgramFile {

QString programPath()
{
    return QCoreApplication::applicationFilePath();
}

QString programFolder(const QString &programPath)
{
    return AlbumFun::ParentPath(programPath);
}

QString programFolderWithSeparator(const QString &programPath)
{
    return AlbumFun::StripTrailingBackslash(programFolder(programPath)) + QDir::separator();
}

QString readIdentity(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened, or one under 8 bytes, gives an empty identity.
    if (!file.open(QIODevice::ReadOnly) || file.size() < 8)
        return QString();
    file.seek(file.size() - 8);
    return AlbumFun::FromAnsi(file.read(8));
}

} // namespace ProgramFile

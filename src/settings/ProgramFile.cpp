#include "ProgramFile.h"

#include "base/AlbumFun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace ProgramFile {

QString ProgramPath()
{
    return QCoreApplication::applicationFilePath();
}

QString ProgramFolder(const QString &programPath)
{
    return AlbumFun::ParentPath(programPath);
}

QString ProgramFolderWithSeparator(const QString &programPath)
{
    return AlbumFun::StripTrailingBackslash(ProgramFolder(programPath)) + QDir::separator();
}

QString ReadIdentity(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 8)
        return QString();
    file.seek(file.size() - 8);
    return AlbumFun::FromAnsi(file.read(8));
}

} // namespace ProgramFile

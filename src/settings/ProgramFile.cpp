#include "ProgramFile.h"

#include "base/AlbumFun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ProgramFile {

namespace {

QString &programPathOverride()
{
    static QString path;
    return path;
}

} // namespace

QString ProgramPath()
{
    const QString &path = programPathOverride();
    return path.isEmpty() ? QCoreApplication::applicationFilePath() : path;
}

QString ProgramFolder()
{
    return AlbumFun::ParentPath(ProgramPath());
}

void SetProgramPath(const QString &path)
{
    programPathOverride() = path;
}

QString ReadIdentity(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 8)
        return QString();
    file.seek(file.size() - 8);
    return AlbumFun::FromAnsi(file.read(8));
}

QString &BuildIdentity()
{
    static QString identity;
    return identity;
}

QString &DownloadFolder()
{
    static QString folder;
    return folder;
}

QString ProgramFolderWithSeparator()
{
    return AlbumFun::StripTrailingBackslash(ProgramFolder()) + QDir::separator();
}

} // namespace ProgramFile

#include "ProgramHome.h"

#include "ProgramFile.h"
#include "base/AlbumFun.h"
#include "db/DBFun.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace ProgramHome {

namespace {

// The folder an installed copy keeps its history in. The name is fixed rather than taken
// from the application's name, so that the window (Pixhaven) and the command line
// (pixhaven-cli) share one history.
QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Pixhaven");
}

// Whether this process may make files in the folder.
bool isWritable(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder.isEmpty() ? QStringLiteral("/") : folder);
    return ::access(path.constData(), W_OK | X_OK) == 0;
}

// Whether the install rules put the program's desktop entry beside the folder's prefix.
bool isInInstalledPrefix(const QString &folder)
{
    return QFileInfo::exists(folder + QStringLiteral("/../share/applications/") +
                             QLatin1String(DesktopId) + QStringLiteral(".desktop"));
}

} // namespace

Kind KindOf(const QString &folder)
{
    return isWritable(folder) && !isInInstalledPrefix(folder) ? Kind::Portable : Kind::Installed;
}

Kind KindOfProgram(const QString &programPath)
{
    return KindOf(ProgramFile::ProgramFolder(programPath));
}

QString DatabasePath(const QString &programPath)
{
    if (KindOfProgram(programPath) == Kind::Portable)
        return ProgramFile::ProgramFolderWithSeparator(programPath) + QStringLiteral("UserDB.dat");
    return dataFolder() + QStringLiteral("/UserDB.dat");
}

QString DefaultDownloadFolder(const QString &programPath)
{
    if (KindOfProgram(programPath) == Kind::Portable)
        return ProgramFile::ProgramFolderWithSeparator(programPath);
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) +
           QStringLiteral("/Pixhaven/");
}

bool MayReplaceProgram(const QString &programPath)
{
    return KindOfProgram(programPath) == Kind::Portable;
}

bool PrepareHistory(const QString &programPath)
{
    if (KindOfProgram(programPath) == Kind::Portable)
        return true;
    const QString path = DatabasePath(programPath);
    return AlbumFun::FileExists(path) ||
           (AlbumFun::MakePath(AlbumFun::ParentPath(path)) && DBFun::CreateEmptyHistory(path));
}

ProgramSetup SetupOf(const QString &programPath)
{
    return {programPath, ProgramFile::ReadIdentity(programPath), DatabasePath(programPath),
            DefaultDownloadFolder(programPath)};
}

} // namespace ProgramHome

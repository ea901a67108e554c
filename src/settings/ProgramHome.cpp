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

Kind kindOf(const QString &folder)
{
    return isWritable(folder) && !isInInstalledPrefix(folder) ? Kind::Portable : Kind::Installed;
}

Kind kindOfProgram(const QString &programPath)
{
    return kindOf(ProgramFile::programFolder(programPath));
}

QString databasePath(const QString &programPath)
{
    if (kindOfProgram(programPath) == Kind::Portable)
        return ProgramFile::programFolderWithSeparator(programPath) + QStringLiteral("UserDB.dat");
    return dataFolder() + QStringLiteral("/UserDB.dat");
}

QString defaultDownloadFolder(const QString &programPath)
{
    if (kindOfProgram(programPath) == Kind::Portable)
        return ProgramFile::programFolderWithSeparator(programPath);
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) +
           QStringLiteral("/Pixhaven/");
}

bool mayReplaceProgram(const QString &programPath)
{
    return kindOfProgram(programPath) == Kind::Portable;
}

bool prepareHistory(const QString &programPath)
{
    if (kindOfProgram(programPath) == Kind::Portable)
        return true;
    const QString path = databasePath(programPath);
    return AlbumFun::FileExists(path) ||
           (AlbumFun::MakePath(AlbumFun::ParentPath(path)) && DBFun::CreateEmptyHistory(path));
}

ProgramSetup setupOf(const QString &programPath)
{
    return {programPath, ProgramFile::readIdentity(programPath), databasePath(programPath),
            defaultDownloadFolder(programPath)};
}

} // namespace ProgramHome

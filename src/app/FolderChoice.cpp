/*
 * Small file-system queries for the folder chooser, each a thin wrapper over Qt or the standard
 * library.
 */
#include "FolderChoice.h"

#include "base/AlbumFun.h"
#include "settings/ProgramHome.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>

#include <algorithm>
#include <filesystem>

namespace FolderChoice {

QString shownFolder(const QString &downloadFolder)
{
    const QString folder = AlbumFun::StripTrailingBackslash(downloadFolder);
    // An empty path after stripping, as for the root alone, is shown as the native separator.
    return folder.isEmpty() ? QString(QDir::separator()) : folder;
}

QStringList volumeRoots()
{
    QStringList roots;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes())
        roots << volume.rootPath();
    roots.removeDuplicates();
    std::sort(roots.begin(), roots.end());
    return roots;
}

QString defaultFolder(const QString &programPath)
{
    const QString folder = ProgramHome::defaultDownloadFolder(programPath);
    AlbumFun::MakePath(folder);
    return folder;
}

bool canReadFolder(const QString &folder, std::error_code *error)
{
    // The error_code overload does not throw; opening the directory is the whole test.
    std::filesystem::directory_iterator probe(QFile::encodeName(folder).toStdString(), *error);
    return !*error;
}

} // namespace FolderChoice

#include "KillSelf.h"

#include "base/AlbumFun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace KillSelf {

namespace {

bool fail(QString *why, const QString &reason)
{
    if (why)
        *why = reason;
    return false;
}

// Writes the bytes and waits until they are on the disk, so that a rename that follows
// can never leave a short program file behind after a crash.
bool writeDurably(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    if (file.write(contents) != contents.size() || !file.flush())
        return false;
    return ::fsync(file.handle()) == 0;
}

// The permissions of the old program file (or rwxr-xr-x when there is none), with
// execution allowed for everyone who may read it.
QFileDevice::Permissions programPermissions(const QString &programPath)
{
    const QFileInfo old(programPath);
    QFileDevice::Permissions permissions =
        old.exists() ? old.permissions()
                     : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                           QFileDevice::ReadOther;
    permissions |= QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ExeUser;
    if (permissions & QFileDevice::ReadGroup)
        permissions |= QFileDevice::ExeGroup;
    if (permissions & QFileDevice::ReadOther)
        permissions |= QFileDevice::ExeOther;
    return permissions;
}

// Renames `from` over `to`, replacing the file there in one step.
bool renameOver(const QString &from, const QString &to)
{
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(from).toStdString(),
                            QFile::encodeName(to).toStdString(), error);
    return !error;
}

} // namespace

QString MakeTempFileName(const QString &folder, const QString &prefix)
{
    QTemporaryFile file(AlbumFun::StripTrailingBackslash(folder) + QDir::separator() + prefix +
                        QStringLiteral("XXXXXX"));
    file.setAutoRemove(false);
    return file.open() ? file.fileName() : QString();
}

bool ReplaceProgramFile(const QString &programPath, const QByteArray &contents, QString *why)
{
    const QString temp =
        MakeTempFileName(AlbumFun::ParentPath(programPath), QLatin1String(TempPrefix));
    if (temp.isEmpty())
        return fail(why, QStringLiteral("無法在程式目錄建立暫存檔"));

    QString reason;
    if (!writeDurably(temp, contents))
        reason = QStringLiteral("無法寫入暫存檔");
    else if (!QFile::setPermissions(temp, programPermissions(programPath)))
        reason = QStringLiteral("無法設定執行權限");
    else if (!renameOver(temp, programPath))
        reason = QStringLiteral("無法取代程式檔");
    if (reason.isEmpty())
        return true;
    QFile::remove(temp);
    return fail(why, reason);
}

} // namespace KillSelf

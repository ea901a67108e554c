#pragma once

#include <QString>
#include <QStringList>

#include <system_error>

// What the settings window's folder chooser asks of the file system.
namespace FolderChoice {

// The folder a download folder names, as the folder list shows it: without its
// trailing separator, the root folder as "/".
QString shownFolder(const QString &downloadFolder);

// The root paths of the mounted volumes, each once, in order.
QStringList volumeRoots();

// The folder of the program at `programPath` for a portable copy, the user's pictures folder +
// "Pixhaven" for an installed one; made when missing, so the folder list can show it.
QString defaultFolder(const QString &programPath);

// Whether the folder's entries can be read; when not, *error tells why.
bool canReadFolder(const QString &folder, std::error_code *error);

} // namespace FolderChoice

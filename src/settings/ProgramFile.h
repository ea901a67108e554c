#pragma once

#include <QString>

// The program file and what follows from its path.
namespace ProgramFile {

// The full path of the running program file.
QString programPath();
// The folder of the program file at `programPath`, without a trailing separator ("" for
// the root).
QString programFolder(const QString &programPath);
// ProgramFolder() with exactly one trailing separator ("/" for the root folder).
QString programFolderWithSeparator(const QString &programPath);

// The last 8 bytes of the file, read as Big5 text; empty when it cannot be read.
QString readIdentity(const QString &path);

} // namespace ProgramFile

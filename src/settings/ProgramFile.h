#pragma once

#include <QString>

// The running program file and the program-wide values that come from it.
namespace ProgramFile {

// The full path of the running program file.
QString ProgramPath();
// The folder of the running program, without a trailing separator ("" for the root).
QString ProgramFolder();
// Makes another path stand for the program file (tests use a temporary folder).
void SetProgramPath(const QString &path);

// The last 8 bytes of the file, read as Big5 text; empty when it cannot be read.
QString ReadIdentity(const QString &path);

// The identity of the running build, read once at start-up.
QString &BuildIdentity();

// The folder under which account folders are made; always ends in one separator.
QString &DownloadFolder();
// ProgramFolder() with exactly one trailing separator ("/" for the root folder).
QString ProgramFolderWithSeparator();

} // namespace ProgramFile

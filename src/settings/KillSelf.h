#pragma once

#include <QByteArray>
#include <QString>

// The file operations of the self-update: putting a new build at the program's path.
//
// Here the file of a running program may be replaced by a rename: the running process
// keeps its build through the file it has open, and the system frees that file when the
// process ends. So the old build is never moved aside; the new one is written whole
// under a temporary name beside the program and then renamed over the program's path,
// which either happens completely or not at all.
namespace KillSelf {

// The prefix of the temporary files of an update.
inline constexpr char TempPrefix[] = "_@";

// Creates a new, empty file in `folder` whose name begins with `prefix` and returns its
// full path; empty when no such file can be made.
QString MakeTempFileName(const QString &folder, const QString &prefix);

// Makes `contents` the program file at `programPath`: written to a temporary file in
// the same folder, flushed to the disk, made executable, then renamed over the program.
// On failure the program file stays as it was, the temporary file is removed and *why
// (when given) says which step failed.
bool ReplaceProgramFile(const QString &programPath, const QByteArray &contents,
                        QString *why = nullptr);

} // namespace KillSelf

#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The text files the command line is given (the configuration file, the input file, the
// password file), read within bounds, so that no file, however large or odd (/dev/zero, a
// pipe that never ends), holds more than its limit in memory: the file at most
// `maxBytes`, each line at most MaxLineBytes, and no NUL byte anywhere.
namespace BoundedFile {

inline constexpr qint64 MaxLineBytes = 16 * 1024;
inline constexpr qint64 MaxConfigBytes = 1024 * 1024;
inline constexpr qint64 MaxInputBytes = 16 * 1024 * 1024;
inline constexpr qint64 MaxPasswordBytes = 1024 * 1024;

// The file's lines, split at "\n" (a "\r" before it is kept), decoded from UTF-8.
// nullopt with *error naming the file as `what` ("設定檔") and, for a NUL byte or a line
// too long, the line: the file cannot be read, is larger than `maxBytes`, or holds such
// a line.
std::optional<QStringList> readLines(const QString &path, const QString &what, qint64 maxBytes,
                                     QString *error);

// A limit as the messages and the help write it: "16 KB", "1 MB".
QString limitText(qint64 bytes);

} // namespace BoundedFile

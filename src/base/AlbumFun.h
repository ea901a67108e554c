#pragma once

#include <QByteArray>
#include <QString>

// Small stateless text, path and file helpers shared by the whole program.
// Paths use the platform's separator ('/' here); web addresses use '/'.
namespace AlbumFun {

// The code page that stands for the system's ANSI code page: request texts, form
// bodies, CRC texts and the build identity are written in it.
inline constexpr char AnsiCodePage[] = "Big5";

// Text to and from Big5 bytes. Characters Big5 cannot hold become '?'.
QByteArray ToAnsi(const QString &text);
QString FromAnsi(const QByteArray &bytes);
// True when the character takes two bytes in Big5 (every non-ASCII character).
bool IsDoubleByte(QChar character);

// The bytes decoded as UTF-8 up to the first zero byte; invalid sequences become U+FFFD.
QString Utf8ToText(const QByteArray &bytes);

// Removes the characters a file name cannot hold ("/", "\\", ":", "*", "?", '"', "<",
// ">", "|"), every control character and the marks that turn the writing direction
// (U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069), then trims trailing dots and
// blanks. A name that comes to nothing (empty, only dots or blanks, only removed
// characters) becomes "Noname", so a path step is never empty, "." or "..".
QString MakeSafeFileName(const QString &text);

// The path without one trailing separator.
QString StripTrailingBackslash(const QString &path);

// Creates every missing folder along the path; false as soon as one cannot be made
// (folders made before stay), with the system's reason in `reason` when given.
bool MakePath(const QString &path, QString *reason = nullptr);

// True when something of that name is there (a folder, or an ordinary file).
bool DirectoryExists(const QString &path);

// True when an ordinary file or a symbolic link of that name is there (not a folder).
// A link counts whether or not its target is there: a name held by a dangling link is
// taken as well, since writing to it would create the file wherever the link points.
bool FileExists(const QString &path);

// Moves the file at `from` to the name `to` only when nothing at all is at that name: no
// file, no folder, no link (a dangling one included), and never by copying. False when
// the name is taken or the move cannot be done in place.
bool MoveToFreeName(const QString &from, const QString &to);
// Gives the file at `existing` the further name `to`, a hard link, under the same rule:
// only when nothing at all is at that name. False when the name is taken or the file
// system keeps no hard links (or not across the two folders).
bool LinkToFreeName(const QString &existing, const QString &to);

// The text before the last separator; empty when there is none.
QString ParentPath(const QString &path);

// The text after the last '/'; empty when there is none.
QString FileNameFromURL(const QString &address);

// Every occurrence of `search` replaced, the search resuming just after each inserted
// replacement. An empty search text leaves the text as it is.
QString ReplaceText(const QString &text, const QString &search, const QString &replacement);

// A length of time as a clock shows it: "0:42", "12:05", "1:02:03" (whole seconds).
QString ClockDuration(qint64 milliseconds);

// Whether a reader's result holds entries. Readers return an empty container for
// "nothing found".
template <typename Container> bool IsFilledArray(const Container &result)
{
    return !result.isEmpty();
}

} // namespace AlbumFun

#pragma once

#include <QString>

#include <functional>

// How a photo of an album is named on the disk: its name from the caption or the
// picture address, its path below the download folder (account, album, file), the
// numbered names that keep an earlier file from being written over, and the cut that
// keeps every name within what the file system takes.
namespace PhotoNaming {

// The longest file or folder name the file system takes, in bytes of its encoding.
inline constexpr int MaxNameBytes = 255;
// What a file name may still grow by once it is in the download list: ".jpg", a
// numbering suffix ("_000") and the suffix of the temporary file it is written to.
inline constexpr int TempSuffixBytes = 7;
// The suffix of the temporary file a photo is written to before it is renamed into
// place. Such a file is never whole, so a leftover one may always be removed.
inline const QString TemporarySuffix = QStringLiteral(".pxpart");
// What a photo's temporary file becomes when its cut-off body is kept for a later run:
// as long as TemporarySuffix, so that every name that takes one takes the other.
inline const QString KeptSuffix = QStringLiteral(".pxkeep");
inline constexpr int FileNameReserveBytes = 4 + 4 + TempSuffixBytes;

// A caption entry ("@", kind letter, "@", caption) whose kind letter is "m" or "v": a
// photo whose file is named by its photo page and is saved without an extension.
bool isMarked(const QString &captionEntry);

// The photo's name without ".jpg": the caption when `useCaption` and it has at least
// 5 characters, else the file name of the picture address, else "Noname"; one trailing
// ".jpg" (in any letter case) is dropped.
QString photoName(const QString &captionEntry, const QString &pictureAddress, bool useCaption);

// The path below the download folder: account, album title and name, each made safe as
// a file name and cut to fit; ".jpg" follows the name unless the photo is marked.
QString targetPath(const QString &account, const QString &albumTitle, const QString &name,
                   bool marked);

// The account's folder name, the first step of every TargetPath of the account.
QString accountFolderName(const QString &account);

// Whether a file may be written at `filePath` (a full path): it lies below the account's
// folder, that folder directly in `downloadFolder` (with or without its trailing
// separator), and no step between holds a zero character or is empty, "." or "..". The
// check reads the path as text and resolves nothing, so no name a page gives can lead
// out; folders on the way are the program's own. Asked before anything is written.
bool isInsideAccountFolder(const QString &downloadFolder, const QString &account,
                           const QString &filePath);

// Whether a file that the history recorded (outside input: a history may come from
// elsewhere) lies in the account's folder, so that it may be checked, moved aside or
// written again: an absolute path, written plainly (no "." or ".." step, no empty step),
// ending in the account's folder, an album folder and the file, as the copy names
// photos; and neither the album folder nor the file, where they are there, leads out of
// the account folder on the disk (through a link, or a link that leads nowhere).
bool isRecordedInAccountFolder(const QString &account, const QString &filePath);

// The name cut at a character boundary so that its bytes plus `reservedBytes` fit in
// MaxNameBytes; a name that fits is returned as it is.
QString fitName(const QString &name, int reservedBytes);

// The next name to try when the file at `path` is taken. Only the file name changes:
// its last four characters (the extension) go; "x_NNN" counts on to "x_NNN+1" (at least
// three digits; letters count as 0), anything else gets "_000"; ".jpg" ends the result.
QString numberedName(const QString &path);

// `path` itself when no file is there, else the first numbered name that is free.
QString freeFilePath(const QString &path);
// The same, where a name is also taken when `taken` says so (names already given out).
QString freeFilePath(const QString &path, const std::function<bool(const QString &)> &taken);

// Whether a file can be written under this name (through its temporary file).
bool isAcceptableFileName(const QString &fileName);

// "Noname.jpg" in the folder of `path`: where a photo goes whose name is not taken.
QString fallbackPath(const QString &path);

} // namespace PhotoNaming

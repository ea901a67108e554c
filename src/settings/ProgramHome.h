#pragma once

#include "ProgramSetup.h"

#include <QString>

// Where the program keeps its files, decided by one rule: a copy whose folder this user
// may write into is portable and keeps everything beside itself, as a copy unpacked into
// a folder of the user's own does; any other copy is installed (a package, or an install
// into a prefix such as /usr) and keeps its files in the user's own folders, because its
// folder belongs to the system. A program in a prefix laid out by the install rules
// (its desktop entry at <folder>/../share/applications) is installed too, even where its
// user may write: an install into ~/.local, or root starting /usr/bin/Pixhaven.
//
// The rule is asked afresh each time, for the folder of the program file named.
namespace ProgramHome {

// The name of the installed desktop entry (without ".desktop") and of the icon.
inline constexpr char DesktopId[] = "test.maker.Pixhaven";

enum class Kind {
    Portable,  // history and photos beside the program; the update replaces the program file
    Installed, // history in the user's data folder, photos in the user's pictures folder
};

// Which kind of copy a program in `folder` is.
Kind kindOf(const QString &folder);
// KindOf the program file's folder.
Kind kindOfProgram(const QString &programPath);

// The history database, UserDB.dat: beside the program for a portable copy; in the
// user's data folder (for example ~/.local/share/Pixhaven) for an installed one. The
// command line and the window find the same file.
QString databasePath(const QString &programPath);

// The download folder of a fresh start, with exactly one trailing separator: the
// program's folder for a portable copy; the user's pictures folder + "Pixhaven" for an
// installed one. Not made here.
QString defaultDownloadFolder(const QString &programPath);

// Whether the self-update may put a new build at the program's path. An installed copy
// is updated by the system's packages instead.
bool mayReplaceProgram(const QString &programPath);

// Called at start-up with the history (databasePath) the front end uses. An installed
// copy starts with an empty history: when its
// UserDB.dat is missing, the data folder and a database holding the empty tables are
// made. A portable copy keeps the history beside it: the build lays an empty one there,
// as a distribution of the program ships one; a copy moved without it has none, and
// nothing is made for it. False when an installed copy's history was missing and could
// not be made.
bool prepareHistory(const QString &programPath);

// The program file at `programPath` as a front end starts it: its identity read, its
// history (databasePath) and the download folder of a fresh start (defaultDownloadFolder).
ProgramSetup setupOf(const QString &programPath);

} // namespace ProgramHome

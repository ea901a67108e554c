#pragma once

#include <QString>

// The download folder, checked before the first page is read, so that a folder that
// cannot be written ends the command at once instead of after every album is read.
namespace OutputFolder {

// Makes the folder (and its parents) and writes and removes a small file in it; with
// `create` false (a dry run) nothing is made: the nearest folder that is there must be
// writable. False with *why giving the system's reason.
bool check(const QString &folder, bool create, QString *why);

} // namespace OutputFolder

#pragma once

#include "run/CopyRun.h"

#include <QString>

// The index that --write-index leaves in every album folder of a copy: album.json (the
// album's title and address, and for every photo in order its whole caption, its
// address and the file it is saved as) and index.html (the saved photos in order, each
// with its whole caption). File names are cut and cleaned; the index keeps the captions
// as the site had them. A photo found in the history is indexed with the file that the
// history recorded for it, when that file is in the album folder and still there.
namespace AlbumIndex {

inline const QString JsonName = QStringLiteral("album.json");
inline const QString HtmlName = QStringLiteral("index.html");

// Writes the index of every album of the run that has photos. False when a file cannot
// be written, with *error saying which; an index file that would take the name of a
// photo is left out.
bool write(const CopyOptions &options, const QList<CopyEntry> &entries, QString *error);

} // namespace AlbumIndex

#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The XMP sidecar of a saved file: "NAME.EXT.xmp" beside it, the whole file name followed
// by ".xmp", the form photo managers look for first. Every file has a sidecar of its own,
// so a photo "a.jpg" and a media file "a" saved without an extension never share one.
// The file itself is never opened. A sidecar is made with libexiv2, written to a
// temporary name and moved into place only when nothing is at its name: one that is
// there (written by an earlier run, or kept by a photo manager) is never replaced.
namespace XmpSidecar {

// The program's own namespace, for what Dublin Core has no property for.
inline constexpr char Namespace[] = "http://pixhaven.maker.test/xmp/1.0/";
inline constexpr char Prefix[] = "pixhaven";

// What a sidecar says; an empty text leaves its property out.
struct Fields {
    QString title;       // dc:title (x-default)
    QString description; // dc:description (x-default)
    QString source;      // dc:source: the page the file was found on
    QString relation;    // dc:relation: an address the file belongs to (its album's)
    QString account;     // pixhaven:Account
    QString album;       // pixhaven:Album
    QDateTime written;   // xmp:MetadataDate, in UTC
};

enum class Outcome {
    Written,
    Present, // something is at the sidecar's name already: left as it is
    Failed,
};

// "NAME.EXT.xmp" for the file "NAME.EXT".
QString pathFor(const QString &filePath);

// Writes the sidecar of the file at `filePath`, unless something is at its name already.
// Failed leaves nothing behind, with *why saying what went wrong.
Outcome write(const QString &filePath, const Fields &fields, QString *why);

} // namespace XmpSidecar

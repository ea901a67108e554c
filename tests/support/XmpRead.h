#pragma once

#include <QMap>
#include <QString>

#include <optional>

// An XMP sidecar read back by two readers that know nothing of how it was written.

// The properties as libexiv2 reads the file: "Xmp.dc.title" and the like -> the text (the
// x-default entry of a language alternative; the items of an array joined by ", "). Empty
// when the file cannot be read as XMP.
QMap<QString, QString> readXmp(const QString &path);

// The properties as exiftool reads the file: "XMP-dc:Title" and the like -> the text;
// nullopt when exiftool is not installed, an empty map when it could not read the file.
std::optional<QMap<QString, QString>> readXmpWithExiftool(const QString &path);

#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// Whole-file reads and writes for tests.

// The file's bytes; empty when it cannot be read.
QByteArray ReadFile(const QString &path);

// Writes the bytes as the whole file; false when that fails.
bool WriteFile(const QString &path, const QByteArray &bytes);

// Every file below the folder, its name relative to the folder → its bytes.
QMap<QString, QByteArray> FilesBelow(const QString &folder);

#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// Whole-file reads and writes for tests.

// The file's bytes; empty when it cannot be read.
QByteArray readFile(const QString &path);

// Writes the bytes as the whole file; false when that fails.
bool writeFile(const QString &path, const QByteArray &bytes);

// Every file below the folder, its name relative to the folder → its bytes.
QMap<QString, QByteArray> filesBelow(const QString &folder);

// While it lives, no file of this process grows past `bytes`: a write past the limit
// fails (EFBIG) instead of ending the process, as a disk with room would never do.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    bool m_set = false;
    unsigned long long m_before = 0; // the limit before: RLIM_INFINITY by default
};

/*
 * Reads a text file into lines without holding more than a given number of bytes in memory.
 * readAtMost pulls in at most one byte past the limit. readLines treats that extra byte as proof
 * the file is too large, then checks every line for NUL bytes and length before decoding it from
 * UTF-8. limitText formats a limit for these messages.
 */
#include "BoundedFile.h"

#include <QFile>

namespace BoundedFile {

namespace {

// At most `limit` + 1 bytes of the file: one more than the limit tells that it is past it.
std::optional<QByteArray> readAtMost(QFile &file, qint64 limit)
{
    QByteArray data;
    // Each read asks only for what is still needed to reach limit + 1, so with limit 10 and 4
    // bytes read the next read asks for 7.
    while (data.size() <= limit) {
        const QByteArray piece = file.read(limit + 1 - data.size());
        if (piece.isEmpty())
            break;
        data += piece;
    }
    // An empty read ends the loop both at end of file and on error; the device's error state tells
    // the two apart.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return data;
}

} // namespace

std::optional<QStringList> readLines(const QString &path, const QString &what, qint64 maxBytes,
                                     QString *error)
{
    QFile file(path);
    std::optional<QByteArray> data;
    // If the file does not open, data stays nullopt and the message carries the open error.
    if (file.open(QIODevice::ReadOnly))
        data = readAtMost(file, maxBytes);
    if (!data) {
        *error = QStringLiteral("無法讀取%1 %2：%3").arg(what, path, file.errorString());
        return std::nullopt;
    }
    if (data->size() > maxBytes) {
        *error = QStringLiteral("%1 %2 超過 %3 的上限").arg(what, path, limitText(maxBytes));
        return std::nullopt;
    }
    QStringList lines;
    // A trailing "\n" leaves one empty last line. Lines are counted from 1 as lines.size() + 1,
    // because every earlier line was appended.
    for (const QByteArray &line : data->split('\n')) {
        const QString where =
            QStringLiteral("%1 %2 第 %3 行").arg(what, path).arg(lines.size() + 1);
        if (line.contains('\0')) {
            *error = where + QStringLiteral("含有 NUL 位元組");
            return std::nullopt;
        }
        if (line.size() > MaxLineBytes) {
            *error = where + QStringLiteral("超過每行 %1 的上限").arg(limitText(MaxLineBytes));
            return std::nullopt;
        }
        lines.append(QString::fromUtf8(line));
    }
    return lines;
}

QString limitText(qint64 bytes)
{
    // 16 * 1024 gives "16 KB" and 1024 * 1024 gives "1 MB", while 1500, a whole multiple of
    // neither unit, is written in bytes.
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024));
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QStringLiteral("%1 KB").arg(bytes / 1024);
    return QStringLiteral("%1 位元組").arg(bytes);
}

} // namespace BoundedFile

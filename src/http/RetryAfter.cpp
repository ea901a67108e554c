/*
 * Turns a Retry-After value into a wait in milliseconds: whole seconds, or an HTTP date measured
 * from now, both cut to LongestMs.
 */
#include "RetryAfter.h"

#include <QLocale>

#include <algorithm>

namespace RetryAfter {

std::optional<int> milliseconds(const QByteArray &value, const QDateTime &now)
{
    const QByteArray text = value.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool number = false;
    const qint64 seconds = text.toLongLong(&number);
    // Clamped before the int cast: "120" gives 120000, "9999" gives LongestMs.
    if (number)
        return seconds < 0 ? std::nullopt
                           : std::optional<int>(int(std::min<qint64>(seconds * 1000, LongestMs)));
    // "Sun, 06 Nov 1994 08:49:37 GMT"
    const QDateTime read =
        QLocale::c().toDateTime(QString::fromLatin1(text).section(u',', 1).trimmed(),
                                QStringLiteral("dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!read.isValid())
        return std::nullopt;
    // The parsed fields are taken as UTC, as the format's GMT says.
    const QDateTime when(read.date(), read.time(), Qt::UTC);
    return int(std::clamp<qint64>(now.msecsTo(when), 0, LongestMs));
}

} // namespace RetryAfter

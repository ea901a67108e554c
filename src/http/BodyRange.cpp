#include "BodyRange.h"

#include <QNetworkReply>

namespace {

// A plain decimal number that fits in 63 bits; nullopt for anything else.
std::optional<qint64> number(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

namespace BodyRange {

std::optional<Span> parse(QByteArrayView contentRange)
{
    const QByteArrayView value = contentRange.trimmed();
    if (!value.startsWith("bytes "))
        return std::nullopt;
    const QByteArrayView span = value.sliced(6).trimmed();
    const qsizetype dash = span.indexOf('-');
    const qsizetype slash = span.indexOf('/');
    if (dash < 0 || slash < dash)
        return std::nullopt;
    const std::optional<qint64> first = number(span.first(dash));
    const std::optional<qint64> last = number(span.sliced(dash + 1, slash - dash - 1));
    const std::optional<qint64> total = number(span.sliced(slash + 1));
    if (!first || !last || !total || *first > *last || *last >= *total)
        return std::nullopt;
    return Span{*first, *last, *total};
}

QByteArray validatorOf(const QNetworkReply &reply)
{
    // A weak tag says only that two bodies mean the same, not that their bytes are: it
    // cannot tell whether a part fits the rest.
    const QByteArray tag = reply.rawHeader("ETag").trimmed();
    if (tag.size() >= 2 && tag.startsWith('"') && tag.endsWith('"') && tag.count('"') == 2)
        return tag;
    return reply.rawHeader("Last-Modified").trimmed();
}

} // namespace BodyRange

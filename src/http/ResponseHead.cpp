/*
 * Keeps a response's header lines as name and value pairs in arrival order and answers by name,
 * letter case aside: the first value of a name, a Content-Length checked across every header and
 * every comma-separated value, and whether the body is encoded.
 */
#include "ResponseHead.h"

#include <algorithm>

namespace {

bool isNamed(const ResponseHead::Header &header, QByteArrayView name)
{
    return header.first.compare(name, Qt::CaseInsensitive) == 0;
}

// A plain decimal number small enough for qint64; -1 when it is none.
qint64 plainDecimal(QByteArrayView text)
{
    // Eighteen digits stay below the qint64 maximum, so toLongLong cannot overflow; a sign, blank
    // or "0x" fails the digit test.
    constexpr qsizetype MaxDigits = 18;
    if (text.isEmpty() || text.size() > MaxDigits ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return text.toLongLong();
}

} // namespace

void ResponseHead::add(QByteArrayView line)
{
    const qsizetype colon = line.indexOf(':');
    // A colon at 0 (no name) and no colon at all (-1) both drop the line.
    if (colon > 0)
        m_headers.append({line.first(colon).trimmed().toByteArray(),
                          line.sliced(colon + 1).trimmed().toByteArray()});
}

QByteArray ResponseHead::first(QByteArrayView name) const
{
    for (const Header &header : m_headers) {
        if (isNamed(header, name))
            return header.second;
    }
    return {};
}

ResponseHead::Length ResponseHead::contentLength() const
{
    Length length;
    for (const Header &header : m_headers) {
        if (!isNamed(header, "Content-Length"))
            continue;
        // "5, 5" passes as 5; "5, 6" fails at the second value; "5," fails on its empty piece.
        for (const QByteArray &value : header.second.split(',')) {
            const qint64 bytes = plainDecimal(value.trimmed());
            if (bytes < 0) {
                length.error = QStringLiteral("回應的長度不是數字：Content-Length: %1")
                                   .arg(QString::fromLatin1(header.second));
                return length;
            }
            if (length.bytes >= 0 && bytes != length.bytes) {
                length.error = QStringLiteral("回應的兩個 Content-Length 不一致：%1 與 %2")
                                   .arg(length.bytes)
                                   .arg(bytes);
                return length;
            }
            length.bytes = bytes;
        }
    }
    return length;
}

bool ResponseHead::isEncoded() const
{
    const QByteArray encoding = first("Content-Encoding").trimmed();
    return !encoding.isEmpty() && encoding.compare("identity", Qt::CaseInsensitive) != 0;
}

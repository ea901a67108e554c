#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>

// The header lines of one response, as they arrive, and what they announce.
class ResponseHead {
public:
    using Header = QPair<QByteArray, QByteArray>;

    // The body length a response announces: -1 when it announces none. `error` says what
    // is wrong when the announcement cannot be trusted.
    struct Length {
        qint64 bytes = -1;
        QString error;
    };

    // A new response begins (its status line arrived).
    void clear() { m_headers.clear(); }
    // One header line, "Name: value"; a line without a name is ignored.
    void add(QByteArrayView line);

    const QList<Header> &headers() const { return m_headers; }
    // The value of the first header of the name (letter case aside); empty when none.
    QByteArray first(QByteArrayView name) const;
    // Content-Length, which must be a plain decimal number: "12abc", "-5", "0x10" or an
    // empty value is no length, nor are two that disagree (repeated headers, or a list
    // of values in one). The same value given more than once is that value.
    Length contentLength() const;
    // The body is sent encoded (Content-Encoding other than identity): what arrives
    // decoded is longer than the length announced.
    bool isEncoded() const;

private:
    QList<Header> m_headers;
};

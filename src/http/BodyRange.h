#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

class QNetworkReply;

// What a reply says about the part of a body it carries, and what a later request may
// name to ask for the rest of it.
namespace BodyRange {

// The bytes a 206 reply carries: from `first` to `last` (both counted) of a body of
// `total` bytes.
struct Span {
    qint64 first = 0;
    qint64 last = 0;
    qint64 total = 0;
};

// A Content-Range value "bytes FIRST-LAST/TOTAL" in plain decimal numbers, FIRST ≤ LAST
// < TOTAL; nullopt for anything else (an unknown total "*" included: such a part cannot
// be checked against the body it continues).
std::optional<Span> parse(QByteArrayView contentRange);

// What identifies the body the reply carries, for an If-Range: its ETag when that is a
// strong one, else its Last-Modified; empty when it has neither (its body cannot be
// continued later).
QByteArray validatorOf(const QNetworkReply &reply);

} // namespace BodyRange

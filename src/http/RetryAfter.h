#pragma once

#include <QByteArray>
#include <QDateTime>

#include <optional>

// The Retry-After header of a 429 or 503 reply: how long the server asks to be left
// alone, given as seconds ("120") or as an HTTP date.
namespace RetryAfter {

// The longest wait taken from a server: a larger value is cut to this.
inline constexpr int LongestMs = 10 * 60 * 1000;

// The wait in milliseconds from `now` (0 for a date already past); nullopt when the
// value is neither seconds nor a date.
std::optional<int> milliseconds(const QByteArray &value,
                                const QDateTime &now = QDateTime::currentDateTimeUtc());

} // namespace RetryAfter

#include "RateLimit.h"

#include <algorithm>
#include <cmath>

namespace {

// The least a read waits for: a few kilobytes, or the whole bucket when it is smaller.
constexpr double UsefulBytes = 4096;

} // namespace

RateLimit::RateLimit(qint64 bytesPerSecond)
    : m_rate(std::max<qint64>(1, bytesPerSecond)), m_capacity(double(m_rate) / 4), m_tokens(0)
{
    m_clock.start();
}

void RateLimit::refill()
{
    const qint64 now = m_clock.elapsed();
    m_tokens = std::min(m_capacity, m_tokens + double(now - m_lastMs) * double(m_rate) / 1000);
    m_lastMs = now;
}

qint64 RateLimit::take(qint64 wanted)
{
    refill();
    const qint64 granted = std::min<qint64>(wanted, qint64(m_tokens));
    m_tokens -= double(granted);
    return granted;
}

int RateLimit::waitMs()
{
    refill();
    const double missing = std::min(UsefulBytes, m_capacity) - m_tokens;
    if (missing <= 0)
        return 0;
    return std::max(1, int(std::ceil(missing * 1000 / double(m_rate))));
}

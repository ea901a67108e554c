#include "RequestPace.h"

#include <QDeadlineTimer>

#include <algorithm>

namespace {

constexpr int TooManyRequests = 429;
constexpr int Unavailable = 503;

qint64 Now()
{
    return QDeadlineTimer::current().deadline();
}

} // namespace

RequestPace::RequestPace(int jobs, int sleepMs, qint64 bytesPerSecond, int backoffUnitMs,
                         QObject *parent)
    : QObject(parent), m_jobs(jobs), m_limit(jobs), m_sleepMs(sleepMs),
      m_backoffUnitMs(backoffUnitMs),
      m_rate(bytesPerSecond > 0 ? std::make_unique<RateLimit>(bytesPerSecond) : nullptr)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RequestPace::ready);
}

bool RequestPace::mayStart() const
{
    return Now() >= std::max(m_nextStart, m_waitEnd);
}

void RequestPace::send(Transfer &transfer)
{
    transfer.setRateLimit(m_rate.get());
    connect(&transfer, &Transfer::finished, this,
            [this, &transfer, wait = m_waits] { answered(transfer.result(), wait); });
    if (m_sleepMs > 0)
        m_nextStart = Now() + m_sleepMs;
}

void RequestPace::answered(const Transfer::Result &result, int wait)
{
    if (result.status == TooManyRequests || result.status == Unavailable) {
        m_limit = 1;
        leaveAlone(std::max(0, result.retryAfterMs), wait == m_waits);
    } else if (result.status >= 200 && result.status < 300) {
        m_busyInARow = 0;
        m_limit = std::min(m_jobs, m_limit + 1);
    }
}

// A new wait is as long as the Retry-After, and at least the back-off, which doubles
// with each busy answer in a row; a busy answer to a request sent before the current
// wait began only makes it last until its own Retry-After has passed.
void RequestPace::leaveAlone(int retryAfterMs, bool newWait)
{
    const qint64 now = Now();
    if (!newWait) {
        m_waitEnd = std::max(m_waitEnd, now + retryAfterMs);
        return;
    }
    ++m_waits;
    const int doublings = std::min(m_busyInARow++, 16);
    const qint64 backoff =
        std::min(qint64(m_backoffUnitMs) << doublings, qint64(m_backoffUnitMs) * MaxBackoffUnits);
    m_waitEnd = now + std::max<qint64>(retryAfterMs, backoff);
}

void RequestPace::armTimer(bool moreToStart)
{
    if (!moreToStart || mayStart()) {
        m_timer.stop();
        return;
    }
    m_timer.start(int(std::max<qint64>(0, std::max(m_nextStart, m_waitEnd) - Now())));
}

#include "RequestPace.h"

#include <QDeadlineTimer>

#include <algorithm>

namespace {

constexpr int TooManyRequests = 429;

qint64 Now()
{
    return QDeadlineTimer::current().deadline();
}

} // namespace

RequestPace::RequestPace(int jobs, int sleepMs, qint64 bytesPerSecond, QObject *parent)
    : QObject(parent), m_jobs(jobs), m_limit(jobs), m_sleepMs(sleepMs),
      m_rate(bytesPerSecond > 0 ? std::make_unique<RateLimit>(bytesPerSecond) : nullptr)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RequestPace::ready);
}

bool RequestPace::mayStart() const
{
    return m_sleepMs <= 0 || Now() >= m_nextStart;
}

void RequestPace::send(Transfer &transfer)
{
    transfer.setRateLimit(m_rate.get());
    connect(&transfer, &Transfer::finished, this,
            [this, &transfer] { answered(transfer.result().status); });
    if (m_sleepMs > 0)
        m_nextStart = Now() + m_sleepMs;
}

void RequestPace::answered(int status)
{
    if (status == TooManyRequests)
        m_limit = std::max(1, m_limit / 2);
    else if (status >= 200 && status < 300)
        m_limit = std::min(m_jobs, m_limit + 1);
}

void RequestPace::armTimer(bool moreToStart)
{
    if (!moreToStart || mayStart()) {
        m_timer.stop();
        return;
    }
    m_timer.start(int(std::max<qint64>(0, m_nextStart - Now())));
}

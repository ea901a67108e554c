#include "RequestPace.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <utility>

namespace {

constexpr int TooManyRequests = 429;
constexpr int Unavailable = 503;

qint64 clockMs()
{
    return QDeadlineTimer::current().deadline();
}

} // namespace

RequestPace::RequestPace(int jobs, int sleepMs, qint64 bytesPerSecond, int backoffUnitMs,
                         int ceiling, QObject *parent)
    : QObject(parent), m_jobs(jobs > 0 ? jobs : std::max(1, ceiling)), m_limit(m_jobs),
      m_window(jobs, ceiling), m_sleepMs(sleepMs), m_backoffUnitMs(backoffUnitMs),
      m_rate(bytesPerSecond > 0 ? std::make_unique<RateLimit>(bytesPerSecond) : nullptr)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RequestPace::ready);
}

bool RequestPace::mayStart() const
{
    return clockMs() >= std::max(m_nextStart, m_waitEnd);
}

void RequestPace::send(Transfer &transfer)
{
    transfer.setRateLimit(m_rate.get());
    const qint64 now = clockMs();
    auto sent = std::make_shared<Sent>(Sent{m_waits, now, ++m_inFlight});
    connect(&transfer, &Transfer::received, this, [sent] {
        if (sent->firstByte < 0)
            sent->firstByte = clockMs();
    });
    connect(&transfer, &Transfer::finished, this, [this, &transfer, sent] {
        sent->ended = true;
        --m_inFlight;
        answered(transfer.result(), *sent);
    });
    // A transfer cancelled before its end is no longer in flight either.
    connect(&transfer, &QObject::destroyed, this, [this, sent] {
        if (!std::exchange(sent->ended, true))
            --m_inFlight;
    });
    if (m_sleepMs > 0)
        m_nextStart = now + m_sleepMs;
}

// A busy answer, no answer (a connection error, a time-out) or a reply cut off tells the
// window to fall back; a whole photo is a measure of the site's pace.
void RequestPace::answered(const Transfer::Result &result, const Sent &sent)
{
    const int before = limit();
    const qint64 now = clockMs();
    const bool success = result.status >= 200 && result.status < 300;
    if (result.status == TooManyRequests || result.status == Unavailable) {
        m_limit = 1;
        m_window.refused(now, sent.ms, sent.inFlight);
        // A measured pace that asked too much and names no wait relieves the site by
        // falling back below what was refused; one more refusal from there waits.
        const bool relieved =
            m_window.isAdaptive() && result.retryAfterMs < 0 && sent.inFlight > m_window.size();
        leaveAlone(std::max(0, result.retryAfterMs), sent.wait == m_waits, relieved);
    } else if (result.status == 0 || (success && !result.complete)) {
        if (result.refused.isEmpty())
            m_window.refused(now, sent.ms, sent.inFlight);
    } else if (success) {
        m_busyInARow = 0;
        m_limit = std::min(m_jobs, m_limit + 1);
        m_window.arrived(now, int((sent.firstByte < 0 ? now : sent.firstByte) - sent.ms));
    }
    if (limit() != before)
        Q_EMIT limitChanged(limit());
}

// A new wait is as long as the Retry-After, and at least the back-off, which doubles
// with each busy answer in a row; a busy answer to a request sent before the current
// wait began only makes it last until its own Retry-After has passed. A site `relieved`
// by the measured pace's fall-back gets no wait, but the answers to the requests already
// on their way count as that turn's.
void RequestPace::leaveAlone(int retryAfterMs, bool newWait, bool relieved)
{
    const qint64 now = clockMs();
    if (!newWait) {
        m_waitEnd = std::max(m_waitEnd, now + retryAfterMs);
        return;
    }
    ++m_waits;
    if (relieved)
        return;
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
    m_timer.start(int(std::max<qint64>(0, std::max(m_nextStart, m_waitEnd) - clockMs())));
}

#include "AdaptiveWindow.h"

#include <algorithm>

AdaptiveWindow::AdaptiveWindow(int jobs, int ceiling)
    : m_adaptive(jobs <= 0), m_ceiling(m_adaptive ? std::max(1, ceiling) : jobs),
      m_size(std::min(m_adaptive ? Start : jobs, m_ceiling)), m_settling(m_size)
{
}

void AdaptiveWindow::arrived(qint64 nowMs, int firstByteMs)
{
    if (!m_adaptive)
        return;
    if (m_settling > 0) {
        if (--m_settling == 0)
            m_roundStart = nowMs;
        return;
    }
    m_ttfbs.append(firstByteMs);
    if (m_ttfbs.size() >= m_size && nowMs - m_roundStart >= MinRoundMs)
        endRound(nowMs);
}

void AdaptiveWindow::refused(qint64 nowMs, qint64 sentMs, int inFlight)
{
    if (!m_adaptive)
        return;
    const int below = std::max(1, inFlight - 1);
    m_cap = nowMs < m_capEnd ? std::min(m_cap, below) : below;
    m_capEnd = nowMs + CapMs;
    // The requests of the turn that was already halved for say nothing new.
    const bool sameTurn = sentMs < m_lastFall;
    if (sameTurn && m_size <= m_cap)
        return;
    m_lastFall = nowMs;
    // Halving falls below the last size the site bore: climb back one a round, up to the cap.
    m_phase = Phase::Probing;
    m_held = 0;
    m_previous = 0;
    resize(std::min(sameTurn ? m_size : std::max(1, m_size / 2), m_cap));
}

// A raise is kept when it brought at least half of what its added requests could bring,
// and the replies did not start to queue; otherwise the size goes back.
void AdaptiveWindow::endRound(qint64 nowMs)
{
    std::sort(m_ttfbs.begin(), m_ttfbs.end());
    const int median = m_ttfbs.at(m_ttfbs.size() / 2);
    const double rate = m_ttfbs.size() * 1000.0 / double(std::max<qint64>(1, nowMs - m_roundStart));
    const bool queued = queues(median);
    m_roundTtfbs.append(median);
    if (m_roundTtfbs.size() > MinTtfbRounds)
        m_roundTtfbs.removeFirst();

    if (m_previous > 0 && m_previous < m_size) {
        const double wanted =
            m_previousRate * (1 + 0.5 * (m_size - m_previous) / double(m_previous));
        if (queued || rate < wanted) {
            m_phase = Phase::Holding;
            m_held = 0;
            resize(m_previous);
            return;
        }
    }
    m_previous = m_size;
    m_previousRate = rate;
    if (m_phase == Phase::Holding && (queued || ++m_held < HoldRounds)) {
        m_ttfbs.clear();
        m_roundStart = nowMs;
        return;
    }
    const int next = std::min(m_phase == Phase::Doubling ? m_size * 2 : m_size + 1, cap(nowMs));
    if (next <= m_size) {
        m_phase = Phase::Holding;
        m_held = 0;
        m_ttfbs.clear();
        m_roundStart = nowMs;
        return;
    }
    if (m_phase == Phase::Holding)
        m_phase = Phase::Probing;
    resize(next);
}

bool AdaptiveWindow::queues(int ttfbMs) const
{
    if (m_roundTtfbs.isEmpty())
        return false;
    const int lowest = *std::min_element(m_roundTtfbs.begin(), m_roundTtfbs.end());
    return ttfbMs > lowest * (1 + QueueingFraction) + QueueingSlackMs;
}

void AdaptiveWindow::resize(int size)
{
    m_size = std::max(1, size);
    m_settling = m_size;
    m_ttfbs.clear();
    m_roundStart = -1;
}

int AdaptiveWindow::cap(qint64 nowMs) const
{
    return nowMs < m_capEnd ? std::min(m_cap, m_ceiling) : m_ceiling;
}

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
    // The requests of the turn that was already halved for say nothing new.
    const bool sameTurn = sentMs < m_lastFall;
    const int below = std::max(1, inFlight - 1);
    const bool capped = nowMs < m_capEnd;
    // The refused number itself, tried once after the cap held: back to the cap, for good.
    const bool probeRefused = capped && !sameTurn && !m_capFirm && inFlight > m_cap;
    if (!capped || !sameTurn)
        m_capFirm = capped;
    // Our counts within one turn's burst are rough: its first refusal sets the cap.
    if (!(sameTurn && capped))
        m_cap = capped ? std::min(m_cap, below) : below;
    m_capEnd = nowMs + CapMs;
    if (sameTurn && m_size <= m_cap)
        return;
    m_lastFall = nowMs;
    m_held = 0;
    m_previous = 0;
    if (probeRefused) {
        m_climbing = false;
        m_phase = Phase::Holding;
        resize(std::min(m_size, m_cap));
        return;
    }
    // Halving falls below the last size the site bore: climb back one a round, up to the cap.
    m_phase = Phase::Probing;
    m_climbing = true;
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
        // Climbing back to the cap, the sizes were served: only queueing turns it back.
        if (queued || (!m_climbing && rate < wanted)) {
            m_climbing = false;
            m_phase = Phase::Holding;
            m_held = 0;
            resize(m_previous);
            return;
        }
        if (m_size > cap(nowMs)) { // the refused number was served: the cap was one short
            m_cap = m_size;
            m_capFirm = true;
        }
    }
    m_previous = m_size;
    m_previousRate = rate;
    if (m_phase == Phase::Holding && (queued || ++m_held < HoldRounds)) {
        m_ttfbs.clear();
        m_roundStart = nowMs;
        return;
    }
    // Our count of those in flight may fall one short of the site's: a cap not yet
    // confirmed lets the refused number be tried once, after the hold.
    const int limit = cap(nowMs) + (m_phase == Phase::Holding && nowMs < m_capEnd && !m_capFirm);
    const int next = std::min(m_phase == Phase::Doubling ? m_size * 2 : m_size + 1, limit);
    if (next <= m_size) {
        m_climbing = false;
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

/*
 * Keeps the order in which a run's entries start. Fresh entries advance through m_nextFresh up to
 * m_count. Failed or put-back entries wait in m_retryAt, keyed by index, with a due time in clock
 * milliseconds. nextDue prefers the lowest due retry and take removes the chosen entry. cutAt and
 * holdFrom narrow what may start, and armTimer fires retryDue at the earliest unheld due time.
 */
#include "DownloadSchedule.h"

#include <QDeadlineTimer>

#include <algorithm>

namespace {

// Monotonic milliseconds, so due times compare with one another and ignore changes to the wall
// clock.
qint64 clockMs()
{
    return QDeadlineTimer::current().deadline();
}

} // namespace

DownloadSchedule::DownloadSchedule(int retryDelayUnit, int maxRetries, QObject *parent)
    : QObject(parent), m_retryDelayUnit(retryDelayUnit), m_maxRetries(maxRetries)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &DownloadSchedule::retryDue);
}

void DownloadSchedule::begin(qsizetype count)
{
    // A later call never grows past an earlier cut: with a cut at 5, begin(8) sets the count to 5.
    m_count = m_cut < 0 ? count : std::min(count, m_cut);
}

qsizetype DownloadSchedule::nextDue() const
{
    const qint64 now = clockMs();
    qsizetype due = -1;
    // The lowest due index wins, whatever its due time; held indexes are skipped.
    for (auto it = m_retryAt.cbegin(); it != m_retryAt.cend(); ++it) {
        if (it.value() <= now && !isHeld(it.key()) && (due < 0 || it.key() < due))
            due = it.key();
    }
    if (due >= 0)
        return due;
    return m_nextFresh < m_count && !isHeld(m_nextFresh) ? m_nextFresh : -1;
}

void DownloadSchedule::take(qsizetype index)
{
    // Taking a retry leaves m_nextFresh alone; only the next fresh index advances it.
    if (index == m_nextFresh)
        ++m_nextFresh;
    m_retryAt.remove(index);
}

bool DownloadSchedule::retryLater(qsizetype index, int tries, int atLeastMs)
{
    if (tries > m_maxRetries)
        return false;
    // With a unit of 1000: tries 2 and atLeastMs 0 is due in 2000 ms, and atLeastMs 5000 in 5000
    // ms.
    m_retryAt.insert(index,
                     clockMs() + std::max(qint64(tries) * m_retryDelayUnit, qint64(atLeastMs)));
    return true;
}

int DownloadSchedule::waitOf(qsizetype index) const
{
    // An entry that is not waiting reads as 0, and a past due time clamps to 0.
    return int(std::max<qint64>(0, m_retryAt.value(index, 0) - clockMs()));
}

void DownloadSchedule::putBack(qsizetype index)
{
    if (index < m_count)
        m_retryAt.insert(index, clockMs());
}

void DownloadSchedule::cutAt(qsizetype index)
{
    m_cut = m_cut < 0 ? index : std::min(m_cut, index);
    m_count = std::min(m_count, m_cut);
    // Retries from the cut on are dropped, so they never make isSettled false.
    m_retryAt.removeIf([index](const auto &retry) { return retry.key() >= index; });
}

void DownloadSchedule::holdFrom(qsizetype index)
{
    m_hold = index;
}

bool DownloadSchedule::isHeld(qsizetype index) const
{
    return m_hold >= 0 && index >= m_hold;
}

void DownloadSchedule::armTimer(bool mayStart)
{
    qint64 earliest = -1;
    for (auto it = m_retryAt.cbegin(); it != m_retryAt.cend(); ++it) {
        if (!isHeld(it.key()) && (earliest < 0 || it.value() < earliest))
            earliest = it.value();
    }
    if (earliest < 0 || !mayStart) {
        m_timer.stop();
        return;
    }
    // Capped at one hour, which keeps the value within int; a past due time fires at once.
    m_timer.start(int(qBound<qint64>(0, earliest - clockMs(), qint64(60) * 60 * 1000)));
}

bool DownloadSchedule::isSettled() const
{
    // Held retries still count, so a held run is not settled.
    return m_retryAt.isEmpty() && m_nextFresh >= m_count;
}

void DownloadSchedule::stop()
{
    m_timer.stop();
}

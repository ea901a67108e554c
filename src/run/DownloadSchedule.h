#pragma once

#include <QHash>
#include <QObject>
#include <QTimer>

// The order in which a run starts its photos: the lowest entry first, a retry that is
// due before the next entry not yet tried, and the k-th retry of an entry k times the
// delay unit after its failure, or later when the site asked for a longer wait.
class DownloadSchedule : public QObject {
    Q_OBJECT
public:
    // Failed tries after the first before an entry is given up, unless told otherwise.
    static constexpr int MaxRetries = 4;

    explicit DownloadSchedule(int retryDelayUnit, int maxRetries = MaxRetries,
                              QObject *parent = nullptr);

    // Entries 0 to count - 1 are to be started; called again as more entries come.
    void begin(qsizetype count);
    // The entry to start now; -1 when none is due.
    qsizetype nextDue() const;
    // The entry is being started: it leaves the schedule.
    void take(qsizetype index);
    // The entry failed for the `tries`-th time: false when that was its last try,
    // otherwise it is due again after its wait, and not before `atLeastMs`.
    bool retryLater(qsizetype index, int tries, int atLeastMs = 0);
    // Milliseconds until the entry is due again; 0 when it is due, or not waiting.
    int waitOf(qsizetype index) const;
    // The entry waited for another and is due again now, as a retry would be.
    void putBack(qsizetype index);
    // Nothing from this entry on is started any more, retries included.
    void cutAt(qsizetype index);
    // Nothing from this entry on is started until the hold is lifted (-1).
    void holdFrom(qsizetype index);
    // Wakes the run when the earliest retry is due, while it may start one.
    void armTimer(bool mayStart);
    // Nothing is left to start, now or later.
    bool isSettled() const;
    void stop();

Q_SIGNALS:
    void retryDue();

private:
    bool isHeld(qsizetype index) const;

    int m_retryDelayUnit;
    int m_maxRetries;
    qsizetype m_count = 0;
    qsizetype m_cut = -1;  // cutAt's entry; -1: none
    qsizetype m_hold = -1; // holdFrom's entry; -1: none
    qsizetype m_nextFresh = 0;
    QHash<qsizetype, qint64> m_retryAt;
    QTimer m_timer;
};

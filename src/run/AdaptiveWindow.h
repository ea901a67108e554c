#pragma once

#include <QList>
#include <QtGlobal>

// How many requests a run keeps in flight to a site: a fixed number, or one found by
// measurement. Measured in rounds: after each change one turn of replies (as many as
// are in flight) is let by so the pipeline fills at the new size, then a round of at
// least as many replies, and at least MinRoundMs, gives the photos a second and the
// median time to first byte.
// - From Start the size doubles while each round brings at least half of the gain the
//   doubling could bring, and the replies do not queue (their median time to first byte
//   stays within QueueingFraction of the lowest of the last MinTtfbRounds rounds).
// - A round that gains too little, or queues, goes back to the last size that gained;
//   from then on the size is held HoldRounds rounds and then tried one higher, kept if
//   that gains half of what one more request could.
// - A busy answer (429, 503), a connection error or a time-out halves the size, once per
//   turn, and caps it below the number that were in flight when that request was sent,
//   for CapMs; the size then climbs back to the cap one a round, turned back only by
//   queueing. Our count may fall one
//   short of the site's, so once the cap has held HoldRounds rounds the refused number
//   is tried once: kept if it gains, and a refusal there goes back to the cap for good.
// Never above the ceiling, never below one.
class AdaptiveWindow {
public:
    static constexpr int Start = 4;
    static constexpr int DefaultCeiling = 16;
    static constexpr int MinRoundMs = 150;
    static constexpr double QueueingFraction = 0.5;
    static constexpr int QueueingSlackMs = 10; // below this a time to first byte is noise
    static constexpr int MinTtfbRounds = 16;
    static constexpr int HoldRounds = 8;
    static constexpr int CapMs = 60000;

    // `jobs` > 0 fixes the size; otherwise it is measured, up to `ceiling`.
    AdaptiveWindow(int jobs, int ceiling);

    int size() const { return m_size; }
    bool isAdaptive() const { return m_adaptive; }
    // A reply arrived whole at `nowMs`, its first byte `firstByteMs` after it was sent.
    void arrived(qint64 nowMs, int firstByteMs);
    // The site was busy or could not be reached for a request sent at `sentMs` while
    // `inFlight` requests, itself included, were in flight.
    void refused(qint64 nowMs, qint64 sentMs, int inFlight);

private:
    enum class Phase { Doubling, Holding, Probing };

    void endRound(qint64 nowMs);
    bool queues(int ttfbMs) const;
    void resize(int size);
    int cap(qint64 nowMs) const;

    bool m_adaptive;
    int m_ceiling;
    int m_size;
    Phase m_phase = Phase::Doubling;
    int m_previous = 0;        // the size before the last raise
    double m_previousRate = 0; // photos a second at that size
    int m_settling = 0;        // replies still let by before the round begins
    qint64 m_roundStart = -1;
    QList<int> m_ttfbs;      // this round's times to first byte
    QList<int> m_roundTtfbs; // the medians of the last rounds
    int m_held = 0;          // rounds held at this size
    qint64 m_lastFall = -1;  // when the size was last halved
    int m_cap = 0;           // a busy site's ceiling, until m_capEnd
    bool m_climbing = false; // back up to the cap after a fall
    bool m_capFirm = false;  // refused again, or the number above it tried: no more tries
    qint64 m_capEnd = -1;
};

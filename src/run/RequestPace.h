#pragma once

#include "AdaptiveWindow.h"
#include "http/RateLimit.h"
#include "http/Transfer.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <memory>

// How fast a run asks the site for photos: at most `jobs` requests in flight (0: as many
// as the site bears, found by AdaptiveWindow up to `ceiling`), a pause of `sleepMs`
// before each request, and a limit on the bytes received each second shared by every
// request.
//
// A site that answers 429 or 503 is left alone: no request goes to it until the wait
// its Retry-After asks for has passed, and at least the back-off of that answer (one
// `backoffUnitMs`, doubled at each busy answer in a row to a request sent after the last
// wait, up to MaxBackoffUnits). Busy answers to requests that were already on their way
// when the wait began make it no longer than their own Retry-After. A measured pace
// waits only when its fall-back does not lower the number in flight, or the site names
// its wait: a busy answer without Retry-After to a request sent with more in flight than
// the fallen-back window allows is answered by that fall-back alone. After a busy answer
// one request goes at a time, and one more may be in flight for each photo that arrives.
class RequestPace : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxBackoffUnits = 60;

    RequestPace(int jobs, int sleepMs, qint64 bytesPerSecond, int backoffUnitMs = 1000,
                int ceiling = AdaptiveWindow::DefaultCeiling, QObject *parent = nullptr);

    // Requests that may be in flight now.
    int limit() const { return std::min(m_limit, m_window.size()); }
    // Whether the next request may start now: no wait or pause holds it back.
    bool mayStart() const;
    // The transfer is being sent: it reads within the rate limit, its status is heeded
    // when it ends, and the next request waits its pause.
    void send(Transfer &transfer);
    // Wakes the run when the next request may start, while it has more to start.
    void armTimer(bool moreToStart);

Q_SIGNALS:
    void ready();
    // limit() changed.
    void limitChanged(int limit);

private:
    struct Sent {
        int wait = 0;     // the wait during which it was sent
        qint64 ms = 0;    // when
        int inFlight = 0; // how many were in flight then, itself included
        qint64 firstByte = -1;
        bool ended = false; // no longer in flight
    };

    // A reply came with this result to a request sent so.
    void answered(const Transfer::Result &result, const Sent &sent);
    void leaveAlone(int retryAfterMs, bool newWait, bool relieved);

    int m_jobs;
    int m_limit;
    int m_inFlight = 0;
    AdaptiveWindow m_window;
    int m_sleepMs;
    int m_backoffUnitMs;
    qint64 m_nextStart = 0; // no request before this (the pause between requests)
    qint64 m_waitEnd = 0;   // nor before this (a busy site's wait)
    int m_waits = 0;        // waits begun so far
    int m_busyInARow = 0;   // busy answers since the last photo arrived
    QTimer m_timer;
    std::unique_ptr<RateLimit> m_rate;
};

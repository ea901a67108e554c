#pragma once

#include "http/RateLimit.h"
#include "http/Transfer.h"

#include <QObject>
#include <QTimer>

#include <memory>

// How fast a run asks the site for photos: at most `jobs` requests in flight, fewer
// while the site answers 429 (halved at each one, then one more back for each photo that
// arrives), a pause of `sleepMs` before each request, and a limit on the bytes received
// each second shared by every request.
class RequestPace : public QObject {
    Q_OBJECT
public:
    RequestPace(int jobs, int sleepMs, qint64 bytesPerSecond, QObject *parent = nullptr);

    // Requests that may be in flight now.
    int limit() const { return m_limit; }
    // Whether the pause before the next request is over.
    bool mayStart() const;
    // The transfer is being sent: it reads within the rate limit, its status is heeded
    // when it ends, and the next request waits its pause.
    void send(Transfer &transfer);
    // Wakes the run when the pause is over, while it has more to start.
    void armTimer(bool moreToStart);

Q_SIGNALS:
    void ready();

private:
    // A reply came with this status.
    void answered(int status);

    int m_jobs;
    int m_limit;
    int m_sleepMs;
    qint64 m_nextStart = 0;
    QTimer m_timer;
    std::unique_ptr<RateLimit> m_rate;
};

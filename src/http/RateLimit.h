#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

// A limit on the bytes a run receives each second, shared by all its requests: a
// bucket that fills at the rate, up to a quarter second's worth, from which every read
// takes what it may.
class RateLimit {
public:
    explicit RateLimit(qint64 bytesPerSecond);

    // The bytes of `wanted` that may be read now (taken from the bucket); 0 when none.
    qint64 take(qint64 wanted);
    // How long until a useful amount may be read again (ms).
    int waitMs();

private:
    void refill();

    qint64 m_rate;
    double m_capacity;
    double m_tokens;
    QElapsedTimer m_clock;
    qint64 m_lastMs = 0;
};

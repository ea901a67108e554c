#pragma once

#include "SiteReply.h"

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <optional>
#include <utility>

// What tests see of the demo site and switch on it: the log of every request and the
// faults that chosen addresses answer with. Tests reach it through the proxy as the
// host control.demo.test (see README.md). Used from every server thread at once.
class SiteControl {
public:
    static constexpr char Host[] = "control.demo.test";

    struct Fault {
        enum class Kind {
            Delay,  // wait `milliseconds`, then answer as usual
            Cut,    // announce the whole body, send `bytes` of it, close the connection
            Stall,  // send the headers and `bytes` of the body, then nothing for
                    // `milliseconds` (0: until reset or shut down), then close
            Status, // answer with `status` and a short error page
        };
        Kind kind = Kind::Delay;
        QString address;      // the full address ("http://host/path?query")
        bool partial = false; // true: any address containing `address` matches
        int milliseconds = 0;
        qint64 bytes = -1; // -1: half the body
        int status = 500;
        int retryAfter = -1; // Status: the Retry-After header's seconds; -1: none
        int times = -1;      // how many requests it still spoils; -1: every one
        // The clearing of the faults it was taken under: a wait for it ends once they
        // are cleared, even when the clearing came before the wait began.
        int generation = 0;

        bool matches(const QString &requestAddress) const;
    };

    struct Request {
        QByteArray method;
        QByteArray target;
        QString address;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        qint64 ms = 0; // when it arrived: milliseconds since the epoch
    };

    void record(const Request &request);
    // The first fault that matches the address, counting the use; nullopt for none.
    std::optional<Fault> takeFault(const QString &address);

    // Answers a request to the control host; `path` holds the path and the query.
    SiteReply answer(const QString &path);

    // Waits `milliseconds` (0: without end) or until the faults under which `fault` was
    // taken are cleared or the site shuts down; true when the whole time passed.
    bool wait(const Fault &fault, int milliseconds) const;
    // Ends every wait for good, for shutting down.
    void stop();

private:
    SiteReply addFault(const QString &query);
    void clearFaults();
    void clearRequests();

    mutable QMutex m_mutex;
    QJsonArray m_requests;
    QList<Fault> m_faults;
    std::atomic<int> m_generation{0};
    std::atomic<bool> m_stopping{false};
};

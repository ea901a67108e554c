#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <utility>

// The bundled demo site for end-to-end tests: starts pixhaven-demo-site on a free
// loopback port and points this process's http_proxy at it, so that the program's HTTP
// client reaches the album site and the maker's service (their ".test" names) there.
// The destructor stops the site and restores http_proxy.
//
//     DemoSite site;
//     QVERIFY(site.isRunning());
//     site.addFault(DemoSite::Fault::failing("http://s1.pic.photoalbum.test/photos/...", 500));
//     ... run the program's code ...
//     QCOMPARE(site.requests().last().method, "GET");
//     site.reset(); // forget faults and requests before the next case
//
// The accounts, albums and passwords of the site's world are listed in demo/README.md.
// Every call talks to the site directly and waits for its answer without running an
// event loop, so it never lets the window's handlers run in the middle of a test.
class DemoSite {
public:
    // One request as the site received it (control requests are not logged).
    struct Request {
        QByteArray method;
        QByteArray target; // as in the request line: "http://host/path?query" via the proxy
        QString address;   // "http://host/path?query", the host without port
        QList<std::pair<QByteArray, QByteArray>> headers; // sorted by name
        QByteArray body;
        qint64 ms = 0; // when the site received it: milliseconds since the epoch

        // The first value of the header (name in any letter case); empty when absent.
        QByteArray header(const QByteArray &name) const;
    };

    // A fault switched on for one address (or every address containing a text).
    struct Fault {
        enum class Kind {
            Delay,  // wait, then answer as usual
            Cut,    // announce the whole body, send part of it, close the connection
            Stall,  // send the headers and part of the body, then nothing until the stall
                    // ends (after `milliseconds`, or at reset/shutdown when 0), then close
            Status, // answer with `status` and a short error page
        };
        Kind kind = Kind::Delay;
        QString address;
        bool partial = false; // match every address that contains `address`
        int milliseconds = 0; // Delay, Stall; 0 waits until reset or shutdown
        qint64 bytes = -1;    // Cut, Stall: bytes of the body sent first; -1: half
        int status = 500;     // Status
        int retryAfter = -1;  // Status: the seconds of a Retry-After header; -1: none
        int times = -1;       // the number of requests it spoils; -1: every one

        static Fault delayed(const QString &address, int milliseconds);
        static Fault cutOff(const QString &address, qint64 bytes = -1);
        static Fault stalled(const QString &address, qint64 bytes = -1, int milliseconds = 0);
        static Fault failing(const QString &address, int status);
    };

    // `extraArguments` go to the site after "--port 0" (e.g. "--update-file", path).
    explicit DemoSite(const QStringList &extraArguments = {});
    ~DemoSite();
    DemoSite(const DemoSite &) = delete;
    DemoSite &operator=(const DemoSite &) = delete;

    // Whether the site started and told its address.
    bool isRunning() const;
    // "http://127.0.0.1:<port>"; empty when the site did not start.
    QString address() const { return m_address; }
    quint16 port() const;

    // Every request received since the start or the last reset, in order of arrival.
    QList<Request> requests() const;
    // Waits (a minute at most) until the site has received `count` requests whose
    // address contains `text`; false when it has not by then.
    bool waitForRequests(const QString &text, int count = 1) const;
    bool clearRequests();
    bool addFault(const Fault &fault);
    // Clears the faults and ends every delay or stall in progress.
    bool clearFaults();
    // clearFaults() and clearRequests() together.
    bool reset();

    // Sends SIGTERM and waits for the site to end; true when it exited with status 0.
    bool stop();

private:
    // A request to the site's control host: the reply body; *ok tells whether the site
    // answered 200.
    QByteArray control(const QString &pathAndQuery, bool *ok) const;

    QProcess m_process;
    QString m_address;
    QByteArray m_previousProxy;
    bool m_proxyWasSet = false;
};

#pragma once

#include <QList>
#include <QNetworkCookieJar>
#include <QObject>
#include <QTimer>

#include <curl/curl.h>

#include <unordered_map>

class CurlReply;
class QSocketNotifier;

// Runs the transfers of every CurlReply on one libcurl multi handle, from the event loop
// of the thread that made it: a socket notifier for each socket that libcurl watches and
// one timer for its time-outs. Connections are kept and reused between requests, and
// one cookie store serves every request.
//
// libcurl calls back while it works; the replies only gather what arrives then. They are
// told of it (news) after libcurl has returned, so a reply's listener may end that reply
// or start another at once. A listener that runs an event loop of its own meanwhile
// does not stop the others: their news is delivered inside it, and its own reply's news
// once it has returned.
class CurlMulti : public QObject {
    Q_OBJECT
public:
    // The multi handle of the process; it belongs to the application object and goes
    // with it, together with its replies (its children). None before an application
    // exists. libcurl must be ready (CurlLibrary).
    static CurlMulti *instance();
    ~CurlMulti() override;

    // The cookies that every request sends and keeps; in memory only.
    QNetworkCookieJar &cookies() { return m_cookies; }
    // From now on the name is looked up as this address in every request, as a hosts
    // file would have it ("host:port:address"; for tests).
    void resolveAs(const QByteArray &entry);
    // The names looked up as resolveAs said; null when none.
    curl_slist *resolved() const { return m_resolved; }

    // An easy handle with no options set: one given back earlier, or a new one.
    CURL *takeHandle();
    // A handle that is no longer used, kept for the next request.
    void giveBack(CURL *easy);
    // Starts the reply's handle; it must not be running. Why libcurl would not take it;
    // empty when it did.
    QString add(CurlReply *reply);
    // Stops the reply's handle if it runs and forgets its news; for a reply that ends or
    // goes.
    void remove(CurlReply *reply);
    // The reply has news for its listeners: delivered once libcurl has returned.
    void tell(CurlReply *reply);

private:
    struct Watch {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };

    explicit CurlMulti(QObject *parent);
    static int onSocket(CURL *easy, curl_socket_t socket, int what, void *self, void *);
    static int onTimer(CURLM *multi, long milliseconds, void *self);
    void watch(curl_socket_t socket, int what);
    void enable(QSocketNotifier *&notifier, curl_socket_t socket, bool readable, bool wanted);
    void act(curl_socket_t socket, int events);
    void failRunning(const QString &why);
    void collectEnded();
    void deliver();

    CURLM *m_multi;
    QTimer m_timer;
    QNetworkCookieJar m_cookies;
    curl_slist *m_resolved = nullptr;
    std::unordered_map<curl_socket_t, Watch> m_sockets;
    QList<CurlReply *> m_news;
    QList<CURL *> m_spare;
    bool m_acting = false;         // in act(), which delivers all news before it returns
    bool m_deliveryQueued = false; // news told from elsewhere: delivered from the event loop
};

#pragma once

#include <QList>
#include <QObject>
#include <QTimer>

#include <curl/curl.h>

#include <unordered_map>

class CurlReply;
class QSocketNotifier;

// Runs the transfers of every CurlReply on one libcurl multi handle, from the event loop
// of the thread that made it: a socket notifier for each socket that libcurl watches and
// one timer for its time-outs. Connections are kept and reused between requests.
//
// libcurl calls back while it works; the replies only gather what arrives then. They are
// told of it (news) after libcurl has returned, so a reply's listener may end that reply
// or start another at once.
class CurlMulti : public QObject {
    Q_OBJECT
public:
    // The multi handle of the process; it belongs to the application object and goes
    // with it, together with its replies (its children). None before an application
    // exists.
    static CurlMulti *Instance();
    ~CurlMulti() override;

    // An easy handle with no options set: one given back earlier, or a new one.
    CURL *takeHandle();
    // A handle that is no longer used, kept for the next request.
    void giveBack(CURL *easy);
    // Starts the reply's handle; it must not be running.
    void add(CurlReply *reply);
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
    void collectEnded();
    void deliver();

    CURLM *m_multi;
    QTimer m_timer;
    std::unordered_map<curl_socket_t, Watch> m_sockets;
    QList<CurlReply *> m_news;
    QList<CURL *> m_spare;
    bool m_working = false;        // inside libcurl or delivering: news waits for the end
    bool m_deliveryQueued = false; // news told from outside: delivered from the event loop
};

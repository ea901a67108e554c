#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

// An HTTP server for tests: it listens on 127.0.0.1 on a port the system picks and
// serves from its own threads for the life of the object, so the test's thread is free
// to make requests with the program's own client.
//
// It answers GET, HEAD and POST, as plain requests ("GET /x HTTP/1.1" with a Host
// header) and as proxy requests ("GET http://www.photoalbum.test/x HTTP/1.1"), so with
// http_proxy pointing at it (ProxyScope) the program reaches any host name through it,
// the ".test" ones included.
// A request is known by its location: the host (with ":port" when one was sent) and the
// path with its query, exactly as sent, never decoded.
//
//     TestServer server;                       // one per test class is enough
//     server.setReply("www.photoalbum.test/album/Kestrel", TestServer::Reply::page("<html>"));
//     server.setHandler([](const TestServer::Request &request) { ... return reply; });
//     const TestServer::ProxyScope proxy(server);
//     HttpFun::HttpGetBytes("http://www.photoalbum.test/album/Kestrel");
//     QCOMPARE(server.requests().last().header("Referer"), "www.photoalbum.test/album");
//     server.reset();                          // before the next case
//
// A location without a reply of its own goes to the handler; without a handler the
// answer is 404 "not found". Handlers run on the server's threads: give them only what
// they may read from another thread (copies, constants). Every connection serves one
// request and is then closed. Faults (delays, stalls, cut-off bodies) end when the
// server is destroyed, so a stalled request never keeps a test from finishing.
// cpp-httplib answers a target holding two '?' with 400 before anything here sees it:
// such a request is neither recorded nor handled.
class TestServer {
public:
    // One request as the server received it.
    struct Request {
        QByteArray method;
        QByteArray target; // as in the request line
        QByteArray host;   // of an absolute target, else the Host header
        QByteArray path;   // path and query as sent, from the first '/'
        QList<std::pair<QByteArray, QByteArray>> headers; // their order is not kept
        QByteArray body;

        QByteArray location() const { return host + path; }
        // The first value of the header (name in any letter case); empty when absent.
        QByteArray header(const QByteArray &name) const;
    };

    static constexpr int Forever = -1;

    // What the server sends back, and how. The body goes out byte for byte as given,
    // never compressed.
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/html";
        QList<std::pair<QByteArray, QByteArray>> headers; // e.g. Set-Cookie, Location
        int delayMs = 0;           // wait before answering; Forever: never answer
        qsizetype chunkSize = 0;   // above 0: chunked transfer, pieces of this many bytes
        int chunkDelayMs = 0;      // pause before every piece after the first
        qsizetype cutAfter = -1;   // from 0: announce the whole body, send this many bytes, close
        qsizetype stallAfter = -1; // from 0: send the headers and this many bytes, then nothing

        static Reply page(const QByteArray &body, int status = 200);
        static Reply redirect(const QByteArray &location, int status = 302);
    };

    using Handler = std::function<Reply(const Request &)>;

    TestServer();
    ~TestServer();
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

    quint16 port() const;
    // "http://127.0.0.1:<port>"
    QString origin() const;

    // The reply for one location ("www.photoalbum.test/album/x?y=1", "127.0.0.1:<port>/x").
    void setReply(const QByteArray &location, const Reply &reply);
    // The replies for every location without one of its own.
    void setHandler(Handler handler);
    // Forgets the replies, the handler and the requests received so far.
    void reset();
    // Every request received so far, in the order they arrived.
    QList<Request> requests() const;

    // Points http_proxy at the server (or at the given address) for as long as it
    // lives, then restores the variable as it was.
    class ProxyScope {
    public:
        explicit ProxyScope(const TestServer &server);
        explicit ProxyScope(const QString &proxy);
        ~ProxyScope();
        ProxyScope(const ProxyScope &) = delete;
        ProxyScope &operator=(const ProxyScope &) = delete;

    private:
        QByteArray m_previous;
        bool m_wasSet;
    };

private:
    struct State;
    std::unique_ptr<State> m_state;
};

/*
 * Runs every Transfer test twice: once as a page, whose body the transfer keeps, and once as a
 * file written into a QBuffer, chosen by the global asFile row. Most tests give TestServer a reply
 * for a host and path, or a handler. They route requests to it as a proxy through a ProxyScope,
 * make a GET, a status probe or one of the two form posts, and compare the Result's status, body,
 * complete, refused and error with the requests the server recorded. FloodServer and SlowSink
 * serve one test only, which measures how far the network runs ahead of a file that is slow to
 * take its bytes.
 */
#include "http/HttpFun.h"
#include "http/Transfer.h"

#include "Fetch.h"

#include "TestServer.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

using namespace Qt::StringLiterals;
using Reply = TestServer::Reply;

namespace {

// A port on 127.0.0.1 that nothing listens on.
quint16 closedPort()
{
    // The probe's listener closes when it is destroyed on return, so the port it got from the
    // system is left with nothing listening on it.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// Whether the test runs as a file (the body written as it arrives, through libcurl)
// rather than as a page (the body kept, through the network manager).
bool asFile()
{
    // QFETCH_GLOBAL reads the row from initTestCase_data, so each test slot runs once with false
    // and once with true.
    QFETCH_GLOBAL(bool, asFile);
    return asFile;
}

// A GET of the address as the test runs it; a file goes into `file`.
Transfer *start(const QString &address, QBuffer &file)
{
    if (!asFile())
        return Transfer::get(address, Transfer::Kind::Page);
    // A file needs a device that is already open for writing. The buffer belongs to the caller and
    // must stay alive until finish has read it.
    file.open(QIODevice::WriteOnly);
    return Transfer::get(address, Transfer::Kind::File, &file);
}

// The result of a transfer started by Start, with what the file took as its body.
Transfer::Result finish(Transfer *transfer, const QBuffer &file)
{
    // A page's result is used as fetch gives it. For a file, the body is taken from what the
    // buffer received, so tests can compare result.body either way.
    Transfer::Result result = fetch(transfer);
    if (asFile())
        result.body = file.data();
    return result;
}

Transfer::Result get(
    const QString &address, const std::function<void(Transfer &)> &setUp = [](Transfer &) {})
{
    // The buffer lives in this frame, so it outlives the transfer until finish copies its data
    // out.
    QBuffer file;
    Transfer *transfer = start(address, file);
    // Runs after the transfer is made and before it is fetched; tests use it to set a stall
    // time-out or a body limit. The default does nothing.
    setUp(*transfer);
    return finish(transfer, file);
}

// Only the final status of the address.
Transfer::Result probe(const QString &address)
{
    // Kind::Status takes neither a page body nor a file device; its result is used for its status
    // and completion.
    return fetch(Transfer::get(address, Transfer::Kind::Status));
}

// Distinct bytes, so a piece out of place or missing shows.
QByteArray pattern(int size)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes += static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return bytes;
}

// A server of one reply on 127.0.0.1: a body of `size` bytes sent as fast as the client
// takes it, on a thread of its own, counting what the client's side has taken.
class FloodServer {
public:
    // m_size is the body length announced in Content-Length and sent in full unless the server is
    // stopped or a send fails.
    explicit FloodServer(qint64 size) : m_size(size)
    {
        // Binds a free port on the loopback address; proxy() reports this port.
        m_listener.listen(QHostAddress::LocalHost);
        // The serving thread accepts on the socket itself; the server's own notifier
        // would otherwise race it for the connection and keep it unanswered.
        m_listener.pauseAccepting();
        // The raw descriptor is read once here, and the serving thread uses it directly with poll
        // and accept.
        m_socket = m_listener.socketDescriptor();
    }
    ~FloodServer()
    {
        // m_stop is set before the join. Each loop in serve and readRequest waits at most 100 ms
        // in poll or send, so each loop sees the flag and returns. A server whose start was never
        // called has no thread to join.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    // The server stands as the proxy of every request: a loopback address is never asked
    // for directly.
    QString proxy() const
    {
        return u"http://127.0.0.1:"_s + QString::number(m_listener.serverPort());
    }
    // Read on the test's thread while serve adds to it on its own thread, which is why m_sent is
    // atomic.
    qint64 sent() const { return m_sent; }

    void start()
    {
        // Serves one connection only. The proxy is named before start is called, and the transfer
        // is made after it.
        m_thread = std::thread([this] { serve(); });
    }

private:
    // The answer goes out once the whole request is in, as a server's does.
    void readRequest(int client)
    {
        QByteArray request;
        char buffer[4096];
        // Reads until the blank line that ends the request head. Each poll waits at most 100 ms,
        // so a stop is noticed even when the client sends nothing.
        while (!m_stop && !request.contains("\r\n\r\n")) {
            pollfd readable{client, POLLIN, 0};
            if (::poll(&readable, 1, 100) <= 0)
                continue;
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            // A closed connection or a failed recv ends the wait, and the reply is then sent at
            // once.
            if (n <= 0)
                return;
            request.append(buffer, n);
        }
    }

    void serve()
    {
        // Waits for a connection in 100 ms polls so that m_stop can end the wait; the empty loop
        // body is all the waiting needs.
        pollfd waiting{int(m_socket), POLLIN, 0};
        while (!m_stop && ::poll(&waiting, 1, 100) == 0) {
        }
        // When stopping, accept is skipped; both that case and a failed accept leave serve with
        // nothing to close.
        const int client = m_stop ? -1 : ::accept(int(m_socket), nullptr, nullptr);
        if (client < 0)
            return;
        readRequest(client);
        // With a 100 ms send time-out, a send blocked by a client that is not reading returns with
        // EAGAIN or EWOULDBLOCK instead of hanging, so the loop below can still see m_stop.
        timeval wait{0, 100 * 1000};
        ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                                QByteArray::number(m_size) + "\r\n\r\n";
        ::send(client, head.constData(), size_t(head.size()), MSG_NOSIGNAL);
        // The body goes out in pieces of 64 KiB, and the last piece is cut to what is left. A
        // 100000-byte body goes as 65536 and then 34464 bytes.
        const QByteArray piece(64 * 1024, 'x');
        while (!m_stop && m_sent < m_size) {
            const ssize_t n =
                ::send(client, piece.constData(),
                       size_t(qMin<qint64>(piece.size(), m_size - m_sent)), MSG_NOSIGNAL);
            // Only the bytes a send accepted are counted, so m_sent measures what the client's
            // side has taken. A time-out or interruption just retries. MSG_NOSIGNAL keeps a closed
            // peer from raising SIGPIPE.
            if (n > 0)
                m_sent += n;
            else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                break;
        }
        ::close(client);
    }

    QTcpServer m_listener;
    // Stays -1 only if the constructor's listen gives no descriptor.
    qintptr m_socket = -1;
    qint64 m_size;
    std::atomic<qint64> m_sent = 0;
    // Set only by the destructor; it ends every wait and the sending loop.
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

// A file that takes its first bytes only after a long pause, as a slow disk would.
class SlowSink : public QIODevice {
public:
    explicit SlowSink(std::function<void()> whilePaused) : m_whilePaused(std::move(whilePaused))
    {
        // Opened at construction so that the transfer can write into it straight away.
        open(QIODevice::WriteOnly);
    }

protected:
    // Write-only: every read fails.
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 length) override
    {
        // Only the first write pauses. It blocks the calling thread for 1.5 s and then runs the
        // callback, before any bytes are reported as taken.
        if (!m_paused) {
            m_paused = true;
            QThread::msleep(1500);
            m_whilePaused();
        }
        // Every write reports its whole length as taken and keeps nothing, so the sink never fills
        // memory itself.
        return length;
    }

private:
    std::function<void()> m_whilePaused;
    // Turns true on the first write, so the pause happens once.
    bool m_paused = false;
};

} // namespace

// Every slot runs once for each global row. init resets the shared m_server before each run, so
// replies and recorded requests from an earlier test do not carry over.
class TestTransfer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void init();

    void statusAndBody_data();
    void statusAndBody();
    void statusWithoutReadingTheBody();
    void unreachableHost_data();
    void unreachableHost();
    void userAgent_data();
    void userAgent();
    void requestLine_data();
    void requestLine();
    void requestUrlKeepsTheScheme_data();
    void requestUrlKeepsTheScheme();
    void secureAddressGoesOutSecure();
    void otherSchemesNeverAsked_data();
    void otherSchemesNeverAsked();
    void emptyBody();
    void chunkedBodyBesideAnother();
    void cookieSentWithNextRequest_data();
    void cookieSentWithNextRequest();
    void redirectFollowed_data();
    void redirectFollowed();
    void redirectCheckedAtEveryHop();
    void albumPasswordPost_data();
    void albumPasswordPost();
    void loginPost_data();
    void loginPost();
    void cutOffBody_data();
    void cutOffBody();
    void stallFailsLikeUnreachableHost_data();
    void stallFailsLikeUnreachableHost();
    void steadySlowBodyIsNoStall();
    void bodyPastItsLimitFails_data();
    void bodyPastItsLimitFails();
    void networkWaitsForASlowSink();

private:
    // Shared by most tests; a test that stalls replies makes its own server so as not to hold this
    // one's threads.
    TestServer m_server;
};

// Every rule holds for both ways a GET is made.
void TestTransfer::initTestCase_data()
{
    // The column that asFile reads in every test.
    QTest::addColumn<bool>("asFile");

    QTest::newRow("page") << false;
    QTest::newRow("file") << true;
}

void TestTransfer::init()
{
    m_server.reset();
}

void TestTransfer::statusAndBody_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("200 page") << 200 << QByteArray("<html>albums</html>");
    QTest::newRow("404 error page given whole") << 404 << QByteArray("<h1>Not here</h1>");
    QTest::newRow("500 error page given whole") << 500 << QByteArray("oops");
    // The length is given explicitly, so all five bytes are kept, including the zero byte and the
    // 0xff byte.
    QTest::newRow("403 with binary body") << 403 << QByteArray("\x00\xff\x10 x", 5);
}

void TestTransfer::statusAndBody()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    m_server.setReply("www.photoalbum.test/a/page", Reply::page(body, status));
    // While `proxy` lives, requests for the test's host names go to m_server as their proxy, so
    // none of those names has to resolve.
    const TestServer::ProxyScope proxy(m_server);
    const QString address = u"http://www.photoalbum.test/a/page"_s;

    // The status probe and the full GET must agree, even for error statuses, whose pages are still
    // given whole.
    QCOMPARE(probe(address).status, status);
    const Transfer::Result result = get(address);
    QCOMPARE(result.body, body);
    QCOMPARE(result.status, status);
    QVERIFY(result.complete);
}

void TestTransfer::statusWithoutReadingTheBody()
{
    // The headers arrive, the body never does: only a request that ends at its headers
    // can answer before the stall time-out.
    Reply reply = Reply::page(pattern(5000), 404);
    // A stallAfter of 0 sends the headers and then not one byte of the body.
    reply.stallAfter = 0;
    m_server.setReply("pic.photoalbum.test/o/photo.jpg", reply);
    const TestServer::ProxyScope proxy(m_server);

    const Transfer::Result result = probe(u"http://pic.photoalbum.test/o/photo.jpg"_s);
    QCOMPARE(result.status, 404);
    QVERIFY(result.complete);
}

void TestTransfer::unreachableHost_data()
{
    QTest::addColumn<bool>("throughProxy");

    QTest::newRow("connection refused") << false;
    QTest::newRow("proxy refuses the connection") << true;
}

void TestTransfer::unreachableHost()
{
    QFETCH(bool, throughProxy);
    const QString closed = u"127.0.0.1:"_s + QString::number(closedPort());
    // An optional, so that a proxy scope exists only in the row that uses one.
    std::optional<TestServer::ProxyScope> proxy;
    if (throughProxy)
        proxy.emplace(u"http://"_s + closed);
    const QString address =
        throughProxy ? u"http://www.photoalbum.test/album/x"_s : u"http://"_s + closed + u"/x"_s;

    QList<Transfer::Result> results = {get(address), probe(address),
                                       fetch(postAlbumPassword(address, u"pw"_s))};
    // postLogin names its own host, which reaches the closed port only when the closed proxy
    // stands for every host, so it is tried in that row alone.
    if (throughProxy)
        results << fetch(postLogin(u"Kestrel"_s, u"pw"_s));
    for (const Transfer::Result &result : results) {
        QVERIFY(result.body.isEmpty());
        QCOMPARE(result.status, 0);
        QVERIFY(!result.complete);
        // A loopback address named directly is refused before anything is sent; the
        // proxy's refusal comes from the system.
        QCOMPARE(result.refused.isEmpty(), throughProxy);
        // Every way of asking fails the same way: no status, no body, not complete, and an error
        // message.
        QVERIFY(!result.error.isEmpty());
    }
}

void TestTransfer::userAgent_data()
{
    QTest::addColumn<bool>("asText"); // a GetAs
    QTest::addColumn<QString>("given");
    QTest::addColumn<QByteArray>("sent");

    // The row with no agent given expects HttpFun::DefaultUserAgent.
    const QByteArray standard = HttpFun::DefaultUserAgent;
    QTest::newRow("default") << false << QString() << standard;
    QTest::newRow("given one") << true << u"Pixhaven v1.6.0.6"_s << QByteArray("Pixhaven v1.6.0.6");
}

void TestTransfer::userAgent()
{
    QFETCH(bool, asText);
    QFETCH(QString, given);
    QFETCH(QByteArray, sent);
    m_server.setReply("pixhaven.maker.test/?VerCheck", Reply::page("12AB34CD"));
    const TestServer::ProxyScope proxy(m_server);
    const QString address = u"http://pixhaven.maker.test/?VerCheck"_s;

    // Transfer::getAs sends the caller's agent; the plain get sends the default one.
    const Transfer::Result result = asText ? fetch(Transfer::getAs(address, given)) : get(address);
    QCOMPARE(result.body, QByteArray("12AB34CD"));
    // Exactly one request reached the server, so the agent was not changed by a retry.
    QCOMPARE(m_server.requests().size(), 1);
    QCOMPARE(m_server.requests().constFirst().header("User-Agent"), sent);
}

void TestTransfer::requestLine_data()
{
    QTest::addColumn<bool>("throughProxy");
    QTest::addColumn<QString>("address"); // "<origin>" stands for the server's host:port
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("referer");

    QTest::newRow("page with query")
        << true << u"http://www.photoalbum.test/album/Kestrel&page=2"_s
        << QByteArray("http://www.photoalbum.test/album/Kestrel&page=2")
        << QByteArray("www.photoalbum.test/album");
    QTest::newRow("slash inside the query")
        << true << u"http://www.photoalbum.test/show.php?i=5&r=/a"_s
        << QByteArray("http://www.photoalbum.test/show.php?i=5&r=/a")
        << QByteArray("www.photoalbum.test/show.php?i=5&r=");
    QTest::newRow("port through the proxy") << true << u"http://www.photoalbum.test:8080/album/x"_s
                                            << QByteArray("http://www.photoalbum.test:8080/album/x")
                                            << QByteArray("www.photoalbum.test:8080/album");
    // A request line cannot carry these bytes raw: they travel percent-encoded, the
    // Chinese as its Big5 bytes. Escapes already in the address are kept.
    QTest::newRow("blank, Chinese, '#' encoded")
        << true << u"http://www.photoalbum.test/album/Kes trel#相簿"_s
        << QByteArray("http://www.photoalbum.test/album/Kes%20trel%23%AC%DB%C3%AF")
        << QByteArray("www.photoalbum.test/album");
    // "%2F" and "%E7%A2%BA" are valid escapes and are kept as they are; the final '%' has no two
    // hex digits after it and becomes "%25".
    QTest::newRow("escapes kept, lone % encoded")
        << true << u"http://www.photoalbum.test/a/b%2Fc?q=%E7%A2%BA&r=50%"_s
        << QByteArray("http://www.photoalbum.test/a/b%2Fc?q=%E7%A2%BA&r=50%25")
        << QByteArray("www.photoalbum.test/a");
    QTest::newRow("Chinese folder in the Referer as Big5")
        << true << u"http://www.photoalbum.test/相簿/a.jpg"_s
        << QByteArray("http://www.photoalbum.test/%AC%DB%C3%AF/a.jpg")
        << QByteArray("www.photoalbum.test/\xAC\xDB\xC3\xAF");
}

void TestTransfer::requestLine()
{
    QFETCH(bool, throughProxy);
    QFETCH(QString, address);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, referer);
    const QByteArray origin = "127.0.0.1:" + QByteArray::number(m_server.port());
    address.replace(u"<origin>"_s, QString::fromLatin1(origin));
    referer.replace("<origin>", origin);
    // A direct request goes to 127.0.0.1 itself: loopback addresses bypass the proxy,
    // here one that nothing answers.
    const TestServer::ProxyScope proxy =
        throughProxy
            ? TestServer::ProxyScope(m_server)
            : TestServer::ProxyScope(u"http://127.0.0.1:"_s + QString::number(closedPort()));
    // A handler answers every path alike, so only the request line and headers differ between
    // rows.
    m_server.setHandler([](const TestServer::Request &) { return Reply::page("seen"); });

    QCOMPARE(get(address).body, QByteArray("seen"));
    const QList<TestServer::Request> requests = m_server.requests();
    QCOMPARE(requests.size(), 1);
    const TestServer::Request &request = requests.constFirst();
    QCOMPARE(request.method, QByteArray("GET"));
    // Through a proxy, the request target is the whole absolute address in its encoded form.
    QCOMPARE(request.target, target);
    QCOMPARE(request.header("Referer"), referer);
    // Each GET asks for no cached copy.
    QCOMPARE(request.header("Cache-Control"), QByteArray("no-cache"));
    if (!throughProxy)
        QCOMPARE(request.header("Host"), origin);
}

void TestTransfer::requestUrlKeepsTheScheme_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QUrl>("url");

    QTest::newRow("http") << u"http://s1.pic.photoalbum.test/a/b.jpg"_s
                          << QUrl(u"http://s1.pic.photoalbum.test/a/b.jpg"_s);
    QTest::newRow("https") << u"https://s1.pic.photoalbum.test/a/b.jpg"_s
                           << QUrl(u"https://s1.pic.photoalbum.test/a/b.jpg"_s);
    QTest::newRow("https in capitals, port named")
        << u"HTTPS://s1.pic.photoalbum.test:8443/a/b.jpg?x=1"_s
        << QUrl(u"https://s1.pic.photoalbum.test:8443/a/b.jpg?x=1"_s);
    QTest::newRow("https on port 80") << u"https://s1.pic.photoalbum.test:80/b.jpg"_s
                                      << QUrl(u"https://s1.pic.photoalbum.test:80/b.jpg"_s);
    QTest::newRow("http on port 443") << u"http://s1.pic.photoalbum.test:443/b.jpg"_s
                                      << QUrl(u"http://s1.pic.photoalbum.test:443/b.jpg"_s);
    QTest::newRow("no scheme is http")
        << u"www.photoalbum.test/album/x"_s << QUrl(u"http://www.photoalbum.test/album/x"_s);
}

void TestTransfer::requestUrlKeepsTheScheme()
{
    QFETCH(QString, address);
    QFETCH(QUrl, url);
    // RequestUrlOf depends only on the address, so the file row would repeat the page row.
    if (asFile())
        QSKIP("one address for both ways of a GET");

    // The scheme is lower-cased and kept; a port is kept even when it is the other scheme's
    // default, such as https on 80. An address with no scheme gets http.
    QCOMPARE(HttpFun::RequestUrlOf(address), url);
}

// No TLS server is needed to see that an https address goes out as https: through an
// HTTP proxy it is a tunnel to the host's port 443, never a plain GET. The proxy here
// reads the request and turns it down.
void TestTransfer::secureAddressGoesOutSecure()
{
    QTcpServer tunnel;
    QVERIFY(tunnel.listen(QHostAddress::LocalHost));
    QByteArray asked;
    // asked is captured by reference and filled as the request arrives. The 403 answer is sent
    // once the head's blank line has come, and it turns the tunnel down.
    connect(&tunnel, &QTcpServer::newConnection, this, [&] {
        QTcpSocket *socket = tunnel.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [&asked, socket] {
            asked += socket->readAll();
            if (asked.contains("\r\n\r\n"))
                socket->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
        });
    });
    const TestServer::ProxyScope proxy(u"http://127.0.0.1:"_s +
                                       QString::number(tunnel.serverPort()));

    const Transfer::Result result = get(u"https://s1.pic.photoalbum.test/a/b.jpg"_s);
    // With the tunnel refused, the transfer cannot complete.
    QVERIFY(!result.complete);
    // No port is named in the address, so the tunnel is asked for https's port, 443.
    QVERIFY2(asked.startsWith("CONNECT s1.pic.photoalbum.test:443 "), asked.constData());
}

void TestTransfer::otherSchemesNeverAsked_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("refused"); // else it names no host at all

    QTest::newRow("ftp") << u"ftp://s1.pic.photoalbum.test/a.jpg"_s << true;
    QTest::newRow("ftp with a port") << u"ftp://s1.pic.photoalbum.test:21/a.jpg"_s << true;
    QTest::newRow("gopher") << u"gopher://www.photoalbum.test/x"_s << true;
    QTest::newRow("file") << u"file:///etc/passwd"_s << false;
}

void TestTransfer::otherSchemesNeverAsked()
{
    QFETCH(QString, address);
    QFETCH(bool, refused);
    const TestServer::ProxyScope proxy(m_server);
    m_server.setHandler([](const TestServer::Request &) { return Reply::page("seen"); });

    const QList<Transfer::Result> results = {get(address), probe(address),
                                             fetch(postAlbumPassword(address, u"pw"_s))};
    for (const Transfer::Result &result : results) {
        QVERIFY(!result.complete);
        QVERIFY(result.body.isEmpty());
        QCOMPARE(!result.refused.isEmpty(), refused);
        QVERIFY(!result.error.isEmpty());
    }
    // No request of any kind reached the server, so these schemes were turned away before anything
    // was sent.
    QVERIFY(m_server.requests().isEmpty());
}

void TestTransfer::emptyBody()
{
    m_server.setReply("www.photoalbum.test/empty", Reply::page(QByteArray()));
    const TestServer::ProxyScope proxy(m_server);
    const QString address = u"http://www.photoalbum.test/empty"_s;

    // A zero-length body still counts as complete, with status 200.
    const Transfer::Result result = get(address);
    QVERIFY(result.body.isEmpty());
    QCOMPARE(result.status, 200);
    QVERIFY(result.complete);
}

void TestTransfer::chunkedBodyBesideAnother()
{
    const QByteArray body = pattern(64 * 1024);
    Reply slow = Reply::page(body);
    // 64 KiB in 1024-byte chunks 5 ms apart is 64 chunks, at least 320 ms of delays in all, long
    // enough for the cover to be fetched in the meantime.
    slow.chunkSize = 1024;
    slow.chunkDelayMs = 5;
    m_server.setReply("s1.pic.photoalbum.test/big.jpg", slow);
    m_server.setReply("pic.photoalbum.test/cover.jpg", Reply::page("cover bytes"));
    const TestServer::ProxyScope proxy(m_server);

    // A request started while another comes in slowly ends first; neither disturbs the
    // other.
    QBuffer bigFile;
    Transfer *big = start(u"http://s1.pic.photoalbum.test/big.jpg"_s, bigFile);
    QSignalSpy bigFinished(big, &Transfer::finished);
    const Transfer::Result cover = get(u"http://pic.photoalbum.test/cover.jpg"_s);
    // No finished signal yet, so the cover ended while the big file was still coming in.
    QCOMPARE(bigFinished.size(), 0);
    const Transfer::Result result = finish(big, bigFile);
    QCOMPARE(cover.body, QByteArray("cover bytes"));
    // The sizes are compared first, so a lost or extra piece shows as a count before the bytes are
    // compared.
    QCOMPARE(result.body.size(), body.size());
    QVERIFY(result.body == body);
    QVERIFY(result.complete);
}

void TestTransfer::cookieSentWithNextRequest_data()
{
    QTest::addColumn<QString>("setBy");
    QTest::addColumn<QByteArray>("cookie");

    QTest::newRow("set by a GET") << u"get"_s << QByteArray("seen=1");
    QTest::newRow("set by the album password post") << u"password"_s << QByteArray("album7=open");
    QTest::newRow("set by the login") << u"login"_s << QByteArray("session=k3");
}

void TestTransfer::cookieSentWithNextRequest()
{
    QFETCH(QString, setBy);
    QFETCH(QByteArray, cookie);
    // The jar outlives the test: each way of a GET is given a value of its own.
    cookie += asFile() ? "-file" : "-page";
    Reply setting = Reply::page("ok");
    setting.headers.append({"Set-Cookie", cookie + "; path=/"});
    // A path starting "/next" gets a plain page; every other request gets the reply that sets the
    // cookie.
    m_server.setHandler([setting](const TestServer::Request &request) {
        return request.path.startsWith("/next") ? Reply::page("next") : setting;
    });
    const TestServer::ProxyScope proxy(m_server);

    if (setBy == u"get")
        get(u"http://www.photoalbum.test/first"_s);
    else if (setBy == u"password")
        fetch(postAlbumPassword(u"http://www.photoalbum.test/album/K?book=7"_s, u"pw"_s));
    else
        fetch(postLogin(u"Kestrel"_s, u"pw"_s));
    // The request that set the cookie did not carry it, so the cookie seen next must come from
    // this request's Set-Cookie.
    QVERIFY(!m_server.requests().constLast().header("Cookie").contains(cookie));

    // Pages and files share the cookies both ways.
    QCOMPARE(get(u"http://www.photoalbum.test/next/page"_s).body, QByteArray("next"));
    QVERIFY2(m_server.requests().constLast().header("Cookie").contains(cookie),
             m_server.requests().constLast().header("Cookie").constData());
    // fetchBytes is a third way of asking, and it uses the same cookies.
    QCOMPARE(fetchBytes(u"http://www.photoalbum.test/next/other"_s), QByteArray("next"));
    QVERIFY(m_server.requests().constLast().header("Cookie").contains(cookie));
}

void TestTransfer::redirectFollowed_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("location");

    QTest::newRow("302 absolute") << 302 << QByteArray("http://www.photoalbum.test/new/page");
    QTest::newRow("301 relative") << 301 << QByteArray("/new/page");
    QTest::newRow("307 to another host")
        << 307 << QByteArray("http://s2.pic.photoalbum.test/new/page");
}

void TestTransfer::redirectFollowed()
{
    QFETCH(int, status);
    QFETCH(QByteArray, location);
    // The fixed reply for the old page answers it with a redirect, and the handler answers every
    // other path: the new page gets 200, anything else 404.
    m_server.setReply("www.photoalbum.test/old/page", Reply::redirect(location, status));
    m_server.setHandler([](const TestServer::Request &request) {
        return request.path == "/new/page" ? Reply::page("new page") : Reply::page("lost", 404);
    });
    const TestServer::ProxyScope proxy(m_server);
    const QString address = u"http://www.photoalbum.test/old/page"_s;

    const Transfer::Result result = get(address);
    QCOMPARE(result.body, QByteArray("new page"));
    QCOMPARE(result.status, 200);
    QVERIFY(result.complete);
    QCOMPARE(probe(address).status, 200);
    // Four requests: the GET and the probe each ask for the old page and then follow to the new
    // one.
    QCOMPARE(m_server.requests().size(), 4);
}

// Each hop of a redirect is looked at before anything is sent there, and a cookie set
// on the way goes with the next hop.
void TestTransfer::redirectCheckedAtEveryHop()
{
    const QByteArray cookie = asFile() ? "hop=file" : "hop=page";
    Reply first = Reply::redirect("/mid/page");
    first.headers.append({"Set-Cookie", cookie + "; path=/"});
    m_server.setReply("www.photoalbum.test/old/page", first);
    // The second hop points at a loopback address, which must be refused rather than asked for.
    m_server.setReply("www.photoalbum.test/mid/page",
                      Reply::redirect("http://127.0.0.1:9/secret.jpg", 307));
    const TestServer::ProxyScope proxy(m_server);

    const Transfer::Result result = get(u"http://www.photoalbum.test/old/page"_s);
    QVERIFY(!result.complete);
    QCOMPARE(result.refused, u"http://127.0.0.1:9/secret.jpg"_s);
    const QList<TestServer::Request> requests = m_server.requests();
    // Only two requests arrived, the old page and the middle one, so the loopback target was never
    // sent anything.
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.constLast().path, QByteArray("/mid/page"));
    // The cookie set by the first hop's reply went with the second hop.
    QVERIFY(requests.constLast().header("Cookie").contains(cookie));
}

void TestTransfer::albumPasswordPost_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("plain") << u"secret9"_s
                           << QByteArray("passwd=secret9&submit=%E7%A2%BA%E5%AE%9A");
    // An empty password still sends the field, as "passwd=".
    QTest::newRow("empty") << QString() << QByteArray("passwd=&submit=%E7%A2%BA%E5%AE%9A");
    // Big5 of 密碼 is B1 4B BD 58: the trail bytes are the letters K and X.
    QTest::newRow("Big5 password")
        << u"密碼1"_s << QByteArray("passwd=%B1K%BDX1&submit=%E7%A2%BA%E5%AE%9A");
    // Each form character is escaped, '&' as %26, '=' as %3D, '+' as %2B and '%' as %25, and a
    // blank becomes %20 rather than '+'.
    QTest::newRow("form characters as typed")
        << u"a&b=c+d%e f"_s << QByteArray("passwd=a%26b%3Dc%2Bd%25e%20f&submit=%E7%A2%BA%E5%AE%9A");
}

void TestTransfer::albumPasswordPost()
{
    QFETCH(QString, password);
    QFETCH(QByteArray, body);
    if (asFile())
        QSKIP("a form is posted as a page");
    m_server.setHandler([](const TestServer::Request &) { return Reply::page("unlocked 相簿"); });
    const TestServer::ProxyScope proxy(m_server);
    const QString address = u"http://www.photoalbum.test/album/Kestrel?book=7&page=1"_s;

    // The reply body comes back as the server sent it, UTF-8 here.
    QCOMPARE(fetch(postAlbumPassword(address, password)).body, u"unlocked 相簿"_s.toUtf8());
    const QList<TestServer::Request> requests = m_server.requests();
    QCOMPARE(requests.size(), 1);
    const TestServer::Request &request = requests.constFirst();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, QByteArray("http://www.photoalbum.test/album/Kestrel?book=7&page=1"));
    // A post's Referer is the whole address, unlike the cut Referer of a GET.
    QCOMPARE(request.header("Referer"), address.toLatin1());
    QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(request.header("User-Agent"), QByteArray(HttpFun::DefaultUserAgent));
    QCOMPARE(request.body, body);
}

void TestTransfer::loginPost_data()
{
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("plain") << u"Kestrel"_s << u"pw"_s
                           << QByteArray("location=%2Findex.php&userid=Kestrel&passwd=pw"
                                         "&submit=%E7%99%BB%E5%85%A5");
    QTest::newRow("empty both") << QString() << QString()
                                << QByteArray("location=%2Findex.php&userid=&passwd="
                                              "&submit=%E7%99%BB%E5%85%A5");
    // In the password's Big5 bytes, a trail byte of 5C is escaped as %5C, whereas the trail bytes
    // K and X above stay raw because they are letters.
    QTest::newRow("form characters and Big5")
        << u"a+b"_s << u"許&=%"_s
        << QByteArray("location=%2Findex.php&userid=a%2Bb&passwd=%B3%5C%26%3D%25"
                      "&submit=%E7%99%BB%E5%85%A5");
}

void TestTransfer::loginPost()
{
    QFETCH(QString, userName);
    QFETCH(QString, password);
    QFETCH(QByteArray, body);
    if (asFile())
        QSKIP("a form is posted as a page");
    m_server.setReply("www.photoalbum.test/lib/login.php",
                      Reply::page("<font color=blue>Kestrel</font>"));
    const TestServer::ProxyScope proxy(m_server);

    QCOMPARE(fetch(postLogin(userName, password)).body,
             QByteArray("<font color=blue>Kestrel</font>"));
    const QList<TestServer::Request> requests = m_server.requests();
    QCOMPARE(requests.size(), 1);
    const TestServer::Request &request = requests.constFirst();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, QByteArray("http://www.photoalbum.test/lib/login.php"));
    // The login always posts to the same address with the same Referer, whatever the user name.
    QCOMPARE(request.header("Referer"), QByteArray("http://www.photoalbum.test/index.php"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(request.header("User-Agent"), QByteArray(HttpFun::DefaultUserAgent));
    QCOMPARE(request.body, body);
}

void TestTransfer::cutOffBody_data()
{
    QTest::addColumn<qsizetype>("chunkSize");

    // A chunk size of 0 sends the body under a Content-Length; 100 sends it in 100-byte chunks.
    QTest::newRow("announced length") << qsizetype(0);
    QTest::newRow("chunked") << qsizetype(100);
}

void TestTransfer::cutOffBody()
{
    QFETCH(qsizetype, chunkSize);
    const QByteArray body = pattern(1000);
    Reply cut = Reply::page(body);
    // The connection is cut after 400 of the 1000 bytes.
    cut.cutAfter = 400;
    cut.chunkSize = chunkSize;
    m_server.setReply("s1.pic.photoalbum.test/p.jpg", cut);
    const TestServer::ProxyScope proxy(m_server);
    const QString address = u"http://s1.pic.photoalbum.test/p.jpg"_s;

    const Transfer::Result result = get(address);
    QVERIFY(!result.complete);
    QCOMPARE(result.status, 200);
    // Whatever arrived before the cut is a prefix of the body. The 200 status is kept, but the
    // result is not complete and has an error.
    QVERIFY(body.startsWith(result.body));
    QVERIFY(!result.error.isEmpty());
}

void TestTransfer::stallFailsLikeUnreachableHost_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<qsizetype>("stallAfter");
    QTest::addColumn<int>("status");

    // The first row never answers at all, so there is no status. The second row sends its headers
    // and then stops after 300 body bytes, so the status is already 200.
    QTest::newRow("nothing ever answered") << int(TestServer::Forever) << qsizetype(-1) << 0;
    QTest::newRow("body stops mid-way") << 0 << qsizetype(300) << 200;
}

void TestTransfer::stallFailsLikeUnreachableHost()
{
    QFETCH(int, delayMs);
    QFETCH(qsizetype, stallAfter);
    QFETCH(int, status);
    Reply stalling = Reply::page(pattern(1000));
    stalling.delayMs = delayMs;
    stalling.stallAfter = stallAfter;
    // A server of its own: each stalled reply holds one of its threads until it stops.
    TestServer server;
    server.setHandler([stalling](const TestServer::Request &) { return stalling; });
    const TestServer::ProxyScope proxy(server);
    const QString address = u"http://www.photoalbum.test/album/slow"_s;
    // Returns the same pointer, so a post can be given a 300 ms stall time-out in the same
    // expression that fetches it.
    const auto shortStall = [](Transfer *transfer) {
        transfer->setStallTimeout(300);
        return transfer;
    };

    for (const Transfer::Result &result :
         {get(address, [](Transfer &transfer) { transfer.setStallTimeout(300); }),
          fetch(shortStall(postAlbumPassword(address, u"pw"_s))),
          fetch(shortStall(postLogin(u"Kestrel"_s, u"pw"_s)))}) {
        QVERIFY(!result.complete);
        // The stall error has its own wording and is checked by one character it contains; this is
        // not the wording of a refused connection.
        QVERIFY(result.error.contains(u"秒"_s));
    }
    // The status needs only the headers: it is there when they arrived before the stall.
    const Transfer::Result headers =
        fetch(shortStall(Transfer::get(address, Transfer::Kind::Status)));
    // Without headers, the probe has status 0 and is incomplete. When the headers came before the
    // stall, the probe has 200 and counts as complete, since it needs nothing after them.
    QCOMPARE(headers.status, status);
    QCOMPARE(headers.complete, status != 0);
}

void TestTransfer::steadySlowBodyIsNoStall()
{
    // Longer in all than the time-out, but never silent for that long, and above the
    // low-speed floor (1 KB in each time-out period).
    const QByteArray body = pattern(3000);
    Reply slow = Reply::page(body);
    // 3000 bytes in 200-byte chunks 100 ms apart is 15 chunks over about 1.5 s, longer than the
    // 1000 ms time-out. Each second still carries about 10 chunks, 2000 bytes, well above 1 KB.
    slow.chunkSize = 200;
    slow.chunkDelayMs = 100;
    m_server.setReply("s1.pic.photoalbum.test/slow.jpg", slow);
    const TestServer::ProxyScope proxy(m_server);

    const Transfer::Result result = get(u"http://s1.pic.photoalbum.test/slow.jpg"_s,
                                        [](Transfer &transfer) { transfer.setStallTimeout(1000); });
    // Only silence, or a rate below the floor, counts as a stall; a long total time does not.
    QVERIFY(result.complete);
    QCOMPARE(result.body, body);
}

void TestTransfer::bodyPastItsLimitFails_data()
{
    QTest::addColumn<qsizetype>("chunkSize");

    QTest::newRow("length announced") << qsizetype(0);
    // With 1 MiB chunks, no Content-Length is given, so the size is only known as the chunks
    // arrive.
    QTest::newRow("chunked: known only as it arrives") << qsizetype(1024 * 1024);
}

void TestTransfer::bodyPastItsLimitFails()
{
    QFETCH(qsizetype, chunkSize);
    const auto serve = [&](const QByteArray &location, const QByteArray &body) {
        Reply reply = Reply::page(body);
        reply.chunkSize = chunkSize;
        m_server.setReply(location, reply);
    };
    // "full" is exactly MaxPageBytes long; "over" is one byte more.
    const QByteArray full(Transfer::MaxPageBytes, 'a');
    serve("www.photoalbum.test/full", full);
    serve("www.photoalbum.test/over", full + 'b');
    serve("s1.pic.photoalbum.test/ten.jpg", pattern(10));
    serve("s1.pic.photoalbum.test/eleven.jpg", pattern(11));
    const TestServer::ProxyScope proxy(m_server);

    if (!asFile()) {
        // MaxPageBytes is checked for pages only: a body of exactly that size passes whole.
        QCOMPARE(get(u"http://www.photoalbum.test/full"_s).body.size(), Transfer::MaxPageBytes);
        for (const Transfer::Result &over :
             {get(u"http://www.photoalbum.test/over"_s),
              fetch(postAlbumPassword(u"http://www.photoalbum.test/over"_s, u"pw"_s))}) {
            QVERIFY(!over.complete);
            // One byte over fails the GET and the post alike, and the error names the limit in
            // bytes.
            QVERIFY(over.error.contains(QString::number(Transfer::MaxPageBytes)));
        }
    }
    // A limit of the caller's own.
    const auto limited = [](const QString &address) {
        // A limit of 10 set by the caller applies to both ways: 10 bytes pass whole, and 11 bytes
        // leave the result incomplete.
        return get(address, [](Transfer &transfer) { transfer.setBodyLimit(10); });
    };
    QCOMPARE(limited(u"http://s1.pic.photoalbum.test/ten.jpg"_s).body, pattern(10));
    QVERIFY(limited(u"http://s1.pic.photoalbum.test/ten.jpg"_s).complete);
    QVERIFY(!limited(u"http://s1.pic.photoalbum.test/eleven.jpg"_s).complete);
}

// While the file does not take what arrived, the network stops reading: the body waits
// in the sockets, not in this process's memory. A photo's size then makes no difference
// to the memory a copy takes.
void TestTransfer::networkWaitsForASlowSink()
{
    if (!asFile())
        QSKIP("only a file is written as it arrives");
    // 512 MiB, far more than the bound checked at the end, so a transfer that buffers without
    // limit would show.
    constexpr qint64 Body = qint64(512) << 20;
    FloodServer server(Body);
    qint64 sentWhilePaused = -1;
    // Records how much the server had sent when the sink's one pause was over.
    SlowSink sink([&] { sentWhilePaused = server.sent(); });
    // The proxy is set and the server's thread started before the transfer is made, so its single
    // connection goes to this server.
    const TestServer::ProxyScope proxy(server.proxy());
    server.start();
    // Declared after sink and server, so the transfer is destroyed first and never writes into a
    // sink that is gone.
    const std::unique_ptr<Transfer> transfer(
        Transfer::get(u"http://s1.pic.photoalbum.test/big.jpg"_s, Transfer::Kind::File, &sink));
    // Waits up to 120 s for the pause to be over or for an error; an error here fails the next
    // check with its message.
    QTRY_VERIFY_WITH_TIMEOUT(sentWhilePaused >= 0 || !transfer->result().error.isEmpty(),
                             120 * 1000);
    QVERIFY2(transfer->result().error.isEmpty(), qPrintable(transfer->result().error));

    // The read buffer, the sockets' own buffers and what the first read took; an
    // unbounded buffer takes the whole body in that time.
    QVERIFY2(sentWhilePaused < Transfer::ReadBufferBytes + (qint64(48) << 20),
             qPrintable(QString::number(sentWhilePaused)));
}

QTEST_MAIN(TestTransfer)
#include "tst_transfer.moc"

// What every request takes from a reply, whatever its kind: only a response whose
// length can be trusted, a compressed body decoded within the limit, redirects by one
// rule, and news told in order even to a listener that runs an event loop of its own.
#include "http/HttpFun.h"
#include "http/RedirectRule.h"
#include "http/Transfer.h"

#include "Fetch.h"
#include "TestServer.h"

#include <QBuffer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace Qt::StringLiterals;
using Reply = TestServer::Reply;

namespace {

// A proxy on 127.0.0.1 that answers every request, once it is whole, with the same bytes,
// exactly as given, and closes the connection. It serves from the test's own event loop.
class RawServer : public QObject {
public:
    explicit RawServer(QByteArray answer) : m_answer(std::move(answer))
    {
        m_listener.listen(QHostAddress::LocalHost);
        connect(&m_listener, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = m_listener.nextPendingConnection();
            auto *asked = new QByteArray;
            connect(socket, &QObject::destroyed, [asked] { delete asked; });
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, asked] {
                *asked += socket->readAll();
                if (!isWhole(*asked))
                    return;
                socket->write(m_answer);
                socket->disconnectFromHost();
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        });
    }
    QString proxy() const
    {
        return u"http://127.0.0.1:"_s + QString::number(m_listener.serverPort());
    }

private:
    // The head, and as much of the body as it announces.
    static bool isWhole(const QByteArray &request)
    {
        const qsizetype end = request.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const QRegularExpression length(u"(?im)^Content-Length:\\s*(\\d+)"_s);
        const QRegularExpressionMatch match = length.match(QString::fromLatin1(request.first(end)));
        const qsizetype body = match.hasMatch() ? match.captured(1).toLongLong() : 0;
        return request.size() >= end + 4 + body;
    }

    QTcpServer m_listener;
    QByteArray m_answer;
};

enum class Kind { Page, File, Status, Post };

// The address asked for as the kind of request says; what a file took is its body.
Transfer::Result ask(
    Kind kind, const QString &address,
    const std::function<void(Transfer &)> &setUp = [](Transfer &) {})
{
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    Transfer *transfer = nullptr;
    switch (kind) {
    case Kind::Page:
        transfer = Transfer::get(address, Transfer::Kind::Page);
        break;
    case Kind::File:
        transfer = Transfer::get(address, Transfer::Kind::File, &file);
        break;
    case Kind::Status:
        transfer = Transfer::get(address, Transfer::Kind::Status);
        break;
    case Kind::Post:
        transfer = postAlbumPassword(address, u"pw"_s);
        break;
    }
    setUp(*transfer);
    Transfer::Result result = fetch(transfer);
    if (kind == Kind::File)
        result.body = file.data();
    return result;
}

// The bytes in the deflate encoding of HTTP (a zlib stream).
QByteArray deflated(const QByteArray &bytes)
{
    return qCompress(bytes).mid(4);
}

} // namespace

class TestCurlReply : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void announcedLength_data();
    void announcedLength();
    void compressedBodyDecoded_data();
    void compressedBodyDecoded();
    void compressedBodyPastItsLimit_data();
    void compressedBodyPastItsLimit();
    void damagedCompressionNamed();
    void redirectLimit_data();
    void redirectLimit();
    void postRedirected_data();
    void postRedirected();
    void redirectRule_data();
    void redirectRule();
    void listenerWithItsOwnEventLoop();

private:
    TestServer m_server;
};

void TestCurlReply::init()
{
    m_server.reset();
}

void TestCurlReply::announcedLength_data()
{
    QTest::addColumn<QByteArray>("lengths"); // the Content-Length header lines
    QTest::addColumn<bool>("taken");

    QTest::newRow("plain") << QByteArray("Content-Length: 12\r\n") << true;
    QTest::newRow("the same twice")
        << QByteArray("Content-Length: 12\r\nContent-Length: 12\r\n") << true;
    QTest::newRow("the same in a list") << QByteArray("Content-Length: 12, 12\r\n") << true;
    QTest::newRow("digits then letters") << QByteArray("Content-Length: 12abc\r\n") << false;
    QTest::newRow("negative") << QByteArray("Content-Length: -12\r\n") << false;
    QTest::newRow("with a sign") << QByteArray("Content-Length: +12\r\n") << false;
    QTest::newRow("hexadecimal") << QByteArray("Content-Length: 0xC\r\n") << false;
    QTest::newRow("empty") << QByteArray("Content-Length: \r\n") << false;
    QTest::newRow("two that disagree")
        << QByteArray("Content-Length: 12\r\nContent-Length: 5\r\n") << false;
    QTest::newRow("a list that disagrees") << QByteArray("Content-Length: 5, 12\r\n") << false;
}

// A length that cannot be trusted fails every kind of request, with that reason, and
// none of its body is taken.
void TestCurlReply::announcedLength()
{
    QFETCH(QByteArray, lengths);
    QFETCH(bool, taken);
    const QByteArray body = "\xFF\xD8\xFF\xE0 twelve!";
    RawServer server("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n" + lengths + "\r\n" + body);
    const TestServer::ProxyScope proxy(server.proxy());

    for (const Kind kind : {Kind::Page, Kind::File, Kind::Status, Kind::Post}) {
        const Transfer::Result result = ask(kind, u"http://s1.pic.photoalbum.test/a.jpg"_s);
        QCOMPARE(result.complete, taken);
        if (taken) {
            QCOMPARE(result.length, qint64(12));
            QCOMPARE(result.body, kind == Kind::Status ? QByteArray() : body);
        } else {
            QVERIFY(result.body.isEmpty());
            QVERIFY2(result.error.contains(u"Content-Length"_s), qPrintable(result.error));
        }
    }
}

void TestCurlReply::compressedBodyDecoded_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("asked"); // the Accept-Encoding sent

    QTest::newRow("page: compression asked for") << int(Kind::Page) << QByteArray("gzip, deflate");
    QTest::newRow("form post: compression asked for")
        << int(Kind::Post) << QByteArray("gzip, deflate");
    QTest::newRow("file: asked for as stored, decoded all the same")
        << int(Kind::File) << QByteArray("identity");
}

// What is kept is the decoded body; the length the server announced (of the encoded
// bytes) is not the body's, and is not given as such.
void TestCurlReply::compressedBodyDecoded()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, asked);
    const QByteArray photo = "\xFF\xD8\xFF\xE0" + QByteArray(20000, 'p');
    Reply reply = Reply::page(deflated(photo));
    reply.contentType = "image/jpeg";
    reply.headers.append({"Content-Encoding", QByteArray("deflate")});
    m_server.setHandler([reply](const TestServer::Request &) { return reply; });
    const TestServer::ProxyScope proxy(m_server);

    const Transfer::Result result = ask(Kind(kind), u"http://s1.pic.photoalbum.test/z.jpg"_s);
    QVERIFY2(result.complete, qPrintable(result.error));
    QCOMPARE(result.body, photo);
    QCOMPARE(result.bytes, qint64(photo.size()));
    QCOMPARE(result.length, qint64(-1));
    QCOMPARE(m_server.requests().constLast().header("Accept-Encoding"), asked);
}

void TestCurlReply::compressedBodyPastItsLimit_data()
{
    QTest::addColumn<int>("kind");

    QTest::newRow("page") << int(Kind::Page);
    QTest::newRow("file") << int(Kind::File);
}

// A small compressed body that decodes to more than the limit is stopped at the limit.
void TestCurlReply::compressedBodyPastItsLimit()
{
    QFETCH(int, kind);
    Reply reply = Reply::page(deflated(QByteArray(4 << 20, '\0')));
    reply.headers.append({"Content-Encoding", QByteArray("deflate")});
    m_server.setHandler([reply](const TestServer::Request &) { return reply; });
    const TestServer::ProxyScope proxy(m_server);

    const Transfer::Result result = ask(Kind(kind), u"http://s1.pic.photoalbum.test/bomb.jpg"_s,
                                        [](Transfer &transfer) { transfer.setBodyLimit(100000); });
    QVERIFY(!result.complete);
    QVERIFY2(result.error.contains(u"100000"_s), qPrintable(result.error));
    QVERIFY(result.bytes <= 100000 + (1 << 20));
}

// A body that does not decode fails with that reason, never as a write failure.
void TestCurlReply::damagedCompressionNamed()
{
    Reply reply = Reply::page("this is no gzip stream at all");
    reply.headers.append({"Content-Encoding", QByteArray("gzip")});
    m_server.setHandler([reply](const TestServer::Request &) { return reply; });
    const TestServer::ProxyScope proxy(m_server);

    for (const Kind kind : {Kind::Page, Kind::File}) {
        const Transfer::Result result = ask(kind, u"http://s1.pic.photoalbum.test/g.jpg"_s);
        QVERIFY(!result.complete);
        QVERIFY2(result.error.contains(u"壓縮"_s), qPrintable(result.error));
    }
}

void TestCurlReply::redirectLimit_data()
{
    QTest::addColumn<int>("kind");

    QTest::newRow("page") << int(Kind::Page);
    QTest::newRow("file") << int(Kind::File);
    QTest::newRow("status") << int(Kind::Status);
    QTest::newRow("form post") << int(Kind::Post);
}

// Redirects without end fail the same way for every kind of request, after the same
// number of hops.
void TestCurlReply::redirectLimit()
{
    QFETCH(int, kind);
    m_server.setHandler([](const TestServer::Request &request) {
        const int hop = request.path.sliced(5).toInt();
        return Reply::redirect("/hop/" + QByteArray::number(hop + 1), 307);
    });
    const TestServer::ProxyScope proxy(m_server);

    const Transfer::Result result = ask(Kind(kind), u"http://www.photoalbum.test/hop/0"_s);
    QVERIFY(!result.complete);
    QVERIFY2(result.error.contains(QString::number(RedirectRule::MaxHops)),
             qPrintable(result.error));
    QCOMPARE(m_server.requests().size(), RedirectRule::MaxHops + 1);
}

void TestCurlReply::postRedirected_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("method"); // of the next hop
    QTest::addColumn<bool>("formAgain");

    QTest::newRow("303: a GET") << 303 << QByteArray("GET") << false;
    QTest::newRow("302: a GET") << 302 << QByteArray("GET") << false;
    QTest::newRow("307: the form again") << 307 << QByteArray("POST") << true;
    QTest::newRow("308: the form again") << 308 << QByteArray("POST") << true;
}

void TestCurlReply::postRedirected()
{
    QFETCH(int, status);
    QFETCH(QByteArray, method);
    QFETCH(bool, formAgain);
    m_server.setReply("www.photoalbum.test/album/K", Reply::redirect("/album/K/open", status));
    m_server.setReply("www.photoalbum.test/album/K/open", Reply::page("open"));
    const TestServer::ProxyScope proxy(m_server);

    QCOMPARE(ask(Kind::Post, u"http://www.photoalbum.test/album/K"_s).body, QByteArray("open"));
    const QList<TestServer::Request> requests = m_server.requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[1].method, method);
    QCOMPARE(requests[1].body, formAgain ? requests[0].body : QByteArray());
    QCOMPARE(requests[1].header("Content-Type").isEmpty(), !formAgain);
}

void TestCurlReply::redirectRule_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("hops");
    QTest::addColumn<bool>("carriesSecret");
    QTest::addColumn<bool>("taken");

    const QString secure = u"https://www.photoalbum.test/a"_s;
    const QString plain = u"http://www.photoalbum.test/b"_s;
    QTest::newRow("plain to plain") << plain << plain << 0 << true << true;
    QTest::newRow("up to https") << plain << secure << 0 << true << true;
    QTest::newRow("down to http, nothing secret") << secure << plain << 0 << false << true;
    QTest::newRow("down to http with a password or cookies")
        << secure << plain << 0 << true << false;
    QTest::newRow("HTTPS in capitals down to http")
        << u"HTTPS://www.photoalbum.test/a"_s << plain << 0 << true << false;
    QTest::newRow("the last hop allowed")
        << plain << plain << RedirectRule::MaxHops - 1 << false << true;
    QTest::newRow("one hop too many") << plain << plain << RedirectRule::MaxHops << false << false;
}

void TestCurlReply::redirectRule()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, hops);
    QFETCH(bool, carriesSecret);
    QFETCH(bool, taken);

    QCOMPARE(RedirectRule::refusal(QUrl(from), QUrl(to), hops, carriesSecret).isEmpty(), taken);
}

// A listener that runs an event loop of its own (as a modal dialog would) while its
// reply still receives: other requests go on inside that loop, and its own reply's news
// waits until it returns, so it is never told anything inside itself.
void TestCurlReply::listenerWithItsOwnEventLoop()
{
    const QByteArray body(64 * 1024, 'b');
    Reply slow = Reply::page(body);
    slow.chunkSize = 1024;
    slow.chunkDelayMs = 2;
    m_server.setReply("s1.pic.photoalbum.test/slow.jpg", slow);
    Reply late = Reply::page("other");
    late.delayMs = 300;
    m_server.setReply("s1.pic.photoalbum.test/other.jpg", late);
    const TestServer::ProxyScope proxy(m_server);

    Transfer *transfer =
        Transfer::get(u"http://s1.pic.photoalbum.test/slow.jpg"_s, Transfer::Kind::Page);
    int depth = 0;
    int deepest = 0;
    Transfer::Result other;
    connect(transfer, &Transfer::received, this, [&] {
        deepest = std::max(deepest, ++depth);
        if (other.status == 0) {
            QEventLoop loop;
            Transfer *inner =
                Transfer::get(u"http://s1.pic.photoalbum.test/other.jpg"_s, Transfer::Kind::Page);
            connect(inner, &Transfer::finished, &loop, &QEventLoop::quit);
            loop.exec();
            other = inner->result();
            delete inner;
        }
        --depth;
    });
    const Transfer::Result result = fetch(transfer);
    QCOMPARE(other.body, QByteArray("other"));
    QVERIFY2(result.complete, qPrintable(result.error));
    QCOMPARE(result.body, body);
    QCOMPARE(deepest, 1);
}

QTEST_GUILESS_MAIN(TestCurlReply)
#include "tst_curlreply.moc"

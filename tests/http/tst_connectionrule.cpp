// The address rule where a connection is made: a name that leads to this machine is
// refused once it is resolved, for every kind of request, unless the request goes
// through the proxy (which looks the name up itself); and which requests go through the
// proxy.
#include "http/CurlMulti.h"
#include "http/ProxyChoice.h"
#include "http/Transfer.h"

#include "Fetch.h"
#include "TestServer.h"

#include <QBuffer>
#include <QtTest>

#include <optional>

using namespace Qt::StringLiterals;
using Reply = TestServer::Reply;

namespace {

// Sets an environment variable (or, with nullopt, unsets it) for as long as it lives.
class VariableScope {
public:
    VariableScope(const char *name, const std::optional<QByteArray> &value)
        : m_name(name), m_previous(qgetenv(name)), m_wasSet(qEnvironmentVariableIsSet(name))
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~VariableScope()
    {
        if (m_wasSet)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    QByteArray m_previous;
    bool m_wasSet;
};

// The address asked for by every kind of request: a page, a file, a status probe and a
// form post.
QList<Transfer::Result> askEveryWay(const QString &address)
{
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    return {fetch(Transfer::get(address, Transfer::Kind::Page)),
            fetch(Transfer::get(address, Transfer::Kind::File, &file)),
            fetch(Transfer::get(address, Transfer::Kind::Status)),
            fetch(postAlbumPassword(address, u"pw"_s))};
}

} // namespace

class TestConnectionRule : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void nameLeadingHereRefused_data();
    void nameLeadingHereRefused();
    void sameNameThroughTheProxy();
    void noProxyGoesDirect_data();
    void noProxyGoesDirect();
    void bypasses_data();
    void bypasses();
    void proxyNamed_data();
    void proxyNamed();

private:
    // A name of its own for the test, looked up as `address` (as a hosts file would have
    // it), on the server's port; the address that asks for it.
    QString nameLeadingTo(const QByteArray &name, const QByteArray &address);

    TestServer m_server;
};

void TestConnectionRule::init()
{
    m_server.reset();
    m_server.setHandler([](const TestServer::Request &) { return Reply::page("seen"); });
}

QString TestConnectionRule::nameLeadingTo(const QByteArray &name, const QByteArray &address)
{
    const QByteArray port = QByteArray::number(m_server.port());
    CurlMulti::instance()->resolveAs(name + ':' + port + ':' + address);
    return QString::fromLatin1("http://" + name + ':' + port + "/photo.jpg");
}

void TestConnectionRule::nameLeadingHereRefused_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QString>("shown"); // as the reason names it

    QTest::newRow("loopback") << QByteArray("a.pic.photoalbum.test") << QByteArray("127.0.0.1")
                              << u"127.0.0.1"_s;
    QTest::newRow("elsewhere in 127/8")
        << QByteArray("b.pic.photoalbum.test") << QByteArray("127.8.9.10") << u"127.8.9.10"_s;
    QTest::newRow("unspecified, which reaches this machine")
        << QByteArray("c.pic.photoalbum.test") << QByteArray("0.0.0.0") << u"0.0.0.0"_s;
    QTest::newRow("IPv6 loopback")
        << QByteArray("d.pic.photoalbum.test") << QByteArray("[::1]") << u"::1"_s;
    QTest::newRow("loopback mapped into IPv6")
        << QByteArray("e.pic.photoalbum.test") << QByteArray("[::ffff:127.0.0.1]")
        << u"::ffff:127.0.0.1"_s;
}

// Without a proxy the name is looked up here, and the address it leads to is refused
// before a byte is sent; the server on that address hears nothing.
void TestConnectionRule::nameLeadingHereRefused()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, address);
    QFETCH(QString, shown);
    const QString asked = nameLeadingTo(name, address);
    const TestServer::ProxyScope noProxy(QString{});

    for (const Transfer::Result &result : askEveryWay(asked)) {
        QVERIFY(!result.complete);
        QCOMPARE(result.status, 0);
        QVERIFY2(result.refused.contains(QString::fromLatin1(name)) &&
                     result.refused.contains(shown),
                 qPrintable(result.refused));
        QVERIFY2(result.error.contains(shown), qPrintable(result.error));
    }
    QVERIFY(m_server.requests().isEmpty());
}

// Through the proxy the name is the proxy's to look up: only the name is judged, and the
// proxy, which the user chose, may be on this machine.
void TestConnectionRule::sameNameThroughTheProxy()
{
    const QString asked = nameLeadingTo("f.pic.photoalbum.test", "127.0.0.1");
    const TestServer::ProxyScope proxy(m_server);

    for (const Transfer::Result &result : askEveryWay(asked)) {
        QVERIFY2(result.complete, qPrintable(result.error));
        QCOMPARE(result.status, 200);
        QVERIFY(result.refused.isEmpty());
    }
    QCOMPARE(m_server.requests().size(), 4);
}

void TestConnectionRule::noProxyGoesDirect_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<std::optional<QByteArray>>("lower"); // no_proxy; nullopt: not set
    QTest::addColumn<std::optional<QByteArray>>("upper"); // NO_PROXY
    QTest::addColumn<bool>("direct");

    using Value = std::optional<QByteArray>;
    QTest::newRow("domain in no_proxy")
        << QByteArray("g.pic.photoalbum.test") << Value("photoalbum.test") << Value() << true;
    QTest::newRow("with a leading dot, among others")
        << QByteArray("h.pic.photoalbum.test") << Value("example.test, .photoalbum.test") << Value()
        << true;
    QTest::newRow("NO_PROXY when no_proxy is not set")
        << QByteArray("i.pic.photoalbum.test") << Value() << Value("*") << true;
    QTest::newRow("no_proxy, even empty, before NO_PROXY")
        << QByteArray("j.pic.photoalbum.test") << Value("") << Value("*") << false;
    QTest::newRow("another domain")
        << QByteArray("k.pic.photoalbum.test") << Value("album.test") << Value() << false;
}

// A host that no_proxy lists is reached directly, and so put to the rule once resolved.
void TestConnectionRule::noProxyGoesDirect()
{
    QFETCH(QByteArray, name);
    QFETCH(std::optional<QByteArray>, lower);
    QFETCH(std::optional<QByteArray>, upper);
    QFETCH(bool, direct);
    const QString asked = nameLeadingTo(name, "127.0.0.1");
    const TestServer::ProxyScope proxy(m_server);
    const VariableScope noProxy("no_proxy", lower);
    const VariableScope upperNoProxy("NO_PROXY", upper);

    const Transfer::Result result = fetch(Transfer::get(asked, Transfer::Kind::Page));
    QCOMPARE(result.complete, !direct);
    QCOMPARE(result.refused.isEmpty(), !direct);
    QCOMPARE(m_server.requests().size(), direct ? 0 : 1);
}

void TestConnectionRule::bypasses_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("noProxy");
    QTest::addColumn<bool>("bypassed");

    QTest::newRow("nothing listed") << u"www.photoalbum.test"_s << QString() << false;
    QTest::newRow("the host") << u"www.photoalbum.test"_s << u"www.photoalbum.test"_s << true;
    QTest::newRow("its domain") << u"s1.pic.photoalbum.test"_s << u"photoalbum.test"_s << true;
    QTest::newRow("leading dot") << u"photoalbum.test"_s << u".photoalbum.test"_s << true;
    QTest::newRow("name that only ends alike")
        << u"notphotoalbum.test"_s << u"photoalbum.test"_s << false;
    QTest::newRow("letter case, trailing dot, port")
        << u"WWW.PhotoAlbum.test."_s << u"www.photoalbum.test:80"_s << true;
    QTest::newRow("blanks and commas") << u"b.test"_s << u" a.test ,, b.test "_s << true;
    QTest::newRow("every host") << u"anything.test"_s << u"*"_s << true;
    QTest::newRow("an address") << u"192.0.2.7"_s << u"192.0.2.7"_s << true;
    QTest::newRow("a network") << u"10.1.2.3"_s << u"10.0.0.0/8"_s << true;
    QTest::newRow("outside the network") << u"11.1.2.3"_s << u"10.0.0.0/8"_s << false;
    QTest::newRow("an IPv6 network") << u"fd00::5"_s << u"fd00::/8"_s << true;
    QTest::newRow("an IPv6 address in brackets with a port")
        << u"[2001:db8::1]"_s << u"[2001:db8::1]:8080"_s << true;
    QTest::newRow("an address is no name") << u"10.1.2.3"_s << u"2.3"_s << false;
}

void TestConnectionRule::bypasses()
{
    QFETCH(QString, host);
    QFETCH(QString, noProxy);
    QFETCH(bool, bypassed);

    QCOMPARE(ProxyChoice::bypasses(host, noProxy), bypassed);
}

void TestConnectionRule::proxyNamed_data()
{
    QTest::addColumn<QByteArray>("variable"); // http_proxy
    QTest::addColumn<QByteArray>("proxy");    // as libcurl is given it

    QTest::newRow("host and port")
        << QByteArray("127.0.0.1:3128") << QByteArray("http://127.0.0.1:3128");
    QTest::newRow("no port") << QByteArray("http://proxy.test")
                             << QByteArray("http://proxy.test:8080");
    QTest::newRow("with a user") << QByteArray("http://me:pw@proxy.test:81/")
                                 << QByteArray("http://me:pw@proxy.test:81");
    QTest::newRow("SOCKS 5 looks the names up")
        << QByteArray("socks5://proxy.test:1080") << QByteArray("socks5h://proxy.test:1080");
    QTest::newRow("SOCKS 4 looks the names up")
        << QByteArray("SOCKS4://proxy.test:1080") << QByteArray("socks4a://proxy.test:1080");
    QTest::newRow("no host") << QByteArray("http://:80") << QByteArray();
}

void TestConnectionRule::proxyNamed()
{
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, proxy);
    const VariableScope named("http_proxy", variable);

    QCOMPARE(ProxyChoice::proxyFor(QUrl(u"http://www.photoalbum.test/"_s)), proxy);
}

QTEST_GUILESS_MAIN(TestConnectionRule)
#include "tst_connectionrule.moc"

/*
 * Checks the address AlbumFun::albumListPageAddress builds for an account's list page. It fetches
 * that address through a local test server and reads back the host and target the request carried.
 * Before each row, init clears the server and installs a handler whose page echoes the requested
 * location behind a fixed Chinese prefix. Comparing the body therefore also proves the reply
 * belongs to that very request.
 */
#include "site/PageAccess.h"

#include "Fetch.h"
#include "TestServer.h"

#include <QtTest>

using namespace Qt::StringLiterals;

class TestPageAccess : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();

    void pageAddress_data();
    void pageAddress();

private:
    TestServer m_server;
};

void TestPageAccess::init()
{
    // Clearing first keeps requests from earlier rows out of the count that pageAddress checks.
    m_server.reset();
    // Every page names where it was asked for, in Chinese, so the decoding shows too.
    m_server.setHandler([](const TestServer::Request &request) {
        return TestServer::Reply::page(QByteArray("\xE9\xA0\x81 ") + request.location());
    });
}

void TestPageAccess::pageAddress_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<int>("page");
    QTest::addColumn<QByteArray>("location"); // host and target as they reach the server

    // Pages 0 and 1 give the same address on the first host. From page 2 on, the address is on the
    // second host, with "&page=N" appended and no '?'.
    QTest::newRow("list page 0 from the maker's service")
        << u"Kestrel"_s << 0 << QByteArray("pixhaven.maker.test/Pixhaven/?Kestrel");
    QTest::newRow("list page 1 from the maker's service")
        << u"Kestrel"_s << 1 << QByteArray("pixhaven.maker.test/Pixhaven/?Kestrel");
    QTest::newRow("list page 2 from the album site, no '?'")
        << u"Kestrel"_s << 2 << QByteArray("www.photoalbum.test/album/Kestrel&page=2");
    QTest::newRow("list page 12") << u"Kestrel"_s << 12
                                  << QByteArray("www.photoalbum.test/album/Kestrel&page=12");
    // Joined in unchanged; only the wire form escapes what a request line cannot carry.
    QTest::newRow("account with a blank")
        << u"Kes trel"_s << 2 << QByteArray("www.photoalbum.test/album/Kes%20trel&page=2");
    // The expected escape holds the account's Big5 bytes, not its UTF-8 bytes.
    QTest::newRow("Chinese account as Big5")
        << u"凱"_s << 1 << QByteArray("pixhaven.maker.test/Pixhaven/?%B3%CD");
    QTest::newRow("account with '&' and '='")
        << u"a&b=c"_s << 3 << QByteArray("www.photoalbum.test/album/a&b=c&page=3");
}

void TestPageAccess::pageAddress()
{
    QFETCH(QString, account);
    QFETCH(int, page);
    QFETCH(QByteArray, location);
    // The scope is held for the whole row, and the request count below confirms that the fetch
    // reached m_server.
    const TestServer::ProxyScope proxy(m_server);

    const QByteArray body = fetchBytes(AlbumFun::albumListPageAddress(account, page));
    // Exactly one request must arrive; a redirect or a repeated request would make this fail.
    QCOMPARE(m_server.requests().size(), 1);
    QCOMPARE(m_server.requests().constFirst().location(), location);
    QCOMPARE(body, QByteArray("\xE9\xA0\x81 ") + location);
}

QTEST_GUILESS_MAIN(TestPageAccess)
#include "tst_pageaccess.moc"

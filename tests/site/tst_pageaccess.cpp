#include "site/PageAccess.h"

#include "TestServer.h"

#include <QTcpServer>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestPageAccess : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();

    void pageAddress_data();
    void pageAddress();
    void failedFetchGivesEmptyText();

private:
    TestServer m_server;
};

void TestPageAccess::init()
{
    m_server.reset();
    // Every page names where it was asked for, in Chinese, so the decoding shows too.
    m_server.setHandler([](const TestServer::Request &request) {
        return TestServer::Reply::page(QByteArray("\xE9\xA0\x81 ") + request.location());
    });
}

void TestPageAccess::pageAddress_data()
{
    QTest::addColumn<bool>("albumList"); // GetAlbumListPage, else GetNumberedPage
    QTest::addColumn<QString>("given");  // the account, or the address
    QTest::addColumn<int>("page");
    QTest::addColumn<QByteArray>("location"); // host and target as they reach the server

    QTest::newRow("list page 0 from the maker's service")
        << true << u"Kestrel"_s << 0 << QByteArray("pixhaven.maker.test/Pixhaven/?Kestrel");
    QTest::newRow("list page 1 from the maker's service")
        << true << u"Kestrel"_s << 1 << QByteArray("pixhaven.maker.test/Pixhaven/?Kestrel");
    QTest::newRow("list page 2 from the album site, no '?'")
        << true << u"Kestrel"_s << 2 << QByteArray("www.photoalbum.test/album/Kestrel&page=2");
    QTest::newRow("list page 12") << true << u"Kestrel"_s << 12
                                  << QByteArray("www.photoalbum.test/album/Kestrel&page=12");
    // Joined in unchanged; only the wire form escapes what a request line cannot carry.
    QTest::newRow("account with a blank")
        << true << u"Kes trel"_s << 2 << QByteArray("www.photoalbum.test/album/Kes%20trel&page=2");
    QTest::newRow("Chinese account as Big5")
        << true << u"凱"_s << 1 << QByteArray("pixhaven.maker.test/Pixhaven/?%B3%CD");
    QTest::newRow("account with '&' and '='")
        << true << u"a&b=c"_s << 3 << QByteArray("www.photoalbum.test/album/a&b=c&page=3");
    QTest::newRow("numbered page 0 as 1")
        << false << u"http://www.photoalbum.test/album/Kestrel?book=3"_s << 0
        << QByteArray("www.photoalbum.test/album/Kestrel?book=3&page=1");
    QTest::newRow("numbered page 1 still numbered")
        << false << u"http://www.photoalbum.test/album/Kestrel?book=3"_s << 1
        << QByteArray("www.photoalbum.test/album/Kestrel?book=3&page=1");
    QTest::newRow("numbered page 7")
        << false << u"http://www.photoalbum.test/album/Kestrel?book=3"_s << 7
        << QByteArray("www.photoalbum.test/album/Kestrel?book=3&page=7");
}

void TestPageAccess::pageAddress()
{
    QFETCH(bool, albumList);
    QFETCH(QString, given);
    QFETCH(int, page);
    QFETCH(QByteArray, location);
    const TestServer::ProxyScope proxy(m_server);

    const QString text = albumList ? AlbumFun::GetAlbumListPage(given, page)
                                   : AlbumFun::GetNumberedPage(given, page);
    QCOMPARE(m_server.requests().size(), 1);
    QCOMPARE(m_server.requests().constFirst().location(), location);
    QCOMPARE(text, u"頁 "_s + QString::fromLatin1(location));
}

void TestPageAccess::failedFetchGivesEmptyText()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const QString closed = u"http://127.0.0.1:"_s + QString::number(probe.serverPort()) + u"/p"_s;
    probe.close();

    QVERIFY(AlbumFun::GetPageText(closed).isEmpty());
    QVERIFY(AlbumFun::GetNumberedPage(closed, 2).isEmpty());
}

QTEST_GUILESS_MAIN(TestPageAccess)
#include "tst_pageaccess.moc"

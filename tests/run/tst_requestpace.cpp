#include "run/RequestPace.h"

#include "TestServer.h"
#include "http/Transfer.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;
using Reply = TestServer::Reply;

// The pace of a run's requests: fewer in flight while the site answers 429, back to the
// run's number as photos arrive, and a transfer read within the rate limit still whole.
class TestRequestPace : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void fewerInFlightWhileBusy_data();
    void fewerInFlightWhileBusy();
    void limitedTransferArrivesWhole();

private:
    // Sends one request for the path through the pace and waits for its end; what
    // arrived of its body.
    QByteArray answer(RequestPace &pace, const QString &path);

    TestServer m_server;
};

// Pages and files (photos) go at the same pace.
void TestRequestPace::initTestCase_data()
{
    QTest::addColumn<bool>("asFile");

    QTest::newRow("page") << false;
    QTest::newRow("file") << true;
}

QByteArray TestRequestPace::answer(RequestPace &pace, const QString &path)
{
    QFETCH_GLOBAL(bool, asFile);
    const QString address = u"http://www.photoalbum.test/"_s + path;
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    std::unique_ptr<Transfer> transfer(asFile ? Transfer::Get(address, Transfer::Kind::File, &file)
                                              : Transfer::Get(address, Transfer::Kind::Page));
    pace.send(*transfer);
    QSignalSpy finished(transfer.get(), &Transfer::finished);
    if (!finished.wait(10000) || !transfer->succeeded())
        return {};
    return asFile ? file.data() : transfer->result().body;
}

void TestRequestPace::fewerInFlightWhileBusy_data()
{
    QTest::addColumn<QStringList>("replies"); // "busy" (429), "error" (500) or "ok"
    QTest::addColumn<QList<int>>("limits");   // after each reply, from 8 in flight

    QTest::newRow("halved at each 429, to one")
        << QStringList{u"busy"_s, u"busy"_s, u"busy"_s, u"busy"_s} << QList<int>{4, 2, 1, 1};
    QTest::newRow("one more for each photo")
        << QStringList{u"busy"_s, u"ok"_s, u"ok"_s, u"ok"_s, u"ok"_s, u"ok"_s}
        << QList<int>{4, 5, 6, 7, 8, 8};
    QTest::newRow("other errors change nothing")
        << QStringList{u"error"_s, u"busy"_s, u"error"_s} << QList<int>{8, 4, 4};
}

void TestRequestPace::fewerInFlightWhileBusy()
{
    QFETCH(QStringList, replies);
    QFETCH(QList<int>, limits);
    m_server.setReply("www.photoalbum.test/busy", Reply::page("slow down", 429));
    m_server.setReply("www.photoalbum.test/error", Reply::page("broken", 500));
    m_server.setReply("www.photoalbum.test/ok", Reply::page("fine"));
    const TestServer::ProxyScope proxy(m_server);
    RequestPace pace(8, 0, 0);
    QList<int> seen;
    for (const QString &reply : replies) {
        answer(pace, reply);
        seen << pace.limit();
    }
    QCOMPARE(seen, limits);
}

void TestRequestPace::limitedTransferArrivesWhole()
{
    QByteArray body(300 * 1024, 'x');
    m_server.setReply("www.photoalbum.test/big", Reply::page(body));
    const TestServer::ProxyScope proxy(m_server);
    RequestPace pace(4, 0, 1024 * 1024);
    QCOMPARE(answer(pace, u"big"_s), body);
}

QTEST_GUILESS_MAIN(TestRequestPace)
#include "tst_requestpace.moc"

#include "run/PhotoDownloads.h"
#include "run/RequestPace.h"

#include "TestServer.h"
#include "http/Transfer.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <mutex>
#include <vector>

using namespace Qt::StringLiterals;
using Reply = TestServer::Reply;

namespace {

// When each request reached the server, in ms since the storm began, and whether it
// was answered busy. The server's threads write it; the test reads it after the run.
struct Arrivals {
    std::mutex mutex;
    QElapsedTimer clock;
    QList<qint64> times;
    int busyAnswers = 0;
};

} // namespace

// The pace of a run's requests: one in flight after the site answers 429 or 503, back
// to the run's number as photos arrive, the site left alone while it is busy, and a
// transfer read within the rate limit still whole.
class TestRequestPace : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void fewerInFlightWhileBusy_data();
    void fewerInFlightWhileBusy();
    void busySiteLeftAlone_data();
    void busySiteLeftAlone();
    void fallBackRelievesBusySite_data();
    void fallBackRelievesBusySite();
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
    std::unique_ptr<Transfer> transfer(asFile ? Transfer::get(address, Transfer::Kind::File, &file)
                                              : Transfer::get(address, Transfer::Kind::Page));
    pace.send(*transfer);
    QSignalSpy finished(transfer.get(), &Transfer::finished);
    if (!finished.wait(10000) || !transfer->succeeded())
        return {};
    return asFile ? file.data() : transfer->result().body;
}

void TestRequestPace::fewerInFlightWhileBusy_data()
{
    QTest::addColumn<QStringList>("replies"); // "busy" (429), "unavailable" (503),
                                              // "error" (500) or "ok"
    QTest::addColumn<QList<int>>("limits");   // after each reply, from 8 in flight

    QTest::newRow("one at a time after a 429")
        << QStringList{u"busy"_s, u"busy"_s} << QList<int>{1, 1};
    QTest::newRow("one at a time after a 503") << QStringList{u"unavailable"_s} << QList<int>{1};
    QTest::newRow("one more for each photo")
        << QStringList{u"busy"_s, u"ok"_s, u"ok"_s, u"ok"_s, u"ok"_s,
                       u"ok"_s,   u"ok"_s, u"ok"_s, u"ok"_s}
        << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 8};
    QTest::newRow("other errors change nothing")
        << QStringList{u"error"_s, u"busy"_s, u"error"_s} << QList<int>{8, 1, 1};
}

void TestRequestPace::fewerInFlightWhileBusy()
{
    QFETCH(QStringList, replies);
    QFETCH(QList<int>, limits);
    m_server.setReply("www.photoalbum.test/busy", Reply::page("slow down", 429));
    m_server.setReply("www.photoalbum.test/unavailable", Reply::page("down", 503));
    m_server.setReply("www.photoalbum.test/error", Reply::page("broken", 500));
    m_server.setReply("www.photoalbum.test/ok", Reply::page("fine"));
    const TestServer::ProxyScope proxy(m_server);
    RequestPace pace(8, 0, 0, 1);
    QList<int> seen;
    for (const QString &reply : replies) {
        answer(pace, reply);
        seen << pace.limit();
    }
    QCOMPARE(seen, limits);
}

void TestRequestPace::busySiteLeftAlone_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("retryAfter"); // empty: none sent
    QTest::addColumn<QList<int>>("waits");      // the least wait before each request that
                                                // follows a busy answer, in ms

    // Waits of one back-off unit (200 ms) doubling with each busy answer in a row, or the
    // Retry-After when that is longer.
    QTest::newRow("429, no Retry-After") << 429 << QByteArray() << QList<int>{200, 400, 800};
    QTest::newRow("429, Retry-After 0") << 429 << QByteArray("0") << QList<int>{200, 400, 800};
    QTest::newRow("429, Retry-After 1") << 429 << QByteArray("1") << QList<int>{1000, 1000, 1000};
    QTest::newRow("503, no Retry-After") << 503 << QByteArray() << QList<int>{200, 400, 800};
}

// A run of photos whose site answers 429 (or 503) to its first requests: after the first wave,
// which was on its way before any answer came back, the site sees one request per wait,
// each wait at least as long as asked; then every photo arrives.
void TestRequestPace::busySiteLeftAlone()
{
    QFETCH_GLOBAL(bool, asFile);
    QFETCH(int, status);
    QFETCH(QByteArray, retryAfter);
    QFETCH(QList<int>, waits);
    if (!asFile)
        QSKIP("a run's photos are files");
    constexpr int Jobs = 4;
    constexpr int Photos = 8;
    const int busyAnswers = Jobs + int(waits.size()) - 1;
    auto arrivals = std::make_shared<Arrivals>();
    arrivals->clock.start();
    m_server.setHandler([arrivals, busyAnswers, status, retryAfter](const TestServer::Request &) {
        const std::lock_guard lock(arrivals->mutex);
        arrivals->times << arrivals->clock.elapsed();
        if (arrivals->busyAnswers++ < busyAnswers) {
            Reply busy = Reply::page("slow down", status);
            if (!retryAfter.isEmpty())
                busy.headers.append({"Retry-After", retryAfter});
            return busy;
        }
        Reply photo = Reply::page(QByteArray("\xFF\xD8\xFF\xE0 a photo"));
        photo.contentType = "image/jpeg";
        return photo;
    });
    const TestServer::ProxyScope proxy(m_server);
    QTemporaryDir folder;
    CopyOptions options;
    options.account = u"Kestrel"_s;
    options.targetFolder = folder.path();
    options.jobs = Jobs;
    options.retryDelayUnit = 200;
    options.retries = 10;
    QList<CopyEntry> entries;
    for (int i = 0; i < Photos; ++i) {
        CopyEntry entry;
        entry.address = u"http://s1.pic.photoalbum.test/storm/%1.jpg"_s.arg(i);
        entry.targetPath = u"Kestrel/storm/%1.jpg"_s.arg(i);
        entries << entry;
    }
    PhotoDownloads downloads(options, entries);
    QSignalSpy finished(&downloads, &PhotoDownloads::finished);
    downloads.start();
    downloads.lastEntriesIn();
    QVERIFY(finished.wait(60 * 1000));
    QCOMPARE(downloads.doneCount(), Photos);

    const std::lock_guard lock(arrivals->mutex);
    const QList<qint64> times = arrivals->times;
    QCOMPARE(times.size(), busyAnswers + Photos);
    // The first wait begins with the first busy answer, to one of the first wave; each
    // later one with the answer to the request before. Timers may fire a little early: a
    // tenth of the wait is allowed for.
    for (int i = 0; i < waits.size(); ++i) {
        const qsizetype request = Jobs + i;
        const qint64 gap = times[request] - times[i == 0 ? 0 : request - 1];
        QVERIFY2(gap >= waits[i] * 9 / 10,
                 qPrintable(u"request %1 came %2 ms after the one before"_s.arg(request).arg(gap)));
    }
}

void TestRequestPace::fallBackRelievesBusySite_data()
{
    QTest::addColumn<int>("jobs");              // 0: measured
    QTest::addColumn<int>("inFlight");          // when the refused request went out
    QTest::addColumn<QByteArray>("retryAfter"); // empty: none sent
    QTest::addColumn<bool>("waits");

    QTest::newRow("measured, halved below the refused") << 0 << 4 << QByteArray() << false;
    QTest::newRow("measured, the site names its wait") << 0 << 4 << QByteArray("0") << true;
    QTest::newRow("measured, one in flight") << 0 << 1 << QByteArray() << true;
    QTest::newRow("fixed") << 4 << 4 << QByteArray() << true;
}

// A measured pace whose fall-back lowers the number in flight below the refused one
// sends its next request without the back-off; a fixed one, one that cannot fall lower,
// or a site that names a wait, is left alone for it (here a minute, which never passes).
void TestRequestPace::fallBackRelievesBusySite()
{
    QFETCH_GLOBAL(bool, asFile);
    QFETCH(int, jobs);
    QFETCH(int, inFlight);
    QFETCH(QByteArray, retryAfter);
    QFETCH(bool, waits);
    if (asFile)
        QSKIP("the pace is the same for both");
    Reply busy = Reply::page("slow down", 429);
    if (!retryAfter.isEmpty())
        busy.headers.append({"Retry-After", retryAfter});
    m_server.setReply("www.photoalbum.test/busy", busy);
    m_server.setReply("www.photoalbum.test/ok", Reply::page("fine"));
    const TestServer::ProxyScope proxy(m_server);
    RequestPace pace(jobs, 0, 0, 60 * 1000);
    std::vector<std::unique_ptr<Transfer>> transfers;
    std::vector<std::unique_ptr<QSignalSpy>> finished;
    for (int i = 0; i < inFlight; ++i) {
        transfers.emplace_back(Transfer::get(u"http://www.photoalbum.test/"_s +
                                                 (i + 1 < inFlight ? u"ok"_s : u"busy"_s),
                                             Transfer::Kind::Page));
        finished.emplace_back(
            std::make_unique<QSignalSpy>(transfers.back().get(), &Transfer::finished));
        pace.send(*transfers.back());
    }
    for (const auto &spy : finished)
        QVERIFY(!spy->isEmpty() || spy->wait(10000));
    QCOMPARE(transfers.back()->result().status, 429);
    QCOMPARE(pace.mayStart(), !waits);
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

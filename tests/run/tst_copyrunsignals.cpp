#include "DemoCopy.h"
#include "Fetch.h"

#include "run/CopyRun.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using Fault = DemoSite::Fault;

namespace {

const QString Gifs = u"GIF 與短檔名"_s; // six photos
const QString Flowers = u"春天的花"_s;  // twelve photos

} // namespace

// What a copy run tells its front ends as typed signals: each retry and each photo given
// up, its progress (counting a photo in flight by the size its reply announced), and the
// end of a run whose site has gone.
class TestCopyRunSignals : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void retriesAndGivenUpAreSignalled();
    void photoInFlightCountsByItsSize();
    void siteGoneEndsTheRun();

private:
    CopyOptions options(const QString &album, int jobs) const;

    DemoCopy m_demo;
};

void TestCopyRunSignals::initTestCase()
{
    QVERIFY(m_demo.start());
}

void TestCopyRunSignals::init()
{
    QVERIFY(m_demo.beginCase());
}

CopyOptions TestCopyRunSignals::options(const QString &album, int jobs) const
{
    CopyOptions options = m_demo.options(albumsToCopy(u"Kestrel"_s, {{album, {}}}), u"dl"_s, jobs);
    options.retries = 2;
    return options;
}

// Entry 1 fails once, entry 3 on every try: three retries, each told with its entry, its
// number and its wait, and one photo given up; the last progress adds up.
void TestCopyRunSignals::retriesAndGivenUpAreSignalled()
{
    CopyRun run(options(Gifs, 1));
    connect(&run, &CopyRun::downloadStarted, this, [&] {
        Fault once = Fault::failing(run.entries().at(1).address, 500);
        once.times = 1;
        QVERIFY(m_demo.site().addFault(once));
        QVERIFY(m_demo.site().addFault(Fault::failing(run.entries().at(3).address, 503)));
    });
    QSignalSpy retries(&run, &CopyRun::retryScheduled);
    QSignalSpy givenUp(&run, &CopyRun::photoGivenUp);
    QSignalSpy progressed(&run, &CopyRun::progressed);
    QCOMPARE(runToEnd(run), CopyRun::Outcome::Finished);

    QList<QList<int>> told;
    for (const QList<QVariant> &retry : retries) {
        told.append({retry[0].toInt(), retry[1].toInt(), retry[2].toInt()});
        QVERIFY(retry[3].toInt() >= 0 && retry[3].toInt() <= retry[1].toInt() * 10);
    }
    QCOMPARE(told, (QList<QList<int>>{{1, 1, 2}, {3, 1, 2}, {3, 2, 2}}));
    QCOMPARE(givenUp.size(), 1);
    QCOMPARE(givenUp.first().first().toInt(), 3);
    QCOMPARE(givenUp.first().at(1).toString(), u"HTTP 503"_s);
    QCOMPARE(run.entries().at(3).failure, u"HTTP 503"_s);

    const RunProgress last = progressed.last().first().value<RunProgress>();
    QCOMPARE(last.photos, 6);
    QVERIFY(last.allFound);
    QCOMPARE(last.albumsRead, last.albums);
    QCOMPARE(last.done, 5);
    QCOMPARE(last.givenUp, 1);
    QCOMPARE(last.retries, 3);
    QCOMPARE(last.retrying, 0);
    QCOMPARE(last.fraction(), 1.0);
}

// A photo halfway through counts as half a photo, and the bytes left are its other half
// and, for each photo not yet asked for, the size announced.
void TestCopyRunSignals::photoInFlightCountsByItsSize()
{
    // The first photo of the album stops halfway until the test ends.
    QVERIFY(m_demo.site().addFault({.kind = Fault::Kind::Stall,
                                    .address = u"/photos/kestrel/10/"_s,
                                    .partial = true,
                                    .times = 1}));
    CopyRun run(options(Gifs, 1));
    std::optional<RunProgress> halfway;
    connect(&run, &CopyRun::progressed, this, [&](const RunProgress &progress) {
        if (!halfway && progress.sized == 1 && progress.received == progress.announced / 2) {
            halfway = progress;
            run.cancel();
        }
    });
    QCOMPARE(runToEnd(run), CopyRun::Outcome::Cancelled);
    QVERIFY(halfway);
    const qint64 size = halfway->announced;
    QVERIFY(size > 0);
    QCOMPARE(halfway->done, 0);
    QCOMPARE(halfway->fraction(), double(size / 2) / double(size) / 6);
    QCOMPARE(halfway->bytesLeft(), size - size / 2 + 5 * size);
}

// The proxy goes away while the fifth photo is on its way: ten requests in a row get
// nothing, and the run ends with the four photos before it saved.
void TestCopyRunSignals::siteGoneEndsTheRun()
{
    const CopyOptions flowers = options(Flowers, 1);
    auto gone = std::make_unique<DemoSite>(); // this process's proxy while it lives
    QVERIFY(gone->isRunning());
    CopyRun run(flowers);
    QString fifth;
    connect(&run, &CopyRun::downloadStarted, this, [&] {
        fifth = run.entries().at(4).address;
        QVERIFY(gone->addFault(Fault::delayed(fifth, 0)));
    });
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        const QList<DemoSite::Request> requests =
            gone->isRunning() ? gone->requests() : QList<DemoSite::Request>();
        if (std::any_of(requests.cbegin(), requests.cend(),
                        [&](const auto &r) { return r.address == fifth; }))
            QVERIFY(gone->stop());
    });
    watch.start(20);
    QSignalSpy lost(&run, &CopyRun::connectionLost);
    QCOMPARE(runToEnd(run), CopyRun::Outcome::ConnectionLost);
    watch.stop();
    gone.reset();

    QCOMPARE(lost.size(), 1);
    QVERIFY(lost.first().first().toString().endsWith(u".pic.photoalbum.test"_s));
    QVERIFY(!lost.first().last().toString().isEmpty()); // the network's own words
    QVERIFY2(run.failure().startsWith(u"連續 10 個請求都連不上 "_s), qPrintable(run.failure()));
    QCOMPARE(run.doneCount(), 4);
}

QTEST_GUILESS_MAIN(TestCopyRunSignals)
#include "tst_copyrunsignals.moc"

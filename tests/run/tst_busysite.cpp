// A site that bears only a few requests at once, copied from at the measured pace: it
// answers 429 when asked too much, the run falls back to fewer in flight, and every photo
// still arrives once, as it would one at a time.
#include "DemoCopy.h"
#include "Fetch.h"
#include "TestFiles.h"

#include "run/CopyRun.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestBusySite : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fewerInFlightOnceRefused();
};

void TestBusySite::fewerInFlightOnceRefused()
{
    constexpr int Bears = 2;
    DemoCopy demo;
    QVERIFY(demo.start({u"--latency"_s, u"200"_s, u"--busy-above"_s, QString::number(Bears)}));
    QVERIFY(demo.beginCase());

    CopyOptions options =
        demo.options(albumsToCopy(u"Kestrel"_s, {{u"Trip to Kyoto"_s, {}}}), u"dl"_s, 0);
    options.retries = 20;
    CopyRun run(options);
    QSignalSpy limits(&run, &CopyRun::inFlightLimitChanged);
    QCOMPARE(runToEnd(run), CopyRun::Outcome::Finished);
    QCOMPARE(run.givenUpCount(), 0);
    QCOMPARE(filesBelow(options.targetFolder).size(), run.entries().size());

    // Four photos went out at once at first: the site refused some of them.
    QStringList photos;
    for (const DemoSite::Request &request : demo.site().requests()) {
        if (request.address.contains(u".pic.photoalbum.test/photos/"_s))
            photos << request.address;
    }
    const qsizetype asked = photos.size();
    QVERIFY(asked > photos.removeDuplicates());
    QCOMPARE(photos.size(), run.entries().size());
    // One at a time after the refusal. The first refused went out with Bears others in
    // flight: the number stays at Bears, but for one try of the refused number once the
    // cap has held, which the site refuses again.
    QVERIFY(!limits.isEmpty());
    QCOMPARE(limits.first().at(0).toInt(), 1);
    int triesAbove = 0;
    for (const QList<QVariant> &limit : limits) {
        QVERIFY(limit.at(0).toInt() <= Bears + 1);
        triesAbove += limit.at(0).toInt() > Bears;
    }
    QVERIFY(triesAbove <= 1);
}

QTEST_MAIN(TestBusySite)
#include "tst_busysite.moc"

// The number in flight found by measurement, against simulated sites: the clock is the
// simulation's own, so nothing here depends on the machine's speed.
#include "run/AdaptiveWindow.h"

#include <QtTest>

#include <algorithm>

namespace {

// A site that answers `latencyMs` after a request while it serves at most `capacity` at
// once; beyond that its replies queue, and every turn of replies takes longer.
struct Site {
    int latencyMs = 50;
    int capacity = 1000;

    int turnMs(int inFlight) const
    {
        return int(latencyMs * std::max(1.0, inFlight / double(capacity)));
    }
};

// Lets `turns` turns of replies arrive (every request in flight answered once per turn,
// the replies spread evenly over it, as they are once the requests are under way); the
// sizes the window took, in order, without repeats; `turnsAt` counts the turns run at
// each size.
QList<int> run(AdaptiveWindow &window, const Site &site, qint64 &now, int turns,
               QMap<int, int> *turnsAt = nullptr)
{
    QList<int> sizes{window.size()};
    for (int turn = 0; turn < turns; ++turn) {
        const int inFlight = window.size();
        if (turnsAt)
            ++(*turnsAt)[inFlight];
        const int turnMs = site.turnMs(inFlight);
        for (int reply = 0; reply < inFlight; ++reply)
            window.arrived(now + qint64(turnMs) * (reply + 1) / inFlight, turnMs);
        now += turnMs;
        if (window.size() != sizes.last())
            sizes.append(window.size());
    }
    return sizes;
}

} // namespace

class TestAdaptiveWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void settlesAtWhatTheSiteBears_data();
    void settlesAtWhatTheSiteBears();
    void busySiteHalvesAndCaps();
    void climbsBackToTheCap_data();
    void climbsBackToTheCap();
    void refusedAgainStaysAtTheCap();
    void slowerSiteIsProbedAgain();
};

void TestAdaptiveWindow::settlesAtWhatTheSiteBears_data()
{
    QTest::addColumn<int>("jobs");
    QTest::addColumn<int>("ceiling");
    QTest::addColumn<int>("latency");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("settled"); // the size most turns run at, once it has settled
    QTest::addColumn<int>("highest"); // the most it ever tried

    QTest::newRow("distant site: up to the ceiling") << 0 << 16 << 200 << 1000 << 16 << 16;
    QTest::newRow("near site: up to the ceiling") << 0 << 16 << 50 << 1000 << 16 << 16;
    QTest::newRow("a lower ceiling") << 0 << 6 << 200 << 1000 << 6 << 6;
    QTest::newRow("a higher ceiling") << 0 << 32 << 200 << 1000 << 32 << 32;
    QTest::newRow("a ceiling of one") << 0 << 1 << 200 << 1000 << 1 << 1;
    // Doubling to 8 brings too little; one at a time then finds the site's own number.
    QTest::newRow("site serving five at once") << 0 << 16 << 50 << 5 << 5 << 8;
    QTest::newRow("site serving two at once") << 0 << 16 << 50 << 2 << 4 << 8;
    QTest::newRow("site serving ten at once") << 0 << 16 << 50 << 10 << 10 << 16;
    QTest::newRow("fixed") << 6 << 16 << 200 << 1000 << 6 << 6;
    QTest::newRow("fixed above what the site serves") << 8 << 16 << 50 << 2 << 8 << 8;
}

void TestAdaptiveWindow::settlesAtWhatTheSiteBears()
{
    QFETCH(int, jobs);
    QFETCH(int, ceiling);
    QFETCH(int, latency);
    QFETCH(int, capacity);
    QFETCH(int, settled);
    QFETCH(int, highest);

    AdaptiveWindow window(jobs, ceiling);
    QCOMPARE(window.isAdaptive(), jobs == 0);
    qint64 now = 0;
    QList<int> sizes = run(window, {latency, capacity}, now, 1000);
    QMap<int, int> turnsAt;
    sizes += run(window, {latency, capacity}, now, 1000, &turnsAt);
    const auto most = std::max_element(turnsAt.begin(), turnsAt.end());
    QCOMPARE(most.key(), settled);
    // Tries one more now and then (a few turns in every HoldRounds rounds), and goes back.
    QVERIFY(*most > 750);
    QCOMPARE(*std::max_element(sizes.begin(), sizes.end()), highest);
    QVERIFY(*std::min_element(sizes.begin(), sizes.end()) >= 1);
}

// Halved once per turn, never above the number that was refused while the cap lasts,
// and free to grow again after it.
void TestAdaptiveWindow::busySiteHalvesAndCaps()
{
    AdaptiveWindow window(0, 16);
    qint64 now = 0;
    const Site site{200, 1000};
    run(window, site, now, 200);
    QCOMPARE(window.size(), 16);

    const qint64 sent = now - 100;
    window.refused(now, sent, 7);
    QCOMPARE(window.size(), 6); // half of 16, below the 7 refused
    window.refused(now + 5, sent, 8);
    QCOMPARE(window.size(), 6); // the same turn: not halved again
    window.refused(now + 6, sent, 4);
    QCOMPARE(window.size(), 6); // nor capped by its later, rougher counts

    // The refused number is tried once the cap has held; this site serves it.
    const QList<int> capped = run(window, site, now, 100);
    QCOMPARE(*std::max_element(capped.begin(), capped.end()), 7);
    QCOMPARE(window.size(), 7);

    window.refused(now, now - 50, 6);
    QCOMPARE(window.size(), 3);
    window.refused(now + 5, now - 50, 12);
    const QList<int> again = run(window, site, now, 100);
    QCOMPARE(*std::max_element(again.begin(), again.end()), 5);
    now += AdaptiveWindow::CapMs;
    run(window, site, now, 400);
    QCOMPARE(window.size(), 16);
}

void TestAdaptiveWindow::climbsBackToTheCap_data()
{
    QTest::addColumn<int>("latency");
    QTest::addColumn<int>("ceiling");  // the size when the refusal comes
    QTest::addColumn<int>("inFlight"); // the refused request's number in flight
    QTest::addColumn<int>("halved");
    QTest::addColumn<int>("capped");

    // The doubling from 4 to 8 overshoots a site that bears 6: halving lands at 4, below
    // the size that was served.
    QTest::newRow("doubling past a site that bears 6") << 50 << 8 << 7 << 4 << 6;
    QTest::newRow("distant site") << 200 << 8 << 7 << 4 << 6;
    QTest::newRow("from 16, refused at 13") << 50 << 16 << 13 << 8 << 12;
}

// Halving falls below what the site bore; the window climbs back to the cap one a round
// rather than holding there as at a size it found for itself.
void TestAdaptiveWindow::climbsBackToTheCap()
{
    QFETCH(int, latency);
    QFETCH(int, ceiling);
    QFETCH(int, inFlight);
    QFETCH(int, halved);
    QFETCH(int, capped);

    AdaptiveWindow window(0, ceiling);
    qint64 now = 0;
    const Site site{latency, 1000};
    run(window, site, now, 100);
    QCOMPARE(window.size(), ceiling);
    window.refused(now, now - latency / 2, inFlight);
    QCOMPARE(window.size(), halved);

    // A step is one turn to settle and a round of at least MinRoundMs.
    const int turnsAStep = 1 + (AdaptiveWindow::MinRoundMs + latency - 1) / latency;
    const QList<int> sizes = run(window, site, now, (capped - halved) * turnsAStep);
    QCOMPARE(sizes.last(), capped);
    QCOMPARE(*std::max_element(sizes.begin(), sizes.end()), capped);
}

// A site that refuses the refused number again: back to the cap, and no more tries.
void TestAdaptiveWindow::refusedAgainStaysAtTheCap()
{
    AdaptiveWindow window(0, 8);
    qint64 now = 0;
    const Site site{50, 1000};
    run(window, site, now, 100);
    window.refused(now, now - 25, 7);
    QCOMPARE(window.size(), 4);
    for (int turn = 0; turn < 200 && window.size() < 7; ++turn)
        run(window, site, now, 1);
    QCOMPARE(window.size(), 7);
    window.refused(now, now - 25, 7);
    QCOMPARE(window.size(), 6);
    const QList<int> sizes = run(window, site, now, 400);
    QCOMPARE(*std::max_element(sizes.begin(), sizes.end()), 6);
}

// A site that slows down (its latency grows) is not taken for one that queues: its
// lowest time to first byte is that of the last rounds, and more in flight pays again.
void TestAdaptiveWindow::slowerSiteIsProbedAgain()
{
    AdaptiveWindow window(0, 16);
    qint64 now = 0;
    QMap<int, int> turnsAt;
    run(window, {20, 4}, now, 400, &turnsAt);
    QCOMPARE(std::max_element(turnsAt.begin(), turnsAt.end()).key(), 4);
    run(window, {300, 1000}, now, 400);
    QCOMPARE(window.size(), 16);
}

QTEST_GUILESS_MAIN(TestAdaptiveWindow)
#include "tst_adaptivewindow.moc"

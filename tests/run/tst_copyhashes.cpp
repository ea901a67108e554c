#include "DemoCopy.h"
#include "Fetch.h"
#include "HistoryRows.h"

#include "base/ContentHash.h"
#include "run/CopyRun.h"
#include "site/PhotoNaming.h"

#include <QDirIterator>
#include <QtTest>

using namespace Qt::StringLiterals;

// Photos larger than the first bytes hashed at once are hashed beside the thread that
// receives them, and a photo is kept once its hash is done: every recorded hash is still
// its file's, with photos side by side, and a run stopped while hashes are under way
// leaves no half-made file or row behind.
class TestCopyHashes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_demo.start()); }
    void init() { QVERIFY(m_demo.beginCase()); }
    void cleanup() { m_demo.endCase(); }
    void everyHashIsItsFiles_data();
    void everyHashIsItsFiles();
    void stoppedWhileHashing();

private:
    CopyOptions options(int jobs) const;
    // The number of photos the run saved, each verified.
    static int verifyHashes(const CopyRun &run, const QString &history);

    DemoCopy m_demo;
};

namespace {

// Address -> the hash the history recorded for it.
QMap<QString, QVariant> recordedHashes(const QString &history)
{
    return historyPairs(history, u"SELECT URL, Hash FROM PhotoHash"_s);
}

} // namespace

// The measurement account's 100 photos of 50 to 400 KB.
CopyOptions TestCopyHashes::options(int jobs) const
{
    CopyOptions options =
        m_demo.options(albumsToCopy(u"Benchmark"_s, {{u"100 photos"_s, {}}}), u"dl"_s, jobs);
    DemoCopy::useFreshHistory(options, m_demo.path(u"UserDB.dat"_s));
    return options;
}

int TestCopyHashes::verifyHashes(const CopyRun &run, const QString &history)
{
    const QMap<QString, QVariant> recorded = recordedHashes(history);
    int saved = 0;
    for (const CopyEntry &entry : run.entries()) {
        // Photos the history knew are done without a file of this run.
        if (entry.state != CopyEntry::State::Done || entry.savedPath.isEmpty())
            continue;
        ++saved;
        const std::optional<ContentDigest> file = ContentHash::ofFile(entry.savedPath);
        if (!file || recorded.value(entry.address).toByteArray() != file->hash) {
            qWarning("%s: not the hash recorded", qPrintable(entry.savedPath));
            return -1;
        }
    }
    return saved;
}

void TestCopyHashes::everyHashIsItsFiles_data()
{
    QTest::addColumn<int>("jobs");
    QTest::newRow("one at a time") << 1;
    QTest::newRow("six side by side") << 6;
}

void TestCopyHashes::everyHashIsItsFiles()
{
    QFETCH(int, jobs);
    const CopyOptions copy = options(jobs);
    CopyRun run(copy);
    QCOMPARE(runToEnd(run), CopyRun::Outcome::Finished);
    QCOMPARE(verifyHashes(run, copy.historyPath), 100);
    QCOMPARE(recordedHashes(copy.historyPath).size(), 100);
}

void TestCopyHashes::stoppedWhileHashing()
{
    const CopyOptions first = options(6);
    int saved = 0;
    {
        CopyRun run(first);
        connect(&run, &CopyRun::entryChanged, &run, [&run] {
            if (run.doneCount() == 20)
                run.cancel();
        });
        QCOMPARE(runToEnd(run), CopyRun::Outcome::Cancelled);
        saved = verifyHashes(run, first.historyPath);
        QVERIFY(saved >= 20 && saved < 100);
    }
    QDirIterator files(m_demo.path(u"dl"_s), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        QVERIFY2(!files.next().endsWith(PhotoNaming::TemporarySuffix),
                 qPrintable(files.filePath()));

    // The next run takes up the rest, and the photos already saved are not fetched again.
    CopyRun next(first);
    QCOMPARE(runToEnd(next), CopyRun::Outcome::Finished);
    QCOMPARE(next.doneCount(), 100);
    QCOMPARE(verifyHashes(next, first.historyPath), 100 - saved);
    QCOMPARE(recordedHashes(first.historyPath).size(), 100);
}

QTEST_GUILESS_MAIN(TestCopyHashes)
#include "tst_copyhashes.moc"

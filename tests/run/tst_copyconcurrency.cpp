// The same files and history whatever the number of requests in flight, and beside
// another run copying into the same folder.
#include "DemoCopy.h"
#include "Fetch.h"
#include "TestFiles.h"

#include "db/DBFun.h"
#include "run/CopyRun.h"

#include <QDir>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using Fault = DemoSite::Fault;
using State = CopyEntry::State;
using MakeAtLock = std::function<bool(const QString &lock, const QString &folder)>;

Q_DECLARE_METATYPE(MakeAtLock)

namespace {

const QString Kyoto = u"Trip to Kyoto"_s;
const QString Flowers = u"春天的花"_s;
const QString Coffee = u"Coffee shops"_s;
const QString Media = u"影音收藏"_s;
const QString Gifs = u"GIF 與短檔名"_s;
const QString Growing = u"Growing pages"_s;

// What a run leaves behind: its outcome, each entry's state, the files below its folder
// and the history's rows (address and file, relative to the folder), sorted.
struct Result {
    CopyRun::Outcome outcome = CopyRun::Outcome::Cancelled;
    QList<State> states;
    QMap<QString, QByteArray> tree;
    QStringList rows;
    QStringList log;
};

QStringList historyRows(const QString &history, const QString &folder)
{
    QStringList rows;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"rows"_s);
        database.setDatabaseName(history);
        if (database.open()) {
            QSqlQuery query(u"SELECT URL, FileName FROM Photo"_s, database);
            while (query.next()) {
                rows << query.value(0).toString() + u' ' +
                            QDir(folder).relativeFilePath(query.value(1).toString());
            }
        }
    }
    QSqlDatabase::removeDatabase(u"rows"_s);
    rows.sort();
    return rows;
}

} // namespace

class TestCopyConcurrency : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void sameResultAtAnyConcurrency_data();
    void sameResultAtAnyConcurrency();
    void runsIntoOneFolderTakeTurns_data();
    void runsIntoOneFolderTakeTurns();
    void lockThatNoRunHoldsNeverBlocks_data();
    void lockThatNoRunHoldsNeverBlocks();

private:
    // A run of the albums into a folder of its own, with a fresh history.
    CopyOptions options(const QList<CopyAlbum> &albums, const QString &folder, int jobs) const;
    Result copy(const CopyOptions &options) const;

    DemoCopy m_demo;
};

void TestCopyConcurrency::initTestCase()
{
    QVERIFY(m_demo.start());
}

void TestCopyConcurrency::init()
{
    QVERIFY(m_demo.beginCase());
}

CopyOptions TestCopyConcurrency::options(const QList<CopyAlbum> &albums, const QString &folder,
                                         int jobs) const
{
    CopyOptions options = m_demo.options(albums, folder, jobs);
    options.retries = 2;
    DemoCopy::useFreshHistory(options, options.targetFolder + u".dat"_s);
    return options;
}

Result TestCopyConcurrency::copy(const CopyOptions &options) const
{
    Result result;
    CopyRun run(options);
    QSignalSpy log(&run, &CopyRun::logLine);
    result.outcome = runToEnd(run);
    for (const CopyEntry &entry : run.entries())
        result.states << entry.state;
    result.tree = filesBelow(options.targetFolder);
    result.rows = historyRows(options.historyPath, options.targetFolder);
    for (const QList<QVariant> &line : log)
        result.log << line.at(0).toString().replace(options.targetFolder, u"FOLDER"_s);
    return result;
}

void TestCopyConcurrency::sameResultAtAnyConcurrency_data()
{
    using Setup = std::function<QList<CopyAlbum>(TestCopyConcurrency &, const QString &folder)>;
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<CopyRun::Outcome>("outcome");
    QTest::addColumn<int>("files");     // -1: as many as one at a time saves
    QTest::addColumn<bool>("onceEach"); // no photo is asked for twice

    // Albums of one and of many pages (counted again at page 10), media files, short
    // names.
    QTest::newRow("several albums") << Setup([](TestCopyConcurrency &, const QString &) {
        return albumsToCopy(u"Kestrel"_s,
                            {{Kyoto, {}}, {Flowers, {}}, {Media, {}}, {Gifs, {}}, {Growing, {}}});
    }) << CopyRun::Outcome::Finished << -1
                                    << true;
    // The same album listed twice: its photos are asked for once, the second time known.
    QTest::newRow("repeated addresses across albums")
        << Setup([](TestCopyConcurrency &, const QString &) {
               QList<CopyAlbum> twice = albumsToCopy(u"Kestrel"_s, {{Kyoto, {}}});
               twice.append(twice.first());
               twice[1].title = u"Kyoto again"_s;
               twice[1].key = u"99"_s;
               return twice;
           })
        << CopyRun::Outcome::Finished << 15 << true;
    // The first album is saved whole, the photos in flight included; the second's folder
    // is taken by a file.
    QTest::newRow("blocked folder after a good album")
        << Setup([](TestCopyConcurrency &test, const QString &folder) {
               QDir().mkpath(test.m_demo.path(folder + u"/Kestrel"_s));
               writeFile(test.m_demo.path(folder + u"/Kestrel/"_s + Coffee), "taken");
               return albumsToCopy(u"Kestrel"_s, {{Kyoto, {}}, {Coffee, {}}});
           })
        << CopyRun::Outcome::WriteFailure << 15 << true;
    // The second of three photos captioned alike is given up: the third keeps its name.
    QTest::newRow("given up between two of one caption")
        << Setup([](TestCopyConcurrency &test, const QString &) {
               const QList<CopyAlbum> kyoto = albumsToCopy(u"Kestrel"_s, {{Kyoto, {}}});
               CopyRun probe(test.options(kyoto, u"probe"_s, 1));
               runToEnd(probe);
               for (const CopyEntry &entry : probe.entries()) {
                   if (entry.savedPath.endsWith(u"Temple gate_000.jpg"_s))
                       test.m_demo.site().addFault(Fault::failing(entry.address, 404));
               }
               return kyoto;
           })
        << CopyRun::Outcome::Finished << 14 << false;
}

void TestCopyConcurrency::sameResultAtAnyConcurrency()
{
    using Setup = std::function<QList<CopyAlbum>(TestCopyConcurrency &, const QString &folder)>;
    QFETCH(Setup, setup);
    QFETCH(CopyRun::Outcome, outcome);
    QFETCH(int, files);
    QFETCH(bool, onceEach);

    std::optional<Result> first;
    // In flight (0: found by measurement), and whether photos start while later albums
    // are read.
    for (const auto &[jobs, whileReading] :
         {std::pair{1, false}, {4, false}, {16, false}, {4, true}, {16, true}, {0, true}}) {
        const QString folder = u"jobs%1%2"_s.arg(jobs).arg(whileReading ? "+" : "");
        const QList<CopyAlbum> chosen = setup(*this, folder);
        // The measured pace meets a site whose photos come fast, then slow, then fast
        // again.
        const bool changingSite = jobs == 0;
        if (changingSite) {
            for (const auto &[times, ms] : {std::pair{8, 5}, {12, 80}}) {
                Fault latency = Fault::delayed(u".pic.photoalbum.test/"_s, ms);
                latency.partial = true;
                latency.times = times;
                QVERIFY(m_demo.site().addFault(latency));
            }
        }
        // Albums are read side by side, so their first pages all go out at once; the last
        // album's first page held back keeps its later pages (if any) after the first
        // photos, when photos start while albums are read.
        const bool holdLast =
            whileReading && chosen.size() > 1 && chosen.last().address != chosen.first().address;
        if (holdLast)
            QVERIFY(m_demo.site().addFault(Fault::delayed(chosen.last().address, 300)));
        QVERIFY(m_demo.site().clearRequests());
        CopyOptions run = options(chosen, folder, jobs);
        run.fetchWhileReading = whileReading;
        Result result = copy(run);
        QCOMPARE(result.outcome, outcome);
        // The folder taken by a file is the one file below that is no photo.
        const int photos =
            files >= 0 ? files : int(first ? first->rows.size() : result.rows.size());
        QVERIFY(photos > 0);
        QCOMPARE(result.tree.size() - (outcome == CopyRun::Outcome::WriteFailure), photos);
        QCOMPARE(result.rows.size(), photos);
        QStringList photosAsked;
        qsizetype lastPage = -1;
        qsizetype firstPhoto = -1;
        bool lastHasMorePages = false;
        const QList<DemoSite::Request> requests = m_demo.site().requests();
        for (qsizetype at = 0; at < requests.size(); ++at) {
            if (requests[at].address.contains(u"/album.php"_s)) {
                lastPage = at;
                lastHasMorePages |=
                    requests[at].address.startsWith(chosen.last().address + u"&page="_s);
                continue;
            }
            if (!requests[at].address.contains(u".pic.photoalbum.test/"_s))
                continue;
            if (firstPhoto < 0)
                firstPhoto = at;
            photosAsked << requests[at].address;
        }
        // Early photos go out while later albums are read; otherwise after every page.
        if (chosen.size() > 1 && outcome == CopyRun::Outcome::Finished) {
            if (!whileReading)
                QVERIFY(firstPhoto > lastPage);
            else if (holdLast && lastHasMorePages)
                QVERIFY(firstPhoto < lastPage);
        }
        if (holdLast || changingSite)
            QVERIFY(m_demo.site().clearFaults());
        if (onceEach)
            QCOMPARE(photosAsked.removeDuplicates(), 0);
        if (!first) {
            first = result;
            continue;
        }
        QCOMPARE(result.tree.keys(), first->tree.keys());
        QVERIFY(result.tree == first->tree);
        QCOMPARE(result.rows, first->rows);
        // A write failure while later albums are read ends their reading: the entries
        // and the log then hold less.
        if (whileReading && outcome == CopyRun::Outcome::WriteFailure)
            continue;
        QCOMPARE(result.states, first->states);
        // Photos' lines come amid the albums' when photos start early.
        if (whileReading) {
            result.log.sort();
            QStringList expected = first->log;
            expected.sort();
            QCOMPARE(result.log, expected);
        } else {
            QCOMPARE(result.log, first->log);
        }
    }
}

void TestCopyConcurrency::runsIntoOneFolderTakeTurns_data()
{
    QTest::addColumn<bool>("wait");
    QTest::newRow("the second waits") << true;
    QTest::newRow("the second does not wait") << false;
}

// Two runs of the same albums into one folder with one history: the second waits for
// the first and then knows every photo, or ends at once without touching the folder.
void TestCopyConcurrency::runsIntoOneFolderTakeTurns()
{
    QFETCH(bool, wait);
    const CopyOptions shared =
        options(albumsToCopy(u"Kestrel"_s, {{Kyoto, {}}, {Flowers, {}}}), u"dl"_s, 4);
    CopyOptions second = shared;
    second.waitForFolder = wait;
    CopyRun one(shared);
    CopyRun two(second);
    QSignalSpy oneFinished(&one, &CopyRun::finished);
    QSignalSpy twoFinished(&two, &CopyRun::finished);
    QSignalSpy twoLog(&two, &CopyRun::logLine);
    QSignalSpy twoWarnings(&two, &CopyRun::warning);
    // Every photo waits long enough that the first run still holds the folder when the
    // second, started at the first's first photo, has read its albums (also in slow builds).
    QVERIFY(m_demo.site().addFault(
        {.address = u".pic.photoalbum.test/"_s, .partial = true, .milliseconds = 150}));
    QVERIFY(m_demo.site().clearRequests());
    // The second starts once the first fetches its first photo (its lock, taken on a
    // thread of its own, is then held): it finds the folder taken.
    connect(
        &one, &CopyRun::entryChanged, &two, [&two] { two.start(); }, Qt::SingleShotConnection);
    one.start();
    QVERIFY(oneFinished.wait(120 * 1000));
    QVERIFY(!twoFinished.isEmpty() || twoFinished.wait(120 * 1000));

    QCOMPARE(oneFinished.first().at(0).value<CopyRun::Outcome>(), CopyRun::Outcome::Finished);
    QCOMPARE(twoFinished.first().at(0).value<CopyRun::Outcome>(),
             wait ? CopyRun::Outcome::Finished : CopyRun::Outcome::FolderBusy);
    const QMap<QString, QByteArray> tree = filesBelow(shared.targetFolder);
    QCOMPARE(tree.size(), one.entries().size());
    QCOMPARE(historyRows(shared.historyPath, shared.targetFolder).size(), tree.size());
    QCOMPARE(two.doneCount(), wait ? two.entries().size() : 0);
    // The wait is a problem told also where the log is not shown.
    QCOMPARE(twoWarnings.size(), wait ? 1 : 0);
    const QStringList said = [&] {
        QStringList lines;
        for (const QList<QVariant> &line : twoLog)
            lines << line.at(0).toString();
        return lines;
    }();
    const QString folder = QDir::toNativeSeparators(shared.targetFolder + u"/Kestrel"_s);
    // The holder is this process.
    const qint64 holder = QCoreApplication::applicationPid();
    QVERIFY2(
        said.contains(wait ? u"等待另一個抓取作業（行程 %1）寫完 %2..."_s.arg(holder).arg(folder)
                           : u"另一個抓取作業（行程 %1）正在寫入 %2"_s.arg(holder).arg(folder)),
        qPrintable(said.join(u'\n')));
    int photoRequests = 0;
    for (const DemoSite::Request &request : m_demo.site().requests())
        photoRequests += request.address.contains(u".pic.photoalbum.test/"_s);
    QCOMPARE(photoRequests, tree.size());
}

void TestCopyConcurrency::lockThatNoRunHoldsNeverBlocks_data()
{
    // Makes what lies at the lock's path; `folder` is the test's folder.
    using Make = MakeAtLock;
    QTest::addColumn<Make>("make");
    QTest::addColumn<bool>("takenOver"); // false: the run ends at once, naming the file

    QTest::newRow("empty file") << Make([](const QString &lock, const QString &) {
        return writeFile(lock, {});
    }) << true;
    QTest::newRow("no lock's content")
        << Make([](const QString &lock, const QString &) { return writeFile(lock, "\x01\xff"); })
        << true;
    QTest::newRow("link to a file") << Make([](const QString &lock, const QString &folder) {
        return writeFile(folder + u"/elsewhere"_s, "keep") &&
               QFile::link(folder + u"/elsewhere"_s, lock);
    }) << true;
    QTest::newRow("folder") << Make([](const QString &lock, const QString &) {
        return QDir().mkpath(lock);
    }) << false;
    QTest::newRow("link to nothing") << Make([](const QString &lock, const QString &folder) {
        return QFile::link(folder + u"/nothing"_s, lock);
    }) << false;
}

// A lock file that no running process holds, left by a crash or a full disk while it
// was taken, never makes a run wait: it is taken over where it can be removed, or the
// run ends at once and names it.
void TestCopyConcurrency::lockThatNoRunHoldsNeverBlocks()
{
    QFETCH(MakeAtLock, make);
    QFETCH(bool, takenOver);
    const CopyOptions copy = options(albumsToCopy(u"Kestrel"_s, {{Kyoto, {}}}), u"dl"_s, 4);
    const QString lock = copy.targetFolder + u"/Kestrel/.pixhaven.lock"_s;
    QVERIFY(QDir().mkpath(copy.targetFolder + u"/Kestrel"_s));
    QVERIFY(make(lock, m_demo.folder()));

    CopyRun run(copy);
    QSignalSpy log(&run, &CopyRun::logLine);
    QSignalSpy warnings(&run, &CopyRun::warning);
    QCOMPARE(runToEnd(run), takenOver ? CopyRun::Outcome::Finished : CopyRun::Outcome::FolderBusy);
    QStringList said;
    for (const QList<QVariant> &line : log)
        said << line.at(0).toString();
    QStringList warned;
    for (const QList<QVariant> &line : warnings)
        warned << line.at(0).toString();
    QVERIFY2(warned.filter(u"等待"_s).isEmpty(), qPrintable(warned.join(u'\n')));
    const QString named = QDir::toNativeSeparators(lock);
    if (takenOver) {
        QVERIFY2(said.contains(u"鎖定檔 %1 無效，已取代"_s.arg(named)),
                 qPrintable(said.join(u'\n')));
        QCOMPARE(warned, QStringList{u"鎖定檔 %1 無效，已取代"_s.arg(named)});
        QCOMPARE(run.doneCount(), run.entries().size());
        QVERIFY(!QFileInfo(lock).exists() && !QFileInfo(lock).isSymLink());
    } else {
        QVERIFY2(run.failure().contains(named), qPrintable(run.failure()));
        QCOMPARE(run.doneCount(), 0);
        QVERIFY(QFileInfo(lock).exists() || QFileInfo(lock).isSymLink());
    }
    // Nothing the lock led to was touched.
    if (QFileInfo::exists(m_demo.path(u"elsewhere"_s)))
        QCOMPARE(readFile(m_demo.path(u"elsewhere"_s)), "keep");
}

QTEST_MAIN(TestCopyConcurrency)
#include "tst_copyconcurrency.moc"

#include "DemoCopy.h"
#include "HistoryRows.h"
#include "TestFiles.h"
#include "TestServer.h"
#include "WriteProtection.h"

#include "Fetch.h"
#include "base/AlbumFun.h"
#include "base/ContentHash.h"
#include "db/DBFun.h"
#include "db/RunHistory.h"
#include "run/CopyRun.h"
#include "site/AlbumListReader.h"

#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using Fault = DemoSite::Fault;
using State = CopyEntry::State;

Q_DECLARE_METATYPE(DemoSite::Fault::Kind)
Q_DECLARE_METATYPE(TestServer::Reply)

namespace {

const QString Kyoto = u"Trip to Kyoto"_s;
const QString Flowers = u"春天的花"_s;
const QString Private = u"(需密碼)私人相簿"_s;
const QString Media = u"影音收藏"_s;
const QString Gifs = u"GIF 與短檔名"_s;
const QString Growing = u"Growing pages"_s;
const QString Coffee = u"Coffee shops"_s;
const QString RoundTrip = u"環島旅行"_s;

// An album page with one photo whose picture is at `picture`, captioned `caption`; a
// marked photo's caption follows its kind letter (a video).
QByteArray onePhotoAlbum(const QByteArray &picture, const QByteArray &caption, bool marked = false)
{
    const qsizetype slash = picture.lastIndexOf('/');
    const QByteArray thumbnail = picture.left(slash + 1) + "thumbs/t" + picture.mid(slash + 1);
    return "<a href=\"./show.php?i=1&amp;id=Big&amp;book=1\" id=\"FirstPic\"><img src=\"" +
           thumbnail + "\" border=\"0\"></a>\n<br>" + (marked ? "v" : "") +
           "\n<b>\n<font class=\"small-e\">" + caption + "</font></b>\n";
}

// A photo of `size` bytes (a multiple of 4) that no misplaced byte goes unnoticed in.
QByteArray photoOf(qsizetype size, quint32 seed)
{
    QByteArray photo(size, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32 *>(photo.data()), size / 4);
    photo.replace(0, 4, "\xFF\xD8\xFF\xE0");
    return photo;
}

// One photo served as a server that serves parts would serve it: a Range whose If-Range
// names the photo's validator gets the rest (206, with `contentRange` when one is given:
// "%1" the first byte, "%2" the last, "%3" the total), anything else the whole photo.
// The first reply stops `stopAt` bytes in: cut off, or held there when `stall`.
struct PartSite {
    QByteArray photo;
    QByteArray validatorHeader; // "ETag", "Last-Modified" or none
    QByteArray validator;
    qsizetype stopAt = -1;
    bool stall = false;
    std::optional<QByteArray> contentRange = std::nullopt;
    int partStatus = 206;
    std::shared_ptr<std::atomic<qint64>> sent = std::make_shared<std::atomic<qint64>>(0);
    std::shared_ptr<std::atomic<int>> replies = std::make_shared<std::atomic<int>>(0);

    TestServer::Reply answer(const TestServer::Request &request) const
    {
        TestServer::Reply reply = TestServer::Reply::page(photo);
        reply.contentType = "image/jpeg";
        if (!validatorHeader.isEmpty())
            reply.headers.append({validatorHeader, validator});
        const QByteArray range = request.header("Range");
        if (!validator.isEmpty() && request.header("If-Range") == validator &&
            range.startsWith("bytes=") && range.endsWith('-')) {
            const qsizetype from = range.mid(6).chopped(1).toLongLong();
            reply.status = partStatus;
            reply.body = photo.mid(from);
            QByteArray form = contentRange.value_or("bytes %1-%2/%3");
            form.replace("%1", QByteArray::number(from))
                .replace("%2", QByteArray::number(photo.size() - 1))
                .replace("%3", QByteArray::number(photo.size()));
            if (!form.isEmpty())
                reply.headers.append({"Content-Range", form});
        }
        if (replies->fetch_add(1) == 0 && stopAt >= 0) {
            (stall ? reply.stallAfter : reply.cutAfter) = stopAt;
            *sent += stopAt;
        } else {
            *sent += reply.body.size();
        }
        return reply;
    }

    // Serves the album "Big" with this photo in it, captioned "Part".
    void serveOn(TestServer &server) const
    {
        server.setReply(BigAlbum.toLatin1(),
                        TestServer::Reply::page(onePhotoAlbum(Address, "Part")));
        server.setHandler(
            [site = *this](const TestServer::Request &request) { return site.answer(request); });
    }

    // The requests for the photo, in order.
    static QList<TestServer::Request> asked(const TestServer &server)
    {
        QList<TestServer::Request> photos;
        for (const TestServer::Request &request : server.requests()) {
            if (request.location() == Address.mid(7))
                photos.append(request);
        }
        return photos;
    }

    static inline const QByteArray Address = "http://s1.pic.photoalbum.test/photos/big/1/1.jpg";
    static inline const QString BigAlbum = u"www.photoalbum.test/album/album.php?id=Big&book=1"_s;
};

// The files below the folder whose names end so.
QStringList filesEndingIn(const QString &folder, const QString &suffix)
{
    QStringList found;
    const QMap<QString, QByteArray> files = filesBelow(folder);
    for (auto file = files.cbegin(); file != files.cend(); ++file) {
        if (file.key().endsWith(suffix))
            found.append(file.key());
    }
    return found;
}

// Every line of the pending journals beside the history.
QByteArray journalLines(const QString &history)
{
    const QFileInfo database(history);
    QByteArray lines;
    for (const QFileInfo &journal : database.dir().entryInfoList(
             {database.fileName() + u"-pending-*"_s}, QDir::Files | QDir::Hidden)) {
        if (journal.suffix() != u"lock")
            lines += readFile(journal.filePath());
    }
    return lines;
}

// Every pending journal beside the history with `from` written as `to`.
bool rewriteJournals(const QString &history, const QByteArray &from, const QByteArray &to)
{
    const QFileInfo database(history);
    bool rewritten = false;
    for (const QFileInfo &journal : database.dir().entryInfoList(
             {database.fileName() + u"-pending-*"_s}, QDir::Files | QDir::Hidden)) {
        QByteArray lines = readFile(journal.filePath());
        if (journal.suffix() == u"lock" || !lines.contains(from))
            continue;
        rewritten = writeFile(journal.filePath(), lines.replace(from, to));
    }
    return rewritten;
}

// The hash the history recorded for the address; empty when none.
QByteArray recordedHash(const QString &history, const QString &address)
{
    return historyPairs(history, u"SELECT URL, Hash FROM PhotoHash"_s).value(address).toByteArray();
}

QStringList logLines(const QSignalSpy &spy)
{
    QStringList lines;
    for (const QList<QVariant> &call : spy)
        lines << call.at(0).toString();
    return lines;
}

} // namespace

class TestCopyRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void sameTreeFromOneAndFourInFlight();
    void albumsAreReadSideBySideAndReportedInOrder();
    void cancelWhileAlbumsAreReadAsksNothingMore();
    void historyKeepsARerunFromFetching();
    void historyThatCannotBeWrittenOrRead_data();
    void historyThatCannotBeWrittenOrRead();
    void failedPhotoIsRetriedThenGivenUp_data();
    void failedPhotoIsRetriedThenGivenUp();
    void folderThatCannotBeMadeEndsTheRun();
    void lostAlbumPageKeepsTheRest();
    void cancelLeavesNoTemporaryFile();
    void killedRunsNeitherLoseNorDuplicate();
    void largePhotoIsStreamed();
    void hostileRepliesAreNotSaved_data();
    void hostileRepliesAreNotSaved();
    void linksAtPhotoNamesAreNeverFollowed();
    void movingNeverReplacesAnEntry_data();
    void movingNeverReplacesAnEntry();
    void photoCutShortOnTheDiskIsNotDone();
    void fullDiskEndsTheRunKeepingWhatWasSaved_data();
    void fullDiskEndsTheRunKeepingWhatWasSaved();
    void cutBodyIsContinuedWhereItStopped();
    void partThatDoesNotFitStartsOver_data();
    void partThatDoesNotFitStartsOver();
    void stoppedRunLeavesThePartToTheNext_data();
    void stoppedRunLeavesThePartToTheNext();

private:
    // The album "Big" of PartSite, to be copied with these options.
    CopyOptions bigAlbum() const
    {
        return m_demo.options({{u"Big"_s, u"http://"_s + PartSite::BigAlbum, {}, u"1"_s}}, u"dl"_s,
                              1);
    }
    // Trip to Kyoto with four requests in flight and a fresh history.
    CopyOptions kyotoWithHistory() const;
    // Every done entry's file holds exactly what the site serves for its address.
    static void verifySaved(const CopyRun &run);

    DemoCopy m_demo;
};

void TestCopyRun::initTestCase()
{
    QVERIFY(m_demo.start());
}

void TestCopyRun::init()
{
    QVERIFY(m_demo.beginCase());
}

void TestCopyRun::cleanup()
{
    m_demo.endCase();
}

CopyOptions TestCopyRun::kyotoWithHistory() const
{
    CopyOptions withHistory = m_demo.options(albumsToCopy(u"Kestrel"_s, {{Kyoto, {}}}), u"dl"_s, 4);
    DemoCopy::useFreshHistory(withHistory, m_demo.path(u"UserDB.dat"_s));
    return withHistory;
}

void TestCopyRun::verifySaved(const CopyRun &run)
{
    for (const CopyEntry &entry : run.entries()) {
        if (entry.state != State::Done)
            continue;
        const Transfer::Result reply = fetch(Transfer::get(entry.address, Transfer::Kind::Page));
        QCOMPARE(reply.status, 200);
        QVERIFY2(readFile(entry.savedPath) == reply.body, qPrintable(entry.savedPath));
    }
}

void TestCopyRun::sameTreeFromOneAndFourInFlight()
{
    const QList<CopyAlbum> chosen = albumsToCopy(u"Kestrel"_s, {{Kyoto, {}},
                                                                {Flowers, {}},
                                                                {Private, u"kestrel"_s},
                                                                {Media, {}},
                                                                {Gifs, {}},
                                                                {Growing, {}}});
    QCOMPARE(chosen.size(), 6);
    QMap<QString, QByteArray> trees[2];
    QStringList logs[2];
    for (const int jobs : {1, 4}) {
        CopyOptions one = m_demo.options(chosen, u"jobs%1"_s.arg(jobs), jobs);
        one.findOriginals = true;
        CopyRun run(one);
        QSignalSpy log(&run, &CopyRun::logLine);
        QCOMPARE(runToEnd(run), CopyRun::Outcome::Finished);
        QCOMPARE(run.doneCount(), run.entries().size());
        verifySaved(run);
        trees[jobs > 1] = filesBelow(one.targetFolder);
        logs[jobs > 1] = logLines(log);
    }
    QCOMPARE(trees[1].keys(), trees[0].keys());
    QVERIFY(trees[1] == trees[0]);
    // The log reads the same too: albums, originals found in list order, the end.
    QCOMPARE(logs[1], logs[0]);
    const QStringList &log = logs[0];
    QVERIFY(log.contains(u"開始抓取相片...(%1)"_s.arg(trees[0].size())));
    QCOMPARE(log.last(), u"抓完！Q_Q"_s);
    for (const QString &name :
         {u"Trip to Kyoto/Temple gate.jpg"_s, u"Trip to Kyoto/Temple gate_000.jpg"_s,
          u"Trip to Kyoto/Temple gate_001.jpg"_s, u"(需密碼)私人相簿/生日派對開始了.jpg"_s,
          u"影音收藏/My clip"_s, u"GIF 與短檔名/x.gif.jpg"_s})
        QVERIFY2(trees[0].contains(u"Kestrel/"_s + name), qPrintable(name));
    // Growing pages: 42 photos over 14 pages, found by counting again at page 10.
    QCOMPARE(std::count_if(trees[0].keyBegin(), trees[0].keyEnd(),
                           [](const QString &path) { return path.contains(Growing); }),
             42);
    QVERIFY(log.filter(u" 找到原始圖檔"_s).size() >= 6);
}

// With four requests in flight, later albums are read while the first one's pages are
// held back by the site; the albums are still reported in list order.
void TestCopyRun::albumsAreReadSideBySideAndReportedInOrder()
{
    const QList<CopyAlbum> chosen =
        albumsToCopy(u"Kestrel"_s, {{Kyoto, {}}, {Flowers, {}}, {Private, {}}, {Growing, {}}});
    QCOMPARE(chosen.size(), 4);
    const QString first = chosen[0].address;
    constexpr int delayMs = 400;
    QVERIFY(m_demo.site().addFault(Fault::delayed(first, delayMs)));
    QVERIFY(m_demo.site().addFault(
        {.address = first + u"&page="_s, .partial = true, .milliseconds = delayMs}));
    CopyRun run(m_demo.options(chosen, u"dl"_s, 4));
    QSignalSpy log(&run, &CopyRun::logLine);
    QSignalSpy collected(&run, &CopyRun::albumCollected);
    QSignalSpy skipped(&run, &CopyRun::albumSkipped);
    QCOMPARE(runToEnd(run), CopyRun::Outcome::Finished);

    // The first album's last page is answered no sooner than `delayMs` after it arrived;
    // the others' pages arrive before that.
    qint64 firstAnswered = 0;
    QMap<QString, qint64> firstAsked; // album address: when its first page arrived
    for (const DemoSite::Request &request : m_demo.site().requests()) {
        if (request.address == first || request.address.startsWith(first + u"&page="_s))
            firstAnswered = qMax(firstAnswered, request.ms + delayMs);
        for (const CopyAlbum &album : chosen.mid(1)) {
            if (request.address.startsWith(album.address) && !firstAsked.contains(album.address))
                firstAsked.insert(album.address, request.ms);
        }
    }
    QVERIFY(firstAnswered > 0);
    QCOMPARE(firstAsked.size(), 2); // the locked album without a password asks nothing
    for (auto it = firstAsked.cbegin(); it != firstAsked.cend(); ++it)
        QVERIFY2(it.value() < firstAnswered, qPrintable(it.key()));

    // In list order: each album's line, and its signal.
    QStringList expectedLines;
    QList<int> expectedCollected;
    for (int album = 0; album < chosen.size(); ++album) {
        const bool locked = chosen[album].title == Private;
        expectedLines << (locked ? u"未輸入密碼-私人相簿"_s
                                 : u"(%1)清單抓取完成"_s.arg(chosen[album].title));
        if (locked)
            QCOMPARE(skipped.value(0).value(0).toInt(), album);
        else
            expectedCollected << album;
    }
    QCOMPARE(skipped.size(), 1);
    QList<int> collectedOrder;
    for (const QList<QVariant> &call : collected)
        collectedOrder << call.at(0).toInt();
    QCOMPARE(collectedOrder, expectedCollected);
    QCOMPARE(logLines(log).filter(QRegularExpression(u"清單抓取完成$|^未輸入密碼-"_s)),
             expectedLines);
}

// A cancel while several albums' pages are on their way: their replies open no further
// page or album, and no photo is asked for.
void TestCopyRun::cancelWhileAlbumsAreReadAsksNothingMore()
{
    const QList<CopyAlbum> chosen = albumsToCopy(
        u"Kestrel"_s, {{Kyoto, {}}, {Flowers, {}}, {Media, {}}, {Gifs, {}}, {Growing, {}}});
    QCOMPARE(chosen.size(), 5);
    constexpr int delayMs = 300;
    QVERIFY(m_demo.site().addFault(
        {.address = u"/album/album.php"_s, .partial = true, .milliseconds = delayMs}));
    auto run = std::make_unique<CopyRun>(m_demo.options(chosen, u"dl"_s, 4));
    QSignalSpy finished(run.get(), &CopyRun::finished);
    run->start();
    const auto albumPages = [this] {
        const QList<DemoSite::Request> requests = m_demo.site().requests();
        return std::count_if(requests.cbegin(), requests.cend(), [](const DemoSite::Request &r) {
            return r.address.contains(u"/album/album.php"_s);
        });
    };
    // Four albums' first pages, held back by the site.
    QTRY_COMPARE(albumPages(), 4);
    run->cancel();
    const qsizetype asked = m_demo.site().requests().size();
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.first().at(0).value<CopyRun::Outcome>(), CopyRun::Outcome::Cancelled);
    run.reset();
    // The replies held back arrive meanwhile, to readers that are gone or stopped.
    QTest::qWait(delayMs * 2);
    QCOMPARE(m_demo.site().requests().size(), asked);
    QVERIFY(filesBelow(m_demo.path(u"dl"_s)).isEmpty());
}

void TestCopyRun::historyKeepsARerunFromFetching()
{
    const CopyOptions withHistory = kyotoWithHistory();
    QVERIFY(!withHistory.historyPath.isEmpty());
    {
        CopyRun first(withHistory);
        QCOMPARE(runToEnd(first), CopyRun::Outcome::Finished);
    }
    const QMap<QString, QByteArray> saved = filesBelow(withHistory.targetFolder);
    QCOMPARE(saved.size(), 15);

    QVERIFY(m_demo.site().clearRequests());
    CopyRun again(withHistory);
    QCOMPARE(runToEnd(again), CopyRun::Outcome::Finished);
    QCOMPARE(again.doneCount(), 15);
    for (const DemoSite::Request &request : m_demo.site().requests())
        QVERIFY2(!request.address.contains(u".pic.photoalbum.test/"_s),
                 qPrintable(request.address));
    QVERIFY(filesBelow(withHistory.targetFolder) == saved);
}

void TestCopyRun::historyThatCannotBeWrittenOrRead_data()
{
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("said");
    QTest::addColumn<int>("fetched");
    // A read-only history still knows the photos saved before.
    QTest::newRow("read-only") << false << u"資料庫無法寫入，新抓取的相片不會記錄"_s << 0;
    // A history another program keeps locked is waited for, then left out.
    QTest::newRow("locked by another program")
        << true << u"無法使用資料庫，本次抓取不查詢也不記錄"_s << 15;
}

void TestCopyRun::historyThatCannotBeWrittenOrRead()
{
    QFETCH(bool, locked);
    QFETCH(QString, said);
    QFETCH(int, fetched);
    const CopyOptions withHistory = kyotoWithHistory();
    const QString history = withHistory.historyPath;
    QVERIFY(!history.isEmpty());
    {
        CopyRun first(withHistory);
        QCOMPARE(runToEnd(first), CopyRun::Outcome::Finished);
    }
    const QByteArray before = readFile(history);

    std::unique_ptr<WriteProtection> protection;
    QSqlDatabase locker = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"locker"_s);
    locker.setDatabaseName(history);
    if (locked) {
        QVERIFY(locker.open());
        QVERIFY(QSqlQuery(locker).exec(u"BEGIN EXCLUSIVE"_s));
    } else {
        protection = std::make_unique<WriteProtection>(history);
        if (!protection->isActive())
            QSKIP("this file system cannot protect a file from this user");
    }
    QVERIFY(m_demo.site().clearRequests());
    CopyRun again(withHistory);
    QSignalSpy log(&again, &CopyRun::logLine);
    QCOMPARE(runToEnd(again), CopyRun::Outcome::Finished);
    QCOMPARE(again.doneCount(), 15);
    QCOMPARE(logLines(log).count(said), 1);
    int pictures = 0;
    for (const DemoSite::Request &request : m_demo.site().requests())
        pictures += request.address.contains(u".pic.photoalbum.test/"_s);
    QCOMPARE(pictures, fetched);
    QCOMPARE(filesBelow(withHistory.targetFolder).size(), 15 + fetched);
    if (locked)
        QVERIFY(QSqlQuery(locker).exec(u"ROLLBACK"_s));
    locker.close();
    locker = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"locker"_s);
    protection.reset();
    QVERIFY(readFile(history) == before);
}

void TestCopyRun::failedPhotoIsRetriedThenGivenUp_data()
{
    QTest::addColumn<Fault::Kind>("kind");
    QTest::addColumn<int>("times");
    QTest::addColumn<bool>("saved");
    QTest::newRow("500 reply, given up") << Fault::Kind::Status << -1 << false;
    QTest::newRow("500 reply twice, then saved") << Fault::Kind::Status << 2 << true;
    QTest::newRow("body cut off, given up") << Fault::Kind::Cut << -1 << false;
    QTest::newRow("body cut off four times, then saved") << Fault::Kind::Cut << 4 << true;
    QTest::newRow("stall, given up") << Fault::Kind::Stall << -1 << false;
}

// One photo of an album read with four requests in flight fails; the others are saved
// meanwhile, and the failing one is retried four times after its first try.
void TestCopyRun::failedPhotoIsRetriedThenGivenUp()
{
    QFETCH(Fault::Kind, kind);
    QFETCH(int, times);
    QFETCH(bool, saved);
    const QString history = m_demo.path(u"UserDB.dat"_s);
    QVERIFY(DBFun::CreateSchema(history));
    CopyOptions withHistory = m_demo.options(albumsToCopy(u"Kestrel"_s, {{Kyoto, {}}}), u"dl"_s, 4);
    withHistory.historyPath = history;
    withHistory.stallMs = 1000;
    CopyRun run(withHistory);
    QString failing;
    connect(&run, &CopyRun::downloadStarted, this, [&] {
        failing = run.entries().at(3).address;
        QVERIFY(m_demo.site().addFault(
            {.kind = kind, .address = failing, .milliseconds = 5000, .times = times}));
    });
    QSignalSpy log(&run, &CopyRun::logLine);
    QCOMPARE(runToEnd(run), CopyRun::Outcome::Finished);

    int tries = 0;
    for (const DemoSite::Request &request : m_demo.site().requests())
        tries += request.address == failing;
    QCOMPARE(tries, saved ? times + 1 : 5);
    const CopyEntry &entry = run.entries().at(3);
    QCOMPARE(entry.state, saved ? State::Done : State::GivenUp);
    QCOMPARE(run.doneCount(), saved ? 15 : 14);
    const QStringList lines = logLines(log);
    QCOMPARE(lines.contains(u"下載失敗-"_s + entry.targetPath), !saved);
    QCOMPARE(lines.last(), saved ? u"抓完！Q_Q"_s : u"有 1 張相片下載失敗"_s);
    // Nothing but whole photos: no partial file, no temporary one.
    m_demo.site().clearFaults();
    QCOMPARE(filesBelow(withHistory.targetFolder).size(), saved ? 15 : 14);
    verifySaved(run);
    // Only saved photos are in the history: a rerun fetches exactly the given-up one.
    QVERIFY(m_demo.site().clearRequests());
    CopyRun rerun(withHistory);
    QCOMPARE(runToEnd(rerun), CopyRun::Outcome::Finished);
    int fetched = 0;
    for (const DemoSite::Request &request : m_demo.site().requests())
        fetched += request.address.contains(u".pic.photoalbum.test/"_s);
    QCOMPARE(fetched, saved ? 0 : 1);
}

void TestCopyRun::folderThatCannotBeMadeEndsTheRun()
{
    // The first album is saved; the second's folder is taken by a file.
    CopyOptions blocked =
        m_demo.options(albumsToCopy(u"Kestrel"_s, {{Kyoto, {}}, {Coffee, {}}}), u"dl"_s, 4);
    QVERIFY(QDir().mkpath(blocked.targetFolder + u"/Kestrel"_s));
    QVERIFY(writeFile(blocked.targetFolder + u"/Kestrel/Coffee shops"_s, "taken"));
    CopyRun run(blocked);
    QSignalSpy log(&run, &CopyRun::logLine);
    QCOMPARE(runToEnd(run), CopyRun::Outcome::WriteFailure);
    // The folder and the system's reason, then the run's end.
    const QStringList lines = logLines(log);
    QCOMPARE(lines.last(), u"無法寫入檔案，作業終止"_s);
    QVERIFY2(lines.at(lines.size() - 2)
                 .startsWith(u"無法寫入 %1："_s.arg(
                     QDir::toNativeSeparators(blocked.targetFolder + u"/Kestrel/Coffee shops"_s))),
             qPrintable(lines.at(lines.size() - 2)));
    QCOMPARE(run.failure(), lines.at(lines.size() - 2));
    const QList<CopyEntry> &entries = run.entries();
    QCOMPARE(entries.size(), 17);
    QCOMPARE(entries.at(15).state, State::Waiting);
    QCOMPARE(entries.at(16).state, State::Waiting);
    verifySaved(run);
    // Photos of the first album that were in flight finished: the first album is whole.
    QCOMPARE(run.doneCount(), 15);
    const QMap<QString, QByteArray> tree = filesBelow(blocked.targetFolder);
    QCOMPARE(tree.size(), run.doneCount() + 1);
}

// A later album page that fails on every try is lost: the log names it, the album is
// reported incomplete, and the photos of its other pages are saved.
void TestCopyRun::lostAlbumPageKeepsTheRest()
{
    QVERIFY(m_demo.site().addFault(Fault::failing(
        u"http://www.photoalbum.test/album/album.php?id=Kestrel&book=2&page=2"_s, 500)));
    CopyOptions lossy = m_demo.options(albumsToCopy(u"Kestrel"_s, {{Kyoto, {}}}), u"dl"_s, 4);
    lossy.retries = 2;
    CopyRun run(lossy);
    QSignalSpy log(&run, &CopyRun::logLine);
    QSignalSpy incomplete(&run, &CopyRun::albumIncomplete);
    QCOMPARE(runToEnd(run), CopyRun::Outcome::Finished);
    QVERIFY2(logLines(log).contains(u"無法讀取相簿-Trip to Kyoto 第 2 頁（伺服器回應 500）"_s),
             qPrintable(logLines(log).join(u'\n')));
    QCOMPARE(incomplete.size(), 1);
    QCOMPARE(incomplete.first().at(1).toString(), u"第 2 頁（伺服器回應 500）"_s);
    QVERIFY(!run.entries().isEmpty() && run.entries().size() < 15);
    QCOMPARE(run.doneCount(), run.entries().size());
    int asked = 0;
    for (const DemoSite::Request &request : m_demo.site().requests())
        asked += request.address.endsWith(u"&book=2&page=2"_s);
    QCOMPARE(asked, 1 + lossy.retries);
}

void TestCopyRun::cancelLeavesNoTemporaryFile()
{
    CopyRun run(m_demo.options(albumsToCopy(u"Kestrel"_s, {{RoundTrip, {}}}), u"dl"_s, 4));
    // Every photo is held back halfway, so the cancel finds four of them in flight.
    QVERIFY(m_demo.site().addFault({.kind = Fault::Kind::Stall,
                                    .address = u".pic.photoalbum.test/photos/"_s,
                                    .partial = true}));
    QSignalSpy finished(&run, &CopyRun::finished);
    connect(&run, &CopyRun::entryChanged, this, [&run](int) {
        if (run.entries().at(3).bytes > 0 && run.isRunning())
            run.cancel();
    });
    run.start();
    QVERIFY(finished.wait(30 * 1000));
    QCOMPARE(finished.first().at(0).value<CopyRun::Outcome>(), CopyRun::Outcome::Cancelled);
    QCOMPARE(run.doneCount(), 0);
    QVERIFY(filesBelow(m_demo.path(u"dl"_s)).isEmpty());
}

// A run in a child process is killed at random moments, then run once more to its end
// with the same history: every photo is on the disk exactly once, and no temporary
// file is left.
void TestCopyRun::killedRunsNeitherLoseNorDuplicate()
{
    const QString history = m_demo.path(u"UserDB.dat"_s);
    QVERIFY(DBFun::CreateSchema(history));
    const QList<CopyAlbum> chosen =
        albumsToCopy(u"Kestrel"_s, {{Kyoto, {}}, {Flowers, {}}, {RoundTrip, {}}});
    const QString output = m_demo.path(u"dl"_s);
    QStringList arguments{output, history, u"4"_s, u"Kestrel"_s};
    for (const CopyAlbum &album : chosen)
        arguments << album.title << album.address << album.key;

    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("kill seed %u", seed);
    QRandomGenerator random(seed);
    for (int round = 0; round < 8; ++round) {
        QProcess child;
        child.start(QStringLiteral(PIXHAVEN_COPY_CHILD), arguments);
        QVERIFY(child.waitForStarted());
        QTest::qWait(int(random.bounded(40, 400)));
        child.kill();
        child.waitForFinished();
    }
    QProcess last;
    last.start(QStringLiteral(PIXHAVEN_COPY_CHILD), arguments);
    QVERIFY(last.waitForFinished(120 * 1000));
    QCOMPARE(last.exitCode(), 0);

    // What the site serves for each album, against what each album folder holds.
    CopyRun listing(m_demo.options(chosen, u"unused"_s, 4));
    QSignalSpy started(&listing, &CopyRun::downloadStarted);
    listing.start();
    QVERIFY(started.wait(30 * 1000));
    listing.cancel();
    QMap<QString, QList<QByteArray>> served;
    for (const CopyEntry &entry : listing.entries())
        served[QFileInfo(entry.targetPath).path()] << fetchBytes(entry.address);
    QMap<QString, QList<QByteArray>> onDisk;
    const QMap<QString, QByteArray> tree = filesBelow(output);
    for (auto file = tree.cbegin(); file != tree.cend(); ++file)
        onDisk[QFileInfo(file.key()).path()] << file.value();
    for (QMap<QString, QList<QByteArray>> *files : {&served, &onDisk}) {
        for (QList<QByteArray> &folder : *files)
            std::sort(folder.begin(), folder.end());
    }
    QCOMPARE(onDisk.keys(), served.keys());
    QVERIFY2(onDisk == served, qPrintable(u"seed %1"_s.arg(seed)));
}

// A photo larger than 100 MB goes to the disk as it arrives.
void TestCopyRun::largePhotoIsStreamed()
{
    TestServer server;
    const TestServer::ProxyScope proxy(server);
    QByteArray photo(101 * 1024 * 1024, '\x5a');
    photo.replace(0, 4, "\xFF\xD8\xFF\xE0");
    const QByteArray album = "www.photoalbum.test/album/album.php?id=Big&book=1";
    server.setReply(album,
                    TestServer::Reply::page(onePhotoAlbum(
                        "http://s1.pic.photoalbum.test/photos/big/1/1.jpg", "A very large photo")));
    TestServer::Reply large = TestServer::Reply::page(photo);
    large.contentType = "image/jpeg";
    large.chunkSize = 1 << 20;
    server.setReply("s1.pic.photoalbum.test/photos/big/1/1.jpg", large);

    CopyRun run(m_demo.options({{u"Big"_s, u"http://"_s + QString::fromLatin1(album), {}, {}}},
                               u"dl"_s, 1));
    QCOMPARE(runToEnd(run), CopyRun::Outcome::Finished);
    QCOMPARE(run.doneCount(), 1);
    const QString saved = run.entries().first().savedPath;
    QCOMPARE(QFileInfo(saved).fileName(), u"A very large photo.jpg"_s);
    QVERIFY(readFile(saved) == photo);
}

void TestCopyRun::hostileRepliesAreNotSaved_data()
{
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<TestServer::Reply>("reply");
    QTest::addColumn<int>("tries");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("marked"); // a media file that its photo page names

    const QByteArray photo = "http://s1.pic.photoalbum.test/photos/big/1/1.jpg";
    const TestServer::Reply errorPage =
        TestServer::Reply::page("<html><body>503 Service Unavailable</body></html>");
    QTest::newRow("an error page sent with status 200")
        << photo << errorPage << 5 << false << false;
    QTest::newRow("an error page in a media file's place")
        << QByteArray("http://s1.pic.photoalbum.test/media/big/1/1.flv") << errorPage << 5 << false
        << true;
    TestServer::Reply text = TestServer::Reply::page("Service Unavailable");
    text.contentType = "video/x-flv";
    QTest::newRow("a text in a media file's place")
        << QByteArray("http://s1.pic.photoalbum.test/media/big/1/1.flv") << text << 5 << false
        << true;
    TestServer::Reply trickle = TestServer::Reply::page(QByteArray(4000, '\xFF'));
    trickle.contentType = "image/jpeg";
    trickle.chunkSize = 1;
    trickle.chunkDelayMs = 40;
    QTest::newRow("a body that trickles in a byte at a time")
        << photo << trickle << 5 << false << false;
    TestServer::Reply part = TestServer::Reply::page("\xFF\xD8\xFF\xE0" + QByteArray(96, 'x'), 206);
    part.contentType = "image/jpeg";
    part.headers.append({QByteArray("Content-Range"), QByteArray("bytes 0-99/200")});
    QTest::newRow("a part that was not asked for") << photo << part << 5 << false << false;
    QTest::newRow("a redirect to this machine")
        << photo << TestServer::Reply::redirect("http://127.0.0.1:9/secret.jpg") << 1 << true
        << false;
    QTest::newRow("a photo on this machine") << QByteArray("http://127.0.0.1:9/photos/1.jpg")
                                             << TestServer::Reply() << 0 << true << false;
    QTest::newRow("a photo on a private network") << QByteArray("http://192.168.1.1/photos/1.jpg")
                                                  << TestServer::Reply() << 0 << true << false;
}

// A reply that is no photo is never saved or recorded, and an address of this machine
// or of a private network is never asked for.
void TestCopyRun::hostileRepliesAreNotSaved()
{
    QFETCH(QByteArray, picture);
    QFETCH(TestServer::Reply, reply);
    QFETCH(int, tries);
    QFETCH(bool, refused);
    QFETCH(bool, marked);
    TestServer server;
    const TestServer::ProxyScope proxy(server);
    const QByteArray album = "www.photoalbum.test/album/album.php?id=Big&book=1";
    server.setReply(album, TestServer::Reply::page(onePhotoAlbum(picture, "Not a photo", marked)));
    server.setReply(
        "www.photoalbum.test/album/show.php?i=1&id=Big&book=1",
        TestServer::Reply::page("<param name=\"flashvars\" value=\"file=" + picture + "\" />"));
    const QByteArray location = picture.mid(picture.indexOf("//") + 2);
    server.setReply(location, reply);
    const QString history = m_demo.path(u"UserDB.dat"_s);
    QVERIFY(DBFun::CreateSchema(history));

    CopyOptions hostile = m_demo.options(
        {{u"Big"_s, u"http://"_s + QString::fromLatin1(album), {}, u"1"_s}}, u"dl"_s, 1);
    hostile.historyPath = history;
    hostile.stallMs = 1000;
    CopyRun run(hostile);
    QSignalSpy log(&run, &CopyRun::logLine);
    QCOMPARE(runToEnd(run), CopyRun::Outcome::Finished);
    QCOMPARE(run.entries().first().state, State::GivenUp);
    QVERIFY(filesBelow(hostile.targetFolder).isEmpty());
    int asked = 0;
    for (const TestServer::Request &request : server.requests()) {
        asked += request.location() == location;
        QVERIFY2(!request.location().contains("secret"), request.location().constData());
    }
    QCOMPARE(asked, tries);
    QCOMPARE(!logLines(log).filter(u"拒絕抓取本機或內部網路位址-"_s).isEmpty(), refused);
    RunHistory recorded(history);
    QCOMPARE(recorded.isKnown(run.entries().first().address), std::optional<bool>(false));
}

// The account folder and an album folder are links to other disks, as a user may make
// them; in the album folder a dangling link holds the first photo's name and links
// wear the temporary suffix. The photos land beside the links, nothing is written
// where a link points, and only the ordinary leftover temporary file is removed.
void TestCopyRun::linksAtPhotoNamesAreNeverFollowed()
{
    const CopyOptions kyoto = m_demo.options(albumsToCopy(u"Kestrel"_s, {{Kyoto, {}}}), u"dl"_s, 4);
    const QString outside = m_demo.path(u"outside"_s);
    const QString albumDisk = m_demo.path(u"album-disk"_s);
    for (const QString &folder :
         {kyoto.targetFolder, outside, albumDisk, m_demo.path(u"account-disk"_s)})
        QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::link(m_demo.path(u"account-disk"_s), kyoto.targetFolder + u"/Kestrel"_s));
    QVERIFY(QFile::link(albumDisk, m_demo.path(u"account-disk/"_s) + Kyoto));
    QVERIFY(writeFile(outside + u"/victim"_s, "victim"));
    QVERIFY(QFile::link(outside + u"/escaped.jpg"_s, albumDisk + u"/Temple gate.jpg"_s));
    QVERIFY(QFile::link(outside + u"/victim"_s, albumDisk + u"/linked.jpg.pxpart"_s));
    QVERIFY(QFile::link(outside + u"/gone"_s, albumDisk + u"/dangling.jpg.pxpart"_s));
    QVERIFY(writeFile(albumDisk + u"/stale.jpg.pxpart"_s, "half a photo"));

    CopyRun run(kyoto);
    QCOMPARE(runToEnd(run), CopyRun::Outcome::Finished);
    QCOMPARE(run.doneCount(), 15);
    verifySaved(run);
    QCOMPARE(QDir(outside).entryList(QDir::Files | QDir::System), QStringList{u"victim"_s});
    QCOMPARE(readFile(outside + u"/victim"_s), QByteArray("victim"));
    QVERIFY(!QFileInfo::exists(albumDisk + u"/stale.jpg.pxpart"_s));
    for (const QString &link :
         {u"Temple gate.jpg"_s, u"linked.jpg.pxpart"_s, u"dangling.jpg.pxpart"_s})
        QVERIFY2(QFileInfo(albumDisk + u'/' + link).isSymLink(), qPrintable(link));
    // The three photos captioned alike move up one number past the taken name.
    for (const QString &name :
         {u"Temple gate_000.jpg"_s, u"Temple gate_001.jpg"_s, u"Temple gate_002.jpg"_s})
        QVERIFY2(QFileInfo(albumDisk + u'/' + name).isFile(), qPrintable(name));
    QCOMPARE(QDir(albumDisk).entryList({u"*.jpg"_s}, QDir::Files | QDir::NoSymLinks).size(), 15);
}

void TestCopyRun::movingNeverReplacesAnEntry_data()
{
    QTest::addColumn<QString>("atName");
    QTest::addColumn<bool>("moved");
    QTest::newRow("free") << QString() << true;
    QTest::newRow("file") << u"file"_s << false;
    QTest::newRow("folder") << u"folder"_s << false;
    QTest::newRow("dangling link") << u"dangling"_s << false;
    QTest::newRow("link to a file") << u"link"_s << false;
}

// The move that publishes a photo, asked directly, as when another program makes an
// entry at the name after it was chosen.
void TestCopyRun::movingNeverReplacesAnEntry()
{
    QFETCH(QString, atName);
    QFETCH(bool, moved);
    const QString from = m_demo.path(u"photo.jpg.pxpart"_s);
    const QString to = m_demo.path(u"photo.jpg"_s);
    const QString target = m_demo.path(u"target"_s);
    QVERIFY(writeFile(from, "photo"));
    if (atName == u"file")
        QVERIFY(writeFile(to, "earlier"));
    else if (atName == u"folder")
        QVERIFY(QDir().mkdir(to));
    else if (atName == u"link")
        QVERIFY(writeFile(target, "earlier") && QFile::link(target, to));
    else if (atName == u"dangling")
        QVERIFY(QFile::link(target, to));

    QCOMPARE(AlbumFun::MoveToFreeName(from, to), moved);
    QCOMPARE(readFile(from), moved ? QByteArray() : QByteArray("photo"));
    if (moved)
        QCOMPARE(readFile(to), QByteArray("photo"));
    else if (atName == u"file")
        QCOMPARE(readFile(to), QByteArray("earlier"));
    // What a link points to is left as it was, and the link stays a link.
    QCOMPARE(readFile(target), atName == u"link" ? QByteArray("earlier") : QByteArray());
    QCOMPARE(QFileInfo(to).isSymLink(), atName == u"link" || atName == u"dangling");
}

// A 12 KB photo while files of this process may not grow past 4 KB, as on a disk with
// 4 KB free: the photo's last bytes only reach the disk when its file is closed, and
// that fails. The cut-off file is neither kept nor taken for the photo.
void TestCopyRun::photoCutShortOnTheDiskIsNotDone()
{
    TestServer server;
    const TestServer::ProxyScope proxy(server);
    const QByteArray album = "www.photoalbum.test/album/album.php?id=Big&book=1";
    const QByteArray picture = "http://s1.pic.photoalbum.test/photos/big/1/1.jpg";
    server.setReply(album, TestServer::Reply::page(onePhotoAlbum(picture, "Cut short")));
    TestServer::Reply photo =
        TestServer::Reply::page(QByteArray("\xFF\xD8\xFF\xE0") + QByteArray(12 * 1024, 'x'));
    photo.contentType = "image/jpeg";
    server.setReply(picture.mid(picture.indexOf("//") + 2), photo);
    CopyRun run(m_demo.options({{u"Big"_s, u"http://"_s + QString::fromLatin1(album), {}, u"1"_s}},
                               u"dl"_s, 1));

    CopyRun::Outcome outcome = CopyRun::Outcome::Cancelled;
    {
        const FileSizeLimit limit(4096);
        outcome = runToEnd(run);
    }
    QCOMPARE(outcome, CopyRun::Outcome::Finished);
    QCOMPARE(run.entries().first().state, State::GivenUp);
    QVERIFY(filesBelow(m_demo.path(u"dl"_s)).isEmpty());
}

void TestCopyRun::fullDiskEndsTheRunKeepingWhatWasSaved_data()
{
    QTest::addColumn<int>("jobs");
    for (const int jobs : {1, 4, 16})
        QTest::addRow("%d in flight", jobs) << jobs;
}

// A run in a child process copies onto a 512 KB disk of its own (a tmpfs in a mount
// namespace), which fills after a few photos: the run ends as a write failure, no
// temporary file is left, and every file kept is whole.
void TestCopyRun::fullDiskEndsTheRunKeepingWhatWasSaved()
{
    QFETCH(int, jobs);
    if (QProcess::execute(u"unshare"_s, {u"-rm"_s, u"true"_s}) != 0)
        QSKIP("no mount namespace here for a small disk");
    const QList<CopyAlbum> chosen = albumsToCopy(u"Kestrel"_s, {{Kyoto, {}}});
    CopyRun roomy(m_demo.options(chosen, u"roomy"_s, jobs));
    QCOMPARE(runToEnd(roomy), CopyRun::Outcome::Finished);
    const QMap<QString, QByteArray> whole = filesBelow(m_demo.path(u"roomy"_s));

    const QString script = uR"(mount -t tmpfs -o size=512k tmpfs "$0" || exit 9
"$@"; code=$?
find "$0" -type f -printf '%s %P\n' | sort
exit $code)"_s;
    // The files a run at `inFlight` leaves on the small disk, and its outcome.
    const auto copyToSmallDisk = [&](int inFlight, QStringList *files) {
        const QString output = m_demo.path(u"small%1"_s.arg(inFlight));
        QDir().mkpath(output);
        QStringList arguments{u"-rm"_s,    u"sh"_s, u"-c"_s,
                              script,      output,  QStringLiteral(PIXHAVEN_COPY_CHILD),
                              output,      u"-"_s,  QString::number(inFlight),
                              u"Kestrel"_s};
        for (const CopyAlbum &album : chosen)
            arguments << album.title << album.address << album.key;
        QProcess child;
        child.start(u"unshare"_s, arguments);
        child.waitForFinished(120 * 1000);
        *files = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        return child.exitCode();
    };
    QStringList files;
    QCOMPARE(copyToSmallDisk(jobs, &files), int(CopyRun::Outcome::WriteFailure));
    // The first photo fits: one that found the disk full while later ones were written
    // tried again without them.
    QVERIFY(!files.isEmpty());
    for (const QString &file : files) {
        const QString name = file.section(u' ', 1);
        QVERIFY2(whole.contains(name), qPrintable(file));
        QCOMPARE(file.section(u' ', 0, 0).toLongLong(), qint64(whole[name].size()));
    }
}

// A body cut off at 60 % is asked for from there: the site sends the photo little more
// than once, and the file is the photo.
void TestCopyRun::cutBodyIsContinuedWhereItStopped()
{
    TestServer server;
    const TestServer::ProxyScope proxy(server);
    const PartSite site{.photo = photoOf(50 * 1024 * 1024, 27),
                        .validatorHeader = "ETag",
                        .validator = "\"v1\"",
                        .stopAt = 30 * 1024 * 1024};
    site.serveOn(server);

    CopyRun run(bigAlbum());
    QCOMPARE(runToEnd(run), CopyRun::Outcome::Finished);
    QCOMPARE(run.doneCount(), 1);
    QVERIFY(readFile(run.entries().first().savedPath) == site.photo);
    QVERIFY2(*site.sent <= site.photo.size() * 11 / 10, qPrintable(QString::number(*site.sent)));
    const QList<TestServer::Request> asked = PartSite::asked(server);
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked.last().header("If-Range"), site.validator);
    QVERIFY(asked.last().header("Range").startsWith("bytes="));
}

void TestCopyRun::partThatDoesNotFitStartsOver_data()
{
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<int>("status");
    QTest::newRow("another start") << QByteArray("bytes 0-%2/%3") << 206;
    QTest::newRow("another total") << QByteArray("bytes %1-%2/99999999") << 206;
    QTest::newRow("no total") << QByteArray("bytes %1-%2/*") << 206;
    QTest::newRow("no range") << QByteArray() << 206;
    QTest::newRow("not bytes") << QByteArray("pages %1-%2/%3") << 206;
    QTest::newRow("the rest as a whole body") << QByteArray("bytes %1-%2/%3") << 200;
}

// A part that is not exactly the rest asked for is never appended, nor taken for a whole
// photo (its bytes begin as a picture here): the next try asks for the whole photo.
void TestCopyRun::partThatDoesNotFitStartsOver()
{
    QFETCH(QByteArray, contentRange);
    QFETCH(int, status);
    TestServer server;
    const TestServer::ProxyScope proxy(server);
    const PartSite site{.photo = photoOf(256 * 1024, 5).replace(100 * 1024, 4, "\xFF\xD8\xFF\xE0"),
                        .validatorHeader = "ETag",
                        .validator = "\"v1\"",
                        .stopAt = 100 * 1024,
                        .contentRange = contentRange,
                        .partStatus = status};
    site.serveOn(server);

    CopyRun run(bigAlbum());
    QCOMPARE(runToEnd(run), CopyRun::Outcome::Finished);
    QCOMPARE(run.doneCount(), 1);
    QVERIFY(readFile(run.entries().first().savedPath) == site.photo);
    const QList<TestServer::Request> asked = PartSite::asked(server);
    QCOMPARE(asked.size(), 3);
    QVERIFY(!asked.at(1).header("Range").isEmpty());
    QVERIFY(asked.at(2).header("Range").isEmpty());
}

void TestCopyRun::stoppedRunLeavesThePartToTheNext_data()
{
    QTest::addColumn<QByteArray>("validatorHeader");
    QTest::addColumn<QByteArray>("validator");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<bool>("givenUp"); // the photo is given up instead of the run stopped
    QTest::addColumn<bool>("outside"); // the note is made to name a file outside the album
    const QByteArray tag = "\"a1\"";
    QTest::newRow("ETag") << QByteArray("ETag") << tag << false << false << false;
    QTest::newRow("Last-Modified")
        << QByteArray("Last-Modified") << QByteArray("Sat, 12 Dec 2026 08:00:00 GMT") << false
        << false << false;
    QTest::newRow("given up") << QByteArray("ETag") << tag << false << true << false;
    QTest::newRow("changed since") << QByteArray("ETag") << tag << true << false << false;
    QTest::newRow("weak ETag only") << QByteArray("ETag") << "W/" + tag << false << false << false;
    QTest::newRow("no validator") << QByteArray() << QByteArray() << false << false << false;
    QTest::newRow("noted outside the album") << QByteArray("ETag") << tag << false << false << true;
}

// A run stopped in the middle of a photo keeps what arrived, noted in its journal; the
// next run asks only for the rest, while the photo is still the same one.
void TestCopyRun::stoppedRunLeavesThePartToTheNext()
{
    QFETCH(QByteArray, validatorHeader);
    QFETCH(QByteArray, validator);
    QFETCH(bool, changed);
    QFETCH(bool, givenUp);
    QFETCH(bool, outside);
    const bool keeps = !validator.isEmpty() && !validator.startsWith("W/");
    const bool continues = keeps && !outside;
    TestServer server;
    const TestServer::ProxyScope proxy(server);
    const qsizetype stopAt = 600 * 1024;
    const PartSite first{.photo = photoOf(1024 * 1024, 9),
                         .validatorHeader = validatorHeader,
                         .validator = validator,
                         .stopAt = stopAt,
                         .stall = !givenUp};
    first.serveOn(server);
    CopyOptions withHistory = bigAlbum();
    withHistory.historyPath = m_demo.path(u"UserDB.dat"_s);
    QVERIFY(DBFun::CreateSchema(withHistory.historyPath));
    const QString output = m_demo.path(u"dl"_s);

    CopyOptions once = withHistory;
    once.retries = 0;
    CopyRun stopped(givenUp ? once : withHistory);
    connect(&stopped, &CopyRun::entryChanged, this, [&stopped, stopAt, givenUp](int) {
        if (!givenUp && stopped.entries().first().bytes >= stopAt && stopped.isRunning())
            stopped.cancel();
    });
    QCOMPARE(runToEnd(stopped), givenUp ? CopyRun::Outcome::Finished : CopyRun::Outcome::Cancelled);
    QVERIFY(filesEndingIn(output, u".pxpart"_s).isEmpty());
    const QStringList kept = filesEndingIn(output, u".pxkeep"_s);
    QCOMPARE(kept.size(), keeps ? 1 : 0);
    QCOMPARE(journalLines(withHistory.historyPath).contains(PartSite::Address), keeps);
    if (keeps)
        QCOMPARE(QFileInfo(QDir(output).filePath(kept.first())).size(), stopAt);
    // A journal may name any file: one that is not a part beside its photo is left alone.
    const QString elsewhere = m_demo.path(u"elsewhere.pxkeep"_s);
    if (outside) {
        const QString part = QDir(output).filePath(kept.first());
        QVERIFY(QFile::rename(part, elsewhere));
        QVERIFY(rewriteJournals(withHistory.historyPath, part.toUtf8(), elsewhere.toUtf8()));
    }

    server.reset();
    const PartSite second{.photo = changed ? photoOf(1024 * 1024, 10) : first.photo,
                          .validatorHeader = validatorHeader,
                          .validator = changed ? QByteArray("\"b2\"") : validator};
    second.serveOn(server);
    CopyRun next(withHistory);
    QCOMPARE(runToEnd(next), CopyRun::Outcome::Finished);
    QCOMPARE(next.doneCount(), 1);
    QVERIFY(readFile(next.entries().first().savedPath) == second.photo);
    const QList<TestServer::Request> asked = PartSite::asked(server);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().header("Range"),
             continues ? "bytes=" + QByteArray::number(stopAt) + '-' : QByteArray());
    QCOMPARE(qint64(*second.sent), second.photo.size() - (continues && !changed ? stopAt : 0));
    QCOMPARE(filesBelow(output).keys(),
             QStringList{QDir(output).relativeFilePath(next.entries().first().savedPath)});
    QVERIFY(!journalLines(withHistory.historyPath).contains(PartSite::Address));
    if (outside)
        QVERIFY(readFile(elsewhere) == first.photo.first(stopAt));
    // The hash covers the kept bytes too: the whole photo's.
    const std::optional<ContentDigest> whole =
        ContentHash::ofFile(next.entries().first().savedPath);
    QVERIFY(whole);
    QCOMPARE(recordedHash(withHistory.historyPath, QString::fromLatin1(PartSite::Address)),
             whole->hash);
}

QTEST_MAIN(TestCopyRun)
#include "tst_copyrun.moc"

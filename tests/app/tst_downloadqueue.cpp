/*
 * Tests the download queue against a local server whose replies are set per photo, checking the
 * files written, request counts, the progress bar, the download list's check marks and the log.
 * GetFileByURL is called alone for whole and broken bodies, the history database, taken and
 * rejected names, and folders that cannot be made. Window tests fill List4 with addresses and
 * List5 with target paths, then call Tick by hand, each call walking the queue once. Each test
 * gets a fresh temporary folder as the program's path, and cleanup restores the static stall
 * timeout and retry delay.
 */
#include "TestFiles.h"
#include "TestServer.h"

#include "app/DownloadQueue.h"
#include "app/Form1.h"
#include "db/DBFun.h"
#include "http/HttpFun.h"
#include "settings/ProgramFile.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;
using SaveResult = DownloadQueue::SaveResult;

namespace {

// The photo folder's location as the server sees it, compared with each request's location();
// PictureFolder names the same folder as an address given to the program.
const QByteArray PicturePath = "s1.pic.photoalbum.test/photos/kestrel/1/";
const QString PictureFolder = u"http://s1.pic.photoalbum.test/photos/kestrel/1/"_s;

// Bytes that a cut or a stall would visibly shorten.
QByteArray PhotoBytes(char seed)
{
    // Byte i is seed + 7·i wrapped into a char; different seeds give different contents, so
    // ReadFile comparisons tell which photo landed where.
    QByteArray bytes(4000, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(seed + i * 7);
    return bytes;
}

QStringList FilesIn(const QString &folder)
{
    // Hidden and system files are listed too, so a leftover temporary file would show; names come
    // sorted.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QStringList LogLines(const Form1 &form)
{
    QStringList lines;
    for (int i = 0; i < form.List3->count(); ++i)
        lines << form.List3->item(i)->text();
    return lines;
}

} // namespace

class TestDownloadQueue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void onlyWholePhotosAreWritten_data();
    void onlyWholePhotosAreWritten();
    void historyRecordsOnlySavedPhotos();
    void unreadableHistoryFetchesNothing();
    void takenNamesAreNumbered();
    void rejectedNameFallsBackToNoname();
    void folderThatCannotBeMade();

    void progressFollowsTheEntryJustSaved();
    void failingEntryIsGivenUpAfterFourRetries();
    void retryWaitsItsTurn();
    void oneWalkAtATime();
    void missingFolderEndsTheRun();

private:
    // Fills the download list with entries below the temporary folder; the timer is
    // running but only the test's own ticks come due.
    void fillQueue(Form1 &form, const QList<std::pair<QString, QString>> &entries);
    // Counts requests whose location is exactly PicturePath followed by the file name.
    int requestsFor(const QByteArray &file) const;
    QString target(const QString &relative) const { return m_dir->filePath(relative); }

    TestServer m_server;
    // Created once for the run; the requests counted below reach m_server through it.
    std::unique_ptr<TestServer::ProxyScope> m_proxy;
    // Replaced in init, so each test writes into an empty folder.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDownloadQueue::initTestCase()
{
    m_proxy = std::make_unique<TestServer::ProxyScope>(m_server);
}

void TestDownloadQueue::init()
{
    // Clears the replies and the request log left by the previous test.
    m_server.reset();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Each test gets a new program path; the history tests rely on a database made in one test not
    // being found in the next.
    ProgramFile::SetProgramPath(m_dir->filePath(u"Pixhaven"_s));
    // A delay unit of zero lets a failed entry be retried on the very next Tick; retryWaitsItsTurn
    // raises it to an hour to see the wait.
    DownloadQueue::SetRetryDelayUnit(0);
}

void TestDownloadQueue::cleanup()
{
    // Both settings are static and outlive the test, so the 60-second stall timeout and the 1000
    // ms retry unit are put back.
    HttpFun::SetStallTimeout(60 * 1000);
    DownloadQueue::SetRetryDelayUnit(1000);
}

void TestDownloadQueue::fillQueue(Form1 &form, const QList<std::pair<QString, QString>> &entries)
{
    // Target paths are relative to TargetFolder, which is the test's temporary folder.
    form.TargetFolder = m_dir->path();
    for (const auto &[file, path] : entries) {
        form.List4.Append(PictureFolder + file);
        auto *item = new QListWidgetItem(path, form.List5);
        // Unchecked marks an entry not yet saved; a saved entry becomes checked, as
        // missingFolderEndsTheRun reads back.
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(Qt::Unchecked);
    }
    form.Timer1->setInterval(24 * 60 * 60 * 1000);
    form.Timer1->start();
}

int TestDownloadQueue::requestsFor(const QByteArray &file) const
{
    int count = 0;
    for (const TestServer::Request &request : m_server.requests())
        count += request.location() == PicturePath + file;
    return count;
}

void TestDownloadQueue::onlyWholePhotosAreWritten_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("cutAfter");
    QTest::addColumn<int>("stallAfter");
    QTest::addColumn<bool>("saved");
    const QByteArray photo = PhotoBytes('a');
    // Only this row serves a full 200 body; each other row fails one way: an error status, a body
    // cut after 1000 of 4000 bytes, a stall after 1000 bytes, or an empty 200 body.
    QTest::newRow("whole photo") << 200 << photo << -1 << -1 << true;
    QTest::newRow("error page") << 500 << "<html>Internal error</html>"_ba << -1 << -1 << false;
    QTest::newRow("not found") << 404 << "<html>Not found</html>"_ba << -1 << -1 << false;
    QTest::newRow("body cut off") << 200 << photo << 1000 << -1 << false;
    QTest::newRow("stalled") << 200 << photo << -1 << 1000 << false;
    QTest::newRow("no bytes") << 200 << QByteArray() << -1 << -1 << false;
}

void TestDownloadQueue::onlyWholePhotosAreWritten()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, cutAfter);
    QFETCH(int, stallAfter);
    QFETCH(bool, saved);
    // The stalled row pauses after 1000 bytes; a 300 ms stall timeout turns that into a failure
    // without a long wait.
    HttpFun::SetStallTimeout(300);
    TestServer::Reply reply = TestServer::Reply::page(body, status);
    // Every row claims a JPEG, so the content type cannot tell a bad reply from a good one.
    reply.contentType = "image/jpeg";
    reply.cutAfter = cutAfter;
    reply.stallAfter = stallAfter;
    m_server.setReply(PicturePath + "1234.jpg", reply);

    const QString path = target(u"Kestrel/My Trip/photo.jpg"_s);
    // An empty album key, as in takenNamesAreNumbered, where saving does not depend on the
    // history.
    const SaveResult result = DownloadQueue::GetFileByURL(PictureFolder + u"1234.jpg"_s, path, {});
    QCOMPARE(result, saved ? SaveResult::Done : SaveResult::Failed);
    // Nothing else, not even a temporary file, is left beside the photo.
    QCOMPARE(FilesIn(target(u"Kestrel/My Trip"_s)),
             saved ? QStringList{u"photo.jpg"_s} : QStringList{});
    // On success the file holds exactly the served bytes.
    if (saved)
        QCOMPARE(ReadFile(path), body);
}

void TestDownloadQueue::historyRecordsOnlySavedPhotos()
{
    // Creates the history database at the path DBFun reports, so the test can ask it about the
    // address.
    QVERIFY(DBFun::CreateSchema(DBFun::DatabasePath()));
    const QString address = PictureFolder + u"1234.jpg"_s;
    const QString path = target(u"Kestrel/My Trip/photo.jpg"_s);

    m_server.setReply(PicturePath + "1234.jpg", TestServer::Reply::page("busy", 503));
    // A 503 fails and leaves the address unknown to the history.
    QCOMPARE(DownloadQueue::GetFileByURL(address, path, u"7"_s), SaveResult::Failed);
    QCOMPARE(DBFun::IsPhotoKnown(address), std::optional<bool>(false));

    m_server.setReply(PicturePath + "1234.jpg", TestServer::Reply::page(PhotoBytes('b')));
    QCOMPARE(DownloadQueue::GetFileByURL(address, path, u"7"_s), SaveResult::Done);
    // Only a saved photo is recorded.
    QCOMPARE(DBFun::IsPhotoKnown(address), std::optional<bool>(true));
    QCOMPARE(ReadFile(path), PhotoBytes('b'));

    // Known now: done without a request and without a second file.
    QCOMPARE(DownloadQueue::GetFileByURL(address, path, u"7"_s), SaveResult::Done);
    // Two requests from the first two calls; the third sent none.
    QCOMPARE(requestsFor("1234.jpg"), 2);
    QCOMPARE(FilesIn(target(u"Kestrel/My Trip"_s)), QStringList{u"photo.jpg"_s});
}

void TestDownloadQueue::unreadableHistoryFetchesNothing()
{
    // An album key but no database file: the history cannot be asked.
    m_server.setReply(PicturePath + "1234.jpg", TestServer::Reply::page(PhotoBytes('c')));
    const QString path = target(u"Kestrel/My Trip/photo.jpg"_s);
    // With an album key and no database, the call fails before sending any request and writes no
    // file.
    QCOMPARE(DownloadQueue::GetFileByURL(PictureFolder + u"1234.jpg"_s, path, u"7"_s),
             SaveResult::Failed);
    QCOMPARE(requestsFor("1234.jpg"), 0);
    QVERIFY(!QFile::exists(path));
}

void TestDownloadQueue::takenNamesAreNumbered()
{
    m_server.setReply(PicturePath + "1234.jpg", TestServer::Reply::page(PhotoBytes('d')));
    const QString path = target(u"Kestrel/My Trip/photo.jpg"_s);
    QVERIFY(QDir().mkpath(target(u"Kestrel/My Trip"_s)));
    // An existing file holds the target name and must stay untouched.
    QVERIFY(WriteFile(path, "left by an earlier run"));

    // Without an album key the same photo is saved every time.
    for (int copy = 0; copy < 2; ++copy)
        QCOMPARE(DownloadQueue::GetFileByURL(PictureFolder + u"1234.jpg"_s, path, {}),
                 SaveResult::Done);
    QCOMPARE(ReadFile(path), "left by an earlier run"_ba);
    // Copies get _000, then _001, inserted before the extension.
    QCOMPARE(ReadFile(target(u"Kestrel/My Trip/photo_000.jpg"_s)), PhotoBytes('d'));
    QCOMPARE(ReadFile(target(u"Kestrel/My Trip/photo_001.jpg"_s)), PhotoBytes('d'));
}

void TestDownloadQueue::rejectedNameFallsBackToNoname()
{
    m_server.setReply(PicturePath + "1234.jpg", TestServer::Reply::page(PhotoBytes('e')));
    // Fits the file system, but not with the temporary file's suffix.
    const QString path = target(u"Kestrel/My Trip/"_s + QString(246, u'a') + u".jpg"_s);
    for (int copy = 0; copy < 2; ++copy)
        QCOMPARE(DownloadQueue::GetFileByURL(PictureFolder + u"1234.jpg"_s, path, {}),
                 SaveResult::Done);
    // The over-long name is replaced by Noname, which is numbered like any taken name on the
    // second save.
    QCOMPARE(FilesIn(target(u"Kestrel/My Trip"_s)),
             (QStringList{u"Noname.jpg"_s, u"Noname_000.jpg"_s}));
    QCOMPARE(ReadFile(target(u"Kestrel/My Trip/Noname_000.jpg"_s)), PhotoBytes('e'));
}

void TestDownloadQueue::folderThatCannotBeMade()
{
    m_server.setReply(PicturePath + "1234.jpg", TestServer::Reply::page(PhotoBytes('f')));
    // A plain file named Kestrel stops the account folder from being made.
    QVERIFY(WriteFile(target(u"Kestrel"_s), "a file where the account folder goes"));
    QCOMPARE(DownloadQueue::GetFileByURL(PictureFolder + u"1234.jpg"_s,
                                         target(u"Kestrel/My Trip/photo.jpg"_s), {}),
             SaveResult::FolderMissing);
    // The folder is checked before any request is sent.
    QCOMPARE(requestsFor("1234.jpg"), 0);
}

void TestDownloadQueue::progressFollowsTheEntryJustSaved()
{
    Form1 form;
    // The queue is a child object of the window, found by its type.
    auto *queue = form.findChild<DownloadQueue *>();
    QVERIFY(queue);
    for (const QByteArray file : {"1.jpg", "2.jpg", "3.jpg", "4.jpg"})
        m_server.setReply(PicturePath + file, TestServer::Reply::page(PhotoBytes(file[0])));
    // Photo 2 answers 503 for the first walk and gets a real body before the second.
    m_server.setReply(PicturePath + "2.jpg", TestServer::Reply::page("busy", 503));
    fillQueue(form, {{u"1.jpg"_s, u"K/A/1.jpg"_s},
                     {u"2.jpg"_s, u"K/A/2.jpg"_s},
                     {u"3.jpg"_s, u"K/A/3.jpg"_s},
                     {u"4.jpg"_s, u"K/A/4.jpg"_s}});
    QSignalSpy progress(form.Label3, &QProgressBar::valueChanged);

    // One Tick walks the whole queue: photos 1, 3 and 4 are saved and photo 2 fails.
    queue->Tick();
    // Three progress changes, one per saved photo; the failed one changes nothing.
    QCOMPARE(progress.size(), 3);
    QCOMPARE(progress.at(0).at(0).toInt(), 2081); // a quarter of 8325
    QCOMPARE(progress.at(1).at(0).toInt(), 6244); // three quarters
    QCOMPARE(progress.at(2).at(0).toInt(), Form1::ProgressFull);
    QCOMPARE(form.List5->item(1)->checkState(), Qt::Unchecked);
    QCOMPARE(form.List5->currentRow(), 3);

    m_server.setReply(PicturePath + "2.jpg", TestServer::Reply::page(PhotoBytes('2')));
    queue->Tick();
    // Progress is the row just saved over the count, not the number saved: row 2 of 4 gives 8325 /
    // 2 = 4162.5, shown as 4163, just as 6243.75 was shown as 6244, so values round to the
    // nearest, halves up.
    QCOMPARE(form.Label3->value(), 4163); // half
    // The current row follows the entry just saved.
    QCOMPARE(form.List5->currentRow(), 1);
    // No finishing line yet, although all four photos are saved by now.
    QVERIFY(!LogLines(form).contains(u"抓完！Q_Q"_s));

    // The tick after the last save ends the run.
    queue->Tick();
    QCOMPARE(form.Label3->value(), Form1::ProgressFull);
    QVERIFY(!form.Timer1->isActive());
    // Ending the run stops the timer and enables the buttons and the album list again.
    QVERIFY(form.Command1->isEnabled() && form.Command2->isEnabled() && form.List1->isEnabled());
    QCOMPARE(LogLines(form).last(), u"抓完！Q_Q"_s);
    // Each file holds the bytes of its own seed, photo 2 included.
    for (const char file : {'1', '2', '3', '4'})
        QCOMPARE(ReadFile(target(u"K/A/"_s + QLatin1Char(file) + u".jpg"_s)), PhotoBytes(file));
}

void TestDownloadQueue::failingEntryIsGivenUpAfterFourRetries()
{
    Form1 form;
    auto *queue = form.findChild<DownloadQueue *>();
    m_server.setReply(PicturePath + "bad.jpg", TestServer::Reply::page("error", 500));
    m_server.setReply(PicturePath + "good.jpg", TestServer::Reply::page(PhotoBytes('g')));
    fillQueue(form, {{u"bad.jpg"_s, u"K/A/bad.jpg"_s}, {u"good.jpg"_s, u"K/A/good.jpg"_s}});

    // Each Tick asks for bad.jpg once: the first try plus four retries make five requests.
    for (int tick = 1; tick <= 5; ++tick) {
        queue->Tick();
        QCOMPARE(requestsFor("bad.jpg"), tick);
    }
    // good.jpg is saved on the first walk and never asked for again.
    QCOMPARE(requestsFor("good.jpg"), 1);
    // Giving up logs a single failure line naming the entry's path.
    QCOMPARE(LogLines(form).filter(u"下載失敗-"_s), QStringList{u"下載失敗-K/A/bad.jpg"_s});
    // After the fifth failure the run is still going.
    QVERIFY(form.Timer1->isActive());

    // The next Tick sends nothing for the given-up entry and ends the run.
    queue->Tick();
    QCOMPARE(requestsFor("bad.jpg"), 5);
    QVERIFY(!form.Timer1->isActive());
    const QStringList log = LogLines(form);
    // The last two lines are the finishing line and the count of failed photos, here 1.
    QCOMPARE(log.mid(log.size() - 2), (QStringList{u"抓完！Q_Q"_s, u"共 1 張相片下載失敗"_s}));
    // The given-up entry stays unchecked, and only good.jpg was written.
    QCOMPARE(form.List5->item(0)->checkState(), Qt::Unchecked);
    QCOMPARE(FilesIn(target(u"K/A"_s)), QStringList{u"good.jpg"_s});
}

void TestDownloadQueue::retryWaitsItsTurn()
{
    Form1 form;
    auto *queue = form.findChild<DownloadQueue *>();
    // An hour per delay unit keeps the failed entry waiting through the second Tick.
    DownloadQueue::SetRetryDelayUnit(60 * 60 * 1000);
    m_server.setReply(PicturePath + "bad.jpg", TestServer::Reply::page("error", 500));
    fillQueue(form, {{u"bad.jpg"_s, u"K/A/bad.jpg"_s}});
    queue->Tick();
    queue->Tick();
    // Only the first walk's request: the retry has not come due.
    QCOMPARE(requestsFor("bad.jpg"), 1);
    QVERIFY(form.Timer1->isActive());
}

void TestDownloadQueue::oneWalkAtATime()
{
    Form1 form;
    auto *queue = form.findChild<DownloadQueue *>();
    QStringList files;
    QList<std::pair<QString, QString>> entries;
    for (int i = 1; i <= 3; ++i) {
        const QByteArray file = QByteArray::number(i) + ".jpg";
        TestServer::Reply reply = TestServer::Reply::page(PhotoBytes(char('0' + i)));
        // Each photo takes 500 ms to serve, long enough for several 100 ms ticks.
        reply.delayMs = 500;
        m_server.setReply(PicturePath + file, reply);
        entries.append({QString::fromLatin1(file), u"K/A/"_s + QString::fromLatin1(file)});
        files << QString::fromLatin1(file);
    }
    fillQueue(form, entries);
    // Ticks that come due while each photo is fetched.
    QTimer nested;
    nested.setInterval(100);
    // These ticks can fire only while the fetch runs the event loop; one request per photo shows
    // they start no second walk over the same queue.
    connect(&nested, &QTimer::timeout, queue, &DownloadQueue::Tick);
    nested.start();
    queue->Tick();
    nested.stop();

    for (const QString &file : files)
        QCOMPARE(requestsFor(file.toLatin1()), 1);
    // All three saved once, with no numbered copies.
    QCOMPARE(FilesIn(target(u"K/A"_s)), files);
}

void TestDownloadQueue::missingFolderEndsTheRun()
{
    Form1 form;
    auto *queue = form.findChild<DownloadQueue *>();
    for (const QByteArray file : {"1.jpg", "2.jpg", "3.jpg"})
        m_server.setReply(PicturePath + file, TestServer::Reply::page(PhotoBytes(file[0])));
    QVERIFY(QDir().mkpath(target(u"K"_s)));
    // A plain file where album folder B goes, so entry 2 cannot get its folder.
    QVERIFY(WriteFile(target(u"K/B"_s), "a file where the album folder goes"));
    fillQueue(
        form,
        {{u"1.jpg"_s, u"K/A/1.jpg"_s}, {u"2.jpg"_s, u"K/B/2.jpg"_s}, {u"3.jpg"_s, u"K/B/3.jpg"_s}});
    // Progress is set to 0 first, so a full bar afterwards must come from ending the run.
    form.SetProgress(0);

    queue->Tick();
    // Entry 1 is saved, then entry 2's missing folder ends the whole run with this log line.
    QCOMPARE(LogLines(form).last(), u"無法寫入檔案，作業終止"_s);
    QVERIFY(!form.Timer1->isActive());
    QVERIFY(form.Command1->isEnabled() && form.Command2->isEnabled() && form.List1->isEnabled());
    QCOMPARE(form.Label3->value(), Form1::ProgressFull);
    // Only the photo saved before the failure is checked.
    QCOMPARE(form.List5->item(0)->checkState(), Qt::Checked);
    QCOMPARE(form.List5->item(1)->checkState(), Qt::Unchecked);
    QCOMPARE(form.List5->item(2)->checkState(), Qt::Unchecked);
    // Neither photo of folder B is asked for.
    QCOMPARE(requestsFor("2.jpg") + requestsFor("3.jpg"), 0);
}

QTEST_MAIN(TestDownloadQueue)
#include "tst_downloadqueue.moc"

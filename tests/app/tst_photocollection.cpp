/*
 * End-to-end download runs against a demo copy of a photo site. Each test lists an account's
 * albums with "確定", selects albums and gives passwords for locked ones, presses "開始抓取", and waits
 * until the buttons and album list are enabled again with the progress bar full. It then checks
 * the activity log, the download list's rows, the entries the queue's run fetched, and the files
 * written under the dl folder. verifySavedFiles fetches each entry's address again and compares
 * every folder's contents as a set of byte strings. DemoCopy gives each test a fresh case in init
 * and ends it in cleanup; faults and request counts come from its site.
 */
#include "Control.h"
#include "DemoCopy.h"
#include "TestFiles.h"

#include "Fetch.h"
#include "app/DownloadListModel.h"
#include "app/DownloadQueue.h"
#include "app/Form1.h"
#include "app/ListedAlbums.h"
#include "db/DBFun.h"
#include "run/CopyRun.h"
#include "settings/ProgramHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using Fault = DemoSite::Fault;

// Lets Fault::Kind be held in a QVariant, which QTest data columns and QFETCH need.
Q_DECLARE_METATYPE(DemoSite::Fault::Kind)

namespace {

// Album titles as the demo site lists them; locked albums carry the (需密碼) prefix, which the log
// lines for refused albums leave out.
const QString Private = u"(需密碼)私人相簿"_s;
const QString Family = u"(需密碼)家人"_s;
const QString Garden = u"(需密碼)Secret Garden"_s;
const QString Media = u"影音收藏"_s;
const QString Gifs = u"GIF 與短檔名"_s;
const QString Originals = u"原始圖檔 Originals"_s;
const QString Coffee = u"Coffee shops"_s;
const QString Unsorted = u"未分類相片"_s;
const QString Kyoto = u"Trip to Kyoto"_s;

QStringList logLines(const Form1 &form)
{
    QStringList lines;
    for (int i = 0; i < control<ActivityLog>(form, "List3")->count(); ++i)
        lines << control<ActivityLog>(form, "List3")->item(i)->text();
    return lines;
}

QStringList filesIn(const QString &folder)
{
    // Hidden and system files are included so that any stray file counts, and the names are
    // sorted.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The download list as the window shows it.
int rows(const Form1 &form)
{
    // Counted from the view's model, so the list as shown is what gets checked.
    return control<QListView>(form, "List5")->model()->rowCount();
}

QString rowText(const Form1 &form, int row)
{
    return control<QListView>(form, "List5")->model()->index(row, 0).data().toString();
}

// Only a full check counts; any other check state reads as false.
bool rowChecked(const Form1 &form, int row)
{
    return control<QListView>(form, "List5")
               ->model()
               ->index(row, 0)
               .data(Qt::CheckStateRole)
               .value<Qt::CheckState>() == Qt::Checked;
}

// What the run behind the list fetched for the row.
const CopyEntry &entry(const Form1 &form, int row)
{
    // The test relies on row i of the list being entry i of the run.
    return form.queue().run()->entries().at(row);
}

} // namespace

class TestPhotoCollection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void savesLockedAndUnlockedAlbums();
    void refusedAlbumsAreSkipped();
    void nothingSelected();
    void originalsAreFound();
    void secondRunSkipsWithHistoryAndNumbersWithout();
    void longAndOddCaptionsMakeUsableNames();
    void accountFolderStaysInsideTheDownloadFolder();
    void failedPhotoIsGivenUp();
    void folderThatCannotBeMadeEndsTheRun();

private:
    // Lists the account's albums with "確定" and selects the albums named, each locked
    // one with its password.
    void listAndSelect(Form1 &form, const QString &account,
                       const QList<std::pair<QString, QString>> &albums);
    // Presses "開始抓取" and waits for the download run to end.
    void collectAndDownload(Form1 &form);
    void waitForRunEnd(Form1 &form);
    // Every entry is checked and its file holds exactly what the site serves for it.
    void verifySavedFiles(const Form1 &form);
    QString downloaded(const QString &relative) const;
    int pictureRequests() const;

    DemoCopy m_demo;
    QString m_program; // the program file the window runs as
};

void TestPhotoCollection::initTestCase()
{
    QVERIFY(m_demo.start());
}

void TestPhotoCollection::init()
{
    QVERIFY(m_demo.beginCase());
    m_program = m_demo.path(u"Pixhaven"_s);
}

void TestPhotoCollection::cleanup()
{
    m_demo.endCase();
}

void TestPhotoCollection::listAndSelect(Form1 &form, const QString &account,
                                        const QList<std::pair<QString, QString>> &albums)
{
    // A trailing separator is added, because downloadFolder is kept ending in one.
    form.program().downloadFolder = m_demo.path(u"dl"_s) + QDir::separator();
    form.setRetryDelayUnit(10);
    control<AccountBox>(form, "Text1")->setText(account);
    control<QPushButton>(form, "Command2")->click();
    QTRY_VERIFY_WITH_TIMEOUT(control<AccountBox>(form, "Text1")->isEnabled(), 60 * 1000);
    QVERIFY2(control<QListWidget>(form, "List1")->count() > 0, "the account lists no albums");
    // Each title must match exactly one List1 row. Its password goes into the albums() entry at
    // that row, so List1 rows and album entries must line up; an empty password means none was
    // given.
    for (const auto &[title, password] : albums) {
        const QList<QListWidgetItem *> found =
            control<QListWidget>(form, "List1")->findItems(title, Qt::MatchExactly);
        QVERIFY2(found.size() == 1, qPrintable(title));
        found.first()->setSelected(true);
        form.albums().entry(control<QListWidget>(form, "List1")->row(found.first())).password =
            password;
    }
}

void TestPhotoCollection::collectAndDownload(Form1 &form)
{
    control<QPushButton>(form, "Command1")->click();
    waitForRunEnd(form);
}

void TestPhotoCollection::waitForRunEnd(Form1 &form)
{
    // Command2 is enabled again only at the end of a run; 120 seconds bounds a whole download.
    QTRY_VERIFY_WITH_TIMEOUT(control<QPushButton>(form, "Command2")->isEnabled(), 120 * 1000);
    QVERIFY(!control<QTimer>(form, "Timer1")->isActive());
    QVERIFY(control<QPushButton>(form, "Command1")->isEnabled() &&
            control<QPushButton>(form, "Command2")->isEnabled() &&
            control<QListWidget>(form, "List1")->isEnabled());
    QCOMPARE(control<QProgressBar>(form, "Label3")->value(), DownloadQueue::ProgressFull);
}

void TestPhotoCollection::verifySavedFiles(const Form1 &form)
{
    // Entries of one folder may share a name and be saved under numbered names, so each
    // folder is compared as a whole: its files hold exactly the bytes served for them.
    QMap<QString, QList<QByteArray>> served;
    for (int i = 0; i < rows(form); ++i) {
        const QString path = rowText(form, i);
        QVERIFY2(rowChecked(form, i), qPrintable(path));
        // The body is fetched again to learn the bytes to expect; a non-200 or empty reply would
        // make the comparison prove nothing.
        const Transfer::Result reply =
            fetch(Transfer::get(entry(form, i).address, Transfer::Kind::Page));
        QCOMPARE(reply.status, 200);
        QVERIFY(!reply.body.isEmpty());
        // Grouped by the folder of the row's path below dl.
        served[QFileInfo(downloaded(path)).path()] << reply.body;
    }
    for (auto folder = served.begin(); folder != served.end(); ++folder) {
        QList<QByteArray> saved;
        for (const QString &name : filesIn(folder.key()))
            saved << readFile(folder.key() + QDir::separator() + name);
        // Both sides are sorted, so numbered names may pair with any entry: when two captions
        // collide and are saved as X.jpg and X_000.jpg, the folder still matches whichever file
        // holds which bytes.
        std::sort(saved.begin(), saved.end());
        std::sort(folder->begin(), folder->end());
        QVERIFY2(saved == *folder, qPrintable(folder.key()));
    }
}

QString TestPhotoCollection::downloaded(const QString &relative) const
{
    return m_demo.path(u"dl/"_s + relative);
}

int TestPhotoCollection::pictureRequests() const
{
    int count = 0;
    for (const DemoSite::Request &request : m_demo.site().requests())
        count += request.address.contains(u".pic.photoalbum.test/"_s);
    return count;
}

void TestPhotoCollection::savesLockedAndUnlockedAlbums()
{
    Form1 form(m_program);
    listAndSelect(form, u"Kestrel"_s, {{Private, u"kestrel"_s}, {Media, {}}, {Gifs, {}}});
    collectAndDownload(form);

    const QStringList log = logLines(form);
    for (const QString &title : {Private, Media, Gifs})
        QVERIFY2(log.contains(u'(' + title + u")清單抓取完成"_s), qPrintable(title));
    // The removed video's photo page names no file: it is left out, and said so.
    QVERIFY(log.contains(u"相片頁沒有檔案，已略過-"_s + Media + u"/已移除的影片"_s));
    // 17 entries in all, as the log announces and as the list shows.
    QVERIFY(log.contains(u"開始抓取相片...(17)"_s));
    QCOMPARE(log.last(), u"抓完！Q_Q"_s);
    QCOMPARE(rows(form), 17);
    for (int i = 0; i < rows(form); ++i) // no history database, no album keys
        QVERIFY(entry(form, i).albumKey.isEmpty());
    verifySavedFiles(form);

    // All six photos of the locked album are saved once its password is accepted.
    QCOMPARE(filesIn(downloaded(u"Kestrel/"_s + Private)).size(), 6);
    QVERIFY(QFile::exists(downloaded(u"Kestrel/(需密碼)私人相簿/生日派對開始了.jpg"_s)));
    // Marked photos are saved from the file their photo page names, with no extension.
    QVERIFY(QFile::exists(downloaded(u"Kestrel/影音收藏/My clip"_s)));
    int media = 0;
    for (int i = 0; i < rows(form); ++i)
        media += entry(form, i).address.contains(u"/media/"_s);
    // Four entries are fetched from media addresses.
    QCOMPARE(media, 4);
    // Short captions take the picture's file name.
    for (const QString &name : {u"ab.jpg"_s, u"x.gif.jpg"_s, u"Short.jpg"_s})
        QVERIFY2(QFile::exists(downloaded(u"Kestrel/GIF 與短檔名/"_s + name)), qPrintable(name));
}

void TestPhotoCollection::refusedAlbumsAreSkipped()
{
    Form1 form(m_program);
    // Family has a wrong password and Garden has none, so only Unsorted's 4 photos remain.
    listAndSelect(form, u"Kestrel"_s, {{Family, u"wrong"_s}, {Garden, {}}, {Unsorted, {}}});
    collectAndDownload(form);

    const QStringList log = logLines(form);
    QVERIFY(log.contains(u"密碼錯誤-家人"_s));
    QVERIFY(log.contains(u"未輸入密碼-Secret Garden"_s));
    QVERIFY(!log.contains(u'(' + Family + u")清單抓取完成"_s));
    QCOMPARE(rows(form), 4);
    for (int i = 0; i < rows(form); ++i)
        QVERIFY(rowText(form, i).startsWith(u"Kestrel/未分類相片/"_s));
    verifySavedFiles(form);
    // No folder is made for a refused album.
    QVERIFY(!QDir(downloaded(u"Kestrel/"_s + Family)).exists());
}

void TestPhotoCollection::nothingSelected()
{
    Form1 form(m_program);
    listAndSelect(form, u"Kestrel"_s, {});
    // With no album selected nothing starts: the log says so, and the controls are checked at once
    // without waiting.
    control<QPushButton>(form, "Command1")->click();
    QCOMPARE(logLines(form).last(), u"請選擇相簿"_s);
    QVERIFY(control<QPushButton>(form, "Command1")->isEnabled() &&
            control<QPushButton>(form, "Command2")->isEnabled() &&
            control<QListWidget>(form, "List1")->isEnabled());

    // A refused album alone leaves nothing to fetch.
    listAndSelect(form, u"Kestrel"_s, {{Family, u"wrong"_s}});
    collectAndDownload(form);
    QCOMPARE(logLines(form).last(), u"沒有任何相片可抓取"_s);
}

void TestPhotoCollection::originalsAreFound()
{
    Form1 form(m_program);
    listAndSelect(form, u"Kestrel"_s, {{Originals, {}}});
    // Check1 turns on the search for originals before the run starts.
    control<QCheckBox>(form, "Check1")->setChecked(true);
    collectAndDownload(form);

    const QStringList log = logLines(form);
    const qsizetype probing = log.indexOf(u"嘗試找尋原始圖檔..."_s);
    const qsizetype probed = log.indexOf(u"原始圖檔尋找完成..."_s);
    // The search must begin and then end, in that order.
    QVERIFY(probing >= 0 && probed > probing);
    QCOMPARE(rows(form), 6);
    for (int i = 0; i < rows(form); ++i) {
        QVERIFY(log.contains(rowText(form, i) + u" 找到原始圖檔"_s));
        // Each row's fetched address must end in a file name starting with o.
        QVERIFY2(entry(form, i).address.section(u'/', -1).startsWith(u'o'),
                 qPrintable(entry(form, i).address));
    }
    verifySavedFiles(form);
}

void TestPhotoCollection::secondRunSkipsWithHistoryAndNumbersWithout()
{
    // Creating the schema first gives the run a history database, so entries get album keys and
    // their file names are recorded.
    QVERIFY(DBFun::CreateSchema(ProgramHome::databasePath(m_program)));
    Form1 form(m_program);
    listAndSelect(form, u"Kestrel"_s, {{Coffee, {}}});
    collectAndDownload(form);
    QCOMPARE(rows(form), 2);
    QVERIFY(!entry(form, 0).albumKey.isEmpty());
    verifySavedFiles(form);
    const QStringList first = filesIn(downloaded(u"Kestrel/Coffee shops"_s));
    QCOMPARE(first, (QStringList{u"Coffee shops 1.jpg"_s, u"Coffee shops 2.jpg"_s}));
    const std::optional<QHash<QString, QString>> recorded = DBFun::RecordedFileNames(
        ProgramHome::databasePath(m_program), {entry(form, 0).address, entry(form, 1).address});
    QVERIFY(recorded && recorded->size() == 2);

    // With the history: every photo is done at once, nothing fetched, nothing written.
    QVERIFY(m_demo.site().clearRequests());
    collectAndDownload(form);
    QCOMPARE(logLines(form).last(), u"抓完！Q_Q"_s);
    QCOMPARE(pictureRequests(), 0);
    QCOMPARE(filesIn(downloaded(u"Kestrel/Coffee shops"_s)), first);

    // Without it: numbered copies beside the first ones, which stay as they were.
    QVERIFY(QFile::remove(ProgramHome::databasePath(m_program)));
    const QByteArray firstBytes =
        readFile(downloaded(u"Kestrel/Coffee shops/Coffee shops 1.jpg"_s));
    listAndSelect(form, u"Kestrel"_s, {{Coffee, {}}});
    collectAndDownload(form);
    QVERIFY(entry(form, 0).albumKey.isEmpty());
    QCOMPARE(filesIn(downloaded(u"Kestrel/Coffee shops"_s)),
             (QStringList{u"Coffee shops 1.jpg"_s, u"Coffee shops 1_000.jpg"_s,
                          u"Coffee shops 2.jpg"_s, u"Coffee shops 2_000.jpg"_s}));
    QCOMPARE(readFile(downloaded(u"Kestrel/Coffee shops/Coffee shops 1.jpg"_s)), firstBytes);
    QCOMPARE(readFile(downloaded(u"Kestrel/Coffee shops/Coffee shops 1_000.jpg"_s)), firstBytes);
}

void TestPhotoCollection::longAndOddCaptionsMakeUsableNames()
{
    Form1 form(m_program);
    listAndSelect(form, u"Kestrel"_s, {{Kyoto, {}}});
    collectAndDownload(form);
    verifySavedFiles(form);

    const QStringList files = filesIn(downloaded(u"Kestrel/Trip to Kyoto"_s));
    // Fifteen files, and none falls back to Noname.jpg.
    QCOMPARE(files.size(), 15);
    QVERIFY(!files.contains(u"Noname.jpg"_s));
    for (const QString &name :
         {u"Temple gate.jpg"_s, u"Temple gate_000.jpg"_s, u"Temple gate_001.jpg"_s,
          u"TokyoOsaka day 2.jpg"_s, u"Sunset over the Kamo river.jpg"_s})
        QVERIFY2(files.contains(name), qPrintable(name));
    // The caption of about a hundred Chinese characters is cut to fit, not replaced.
    const QStringList cut = files.filter(u"清晨的鴨川河畔"_s);
    QCOMPARE(cut.size(), 1);
    // encodeName gives the name's bytes on disk, at most 255; more than 60 characters shows the
    // caption was cut, not swapped for a short name.
    QVERIFY(QFile::encodeName(cut.first()).size() <= 255);
    QVERIFY(cut.first().size() > 60);
}

void TestPhotoCollection::accountFolderStaysInsideTheDownloadFolder()
{
    Form1 form(m_program);
    // An account containing "../" must not climb out of dl: the demo folder holds only dl, and the
    // account folder is named "..Owl" with the separator dropped.
    listAndSelect(form, u"../Owl"_s, {{u"夜間飛行"_s, {}}});
    collectAndDownload(form);
    verifySavedFiles(form);
    QCOMPARE(QDir(m_demo.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{u"dl"_s});
    QCOMPARE(filesIn(downloaded(u"..Owl/夜間飛行"_s)).size(), 2);
}

// Photos that keep failing are given up: their entries stay unchecked, the log names
// each and counts them at the end, and the run ends as usual.
void TestPhotoCollection::failedPhotoIsGivenUp()
{
    Form1 form(m_program);
    listAndSelect(form, u"Kestrel"_s, {{Coffee, {}}, {Unsorted, {}}});
    // The Coffee shops address comes from the listing, found through its List1 row; the part after
    // &book= names the album's path on the site.
    const QString coffee = form.albums()
                               .listing()
                               .albums[control<QListWidget>(form, "List1")
                                           ->row(control<QListWidget>(form, "List1")
                                                     ->findItems(Coffee, Qt::MatchExactly)
                                                     .first())]
                               .address;
    const QString book = coffee.section(u"&book="_s, 1);
    QVERIFY(!book.isEmpty());
    const Fault failing{.kind = Fault::Kind::Status,
                        .address = u"/photos/kestrel/"_s + book + u'/',
                        .partial = true};
    // Added after the listing, so only the download run meets this fault.
    QVERIFY(m_demo.site().addFault(failing));
    collectAndDownload(form);

    const QStringList log = logLines(form);
    QCOMPARE(rows(form), 6);
    for (int i = 0; i < rows(form); ++i) {
        const bool inCoffee = rowText(form, i).startsWith(u"Kestrel/Coffee shops/"_s);
        QCOMPARE(rowChecked(form, i), !inCoffee);
        QCOMPARE(log.contains(u"下載失敗-"_s + rowText(form, i)), inCoffee);
    }
    // The usual end line comes second to last, followed by the count of given-up photos: Coffee's
    // 2 of the 6 rows.
    QCOMPARE(log.at(log.size() - 2), u"抓完！Q_Q"_s);
    QCOMPARE(log.last(), u"有 2 張相片下載失敗"_s);
    QVERIFY(filesIn(downloaded(u"Kestrel/Coffee shops"_s)).isEmpty());
    QCOMPARE(filesIn(downloaded(u"Kestrel/"_s + Unsorted)).size(), 4);
}

void TestPhotoCollection::folderThatCannotBeMadeEndsTheRun()
{
    Form1 form(m_program);
    listAndSelect(form, u"Kestrel"_s, {{Coffee, {}}});
    // A plain file takes the album folder's name, so that folder can't be made. The run must stop
    // before fetching any picture and leave every row unchecked.
    QVERIFY(QDir().mkpath(downloaded(u"Kestrel"_s)));
    QFile blocker(downloaded(u"Kestrel/Coffee shops"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    collectAndDownload(form);
    QCOMPARE(logLines(form).last(), u"無法寫入檔案，作業終止"_s);
    QCOMPARE(pictureRequests(), 0);
    for (int i = 0; i < rows(form); ++i)
        QVERIFY(!rowChecked(form, i));
}

QTEST_MAIN(TestPhotoCollection)
#include "tst_photocollection.moc"

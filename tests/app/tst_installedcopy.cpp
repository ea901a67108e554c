// The window of an installed copy: the program sits in a folder that the user may not
// write into, and the user has a home of the test's own. The history and the photos go
// into that home, the settings window's folders lead there, "立即檢查" only tells of a
// newer build, and nothing the window does writes into the program's folder.

#include "Control.h"
#include "DemoSite.h"
#include "ModalWindow.h"
#include "TestFiles.h"
#include "TestHome.h"

#include "app/Form1.h"
#include "app/Form2.h"
#include "app/MessageBox.h"
#include "db/DBFun.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Program image ending in the suffix 1234ABCD, which startsWithItsFilesInTheHome expects as
// form.program().identity and which the "this build" row offers as the served build.
const QByteArray Program = "an installed program image" + QByteArray("1234ABCD");
const QString Coffee = u"Coffee shops"_s;

// Texts of the List3 activity log, from top to bottom.
QStringList logLines(const Form1 &form)
{
    QStringList lines;
    for (int i = 0; i < control<ActivityLog>(form, "List3")->count(); ++i)
        lines << control<ActivityLog>(form, "List3")->item(i)->text();
    return lines;
}

// The FileName of every Photo row of the history, in order.
QStringList recordedFiles(const QString &path)
{
    QStringList files;
    {
        // A named connection is used so it can't collide with any default connection. The inner
        // block destroys database and query before removeDatabase, which otherwise warns that the
        // connection is still in use.
        QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"inspect"_s);
        database.setDatabaseName(path);
        QSqlQuery query(database);
        // If the open or the query fails, the result is an empty list instead of a test failure.
        if (database.open() && query.exec(u"SELECT FileName FROM Photo ORDER BY rowid"_s)) {
            while (query.next())
                files << query.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(u"inspect"_s);
    return files;
}

} // namespace

class TestInstalledCopy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void startsWithItsFilesInTheHome();
    void saysWhenNoHistoryCanBeMade();
    void copiesIntoThePicturesFolder();
    void checkNowReplacesNothing_data();
    void checkNowReplacesNothing();
    void settingsWindowLeadsToThePicturesFolder();
    void resetWritesIntoTheHome();

private:
    // Paths below the test home; pictures and history are where an installed copy is expected to
    // put photos and the history database.
    QString home(const QString &relative) const { return m_home->filePath(relative); }
    QString pictures() const { return home(u"Pictures/Pixhaven"_s); }
    QString history() const { return home(u".local/share/Pixhaven/UserDB.dat"_s); }
    bool requested(const QString &address) const;

    // Lives for the whole test case and holds the update file the demo site offers.
    QTemporaryDir m_dir;
    QString m_update; // the build the demo site offers
    std::unique_ptr<DemoSite> m_site;
    std::unique_ptr<ReadOnlyFolder> m_program;
    std::unique_ptr<TestHome> m_home;
    QStringList m_messages; // title, then text, for every message box
};

// Writes the update file and starts the demo site with it, so "立即檢查" has a build to compare
// against; checkNowReplacesNothing rewrites the file's suffix for each row.
void TestInstalledCopy::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_update = m_dir.filePath(u"next-build"_s);
    QVERIFY(writeFile(m_update, "a newer program image" + QByteArray("NEWBUILD")));
    m_site = std::make_unique<DemoSite>(QStringList{u"--update-file"_s, m_update});
    QVERIFY(m_site->isRunning());
}

// Each test gets a fresh home and a protected program folder holding only the Pixhaven image.
void TestInstalledCopy::init()
{
    QVERIFY(m_site->reset());
    m_home = std::make_unique<TestHome>();
    QVERIFY(m_home->isValid());
    m_program = std::make_unique<ReadOnlyFolder>(
        m_home->filePath(u"usr/bin"_s), QMap<QString, QByteArray>{{u"Pixhaven"_s, Program}});
    QVERIFY(m_program->isMade());
    // If this process can write into the protected folder anyway, writes into it can't be ruled
    // out, so the test is skipped.
    if (!m_program->isProtected())
        QSKIP("The file system lets this process write whatever it protects");
    m_messages.clear();
    MessageBox::setHook(
        [this](const QString &title, const QString &text) { m_messages << title << text; });
}

// m_program is released before m_home because the program folder lies inside the home.
void TestInstalledCopy::cleanup()
{
    MessageBox::setHook({});
    m_program.reset();
    m_home.reset();
}

// True if any request recorded by the site went to exactly this address.
bool TestInstalledCopy::requested(const QString &address) const
{
    for (const DemoSite::Request &request : m_site->requests()) {
        if (request.address == address)
            return true;
    }
    return false;
}

// Only constructing the form is needed for these checks: the download folder and the history path
// lie in the home, a history database is made there, and the program folder is left byte for byte
// as it was.
void TestInstalledCopy::startsWithItsFilesInTheHome()
{
    Form1 form(m_program->filePath(u"Pixhaven"_s));

    QCOMPARE(form.program().downloadFolder, pictures() + u'/');
    QString why;
    // why receives the reason when the file isn't a history database, and it is printed with the
    // failure.
    QVERIFY2(DBFun::IsHistoryDatabase(readFile(history()), &why), qPrintable(why));
    QCOMPARE(form.program().historyPath, history());
    QCOMPARE(m_program->contents(), (QMap<QString, QByteArray>{{u"Pixhaven"_s, Program}}));
    QCOMPARE(form.program().identity, u"1234ABCD"_s);
}

void TestInstalledCopy::saysWhenNoHistoryCanBeMade()
{
    // The data folder would have to be made inside a file.
    QVERIFY(writeFile(home(u"data"_s), "a file"));
    // XDG_DATA_HOME points at a plain file, so data/Pixhaven can't be made under it.
    m_home->set("XDG_DATA_HOME", home(u"data"_s).toLocal8Bit());

    Form1 form(m_program->filePath(u"Pixhaven"_s));

    // The failure is logged once, with the full path, and the form still starts; the download
    // folder is unaffected.
    QCOMPARE(logLines(form),
             QStringList{u"無法建立下載紀錄資料庫："_s + home(u"data/Pixhaven/UserDB.dat"_s)});
    QCOMPARE(form.program().downloadFolder, pictures() + u'/');
}

void TestInstalledCopy::copiesIntoThePicturesFolder()
{
    Form1 form(m_program->filePath(u"Pixhaven"_s));
    control<AccountBox>(form, "Text1")->setText(u"Kestrel"_s);
    control<QPushButton>(form, "Command2")->click();
    QTRY_VERIFY_WITH_TIMEOUT(control<AccountBox>(form, "Text1")->isEnabled(), 60 * 1000);
    const QList<QListWidgetItem *> album =
        control<QListWidget>(form, "List1")->findItems(Coffee, Qt::MatchExactly);
    QCOMPARE(album.size(), 1);
    album.first()->setSelected(true);
    control<QPushButton>(form, "Command1")->click();
    // The run is done when the last log line reads 抓完！Q_Q. While the log is empty the index is -1,
    // and value() then gives an empty string instead of failing.
    QTRY_COMPARE_WITH_TIMEOUT(
        logLines(form).value(control<ActivityLog>(form, "List3")->count() - 1), u"抓完！Q_Q"_s,
        60 * 1000);

    const QString folder = pictures() + u"/Kestrel/"_s + Coffee;
    const QStringList saved = QDir(folder).entryList(QDir::Files, QDir::Name);
    QCOMPARE(saved.size(), 2);
    QStringList recorded = recordedFiles(history());
    // Sorted so that the history's row order doesn't matter; the history is expected to hold
    // absolute paths.
    recorded.sort();
    QCOMPARE(recorded, (QStringList{folder + u'/' + saved[0], folder + u'/' + saved[1]}));
    QCOMPARE(m_program->contents(), (QMap<QString, QByteArray>{{u"Pixhaven"_s, Program}}));
}

void TestInstalledCopy::checkNowReplacesNothing_data()
{
    QTest::addColumn<QByteArray>("offered");
    QTest::addColumn<QString>("message");
    // offered is the suffix of the build the site serves: a different suffix must only be
    // announced, while the same suffix gives the up-to-date message.
    QTest::newRow("newer build") << QByteArray("5EED0002")
                                 << u"已有較新的版本。這份 Pixhaven 是以系統套件安裝的，"
                                    "更新會隨系統的套件一起提供"_s;
    QTest::newRow("this build") << QByteArray("1234ABCD") << u"您的版本目前為最新的，無需更新"_s;
}

void TestInstalledCopy::checkNowReplacesNothing()
{
    QFETCH(QByteArray, offered);
    QFETCH(QString, message);
    QVERIFY(writeFile(m_update, "a newer program image" + offered));
    Form1 form(m_program->filePath(u"Pixhaven"_s));
    // Snapshot of every file under the home, compared after the check to show that nothing was
    // written.
    const QMap<QString, QByteArray> before = filesBelow(m_home->path());

    Form2 window(&form, form.program());
    control<QPushButton>(window, "Command2")->click();

    QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 2, 60 * 1000);
    QCOMPARE(m_messages, (QStringList{u"Pixhaven"_s, message}));
    QVERIFY(requested(u"http://pixhaven.maker.test/?VerCheck"_s));
    // Neither the program image nor its signature may be fetched.
    QVERIFY(!requested(u"http://pixhaven.maker.test/?Pixhaven"_s));
    QVERIFY(!requested(u"http://pixhaven.maker.test/?PixhavenSig"_s));
    QCOMPARE(filesBelow(m_home->path()), before);
}

void TestInstalledCopy::settingsWindowLeadsToThePicturesFolder()
{
    Form1 form(m_program->filePath(u"Pixhaven"_s));
    // A chosen folder that is gone gives the pictures folder, made so it can be shown.
    form.program().downloadFolder = home(u"gone/"_s);
    // Form2::open runs the settings window modally; the callback closes it at once, and by then
    // the folder must already be corrected and made.
    ModalWindow settings([](QWidget *window) { window->close(); });
    Form2::open(&form, form.program(), {});
    QVERIFY(settings.ran());
    QCOMPARE(form.program().downloadFolder, pictures() + u'/');
    QVERIFY(QDir(pictures()).exists());

    QVERIFY(QDir().mkpath(home(u"elsewhere"_s)));
    // Second case: an existing folder elsewhere, with the pictures folder removed. "當前目錄" must
    // lead back to pictures and make it again, and Dir1's current item carries the path, without a
    // trailing slash, in UserRole.
    form.program().downloadFolder = home(u"elsewhere/"_s);
    QVERIFY(QDir(pictures()).removeRecursively());
    Form2 window(&form, form.program());
    control<QPushButton>(window, "Command1")->click(); // "當前目錄"
    QCOMPARE(form.program().downloadFolder, pictures() + u'/');
    QVERIFY(QDir(pictures()).exists());
    QCOMPARE(control<QListWidget>(window, "Dir1")->currentItem()->data(Qt::UserRole).toString(),
             pictures());
}

void TestInstalledCopy::resetWritesIntoTheHome()
{
    Form1 form(m_program->filePath(u"Pixhaven"_s));
    // A registration returns 1 before the reset; the second registration, under another name after
    // the reset, must return 1 again.
    QCOMPARE(DBFun::RegisterAccount(history(), u"Kestrel"_s), 1);

    Form2 window(&form, form.program());
    control<QPushButton>(window, "Command4")->click(); // "重置資料庫"

    QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 2, 60 * 1000);
    QCOMPARE(m_messages, (QStringList{u"Pixhaven"_s, u"Done"_s}));
    // The reset is expected to fetch the database from the site, not to build it locally.
    QVERIFY(requested(u"http://pixhaven.maker.test/?PixhavenDB"_s));
    // A fresh history: the account is registered anew.
    QCOMPARE(DBFun::RegisterAccount(history(), u"Wren"_s), 1);
    QCOMPARE(m_program->contents(), (QMap<QString, QByteArray>{{u"Pixhaven"_s, Program}}));
}

QTEST_MAIN(TestInstalledCopy)
#include "tst_installedcopy.moc"

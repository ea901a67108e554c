/*
 * Drives the main window's album listing against the bundled demo site and checks what it lists,
 * which pages it requests, what it logs and what it leaves in the history database. One DemoSite
 * serves the whole run and is reset before each test, which also deletes the database at the
 * program's path so that no test starts with a history it did not make. Each test builds a Form1
 * for a program file in a temporary folder and lists through list(), which returns only once the
 * account box is enabled again. Helpers open that same database through their own named QSQLITE
 * connections to change it or count its rows beside the window.
 */
#include "Control.h"
#include "DemoSite.h"
#include "TestFiles.h"
#include "WriteProtection.h"
#include "app/Form1.h"
#include "app/ListedAlbums.h"
#include "app/MessageBox.h"
#include "db/DBFun.h"
#include "settings/ProgramHome.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The album listing ("確定") in the main window, against the demo site. Kestrel has 45
// albums on three list pages, each with a cover; its 11th album has no "&book=" number.
// Wren's list has one cover less than albums; Sparrow has no albums at all.
// What the window adds to each album listed, in list order.
QList<ListedAlbums::Entry> entries(const Form1 &form)
{
    QList<ListedAlbums::Entry> all;
    // Entries are read by index up to count(), so the result is what the window holds at the
    // moment of the call.
    for (int k = 0; k < form.albums().count(); ++k)
        all << form.albums().entry(k);
    return all;
}

class TestAlbumListing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void accountLength_data();
    void accountLength();
    void todaysDate_data();
    void todaysDate();
    void albumsOfThreePagesInOrder();
    void coverAddresses_data();
    void coverAddresses();
    void databaseKeysStayTheSame();
    void readOnlyDatabaseGivesItsKeys();
    void unusableDatabase_data();
    void unusableDatabase();
    void databaseFailingMidway();
    void nothingFoundAfterAlbums();

private:
    // The count checked against the list box, the listing and the window's entries alike; a
    // refused account must leave all three at this value.
    static constexpr int KestrelAlbums = 45;

    // Types the account and presses "確定"; the listing has ended when this returns.
    static void list(Form1 &form, const QString &account);
    // How many requests asked for the first album list page of the account.
    int firstPageRequests(const QString &account) const;
    void copyToDatabasePath(const QByteArray &bytes);
    int rowCount(const QString &table) const;
    bool execute(const QString &statement) const;

    std::unique_ptr<DemoSite> m_site;
    QTemporaryDir m_programFolder;
    QString m_program; // the program file the window runs as, in m_programFolder
    QStringList m_messages;
};

void TestAlbumListing::initTestCase()
{
    m_site = std::make_unique<DemoSite>();
    QVERIFY(m_site->isRunning());
    QVERIFY(m_programFolder.isValid());
    m_program = m_programFolder.filePath(QStringLiteral("Pixhaven"));
    // Every message box text lands in m_messages instead of being shown, so a test can check that
    // none appeared; the hook stays set until cleanupTestCase.
    MessageBox::setHook([this](const QString &, const QString &text) { m_messages.append(text); });
}

void TestAlbumListing::init()
{
    // Tests that need a history create the schema themselves; without this removal a database left
    // by an earlier test would make a listing register its albums.
    QFile::remove(ProgramHome::databasePath(m_program));
    // Tests compare the site's whole request list, so they rely on it starting empty here; a
    // failed reset stops the test before anything is listed.
    QVERIFY(m_site->reset());
    m_messages.clear();
}

void TestAlbumListing::cleanupTestCase()
{
    MessageBox::setHook({});
    m_site.reset();
}

void TestAlbumListing::list(Form1 &form, const QString &account)
{
    control<AccountBox>(form, "Text1")->setText(account);
    control<QPushButton>(form, "Command2")->click();
    // The account box being enabled again is taken as the end of the listing; a listing that never
    // ends fails here after 60 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(control<AccountBox>(form, "Text1")->isEnabled(), 60 * 1000);
}

int TestAlbumListing::firstPageRequests(const QString &account) const
{
    // Only an exact match counts: "Kestrel" gives ".../Pixhaven/?Kestrel", the first request of a
    // Kestrel listing, so a refused account counts 0.
    const QString address = QStringLiteral("http://pixhaven.maker.test/Pixhaven/?") + account;
    int count = 0;
    for (const DemoSite::Request &request : m_site->requests())
        count += request.address == address ? 1 : 0;
    return count;
}

void TestAlbumListing::copyToDatabasePath(const QByteArray &bytes)
{
    QFile file(ProgramHome::databasePath(m_program));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Comparing the written count to the size makes a short write fail the test.
    QCOMPARE(file.write(bytes), bytes.size());
}

bool TestAlbumListing::execute(const QString &statement) const
{
    const QString name = QStringLiteral("change");
    // The connection has its own name so it never replaces a default connection, and false comes
    // back when either the open or the statement fails.
    bool done = false;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(ProgramHome::databasePath(m_program));
        done = database.open() && QSqlQuery(database).exec(statement);
    }
    // The inner scope ends the QSqlDatabase handle first; removing a connection whose handle is
    // still alive leaves it in use.
    QSqlDatabase::removeDatabase(name);
    return done;
}

int TestAlbumListing::rowCount(const QString &table) const
{
    const QString name = QStringLiteral("inspect");
    // Stays -1 when the file cannot be opened or the table is missing, so that case is told apart
    // from an empty table.
    int count = -1;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(ProgramHome::databasePath(m_program));
        QSqlQuery query(database);
        if (database.open() && query.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table) &&
            query.next())
            count = query.value(0).toInt();
    }
    QSqlDatabase::removeDatabase(name);
    return count;
}

// The albums' keys in the history, in list order.
QStringList albumKeys(const Form1 &form)
{
    QStringList keys;
    // An album without a key in the history gives an empty string, keeping the list as long as the
    // album list.
    for (const AccountListing::Album &album : form.albums().listing().albums)
        keys << album.key;
    return keys;
}

void TestAlbumListing::accountLength_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("listed");
    // Only 2 to 12 characters are accepted: the rows test one below and one above that range and
    // both of its ends.
    QTest::newRow("1 character is refused") << "K" << false;
    QTest::newRow("2 characters are listed") << "Ke" << true;
    QTest::newRow("12 characters are listed") << "Kestrel12345" << true;
    QTest::newRow("13 characters (from the friends list) are refused") << "Kestrel123456" << false;
}

void TestAlbumListing::accountLength()
{
    QFETCH(QString, account);
    QFETCH(bool, listed);
    Form1 form(m_program);
    // Kestrel is listed first so that a refused account can be seen leaving its 45 albums in
    // place.
    list(form, QStringLiteral("Kestrel"));
    QCOMPARE(control<QListWidget>(form, "List1")->count(), KestrelAlbums);
    const int logLines = control<ActivityLog>(form, "List3")->count();

    list(form, account);

    QCOMPARE(firstPageRequests(account), listed ? 1 : 0);
    // The demo site knows neither name: a listed one finds nothing and says so, and
    // why; a refused one leaves the earlier listing whole and says nothing.
    QCOMPARE(control<QListWidget>(form, "List1")->count(), listed ? 0 : KestrelAlbums);
    QCOMPARE(form.albums().listing().albums.size(), listed ? 0 : KestrelAlbums);
    // The new lines start at index logLines, so item(logLines) is the first of the two a listed
    // account adds.
    QCOMPARE(control<ActivityLog>(form, "List3")->count(), listed ? logLines + 2 : logLines);
    if (listed)
        QCOMPARE(control<ActivityLog>(form, "List3")->item(logLines)->text(),
                 QStringLiteral("找不到任何相簿"));
    QVERIFY(control<AccountBox>(form, "Text1")->isEnabled());
    QVERIFY(control<QPushButton>(form, "Command2")->isEnabled());
}

void TestAlbumListing::todaysDate_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("today's date draws the picture") << "20240517" << true;
    QTest::newRow("another day's date is an account") << "20240516" << false;
}

void TestAlbumListing::todaysDate()
{
    QFETCH(QString, typed);
    QFETCH(bool, drawn);
    Form1 form(m_program);
    // The date is fixed, so "20240517" is today's date whatever the machine's clock says.
    form.setToday(QDate(2024, 5, 17));

    list(form, typed);

    QCOMPARE(control<ActivityLog>(form, "List3")->hasTransientDrawing(), drawn);
    // The drawing replaces the listing: no request goes out for a drawn date.
    QCOMPARE(firstPageRequests(typed), drawn ? 0 : 1);
    // The picture is all that happens: nothing is logged, no list is touched. The
    // demo site knows no such account, and says so.
    QCOMPARE(control<ActivityLog>(form, "List3")->count(), drawn ? 0 : 2);
    QVERIFY(control<AccountBox>(form, "Text1")->isEnabled());
    QVERIFY(control<QPushButton>(form, "Command2")->isEnabled());
}

void TestAlbumListing::albumsOfThreePagesInOrder()
{
    Form1 form(m_program);
    list(form, QStringLiteral("Kestrel"));

    QStringList pages;
    for (const DemoSite::Request &request : m_site->requests())
        pages.append(request.address);
    // Exactly three requests: page one through the maker's service, then pages 2 and 3 from the
    // main host, so no cover is fetched while albums are listed.
    QCOMPARE(pages,
             QStringList({QStringLiteral("http://pixhaven.maker.test/Pixhaven/?Kestrel"),
                          QStringLiteral("http://www.photoalbum.test/album/Kestrel&page=2"),
                          QStringLiteral("http://www.photoalbum.test/album/Kestrel&page=3")}));

    QCOMPARE(control<QListWidget>(form, "List1")->count(), KestrelAlbums);
    QCOMPARE(form.albums().listing().albums.size(), KestrelAlbums);
    QCOMPARE(form.albums().count(), KestrelAlbums);
    // The first album of each page and the last one, in page order.
    QCOMPARE(control<QListWidget>(form, "List1")->item(0)->text(), QStringLiteral("春天的花"));
    QCOMPARE(control<QListWidget>(form, "List1")->item(4)->text(),
             QStringLiteral("(需密碼)私人相簿"));
    // Items 0, 20 and 40 begin the three pages, so with 45 albums they hold 20, 20 and 5.
    QCOMPARE(control<QListWidget>(form, "List1")->item(20)->text(), QStringLiteral("Old Tainan"));
    QCOMPARE(control<QListWidget>(form, "List1")->item(40)->text(),
             QStringLiteral("Lantern festival"));
    QCOMPARE(control<QListWidget>(form, "List1")->item(44)->text(),
             QStringLiteral("Year in review"));
    QCOMPARE(form.albums().listing().albums[0].address,
             QStringLiteral("http://www.photoalbum.test/album/album.php?id=Kestrel&book=1"));
    // The last of the 45 albums carries book=44: with the 11th album unnumbered, the other 44 take
    // 1 to 44.
    QCOMPARE(form.albums().listing().albums[44].address,
             QStringLiteral("http://www.photoalbum.test/album/album.php?id=Kestrel&book=44"));

    QVERIFY(control<QListWidget>(form, "List1")->isEnabled());
    QVERIFY(control<QPushButton>(form, "Command1")->isEnabled());
    QCOMPARE(form.albums().count(), KestrelAlbums);
    const QList<ListedAlbums::Entry> all = entries(form);
    // Right after listing no album has a fetched cover, a cover picture or a password.
    QVERIFY(std::none_of(all.cbegin(), all.cend(), [](const auto &album) {
        return album.coverFetched || album.cover.has_value() || !album.password.isEmpty();
    }));
    // Found albums are not reported; without UserDB.dat nothing is registered.
    QCOMPARE(control<ActivityLog>(form, "List3")->count(), 0);
    QVERIFY(form.albums().listing().history != AccountListing::History::InUse);
    // With no history every key is empty: the expected list is count() empty strings.
    QCOMPARE(albumKeys(form), QStringList(control<QListWidget>(form, "List1")->count(), QString()));
    // A listing without UserDB.dat never creates it.
    QVERIFY(!QFile::exists(ProgramHome::databasePath(m_program)));
}

void TestAlbumListing::coverAddresses_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<int>("albums");
    QTest::addColumn<int>("covers");
    QTest::newRow("a cover for every album: one address each")
        << "Kestrel" << KestrelAlbums << KestrelAlbums;
    // Wren's six albums get no cover address at all once a single cover is missing.
    QTest::newRow("one cover missing: no addresses at all") << "Wren" << 6 << 0;
}

void TestAlbumListing::coverAddresses()
{
    QFETCH(QString, account);
    QFETCH(int, albums);
    QFETCH(int, covers);
    Form1 form(m_program);
    list(form, account);
    QCOMPARE(control<QListWidget>(form, "List1")->count(), albums);
    int given = 0;
    for (const AccountListing::Album &album : form.albums().listing().albums) {
        if (album.cover.isEmpty())
            continue;
        ++given;
        QVERIFY2(album.cover.startsWith(QStringLiteral("http://")), qPrintable(album.cover));
    }
    QCOMPARE(given, covers);
}

void TestAlbumListing::databaseKeysStayTheSame()
{
    // With the schema in place the listing registers the account and its albums, so the history is
    // in use.
    QVERIFY(DBFun::CreateSchema(ProgramHome::databasePath(m_program)));
    Form1 form(m_program);
    list(form, QStringLiteral("Kestrel"));
    QCOMPARE(form.albums().listing().history, AccountListing::History::InUse);
    const QStringList keys = albumKeys(form);

    // A second listing of the same account must find the albums already registered and give back
    // the same keys.
    list(form, QStringLiteral("Kestrel"));

    QCOMPARE(albumKeys(form), keys);
    QCOMPARE(keys.size(), KestrelAlbums);
    QCOMPARE(rowCount(QStringLiteral("UserList")), 1);
    // One account row and 45 album rows after two listings: the second added nothing.
    QCOMPARE(rowCount(QStringLiteral("Album")), KestrelAlbums);
    // Every album has a key of its own, the one without a number included.
    QVERIFY(!keys.contains(QString()));
    // A set as large as the album count proves that no two albums share a key.
    QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()).size(), KestrelAlbums);
    QCOMPARE(control<ActivityLog>(form, "List3")->count(), 0);
}

// A history that cannot be written still gives the keys of the albums it holds, so their
// photos are still looked up; it is left as it was.
void TestAlbumListing::readOnlyDatabaseGivesItsKeys()
{
    QVERIFY(DBFun::CreateSchema(ProgramHome::databasePath(m_program)));
    Form1 form(m_program);
    list(form, QStringLiteral("Kestrel"));
    const QStringList keys = albumKeys(form);
    // With this row gone the last listed album is unknown to the history, and the expected keys
    // show it coming back keyless, since the protected file cannot take it.
    QVERIFY(execute(QStringLiteral("DELETE FROM Album WHERE AlbumID = 44")));
    const QByteArray before = readFile(ProgramHome::databasePath(m_program));
    const WriteProtection protection(ProgramHome::databasePath(m_program));
    // Where the protection has no effect, the test is skipped rather than passed.
    if (!protection.isActive())
        QSKIP("The file system lets this process write whatever it protects");

    list(form, QStringLiteral("Kestrel"));

    QCOMPARE(form.albums().listing().history, AccountListing::History::InUse);
    QCOMPARE(albumKeys(form), keys.mid(0, KestrelAlbums - 1) + QStringList{QString()});
    QCOMPARE(control<ActivityLog>(form, "List3")->count(), 0);
    // The bytes on the disk are unchanged: a read-only history is only read.
    QCOMPARE(readFile(ProgramHome::databasePath(m_program)), before);
}

void TestAlbumListing::unusableDatabase_data()
{
    QTest::addColumn<QByteArray>("contents");
    QFile damaged(QStringLiteral(PIXHAVEN_TEST_DATA_DIR "/damaged-UserDB.dat"));
    QVERIFY(damaged.open(QIODevice::ReadOnly));
    QTest::newRow("damaged pages") << damaged.readAll();
    // Plain text stands for a file that is no database at all, beside one with damaged pages.
    QTest::newRow("not a database") << QByteArray("these are not the tables you are looking for");
}

void TestAlbumListing::unusableDatabase()
{
    QFETCH(QByteArray, contents);
    copyToDatabasePath(contents);
    Form1 form(m_program);

    list(form, QStringLiteral("Kestrel"));

    QCOMPARE(control<QListWidget>(form, "List1")->count(), KestrelAlbums);
    QVERIFY(form.albums().listing().history != AccountListing::History::InUse);
    QCOMPARE(albumKeys(form), QStringList(control<QListWidget>(form, "List1")->count(), QString()));
    // Exactly one log line, naming UserDB.dat; the albums are still listed without keys.
    QCOMPARE(control<ActivityLog>(form, "List3")->count(), 1);
    QVERIFY(control<ActivityLog>(form, "List3")
                ->item(0)
                ->text()
                .contains(QStringLiteral("UserDB.dat")));
    QVERIFY(control<QPushButton>(form, "Command1")->isEnabled());
    // The problem is only logged: no message box comes up.
    QVERIFY(m_messages.isEmpty());
}

void TestAlbumListing::databaseFailingMidway()
{
    // The account is registered; the third album is refused, so the listing's albums,
    // registered in one transaction, are not.
    QVERIFY(DBFun::CreateSchema(ProgramHome::databasePath(m_program)));
    // The trigger aborts the insert of AlbumID 3, after two albums have already gone in.
    QVERIFY(execute(QStringLiteral("CREATE TRIGGER RefuseThird BEFORE INSERT ON Album "
                                   "WHEN NEW.AlbumID = 3 BEGIN SELECT RAISE(ABORT, 'full'); END")));
    Form1 form(m_program);

    list(form, QStringLiteral("Kestrel"));

    // No keys at all rather than keys that no longer stand beside their albums.
    QCOMPARE(control<QListWidget>(form, "List1")->count(), KestrelAlbums);
    QVERIFY(form.albums().listing().history != AccountListing::History::InUse);
    QCOMPARE(albumKeys(form), QStringList(control<QListWidget>(form, "List1")->count(), QString()));
    QCOMPARE(control<ActivityLog>(form, "List3")->count(), 1);
    // The account row survives, so it is written apart from the albums' transaction.
    QCOMPARE(rowCount(QStringLiteral("UserList")), 1);
    // No album rows: the two inserted before the refused one are undone with it.
    QCOMPARE(rowCount(QStringLiteral("Album")), 0);
}

void TestAlbumListing::nothingFoundAfterAlbums()
{
    Form1 form(m_program);
    list(form, QStringLiteral("Kestrel"));
    // A password is typed before the next listing so that it can be seen to survive.
    control<QLineEdit>(form, "PassText")->setText(QStringLiteral("typed"));

    list(form, QStringLiteral("Sparrow"));

    // The last log line, not the first, is the not-found message for Sparrow.
    QCOMPARE(control<ActivityLog>(form, "List3")
                 ->item(control<ActivityLog>(form, "List3")->count() - 1)
                 ->text(),
             QStringLiteral("找不到任何相簿"));
    QVERIFY(form.albums().listing().albums.isEmpty());
    QVERIFY((form.albums().count() == 0));
    QCOMPARE(control<QListWidget>(form, "List1")->count(), 0);
    QVERIFY(control<QListWidget>(form, "List1")->isEnabled());
    QVERIFY(control<QPushButton>(form, "Command1")->isEnabled());
    // The password box is the selection's; a listing leaves it alone.
    QCOMPARE(control<QLineEdit>(form, "PassText")->text(), QStringLiteral("typed"));
}

// The class is declared in this file, so its moc output is included here for the Q_OBJECT slots to
// be run.
QTEST_MAIN(TestAlbumListing)
#include "tst_albumlisting.moc"

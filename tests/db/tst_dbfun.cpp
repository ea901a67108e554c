/*
 * Tests the history-database functions of DBFun against real SQLite files, each test function
 * working in a fresh temporary folder. The tests cover registering accounts and albums, looking up
 * photos by address, refusing missing, unusable, locked and read-only files, adding indexes to
 * older files, telling a history file apart from other bytes, and resetting a history through
 * ReplaceDatabase with one kept .bak copy. The helpers in the anonymous namespace open a
 * connection of their own for each statement, so files can be set up and read back without going
 * through DBFun. init gives every test function a new folder, a program path in it, and the
 * history path ProgramHome derives from that program path. Tests that need another home folder or
 * a protected folder overwrite m_path and build those folders themselves.
 */
#include "TestFiles.h"
#include "TestHome.h"
#include "TestServer.h"
#include "WriteProtection.h"

#include "base/AlbumFun.h"
#include "db/DBFun.h"
#include "db/RunHistory.h"
#include "settings/ProgramHome.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

using Rows = QList<QVariantList>;

// damaged-UserDB.dat: a history database with 512-byte pages whose table and index
// pages were overwritten with 0xFF bytes; its schema page is intact, so the file opens
// and every lookup then meets the damage.
QByteArray damagedFixture()
{
    // The folder comes from a compile-time macro joined to the file name as adjacent string
    // literals.
    QFile file(QStringLiteral(PIXHAVEN_TEST_DATA_DIR "/damaged-UserDB.dat"));
    // If the fixture cannot be read, the function returns empty bytes, and the "damaged pages"
    // rows then test the same thing as the empty-file rows.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs one statement on a connection of the test's own and returns the rows it gave.
// The file is created when it is absent.
Rows query(const QString &path, const QString &statement, const QVariantList &values = {})
{
    // A single fixed connection name works because the connection is added and removed within each
    // call, so calls never overlap.
    const QString name = QStringLiteral("inspect");
    Rows rows;
    {
        // The QSQLITE driver creates the file on open when it is absent, which the helpers that
        // lay out test files rely on.
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(path);
        QSqlQuery query(database);
        // Open and prepare short-circuit. Values are still bound after a failed prepare, but the
        // exec at the next step is then skipped.
        bool ran = database.open() && query.prepare(statement);
        for (const QVariant &value : values)
            query.addBindValue(value);
        // A failed statement is only logged, and the caller receives no rows, the same as a query
        // that matched nothing.
        ran = ran && query.exec();
        if (!ran)
            qWarning() << statement << query.lastError().text();
        // The database and query objects live in this inner block so they are destroyed before
        // removeDatabase. Qt warns, and keeps the connection, while a QSqlDatabase copy is still
        // alive.
        while (query.next()) {
            QVariantList row;
            for (int column = 0; column < query.record().count(); ++column)
                row.append(query.value(column));
            rows.append(row);
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// How SQLite would carry out the lookup.
QString queryPlan(const QString &path, const QString &lookup)
{
    // Only the first plan row is read, and column 3 of an EXPLAIN QUERY PLAN row is its detail
    // text, such as a "SCAN" or a "SEARCH ... USING INDEX" line.
    return query(path, QStringLiteral("EXPLAIN QUERY PLAN ") + lookup).value(0).value(3).toString();
}

// A fresh database made elsewhere, as the maker's service hands it out; the account
// "Fresh" tells it apart.
QByteArray freshDatabaseBytes()
{
    // The temporary folder and the file inside it are removed on return, after the bytes have been
    // read.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fresh.dat"));
    // If the schema cannot be made, the function returns empty bytes, which every test using it
    // treats as a refused database.
    if (!DBFun::CreateSchema(path))
        return {};
    // The single account "Fresh" is what content() later reads back to recognise the reset
    // history.
    query(path, QStringLiteral("INSERT INTO UserList (AccountName) VALUES ('Fresh')"));
    return readFile(path);
}

// The accounts and photo addresses in the file, in the order they were added.
QStringList content(const QString &path)
{
    // Account names come first and photo URLs after them. A file with the account "Fresh" and one
    // later photo therefore reads {"Fresh", address}.
    QStringList content;
    for (const QVariantList &row :
         query(path, QStringLiteral("SELECT AccountName FROM UserList ORDER BY AutoID")))
        content << row.value(0).toString();
    for (const QVariantList &row :
         query(path, QStringLiteral("SELECT URL FROM Photo ORDER BY rowid")))
        content << row.value(0).toString();
    return content;
}

// A Photo row as a run writes it, straight into the file.
void RecordPhoto(const QString &path, const QString &address, const QString &fileName)
{
    // The album key is fixed at 3, and the row is written straight into the file, bypassing DBFun.
    query(path, QStringLiteral("INSERT INTO Photo (AlbumAutoID, URL, FileName) VALUES (3, ?, ?)"),
          {address, fileName});
}

} // namespace

// Qt Test runs each private slot as a test function, once per row of its _data slot, with init run
// before every one of them.
class DBFunTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();

    void databasePath_data();
    void databasePath();
    void registerAccount_data();
    void registerAccount();
    void albumName_data();
    void albumName();
    void albumListedAgain();
    void albumsOfAListing();
    void listingFailingMidwayRegistersNothing();
    void photoLookup_data();
    void photoLookup();
    void missingFileIsNeverCreated();
    void emptyHistoryNeverReplacesAFile();
    void unusableFile_data();
    void unusableFile();
    void lockedFileIsBusy();
    void readOnlyFile_data();
    void readOnlyFile();
    void indexesAddedToOldFile();
    void isHistoryDatabase_data();
    void isHistoryDatabase();
    void replaceDatabase_data();
    void replaceDatabase();
    void resetOfInstalledCopy_data();
    void resetOfInstalledCopy();
    void resetReplacesAnUnreadableHistory();
    void resetKeepsOneBackup();
    void runGoesOnRecordingIntoTheResetHistory();
    void resetThatCannotLockLeavesTheFile();

private:
    // Held by pointer so that init can replace it, and replacing it deletes the previous folder
    // with everything in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_program; // the program file whose history is tested
    QString m_path;    // the history, UserDB.dat
    // Reset in init so no state carries over between test functions.
    TestServer m_server;
};

void DBFunTest::init()
{
    // Assigning the new folder destroys the old QTemporaryDir, which removes the previous test's
    // files.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The program file is never created; only its path is used to derive where the history lives.
    m_program = m_dir->filePath(QStringLiteral("Pixhaven"));
    m_path = ProgramHome::databasePath(m_program);
    m_server.reset();
}

void DBFunTest::databasePath_data()
{
    QTest::addColumn<bool>("inRoot");
    QTest::newRow("program folder") << false;
    QTest::newRow("root folder, one separator") << true;
}

void DBFunTest::databasePath()
{
    QFETCH(bool, inRoot);
    // The root-folder row only makes sense when the root counts as a portable copy's folder,
    // because otherwise the history would go to a data folder instead.
    if (inRoot && ProgramHome::kindOf(QStringLiteral("/")) != ProgramHome::Kind::Portable)
        QSKIP("the root folder is not this user's: a program there is an installed copy");
    // An empty folder turns the program into "/Pixhaven", so the expected "/UserDB.dat" checks
    // that no doubled separator appears.
    const QString folder = inRoot ? QString() : m_dir->path();
    QCOMPARE(ProgramHome::databasePath(folder + QStringLiteral("/Pixhaven")),
             folder + QStringLiteral("/UserDB.dat"));
}

void DBFunTest::registerAccount_data()
{
    QTest::addColumn<QStringList>("accounts");
    QTest::newRow("same account twice") << QStringList{"Kestrel", "Kestrel"};
    QTest::newRow("apostrophe matches only itself")
        << QStringList{"tom's", "toms", "tom's", "toms"};
    QTest::newRow("quote trick matches nothing else")
        << QStringList{"Kestrel", "x' OR '1'='1", "Kestrel", "x' OR '1'='1"};
    QTest::newRow("letter case counts") << QStringList{"Kestrel", "kestrel", "Kestrel"};
}

// Each name gets a key of its own, and the same key at every later listing.
void DBFunTest::registerAccount()
{
    QFETCH(QStringList, accounts);
    const QString path = m_path;
    QVERIFY(DBFun::CreateSchema(path));

    QHash<QString, int> keys;
    for (const QString &account : accounts) {
        // m_path is the same path as path here; the copy only keeps the reads below independent of
        // later changes to m_path.
        const std::optional<int> key = DBFun::RegisterAccount(m_path, account);
        QVERIFY(key);
        // A repeated name must give back its earlier key. A new name must get a key that no
        // earlier name had, so "Kestrel" and "kestrel" end up with two keys.
        if (keys.contains(account))
            QCOMPARE(*key, keys.value(account));
        else
            QVERIFY(!keys.values().contains(*key));
        keys.insert(account, *key);
    }
    // The row count equals the number of distinct names, so repeats add no rows. For "tom's",
    // "toms", "tom's", "toms" that count is 2.
    QCOMPARE(query(path, QStringLiteral("SELECT COUNT(*) FROM UserList")).value(0).value(0),
             QVariant(keys.size()));
    // Each key must read back its exact name, so names containing quotes are stored as given and
    // not split or escaped into something else.
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        const Rows rows = query(path,
                                QStringLiteral("SELECT AccountName FROM UserList "
                                               "WHERE AutoID = ?"),
                                {it.value()});
        QCOMPARE(rows, Rows{{it.key()}});
    }
}

void DBFunTest::albumName_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("stored");
    QTest::newRow("plain title") << "Summer 2005"
                                 << "Summer 2005";
    QTest::newRow("apostrophe removed") << "Tom's trip"
                                        << "Toms trip";
    QTest::newRow("trailing dots and blanks trimmed") << "Trip. . .."
                                                      << "Trip";
    QTest::newRow("locked album keeps its mark") << "(需密碼)旅行"
                                                 << "(需密碼)旅行";
    QTest::newRow("file name characters removed") << "a/b:c*d?"
                                                  << "abcd";
}

void DBFunTest::albumName()
{
    QFETCH(QString, title);
    QFETCH(QString, stored);
    const QString path = m_path;
    QVERIFY(DBFun::CreateSchema(path));

    // Album 42 of account 1; the first returned key is the Album AutoID used to read back the
    // stored name.
    const std::optional<QStringList> keys = DBFun::RegisterAlbums(m_path, 1, {{42, title}});
    QVERIFY(keys);
    QCOMPARE(query(path, QStringLiteral("SELECT AlbumName FROM Album WHERE AutoID = ?"),
                   {keys->value(0)}),
             Rows{{stored}});
}

// Listing an album again keeps its row and rewrites its name; the same album number
// under another account is another album.
void DBFunTest::albumListedAgain()
{
    const QString path = m_path;
    QVERIFY(DBFun::CreateSchema(path));

    // The same album number is listed twice under account 1 and once under account 2.
    const std::optional<QStringList> first = DBFun::RegisterAlbums(m_path, 1, {{7, "Old title"}});
    const std::optional<QStringList> again = DBFun::RegisterAlbums(m_path, 1, {{7, "New title"}});
    const std::optional<QStringList> other = DBFun::RegisterAlbums(m_path, 2, {{7, "Old title"}});
    QVERIFY(first && again && other);
    // Listing again returns the same key, yet the stored name becomes "New title", as the query
    // below checks.
    QCOMPARE(*again, *first);
    QVERIFY(*other != *first);
    QCOMPARE(query(path, QStringLiteral("SELECT AutoID, UserID, AlbumName FROM Album "
                                        "WHERE AlbumID = 7 ORDER BY UserID")),
             (Rows{{first->value(0).toLongLong(), 1, QStringLiteral("New title")},
                   {other->value(0).toLongLong(), 2, QStringLiteral("Old title")}}));
}

// Keys in the listing's order: the same album twice gets one key, an album without a
// number gets one of its own by its name (0 and a negative number alike), and the next
// listing (with albums added between) gets the same keys.
void DBFunTest::albumsOfAListing()
{
    const QString path = m_path;
    QVERIFY(DBFun::CreateSchema(path));

    // Five entries give five keys in listing order. Album 5 appears twice, so only four keys are
    // distinct, and the entries numbered 0 and -1 are matched by name.
    const std::optional<QStringList> keys = DBFun::RegisterAlbums(
        m_path, 3,
        {{5, "Five"}, {0, "No number"}, {9, "Nine"}, {5, "Five again"}, {-1, "Other's"}});
    QVERIFY(keys);
    QCOMPARE(keys->size(), 5);
    QVERIFY(!keys->contains(QString()));
    QCOMPARE(keys->at(3), keys->at(0));
    QCOMPARE(QSet<QString>(keys->cbegin(), keys->cend()).size(), 4);
    // Four rows exist: album 5 holds the later name "Five again", and -1 is stored as AlbumID 0
    // with "Other's" losing its apostrophe.
    QCOMPARE(query(path, QStringLiteral("SELECT AlbumID, AlbumName FROM Album ORDER BY AutoID")),
             (Rows{{5, QStringLiteral("Five again")},
                   {0, QStringLiteral("No number")},
                   {9, QStringLiteral("Nine")},
                   {0, QStringLiteral("Others")}}));

    // Album 1 is new and comes first, shifting every earlier album one place to the right.
    const std::optional<QStringList> next = DBFun::RegisterAlbums(
        m_path, 3, {{1, "One"}, {5, "Five"}, {0, "No number"}, {9, "Nine"}, {0, "Other's"}});
    QVERIFY(next);
    // next[1..3] must equal keys[0..2], and "Other's" under 0 must find the row that was listed as
    // -1, because it is now matched by its stored name "Others".
    QCOMPARE(next->mid(1, 3), keys->mid(0, 3));
    QCOMPARE(next->at(4), keys->at(4));
    // Five rows remain: only album 1 was added by the second listing.
    QCOMPARE(query(path, QStringLiteral("SELECT COUNT(*) FROM Album")), Rows{{5}});
    // Another account's album of the same name is an album of its own.
    const std::optional<QStringList> other = DBFun::RegisterAlbums(m_path, 4, {{0, "No number"}});
    QVERIFY(other && !other->contains(keys->at(1)));
}

// One transaction: an album refused by the file leaves no album of the listing behind.
void DBFunTest::listingFailingMidwayRegistersNothing()
{
    const QString path = m_path;
    QVERIFY(DBFun::CreateSchema(path));
    // The trigger aborts only the insert of album 3. Without one transaction around the listing,
    // albums 1 and 2 would stay in the table.
    query(path, QStringLiteral("CREATE TRIGGER RefuseThird BEFORE INSERT ON Album WHEN "
                               "NEW.AlbumID = 3 BEGIN SELECT RAISE(ABORT, 'full'); END"));

    QCOMPARE(DBFun::RegisterAlbums(m_path, 1, {{1, "One"}, {2, "Two"}, {3, "Three"}, {4, "Four"}}),
             std::nullopt);
    QCOMPARE(query(path, QStringLiteral("SELECT COUNT(*) FROM Album")), Rows{{0}});
}

void DBFunTest::photoLookup_data()
{
    QTest::addColumn<QString>("recorded");
    QTest::addColumn<QString>("probe");
    QTest::addColumn<bool>("known");
    const QString address = QStringLiteral("http://s1.pic.photoalbum.test/x/p1.jpg");
    QTest::newRow("recorded address") << address << address << true;
    QTest::newRow("another address")
        << address << "http://s1.pic.photoalbum.test/x/p2.jpg" << false;
    QTest::newRow("apostrophe address matches itself")
        << "http://s1.pic.photoalbum.test/it's.jpg"
        << "http://s1.pic.photoalbum.test/it's.jpg" << true;
    QTest::newRow("apostrophe address matches nothing else")
        << "http://s1.pic.photoalbum.test/its.jpg"
        << "http://s1.pic.photoalbum.test/it's.jpg" << false;
    QTest::newRow("quote trick matches nothing") << address << "x' OR '1'='1" << false;
}

void DBFunTest::photoLookup()
{
    QFETCH(QString, recorded);
    QFETCH(QString, probe);
    QFETCH(bool, known);
    QVERIFY(DBFun::CreateSchema(m_path));

    // Before any photo is recorded, the lookup succeeds with an empty map and not nullopt, because
    // nullopt is kept for files that cannot be used.
    QCOMPARE(DBFun::RecordedFileNames(m_path, {recorded}),
             std::optional(QHash<QString, QString>()));
    RecordPhoto(m_path, recorded, QStringLiteral("/d/a.jpg"));
    // A match is keyed by the probed address and maps to the recorded file name. The quote-trick
    // row would match every row if the address were pasted into the SQL instead of bound.
    const QHash<QString, QString> found =
        known ? QHash<QString, QString>{{probe, QStringLiteral("/d/a.jpg")}}
              : QHash<QString, QString>();
    QCOMPARE(DBFun::RecordedFileNames(m_path, {probe}), std::optional(found));
}

void DBFunTest::missingFileIsNeverCreated()
{
    const QString path = m_path;

    QCOMPARE(DBFun::RegisterAccount(m_path, QStringLiteral("Kestrel")), std::nullopt);
    QCOMPARE(DBFun::RegisterAlbums(m_path, 1, {{7, "Trip"}}), std::nullopt);
    QCOMPARE(
        DBFun::RecordedFileNames(m_path, {QStringLiteral("http://s1.pic.photoalbum.test/a.jpg")}),
        std::nullopt);
    // No file of any kind may appear in the folder, hidden ones included, so not even a journal or
    // an empty database is left by the three refused calls.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(!QFile::exists(path));
}

// The empty history that the build lays, and an installed copy makes at its first start:
// made whole where nothing is, and never over a file that is there, history or not.
void DBFunTest::emptyHistoryNeverReplacesAFile()
{
    const QString path = m_path;
    // Nothing exists yet, so a complete empty history is made here, and IsHistoryDatabase fills
    // why on failure for the message.
    QVERIFY(DBFun::CreateEmptyHistory(path));
    QString why;
    QVERIFY2(DBFun::IsHistoryDatabase(readFile(path), &why), qPrintable(why));
    // The new file must be usable for registration, not only pass the check.
    QVERIFY(DBFun::RegisterAccount(m_path, QStringLiteral("Kestrel")));
    const QByteArray kept = readFile(path);

    // Called again over a history with an account, it still reports success but leaves the bytes
    // unchanged.
    QVERIFY(DBFun::CreateEmptyHistory(path));
    QCOMPARE(readFile(path), kept);
    // Even bytes that are no database are kept as they are, and the call still returns true.
    QVERIFY(writeFile(path, "not a database"));
    QVERIFY(DBFun::CreateEmptyHistory(path));
    QCOMPARE(readFile(path), QByteArray("not a database"));
    // Nothing is left beside it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"UserDB.dat"});
}

void DBFunTest::unusableFile_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::newRow("not a database") << QByteArray("<html><body>Not Found</body></html>\n");
    QTest::newRow("damaged pages") << damagedFixture();
    QTest::newRow("empty file") << QByteArray();

    // The folder exists only while the rows are built, so each row stores the file's bytes and not
    // its path.
    QTemporaryDir dir;
    const QString other = dir.filePath(QStringLiteral("other.dat"));
    // A valid SQLite file whose only table belongs to something else.
    query(other, QStringLiteral("CREATE TABLE Notes (Text TEXT)"));
    QTest::newRow("database of something else") << readFile(other);
    // Adds UserList alone, so Album and Photo are still missing from the file.
    query(other, QStringLiteral("CREATE TABLE UserList (AutoID INTEGER PRIMARY KEY "
                                "AUTOINCREMENT, AccountName TEXT)"));
    QTest::newRow("database with some of the tables") << readFile(other);
}

// Every operation reports the failure, and the file is left exactly as it was: no
// table or index is made in it.
void DBFunTest::unusableFile()
{
    QFETCH(QByteArray, contents);
    const QString path = m_path;
    QVERIFY(writeFile(path, contents));

    QCOMPARE(DBFun::RegisterAccount(m_path, QStringLiteral("Kestrel")), std::nullopt);
    QCOMPARE(DBFun::RegisterAlbums(m_path, 1, {{5, "Trip"}}), std::nullopt);
    QCOMPARE(
        DBFun::RecordedFileNames(m_path, {QStringLiteral("http://s1.pic.photoalbum.test/a.jpg")}),
        std::nullopt);
    // busy starts true so the test can see the call clear it: an unusable file is reported as not
    // busy, which sets it apart from a locked one.
    bool busy = true;
    QCOMPARE(DBFun::RegisterAccount(m_path, QStringLiteral("Kestrel"), &busy), std::nullopt);
    QVERIFY(!busy);
    // The file bytes must match exactly, so no table, index or journal was written into it.
    QCOMPARE(readFile(path), contents);
}

// A history that another program keeps locked is busy, not damaged, and usable again
// once the lock goes.
void DBFunTest::lockedFileIsBusy()
{
    const QString path = m_path;
    QVERIFY(DBFun::CreateSchema(path));
    {
        QSqlDatabase locker =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        locker.setDatabaseName(path);
        QVERIFY(locker.open());
        QSqlQuery hold(locker);
        // The exclusive transaction holds the lock until ROLLBACK, so DBFun's own connection
        // cannot get past it.
        QVERIFY(hold.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        // busy starts false so that only the calls themselves can set it.
        bool busy = false;
        QCOMPARE(DBFun::RegisterAccount(m_path, QStringLiteral("Kestrel"), &busy), std::nullopt);
        QVERIFY(busy);
        QCOMPARE(DBFun::RegisterAlbums(m_path, 1, {{5, "Trip"}}, &busy), std::nullopt);
        QVERIFY(busy);
        // Rolling back releases the lock before the connection is closed at the end of the block.
        QVERIFY(hold.exec(QStringLiteral("ROLLBACK")));
    }
    // The connection is removed only after the block has destroyed the QSqlDatabase and QSqlQuery
    // that used it.
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    bool busy = true;
    // With the lock gone, the same call succeeds and clears busy again.
    QVERIFY(DBFun::RegisterAccount(m_path, QStringLiteral("Kestrel"), &busy).has_value());
    QVERIFY(!busy);
}

void DBFunTest::readOnlyFile_data()
{
    QTest::addColumn<bool>("protectFolder");
    QTest::newRow("file not writable") << false;
    QTest::newRow("folder not writable") << true;
}

// Rows already there are found, nothing is added or renamed, and the file stays as it was.
void DBFunTest::readOnlyFile()
{
    QFETCH(bool, protectFolder);
    // A portable copy's history is in the program's folder, and a program in a folder it
    // may not write into is an installed copy: so the folder that cannot be written is an
    // installed copy's data folder.
    std::unique_ptr<TestHome> home;
    std::unique_ptr<WriteProtection> programFolder;
    if (protectFolder) {
        // A test home gives the installed copy's data folder a place that the test owns.
        home = std::make_unique<TestHome>();
        // Protecting the program folder makes the program count as an installed copy, so its
        // history moves out of that folder.
        programFolder = std::make_unique<WriteProtection>(m_dir->path());
        if (!programFolder->isActive())
            QSKIP("The file system lets this process write whatever it protects");
        // prepareHistory makes the history in the data folder, and the path is derived again
        // because it now points there.
        QVERIFY(ProgramHome::prepareHistory(m_program));
        m_path = ProgramHome::databasePath(m_program);
    }
    const QString path = m_path;
    // With the folder protected, the history made by prepareHistory is used and CreateSchema is
    // skipped.
    QVERIFY(protectFolder || DBFun::CreateSchema(path));
    // Registration runs while the file is still writable, so these rows exist before the
    // protection starts.
    const std::optional<int> account = DBFun::RegisterAccount(m_path, QStringLiteral("Kestrel"));
    const std::optional<QStringList> albums =
        DBFun::RegisterAlbums(m_path, *account, {{1, "One"}, {2, "Two"}});
    const QString photo = QStringLiteral("http://s1.pic.photoalbum.test/x/p1.jpg");
    QVERIFY(account && albums);
    RecordPhoto(path, photo, QStringLiteral("/d/p1.jpg"));
    const QByteArray before = readFile(path);
    // Either the folder holding the history or the file itself is made unwritable, matching the
    // two rows.
    const WriteProtection protection(protectFolder ? AlbumFun::ParentPath(path) : path);
    if (!protection.isActive())
        QSKIP("The file system lets this process write whatever it protects");

    // A known account still gives its key without writing.
    QCOMPARE(DBFun::RegisterAccount(m_path, QStringLiteral("Kestrel")), account);
    // An unknown account gives 0, not nullopt: nothing can be added, but the file was read without
    // error.
    QCOMPARE(DBFun::RegisterAccount(m_path, QStringLiteral("Wren")), std::optional<int>(0));
    // Known albums give their keys in listing order, and the new album 3 gets an empty string. The
    // rename of album 2 is not written, which the byte comparison at the end confirms.
    QCOMPARE(
        DBFun::RegisterAlbums(m_path, *account, {{2, "Two renamed"}, {3, "Three"}, {1, "One"}}),
        (std::optional<QStringList>({albums->value(1), QString(), albums->value(0)})));
    QCOMPARE(DBFun::RecordedFileNames(m_path, {photo}),
             std::optional(QHash<QString, QString>{{photo, QStringLiteral("/d/p1.jpg")}}));
    QCOMPARE(readFile(path), before);
}

// A file made before the indexes existed gets them at its next use and keeps its rows.
void DBFunTest::indexesAddedToOldFile()
{
    const QString path = m_path;
    // Builds the old layout by hand: the three tables without indexes, and two accounts so that
    // "Kestrel" has AutoID 2.
    for (const char *statement :
         {"CREATE TABLE UserList (AutoID INTEGER PRIMARY KEY AUTOINCREMENT, AccountName TEXT)",
          "CREATE TABLE Album (AutoID INTEGER PRIMARY KEY AUTOINCREMENT, UserID INTEGER, "
          "AlbumID INTEGER, AlbumName TEXT)",
          "CREATE TABLE Photo (AlbumAutoID INTEGER, URL TEXT, FileName TEXT)",
          "INSERT INTO UserList (AccountName) VALUES ('Other'), ('Kestrel')"})
        query(path, QString::fromLatin1(statement));
    const QStringList lookups = {
        QStringLiteral("SELECT AutoID FROM UserList WHERE AccountName = 'Kestrel'"),
        QStringLiteral("SELECT AutoID FROM Album WHERE UserID = 1 AND AlbumID = 2"),
        QStringLiteral("SELECT 1 FROM Photo WHERE URL = 'x'"),
    };
    // Before any DBFun call, each lookup has to scan its table.
    for (const QString &lookup : lookups)
        QVERIFY(queryPlan(path, lookup).startsWith(QStringLiteral("SCAN")));

    // The first DBFun use returns the existing key 2, so the rows were kept, and it must leave
    // indexes behind for all three lookups.
    QCOMPARE(DBFun::RegisterAccount(m_path, QStringLiteral("Kestrel")), std::optional<int>(2));
    for (const QString &lookup : lookups) {
        const QString plan = queryPlan(path, lookup);
        QVERIFY2(plan.contains(QStringLiteral("INDEX")), qPrintable(plan));
    }
}

void DBFunTest::isHistoryDatabase_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("accepted");
    // Built once and reused, both whole and cut to half its length.
    const QByteArray fresh = freshDatabaseBytes();
    QTest::newRow("fresh database") << fresh << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("web page") << QByteArray("<html><body>Service Unavailable</body></html>")
                              << false;
    QTest::newRow("damaged pages") << damagedFixture() << false;
    // Half of a valid file, so the bytes start like a database but the rest of the file is
    // missing.
    QTest::newRow("cut off") << fresh.left(fresh.size() / 2) << false;

    QTemporaryDir dir;
    const QString partial = dir.filePath(QStringLiteral("partial.dat"));
    // Tables made one by one so that each row can lack a different piece.
    query(partial, QStringLiteral("CREATE TABLE UserList (AutoID INTEGER PRIMARY KEY "
                                  "AUTOINCREMENT, AccountName TEXT)"));
    query(partial, QStringLiteral("CREATE TABLE Album (AutoID INTEGER PRIMARY KEY, UserID "
                                  "INTEGER, AlbumID INTEGER, AlbumName TEXT)"));
    // This Photo table has no FileName column, so the file is refused even though all three tables
    // exist.
    query(partial, QStringLiteral("CREATE TABLE Photo (AlbumAutoID INTEGER, URL TEXT)"));
    QTest::newRow("table lacking a column") << readFile(partial) << false;
    // After the drop, Photo is missing entirely.
    query(partial, QStringLiteral("DROP TABLE Photo"));
    QTest::newRow("table missing") << readFile(partial) << false;
}

void DBFunTest::isHistoryDatabase()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, accepted);
    QString why;
    QCOMPARE(DBFun::IsHistoryDatabase(bytes, &why), accepted);
    // why is filled exactly when the bytes are refused and stays empty when they are accepted.
    QCOMPARE(why.isEmpty(), accepted);
}

void DBFunTest::replaceDatabase_data()
{
    QTest::addColumn<bool>("oldFile");
    QTest::addColumn<QByteArray>("fresh");
    QTest::addColumn<bool>("replaced");
    const QByteArray fresh = freshDatabaseBytes();
    QTest::newRow("fresh database") << true << fresh << true;
    // Without an old history the fresh database is still put in place, and no backup is made.
    QTest::newRow("fresh database, no old file") << false << fresh << true;
    QTest::newRow("empty bytes") << true << QByteArray() << false;
    QTest::newRow("damaged database") << true << damagedFixture() << false;
    QTest::newRow("cut-off database") << true << fresh.left(fresh.size() / 2) << false;
    // With neither an old file nor usable bytes, nothing may appear at the path.
    QTest::newRow("failure without an old file") << false << QByteArray() << false;
}

// A history that is no database at all is kept as it is, and the fresh one takes its
// place.
void DBFunTest::resetReplacesAnUnreadableHistory()
{
    const QString path = m_path;
    // The old file is plain text, so the reset cannot read it as a database.
    QVERIFY(writeFile(path, "no database here"));
    QString why;
    QVERIFY2(DBFun::ReplaceDatabase(m_path, freshDatabaseBytes(), &why), qPrintable(why));
    QCOMPARE(content(path), QStringList{"Fresh"});
    // The unreadable file is kept byte for byte as the .bak copy.
    QCOMPARE(readFile(path + QStringLiteral(".bak")), QByteArray("no database here"));
}

// The file holds the fresh database after a success, the old history kept beside it,
// and is exactly the old file (or still absent) after a failure, which says why; nothing
// else is left in the folder.
void DBFunTest::replaceDatabase()
{
    QFETCH(bool, oldFile);
    QFETCH(QByteArray, fresh);
    QFETCH(bool, replaced);
    const QString path = m_path;
    QByteArray old;
    if (oldFile) {
        // The old history holds the account "Kestrel", so the backup can be recognised by its
        // content.
        QVERIFY(DBFun::CreateSchema(path));
        QVERIFY(DBFun::RegisterAccount(m_path, QStringLiteral("Kestrel")));
        old = readFile(path);
    }
    QString why;
    QCOMPARE(DBFun::ReplaceDatabase(m_path, fresh, &why), replaced);
    QCOMPARE(why.isEmpty(), replaced);
    // The path exists afterwards if there was an old file or the reset succeeded. A failed reset
    // over no file leaves none.
    QCOMPARE(QFile::exists(path), oldFile || replaced);
    if (replaced)
        QCOMPARE(content(path), QStringList{"Fresh"});
    else
        QCOMPARE(readFile(path), old);
    // A backup exists only when a successful reset had an old file to keep.
    const bool kept = replaced && oldFile;
    if (kept)
        QCOMPARE(content(path + QStringLiteral(".bak")), QStringList{"Kestrel"});
    QStringList expected;
    if (QFile::exists(path))
        expected << QStringLiteral("UserDB.dat");
    if (kept)
        expected << QStringLiteral("UserDB.dat.bak");
    // Sorted by name, so the list order matches the expected order built above.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

void DBFunTest::resetOfInstalledCopy_data()
{
    QTest::addColumn<bool>("folderCanBeMade");
    QTest::newRow("data folder made") << true;
    QTest::newRow("data folder cannot be made") << false;
}

void DBFunTest::resetOfInstalledCopy()
{
    QFETCH(bool, folderCanBeMade);
    // An unwritable program folder holding one file "Pixhaven" with the content "program" makes
    // the copy an installed one.
    const ReadOnlyFolder installed(m_dir->filePath(QStringLiteral("usr/bin")),
                                   {{QStringLiteral("Pixhaven"), "program"}});
    QVERIFY(installed.isMade());
    if (!installed.isProtected())
        QSKIP("The file system lets this process write whatever it protects");
    const QString program = installed.filePath(QStringLiteral("Pixhaven"));
    TestHome home;
    // A plain file stands where the data folder's parent would go, and XDG_DATA_HOME points at it,
    // so the data folder cannot be created.
    if (!folderCanBeMade) {
        QVERIFY(writeFile(home.filePath(QStringLiteral("data")), "a file"));
        home.set("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    }
    // The history path of an installed copy lies outside its program folder.
    m_path = ProgramHome::databasePath(program);
    const QByteArray fresh = freshDatabaseBytes();
    QString why;
    const bool reset = DBFun::ReplaceDatabase(m_path, fresh, &why);
    QCOMPARE(reset, folderCanBeMade);
    QCOMPARE(why.isEmpty(), folderCanBeMade);
    // On success, the fresh history is found under the test home's .local/share/Pixhaven.
    if (folderCanBeMade)
        QCOMPARE(content(home.filePath(QStringLiteral(".local/share/Pixhaven/UserDB.dat"))),
                 QStringList{"Fresh"});
    else
        QCOMPARE(readFile(home.filePath(QStringLiteral("data"))), QByteArray("a file"));
    // The installed folder must be untouched either way, with nothing written beside the program.
    QCOMPARE(installed.contents(),
             (QMap<QString, QByteArray>{{QStringLiteral("Pixhaven"), "program"}}));
}

// Each reset keeps the history it replaced, and only that one.
void DBFunTest::resetKeepsOneBackup()
{
    const QString path = m_path;
    QVERIFY(DBFun::CreateSchema(path));
    QVERIFY(DBFun::RegisterAccount(m_path, QStringLiteral("Kestrel")));
    QString why;
    // The first reset keeps the Kestrel history as the .bak copy.
    QVERIFY2(DBFun::ReplaceDatabase(m_path, freshDatabaseBytes(), &why), qPrintable(why));
    // "Osprey" goes into the fresh history, so it becomes part of what the second reset keeps.
    QVERIFY(DBFun::RegisterAccount(m_path, QStringLiteral("Osprey")));
    // The second reset replaces the .bak copy, so the Kestrel history is no longer kept anywhere.
    QVERIFY2(DBFun::ReplaceDatabase(m_path, freshDatabaseBytes(), &why), qPrintable(why));

    QCOMPARE(content(path), QStringList{"Fresh"});
    // The kept file is the first fresh history together with the account added to it.
    QCOMPARE(content(path + QStringLiteral(".bak")), (QStringList{"Fresh", "Osprey"}));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{"UserDB.dat", "UserDB.dat.bak"}));
}

// A run that has the history open when it is reset records its later photos into the
// fresh history; what it recorded before stays in the kept one.
void DBFunTest::runGoesOnRecordingIntoTheResetHistory()
{
    const QString path = m_path;
    QVERIFY(DBFun::CreateSchema(path));
    const QString before = QStringLiteral("http://s1.pic.photoalbum.test/a/before.jpg");
    const QString after = QStringLiteral("http://s1.pic.photoalbum.test/a/after.jpg");
    // The run's history is open on the file before the reset and stays open through it.
    RunHistory history(path);
    QCOMPARE(history.state(), RunHistory::State::ReadWrite);
    // Both addresses are preloaded before the reset, including the one only recorded after it.
    history.preload({before, after});
    history.addPhoto(before, QStringLiteral("3"), m_dir->filePath(QStringLiteral("before.jpg")));
    QVERIFY(history.commit());

    QString why;
    // The reset happens between the two commits of the same open history.
    QVERIFY2(DBFun::ReplaceDatabase(m_path, freshDatabaseBytes(), &why), qPrintable(why));
    // This commit must reach the fresh file and not the kept one, and the history must still be
    // read-write afterwards.
    history.addPhoto(after, QStringLiteral("3"), m_dir->filePath(QStringLiteral("after.jpg")));
    QVERIFY(history.commit());
    QCOMPARE(history.state(), RunHistory::State::ReadWrite);

    // The fresh history holds its account "Fresh" and only the photo recorded after the reset.
    QCOMPARE(content(path), (QStringList{"Fresh", after}));
    // The kept file was made by CreateSchema with no account, so it holds only the photo from
    // before the reset.
    QCOMPARE(content(path + QStringLiteral(".bak")), QStringList{before});
}

// Another connection in the middle of a write: the reset waits its time, then says why
// and leaves the file and the kept history alone.
void DBFunTest::resetThatCannotLockLeavesTheFile()
{
    const QString path = m_path;
    QVERIFY(DBFun::CreateSchema(path));
    QVERIFY(DBFun::RegisterAccount(m_path, QStringLiteral("Kestrel")));
    const QString bak = path + QStringLiteral(".bak");
    // An older kept history is laid beside the file to show that a failed reset does not touch it.
    QVERIFY(writeFile(bak, "earlier history"));
    const QByteArray old = readFile(path);
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "holder");
        holder.setDatabaseName(path);
        QVERIFY(holder.open());
        QSqlQuery lock(holder);
        // The exclusive lock is held for the whole reset attempt.
        QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));

        QString why;
        // 200 is the wait handed to ReplaceDatabase, and the reset gives up because the lock is
        // still held when that wait ends.
        QVERIFY(!DBFun::ReplaceDatabase(m_path, freshDatabaseBytes(), &why, 200));
        // The reason is checked for that exact text, so a reason from another failure path fails
        // the test.
        QVERIFY2(why.contains(QStringLiteral("使用中")), qPrintable(why));
        QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    // Neither the file nor the older .bak copy changed, and no other file was added to the folder.
    QCOMPARE(readFile(path), old);
    QCOMPARE(readFile(bak), QByteArray("earlier history"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{"UserDB.dat", "UserDB.dat.bak"}));
}

// Builds the test executable's main around a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(DBFunTest)
#include "tst_dbfun.moc"

#include "TestFiles.h"
#include "WriteProtection.h"

#include "db/DBFun.h"
#include "db/HistoryConnection.h"
#include "db/RunHistory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

using Rows = QList<QVariantList>;

const QString AlbumKey = QStringLiteral("7");

QString address(int photo)
{
    return QStringLiteral("http://s1.pic.photoalbum.test/x/%1.jpg").arg(photo);
}

// A connection of the test's own to the file, beside the history's.
class Inspector {
public:
    explicit Inspector(const QString &path) : m_name(QStringLiteral("inspect-%1").arg(++s_count))
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        database.setDatabaseName(path);
        // A batch being committed by the history's writer is waited for.
        database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        database.open();
    }
    ~Inspector()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }

    // Runs one statement and returns the rows it gave.
    Rows query(const QString &statement, const QVariantList &values = {}) const
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        bool ran = query.prepare(statement);
        for (const QVariant &value : values)
            query.addBindValue(value);
        ran = ran && query.exec();
        if (!ran)
            qWarning() << statement << query.lastError().text();
        Rows rows;
        while (query.next()) {
            QVariantList row;
            for (int column = 0; column < query.record().count(); ++column)
                row.append(query.value(column));
            rows.append(row);
        }
        return rows;
    }
    bool execute(const QString &statement) const
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        return query.exec(statement);
    }

    int photoCount() const
    {
        return query(QStringLiteral("SELECT COUNT(*) FROM Photo")).value(0).value(0).toInt();
    }
    // URL -> (AlbumAutoID, FileName) of every Photo row.
    QMap<QString, QStringList> photos() const
    {
        QMap<QString, QStringList> rows;
        for (const QVariantList &row :
             query(QStringLiteral("SELECT URL, AlbumAutoID, FileName FROM Photo")))
            rows.insert(row[0].toString(), {row[1].toString(), row[2].toString()});
        return rows;
    }

private:
    static inline int s_count = 0;
    QString m_name;
};

// Saves a photo as a run does: its file is written under a temporary name, noted, renamed
// into place and added.
void savePhoto(RunHistory &history, const QString &folder, int photo)
{
    const QString temp = QDir(folder).filePath(QStringLiteral("p%1.part").arg(photo));
    const QString final = QDir(folder).filePath(QStringLiteral("p%1.jpg").arg(photo));
    QVERIFY(writeFile(temp, "photo"));
    QVERIFY(history.notePending(address(photo), AlbumKey, final, temp));
    QVERIFY(QFile::rename(temp, final));
    history.addPhoto(address(photo), AlbumKey, final);
}

QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The lines of the open histories' journals in the folder: the notes not yet taken out.
int journalNotes(const QString &folder)
{
    int notes = 0;
    for (const QString &name :
         QDir(folder).entryList({QStringLiteral("UserDB.dat-pending-*")}, QDir::Files)) {
        if (!name.endsWith(QStringLiteral(".lock")))
            notes += int(readFile(QDir(folder).filePath(name)).count('\n'));
    }
    return notes;
}

// The addresses of the photos 0 .. count - 1.
QStringList everyAddress(int count)
{
    QStringList addresses;
    for (int photo = 0; photo < count; ++photo)
        addresses.append(address(photo));
    return addresses;
}

} // namespace

class RunHistoryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();

    void lookupsSeeCommittedAndBatchedRows();
    void batchCommitsAtHundredRows();
    void batchCommitsASecondAfterItsFirstRow();
    void batchCommitsWhenTheHistoryCloses();
    void batchDueWhileOneIsWrittenWaits();
    void lookupsWhileBatchesAreCommitted();
    void preload_data();
    void preload();
    void preloadSeesRowsOtherRunsCommit();
    void preloadOfALockedFile();
    void indexesAddedAtOpen();
    void contentsGoWithTheirRows();
    void connectionNamesOnlyAbsoluteFiles();
    void settleAfterKill_data();
    void settleAfterKill();
    void killedAtRandomMoments();
    void openHistoryKeepsItsJournal();
    void tornLastLineIsSkipped();
    void noteThatCannotBeWritten();
    void readOnly_data();
    void readOnly();
    void lockedAgainstReadingAtOpen();
    void lockedAgainstWriting();
    void lockWaitIsSharedByTheRun();
    void unusableFile_data();
    void unusableFile();
    void damagedFile();

private:
    QString path() const { return m_dir->filePath(QStringLiteral("UserDB.dat")); }
    QString folder() const { return m_dir->path(); }
    // The history with the photo rows 0 .. count - 1.
    void createHistory(int count = 0);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void RunHistoryTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void RunHistoryTest::createHistory(int count)
{
    QVERIFY(DBFun::CreateSchema(path()));
    const Inspector inspector(path());
    QVERIFY(inspector.execute(QStringLiteral("BEGIN")));
    for (int photo = 0; photo < count; ++photo) {
        inspector.query(QStringLiteral("INSERT INTO Photo VALUES (?, ?, ?)"),
                        {AlbumKey, address(photo), QStringLiteral("/d/%1.jpg").arg(photo)});
    }
    QVERIFY(inspector.execute(QStringLiteral("COMMIT")));
}

void RunHistoryTest::lookupsSeeCommittedAndBatchedRows()
{
    createHistory(3);
    RunHistory history(path());
    QCOMPARE(history.state(), RunHistory::State::ReadWrite);
    const Inspector inspector(path());

    QCOMPARE(history.isKnown(address(1)), std::optional<bool>(true));
    QCOMPARE(history.isKnown(address(3)), std::optional<bool>(false));
    QCOMPARE(history.isKnown(QStringLiteral("x' OR '1'='1")), std::optional<bool>(false));

    savePhoto(history, folder(), 3);
    QCOMPARE(history.isKnown(address(3)), std::optional<bool>(true));
    QCOMPARE(inspector.photoCount(), 3);

    QVERIFY(history.commit());
    QCOMPARE(inspector.photos().value(address(3)),
             (QStringList{AlbumKey, QDir(folder()).filePath(QStringLiteral("p3.jpg"))}));
    QCOMPARE(history.isKnown(address(3)), std::optional<bool>(true));
    // A second add of a recorded address adds no second row.
    history.addPhoto(address(3), QStringLiteral("8"), QStringLiteral("/d/other.jpg"));
    QVERIFY(history.commit());
    QCOMPARE(inspector.photoCount(), 4);
}

// The hundredth row hands the batch to the writer; once it says the batch is committed,
// another connection sees the rows and the journal holds no note any more.
void RunHistoryTest::batchCommitsAtHundredRows()
{
    createHistory();
    RunHistory history(path());
    QSignalSpy committed(&history, &RunHistory::committed);
    const Inspector inspector(path());

    for (int photo = 0; photo < 99; ++photo)
        savePhoto(history, folder(), photo);
    QTest::qWait(100);
    QCOMPARE(inspector.photoCount(), 0);
    QCOMPARE(journalNotes(folder()), 99);
    savePhoto(history, folder(), 99);
    QVERIFY(committed.wait(10000));
    QCOMPARE(committed[0][0].toInt(), 100);
    QCOMPARE(inspector.photoCount(), 100);
    QCOMPARE(journalNotes(folder()), 0);
    savePhoto(history, folder(), 100);
    QCOMPARE(inspector.photoCount(), 100);
    QCOMPARE(journalNotes(folder()), 1);
}

void RunHistoryTest::batchCommitsASecondAfterItsFirstRow()
{
    createHistory();
    RunHistory history(path());
    const Inspector inspector(path());

    savePhoto(history, folder(), 0);
    QTest::qWait(300);
    savePhoto(history, folder(), 1);
    QCOMPARE(inspector.photoCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(inspector.photoCount(), 2, 5000);
}

// The last rows are written when the history closes, and its journal goes with it.
void RunHistoryTest::batchCommitsWhenTheHistoryCloses()
{
    createHistory();
    {
        RunHistory history(path());
        savePhoto(history, folder(), 0);
        QVERIFY(folderEntries(folder()).size() > 2);
    }
    QCOMPARE(Inspector(path()).photoCount(), 1);
    QCOMPARE(folderEntries(folder()), (QStringList{"UserDB.dat", "p0.jpg"}));
}

// Another program holds the file against writing while the writer has a batch: the next
// batch falls due meanwhile and waits, lookups go on, and once the lock is gone both
// batches are committed, one after the other. The notes of the second batch stay in the
// journal until it is committed too.
void RunHistoryTest::batchDueWhileOneIsWrittenWaits()
{
    createHistory(1);
    const Inspector locker(path());
    RunHistory history(path(), 10000);
    QSignalSpy committed(&history, &RunHistory::committed);
    QVERIFY(locker.execute(QStringLiteral("BEGIN IMMEDIATE")));

    for (int photo = 1; photo <= 200; ++photo)
        savePhoto(history, folder(), photo);
    QTest::qWait(300);
    QCOMPARE(committed.size(), 0);
    QCOMPARE(history.isKnown(address(0)), std::optional<bool>(true));
    QCOMPARE(history.isKnown(address(150)), std::optional<bool>(true));
    QCOMPARE(history.isKnown(address(201)), std::optional<bool>(false));
    QVERIFY(locker.execute(QStringLiteral("ROLLBACK")));

    QVERIFY(committed.wait(10000));
    QCOMPARE(committed[0][0].toInt(), 100);
    QCOMPARE(journalNotes(folder()), 200);
    QTRY_COMPARE_WITH_TIMEOUT(committed.size(), 2, 10000);
    QCOMPARE(committed[1][0].toInt(), 100);
    QCOMPARE(Inspector(path()).photoCount(), 201);
    QCOMPARE(journalNotes(folder()), 0);
    QCOMPARE(history.state(), RunHistory::State::ReadWrite);
}

// With no waiting time at all for locks, lookups that go to the file while the writer
// commits batch after batch neither fail on the writer's lock nor make the writer fail
// on theirs.
void RunHistoryTest::lookupsWhileBatchesAreCommitted()
{
    createHistory(1);
    RunHistory history(path(), 0);
    QSignalSpy changes(&history, &RunHistory::stateChanged);
    QSignalSpy committed(&history, &RunHistory::committed);
    const int photos = 1000;

    for (int photo = 1; photo <= photos; ++photo) {
        savePhoto(history, folder(), photo);
        for (int lookup = 0; lookup < 5; ++lookup) {
            QCOMPARE(history.isKnown(address(0)), std::optional<bool>(true));
            QCOMPARE(history.isKnown(address(photos + lookup + 1)), std::optional<bool>(false));
        }
        QCoreApplication::processEvents();
    }
    QVERIFY(history.commit());
    QCOMPARE(changes.size(), 0);
    QVERIFY(committed.size() >= 2);
    QCOMPARE(Inspector(path()).photoCount(), photos + 1);
}

void RunHistoryTest::preload_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("addresses");
    QTest::newRow("none recorded") << 0 << 20;
    QTest::newRow("some recorded") << 7 << 20;
    QTest::newRow("one chunk exactly, all recorded") << 500 << 500;
    QTest::newRow("one past a chunk") << 250 << 501;
    QTest::newRow("several chunks") << 1100 << 1234;
}

// Every address is looked up, in every chunk the addresses are split into: those with a
// row are known, the others not; an address that was not preloaded still goes to the
// file. A preloaded photo saved afterwards is known, committed or not.
void RunHistoryTest::preload()
{
    QFETCH(int, rows);
    QFETCH(int, addresses);
    createHistory(rows);
    RunHistory history(path(), 0);
    QSignalSpy changes(&history, &RunHistory::stateChanged);

    const QStringList all = everyAddress(addresses);
    // Out of order, and one address twice.
    QStringList shuffled = all;
    std::reverse(shuffled.begin(), shuffled.end());
    shuffled.append(all.first());
    history.preload(shuffled);
    QCOMPARE(changes.size(), 0);

    const int saved = addresses - 1;
    savePhoto(history, folder(), saved);
    QCOMPARE(history.isKnown(address(saved)), std::optional<bool>(true));

    for (int photo = 0; photo < addresses; ++photo) {
        QVERIFY2(history.isKnown(address(photo)) ==
                     std::optional<bool>(photo < rows || photo == saved),
                 qPrintable(address(photo)));
    }
    QCOMPARE(history.state(), RunHistory::State::ReadWrite);
    const Inspector locker(path());
    QVERIFY(locker.execute(QStringLiteral("BEGIN EXCLUSIVE")));
    QCOMPARE(history.isKnown(address(addresses)), std::nullopt);
    QCOMPARE(history.state(), RunHistory::State::Unavailable);
    QVERIFY(locker.execute(QStringLiteral("ROLLBACK")));
}

// Rows that another run commits after the preload count: the preload's answers of "no
// row" are looked up again once the file changed.
void RunHistoryTest::preloadSeesRowsOtherRunsCommit()
{
    createHistory(0);
    RunHistory history(path(), 0);
    history.preload(everyAddress(3));
    QCOMPARE(history.isKnown(address(0)), std::optional<bool>(false));
    {
        RunHistory other(path());
        savePhoto(other, folder(), 0);
        QVERIFY(other.commit());
    }
    QCOMPARE(history.isKnown(address(0)), std::optional<bool>(true));
    QCOMPARE(history.isKnown(address(1)), std::optional<bool>(false));
    QCOMPARE(history.state(), RunHistory::State::ReadWrite);
}

// A file that another program keeps locked against reading: the preload waits the run's
// time, as a lookup does, and the history is then unavailable.
void RunHistoryTest::preloadOfALockedFile()
{
    createHistory(3);
    RunHistory history(path(), 300);
    QSignalSpy changes(&history, &RunHistory::stateChanged);
    const Inspector locker(path());
    QVERIFY(locker.execute(QStringLiteral("BEGIN EXCLUSIVE")));

    QElapsedTimer timer;
    timer.start();
    history.preload(everyAddress(700));
    QVERIFY2(timer.elapsed() >= 290, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(history.state(), RunHistory::State::Unavailable);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(history.isKnown(address(1)), std::nullopt);
    QVERIFY(locker.execute(QStringLiteral("ROLLBACK")));
}

// A file made before the indexes existed gets the lookup's index once, at open.
// An empty name opens nothing, and a relative one names a file in the current folder:
// SQLite is never handed a bare "?mode=..." to create as a file of that name.
void RunHistoryTest::connectionNamesOnlyAbsoluteFiles()
{
    QTemporaryDir folder;
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder.path()));
    {
        const HistoryConnection empty(QString(), HistoryConnection::Access::Create, 0);
        QVERIFY(!empty.isOpen());
        const HistoryConnection relative(QStringLiteral("made.dat"),
                                         HistoryConnection::Access::Create, 0);
        QVERIFY(relative.isOpen());
        QSqlQuery create(relative.database());
        QVERIFY(create.exec(QStringLiteral("CREATE TABLE t (x)")));
    }
    QVERIFY(QDir::setCurrent(previous));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("made.dat")});
}

void RunHistoryTest::indexesAddedAtOpen()
{
    createHistory(2);
    QVERIFY(Inspector(path()).execute(QStringLiteral("DROP INDEX Photo_URL")));
    // A connection of its own each time: an explained statement does not notice that
    // another connection changed the schema.
    const auto plan = [this] {
        return Inspector(path())
            .query(QStringLiteral("EXPLAIN QUERY PLAN SELECT 1 FROM Photo WHERE URL = 'x'"))
            .value(0)
            .value(3)
            .toString();
    };
    QVERIFY(plan().startsWith(QStringLiteral("SCAN")));

    RunHistory history(path());
    QCOMPARE(history.state(), RunHistory::State::ReadWrite);
    QVERIFY2(plan().contains(QStringLiteral("Photo_URL")), qPrintable(plan()));
    QCOMPARE(history.isKnown(address(1)), std::optional<bool>(true));
}

// A photo's content is recorded with its row, also when the row comes from an abandoned
// journal; a row already there keeps its own; a file from before contents were kept gets
// their table at open.
void RunHistoryTest::contentsGoWithTheirRows()
{
    createHistory(1);
    QVERIFY(Inspector(path()).execute(QStringLiteral("DROP TABLE PhotoHash")));
    const ContentDigest first{QByteArray(ContentHash::Bytes, '\x11'), 5};
    const ContentDigest second{QByteArray(ContentHash::Bytes, '\x22'), 6};
    const QString settled = QDir(folder()).filePath(QStringLiteral("p9.jpg"));
    QVERIFY(writeFile(settled, "photo"));
    QVERIFY(writeFile(path() + QStringLiteral("-pending-1-abc"),
                      QStringLiteral("{\"address\":\"%1\",\"key\":\"7\",\"file\":\"%2\","
                                     "\"temp\":\"%2.part\",\"hash\":\"%3\",\"size\":6}\n")
                          .arg(address(9), settled, QString::fromLatin1(second.hash.toHex()))
                          .toUtf8()));
    {
        RunHistory history(path());
        QCOMPARE(history.state(), RunHistory::State::ReadWrite);
        history.addPhoto(address(1), AlbumKey, QStringLiteral("/d/1.jpg"), first);
        history.addPhoto(address(0), AlbumKey, QStringLiteral("/d/again.jpg"), second);
        QVERIFY(history.commit());
        QCOMPARE(history.filesWithContent(first), QStringList{QStringLiteral("/d/1.jpg")});
        QCOMPARE(history.filesWithContent(second), QStringList{settled});
        QCOMPARE(history.filesWithContent({first.hash, 6}), QStringList());
    }
    const Rows contents = Inspector(path()).query(
        QStringLiteral("SELECT URL, Size, Hash FROM PhotoHash ORDER BY URL"));
    QCOMPARE(contents, (Rows{{address(1), 5, first.hash}, {address(9), 6, second.hash}}));
}

void RunHistoryTest::settleAfterKill_data()
{
    QTest::addColumn<QString>("stop");
    QTest::addColumn<bool>("lastRecorded");
    QTest::addColumn<bool>("lastFile");
    QTest::newRow("noted, not renamed: no row, the temporary file goes")
        << "noted" << false << false;
    QTest::newRow("renamed, row not added: the row is added") << "renamed" << true << true;
    QTest::newRow("added, not committed: the row is added") << "added" << true << true;
    QTest::newRow("dropped, name later taken: no row") << "dropped" << false << true;
}

// The child saves 150 photos (one batch committed at 100, 50 rows waiting) and one more up
// to a chosen step, then kills itself. The next open gives every photo whose file is in
// place its row, and nothing else.
void RunHistoryTest::settleAfterKill()
{
    QFETCH(QString, stop);
    QFETCH(bool, lastRecorded);
    QFETCH(bool, lastFile);
    createHistory();
    const int photos = 150;

    QProcess child;
    child.start(QStringLiteral(PIXHAVEN_RUNHISTORY_CHILD),
                {path(), folder(), QString::number(photos), stop});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QCOMPARE(Inspector(path()).photoCount(), 100);

    {
        RunHistory history(path());
        QCOMPARE(history.state(), RunHistory::State::ReadWrite);
        QCOMPARE(history.isKnown(
                     QStringLiteral("http://s1.pic.photoalbum.test/kill/%1.jpg").arg(photos)),
                 std::optional<bool>(lastRecorded));
    }
    const QMap<QString, QStringList> rows = Inspector(path()).photos();
    QCOMPARE(rows.size(), photos + (lastRecorded ? 1 : 0));
    for (int photo = 0; photo < photos + (lastRecorded ? 1 : 0); ++photo) {
        const QString address =
            QStringLiteral("http://s1.pic.photoalbum.test/kill/%1.jpg").arg(photo);
        QCOMPARE(
            rows.value(address),
            (QStringList{AlbumKey, QDir(folder()).filePath(QStringLiteral("p%1.jpg").arg(photo))}));
    }
    // No temporary file, no journal and no lock is left: the photos and the history only.
    const QStringList entries = folderEntries(folder());
    QCOMPARE(entries.size(), photos + (lastFile ? 1 : 0) + 1);
    QVERIFY(entries.contains(QStringLiteral("UserDB.dat")));
    QCOMPARE(entries.filter(QStringLiteral(".jpg")).size(), photos + (lastFile ? 1 : 0));
}

// The child saves photos without end, its batches committed by count or by time, and is
// killed at a random moment. After the next open every photo file has its row, every row
// its file, and at most the temporary file of a photo that was never noted is left.
void RunHistoryTest::killedAtRandomMoments()
{
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    for (int round = 0; round < 6; ++round) {
        init();
        createHistory();
        const int pace = round % 2 ? 15 : 0;
        const int killAfter = random.bounded(200, 1800);
        const QString where = QStringLiteral("seed %1, round %2, pace %3 ms, kill after %4 ms")
                                  .arg(seed)
                                  .arg(round)
                                  .arg(pace)
                                  .arg(killAfter);

        QProcess child;
        child.start(QStringLiteral(PIXHAVEN_RUNHISTORY_CHILD),
                    {path(), folder(), QString::number(pace), QStringLiteral("loop")});
        QVERIFY2(child.waitForReadyRead(10000), qPrintable(where));
        QTest::qWait(killAfter);
        child.kill();
        QVERIFY2(child.waitForFinished(10000), qPrintable(where));

        {
            RunHistory history(path());
        }
        QStringList entries = folderEntries(folder());
        entries.removeOne(QStringLiteral("UserDB.dat"));
        const QStringList files = entries.filter(QStringLiteral(".jpg"));
        const QStringList left = entries.filter(QStringLiteral(".part"));
        QVERIFY2(files.size() + left.size() == entries.size(), qPrintable(entries.join(u' ')));
        QVERIFY2(left.size() <= 1, qPrintable(where));
        QVERIFY2(!files.isEmpty(), qPrintable(where));

        QStringList recorded;
        for (const QStringList &row : Inspector(path()).photos())
            recorded.append(QFileInfo(row[1]).fileName());
        recorded.sort();
        QStringList saved = files;
        saved.sort();
        QVERIFY2(recorded == saved, qPrintable(where));
        for (const QString &temp : left) {
            QVERIFY2(!saved.contains(
                         QString(temp).replace(QStringLiteral(".part"), QStringLiteral(".jpg"))),
                     qPrintable(where));
        }
    }
}

// A history opened while another is still open leaves the other's notes alone.
void RunHistoryTest::openHistoryKeepsItsJournal()
{
    createHistory();
    RunHistory first(path());
    const QString temp = QDir(folder()).filePath(QStringLiteral("p0.part"));
    const QString final = QDir(folder()).filePath(QStringLiteral("p0.jpg"));
    QVERIFY(writeFile(temp, "photo"));
    QVERIFY(first.notePending(address(0), AlbumKey, final, temp));
    QVERIFY(QFile::rename(temp, final));

    {
        RunHistory second(path());
        QCOMPARE(second.isKnown(address(0)), std::optional<bool>(false));
    }
    QCOMPARE(Inspector(path()).photoCount(), 0);

    first.addPhoto(address(0), AlbumKey, final);
    QVERIFY(first.commit());
    QCOMPARE(Inspector(path()).photoCount(), 1);
}

// A journal whose process was killed while it wrote a line: the whole lines are settled,
// the torn one is skipped, and the journal goes.
void RunHistoryTest::tornLastLineIsSkipped()
{
    createHistory();
    const QString final = QDir(folder()).filePath(QStringLiteral("p0.jpg"));
    QVERIFY(writeFile(final, "photo"));
    const QByteArray whole = QStringLiteral("{\"address\":\"%1\",\"key\":\"7\",\"file\":\"%2\","
                                            "\"temp\":\"%2.part\"}\n")
                                 .arg(address(0), final)
                                 .toUtf8();
    const QByteArray torn =
        QStringLiteral("{\"address\":\"%1\",\"key\":\"7\",\"fi").arg(address(1)).toUtf8();
    QVERIFY(writeFile(path() + QStringLiteral("-pending-1-abc"), whole + torn));

    {
        RunHistory history(path());
    }
    QCOMPARE(Inspector(path()).photos().keys(), QStringList{address(0)});
    QCOMPARE(folderEntries(folder()), (QStringList{"UserDB.dat", "p0.jpg"}));
}

// The folder became unwritable after the history opened: the note cannot be written, and
// the run is told so.
void RunHistoryTest::noteThatCannotBeWritten()
{
    createHistory();
    RunHistory history(path());
    QCOMPARE(history.state(), RunHistory::State::ReadWrite);
    const WriteProtection protection(folder());
    if (!protection.isActive())
        QSKIP("The file system lets this process write whatever it protects");

    QVERIFY(!history.notePending(address(0), AlbumKey, QDir(folder()).filePath("p0.jpg"),
                                 QDir(folder()).filePath("p0.part")));
}

void RunHistoryTest::readOnly_data()
{
    QTest::addColumn<bool>("protectFolder");
    QTest::newRow("file not writable") << false;
    QTest::newRow("folder not writable") << true;
}

// Still used for lookups; new photos are known for the rest of the run but not written,
// and nothing is made beside the file.
void RunHistoryTest::readOnly()
{
    QFETCH(bool, protectFolder);
    createHistory(2);
    const QByteArray before = readFile(path());
    const QStringList entries = folderEntries(folder());
    const WriteProtection protection(protectFolder ? folder() : path());
    if (!protection.isActive())
        QSKIP("The file system lets this process write whatever it protects");

    {
        RunHistory history(path());
        QCOMPARE(history.state(), RunHistory::State::ReadOnly);
        QCOMPARE(history.isKnown(address(1)), std::optional<bool>(true));
        QCOMPARE(history.isKnown(address(2)), std::optional<bool>(false));
        QVERIFY(history.notePending(address(2), AlbumKey, QStringLiteral("/d/2.jpg"),
                                    QStringLiteral("/d/2.part")));
        history.addPhoto(address(2), AlbumKey, QStringLiteral("/d/2.jpg"));
        QCOMPARE(history.isKnown(address(2)), std::optional<bool>(true));
        QVERIFY(!history.commit());
        QCOMPARE(history.state(), RunHistory::State::ReadOnly);
    }
    QCOMPARE(readFile(path()), before);
    QCOMPARE(folderEntries(folder()), entries);
}

// Another program holds the file locked against reading: the history waits the given
// time, no more, and is then unavailable; the file is left alone.
void RunHistoryTest::lockedAgainstReadingAtOpen()
{
    createHistory(1);
    const Inspector locker(path());
    QVERIFY(locker.execute(QStringLiteral("BEGIN EXCLUSIVE")));

    QElapsedTimer timer;
    timer.start();
    RunHistory history(path(), 300);
    const qint64 waited = timer.elapsed();
    QCOMPARE(history.state(), RunHistory::State::Unavailable);
    QVERIFY2(waited >= 290 && waited < 2000, qPrintable(QString::number(waited)));
    QCOMPARE(history.isKnown(address(0)), std::nullopt);
    QVERIFY(history.notePending(address(1), AlbumKey, QStringLiteral("/d/1.jpg"),
                                QStringLiteral("/d/1.part")));
    QVERIFY(locker.execute(QStringLiteral("ROLLBACK")));
    QCOMPARE(folderEntries(folder()), QStringList{"UserDB.dat"});
}

// Another program holds the file locked against writing: lookups go on, the batch waits
// the given time and then the history is read-only for the rest of the run; the rows it
// could not write are added by the next open.
void RunHistoryTest::lockedAgainstWriting()
{
    createHistory(1);
    const Inspector locker(path());
    {
        RunHistory history(path(), 300);
        QCOMPARE(history.state(), RunHistory::State::ReadWrite);
        QSignalSpy changes(&history, &RunHistory::stateChanged);
        QVERIFY(locker.execute(QStringLiteral("BEGIN IMMEDIATE")));
        QVERIFY(locker.execute(QStringLiteral("DELETE FROM Photo")));

        savePhoto(history, folder(), 1);
        savePhoto(history, folder(), 2);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!history.commit());
        QVERIFY(timer.elapsed() >= 290);
        QCOMPARE(history.state(), RunHistory::State::ReadOnly);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes[0][0].value<RunHistory::State>(), RunHistory::State::ReadOnly);

        // The lock holder's change is not committed: lookups read the file as it was.
        QCOMPARE(history.isKnown(address(0)), std::optional<bool>(true));
        QCOMPARE(history.isKnown(address(1)), std::optional<bool>(true));
        savePhoto(history, folder(), 3);
        QCOMPARE(history.isKnown(address(3)), std::optional<bool>(true));
        QVERIFY(locker.execute(QStringLiteral("ROLLBACK")));
    }
    QCOMPARE(Inspector(path()).photoCount(), 1);

    {
        RunHistory history(path(), 300);
    }
    QCOMPARE(Inspector(path()).photos().keys(),
             (QStringList{address(0), address(1), address(2), address(3)}));
    QCOMPARE(folderEntries(folder()), (QStringList{"UserDB.dat", "p1.jpg", "p2.jpg", "p3.jpg"}));
}

// The waiting time is one for the whole run: a lock met once it is spent fails at once.
void RunHistoryTest::lockWaitIsSharedByTheRun()
{
    createHistory(1);
    const Inspector locker(path());
    RunHistory history(path(), 300);
    QSignalSpy changes(&history, &RunHistory::stateChanged);

    QVERIFY(locker.execute(QStringLiteral("BEGIN IMMEDIATE")));
    savePhoto(history, folder(), 1);
    QVERIFY(!history.commit());
    QVERIFY(locker.execute(QStringLiteral("ROLLBACK")));
    QVERIFY(locker.execute(QStringLiteral("BEGIN EXCLUSIVE")));

    QElapsedTimer timer;
    timer.start();
    QCOMPARE(history.isKnown(address(0)), std::nullopt);
    QVERIFY2(timer.elapsed() < 200, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(history.state(), RunHistory::State::Unavailable);
    QCOMPARE(changes.size(), 2);
    QVERIFY(locker.execute(QStringLiteral("ROLLBACK")));
}

void RunHistoryTest::unusableFile_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QByteArray>("contents");
    QTest::newRow("not a database")
        << QStringList() << QByteArray("<html><body>Not Found</body></html>\n");
    QTest::newRow("empty file") << QStringList() << QByteArray("");
    QTest::newRow("database of something else")
        << QStringList{"CREATE TABLE Notes (Text TEXT)", "INSERT INTO Notes VALUES ('a')"}
        << QByteArray();
    QTest::newRow("database with some of the tables")
        << QStringList{"CREATE TABLE UserList (AutoID INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "AccountName TEXT)",
                       "CREATE TABLE Photo (AlbumAutoID INTEGER, URL TEXT, FileName TEXT)"}
        << QByteArray();
    QTest::newRow("Photo lacking a column")
        << QStringList{"CREATE TABLE UserList (AutoID INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "AccountName TEXT)",
                       "CREATE TABLE Album (AutoID INTEGER PRIMARY KEY AUTOINCREMENT, UserID "
                       "INTEGER, AlbumID INTEGER, AlbumName TEXT)",
                       "CREATE TABLE Photo (AlbumAutoID INTEGER, URL TEXT)"}
        << QByteArray();
}

// Unavailable, and the file and its folder are left exactly as they were.
void RunHistoryTest::unusableFile()
{
    QFETCH(QStringList, statements);
    QFETCH(QByteArray, contents);
    if (statements.isEmpty()) {
        QVERIFY(writeFile(path(), contents));
    } else {
        const Inspector maker(path());
        for (const QString &statement : statements)
            QVERIFY(maker.execute(statement));
    }
    const QByteArray before = readFile(path());

    {
        RunHistory history(path());
        QCOMPARE(history.state(), RunHistory::State::Unavailable);
        QCOMPARE(history.isKnown(address(0)), std::nullopt);
        QVERIFY(history.notePending(address(0), AlbumKey, QStringLiteral("/d/0.jpg"),
                                    QStringLiteral("/d/0.part")));
        history.addPhoto(address(0), AlbumKey, QStringLiteral("/d/0.jpg"));
        QVERIFY(!history.commit());
    }
    QCOMPARE(readFile(path()), before);
    QCOMPARE(folderEntries(folder()), QStringList{"UserDB.dat"});
}

// A missing file is not made; a file whose pages are damaged opens (its schema is whole)
// and is unavailable from the first lookup that meets the damage, left as it was.
void RunHistoryTest::damagedFile()
{
    {
        RunHistory history(path());
        QCOMPARE(history.state(), RunHistory::State::Unavailable);
    }
    QVERIFY(!QFile::exists(path()));

    const QByteArray damaged =
        readFile(QStringLiteral(PIXHAVEN_TEST_DATA_DIR "/damaged-UserDB.dat"));
    QVERIFY(!damaged.isEmpty());
    QVERIFY(writeFile(path(), damaged));
    {
        RunHistory history(path());
        QSignalSpy changes(&history, &RunHistory::stateChanged);
        QCOMPARE(history.isKnown(address(0)), std::nullopt);
        QCOMPARE(history.state(), RunHistory::State::Unavailable);
        QCOMPARE(changes.size(), 1);
    }
    QCOMPARE(readFile(path()), damaged);
}

QTEST_GUILESS_MAIN(RunHistoryTest)
#include "tst_runhistory.moc"

/*
 * Tests how ProgramHome decides whether a copy of the program is portable or installed, and where
 * each kind keeps its history database and its default download folder. A folder counts as
 * installed when it is read-only, missing, or a writable prefix whose share/applications folder
 * holds the program's own desktop entry. placeProgram puts a program file into either a writable
 * folder or a read-only usr/bin folder. TestHome stands in for the user's home, and the expected
 * paths are built under it. Asking for paths creates nothing. prepareHistory creates a fresh
 * database only for an installed copy and keeps one that already exists.
 */
#include "TestFiles.h"
#include "TestHome.h"

#include "db/DBFun.h"
#include "settings/ProgramHome.h"

#include <QDir>
#include <QDirIterator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using Kind = ProgramHome::Kind;

// How the program's folder is there.
enum class Folder {
    Writable,
    ReadOnly,
    // The path is never created.
    Missing,
    InstalledPrefix, // writable, with the desktop entry in ../share/applications
    OtherPrefix,     // writable, with another program's desktop entry there
};

Q_DECLARE_METATYPE(ProgramHome::Kind)
Q_DECLARE_METATYPE(Folder)

namespace {

// Every file and folder below `folder`, relative to it.
QStringList treeOf(const QString &folder)
{
    // Hidden is included so that dot-folders such as .local are listed. Sorting makes the
    // comparison independent of the order the iterator visits entries.
    QStringList entries;
    QDirIterator walk(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext())
        entries << QDir(folder).relativeFilePath(walk.next());
    entries.sort();
    return entries;
}

// Opens the database under its own connection name, "inspect". The inner scope destroys the query
// and the database handle before removeDatabase, which must come after every handle to that
// connection is gone. Returns false if opening, preparing or executing fails.
bool addAccount(const QString &path, const QString &account)
{
    bool added = false;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"inspect"_s);
        database.setDatabaseName(path);
        QSqlQuery query(database);
        added =
            database.open() && query.prepare(u"INSERT INTO UserList (AccountName) VALUES (?)"_s);
        query.addBindValue(account);
        added = added && query.exec();
    }
    QSqlDatabase::removeDatabase(u"inspect"_s);
    return added;
}

} // namespace

class TestProgramHome : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void kindOfFolder_data();
    void kindOfFolder();
    void whereEachKindKeepsItsFiles_data();
    void whereEachKindKeepsItsFiles();
    void userFoldersFollowTheUsersSettings();
    void installedCopyStartsWithEmptyHistory();
    void installedCopyKeepsItsHistory();
    void portableCopyMakesNoHistory();
    void historyThatCannotBeMade();

private:
    // Puts the running program into a folder of the kind asked for.
    void placeProgram(Kind kind);

    // Holds the program folders, and is recreated in init for every test function.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestHome> m_home;
    // Set only for an installed placement. It lies inside m_dir, which is why cleanup releases it
    // first.
    std::unique_ptr<ReadOnlyFolder> m_installed;
    // Empty until placeProgram runs.
    QString m_program; // the program file placeProgram put in place
};

void TestProgramHome::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_home = std::make_unique<TestHome>();
    QVERIFY(m_dir->isValid() && m_home->isValid());
}

void TestProgramHome::cleanup()
{
    m_installed.reset();
    m_home.reset();
    m_dir.reset();
}

void TestProgramHome::placeProgram(Kind kind)
{
    // A portable copy is a program file straight in the writable temporary folder.
    if (kind == Kind::Portable) {
        QVERIFY(writeFile(m_dir->filePath(u"Pixhaven"_s), "program"));
        m_program = m_dir->filePath(u"Pixhaven"_s);
        return;
    }
    // An installed copy sits in a read-only usr/bin folder inside m_dir. The file system may not
    // enforce that protection, in which case the test is skipped.
    m_installed = std::make_unique<ReadOnlyFolder>(
        m_dir->filePath(u"usr/bin"_s), QMap<QString, QByteArray>{{u"Pixhaven"_s, "program"}});
    QVERIFY(m_installed->isMade());
    if (!m_installed->isProtected())
        QSKIP("The file system lets this process write whatever it protects");
    m_program = m_installed->filePath(u"Pixhaven"_s);
}

void TestProgramHome::kindOfFolder_data()
{
    QTest::addColumn<Folder>("folder");
    QTest::addColumn<Kind>("kind");
    QTest::newRow("the user's own folder") << Folder::Writable << Kind::Portable;
    QTest::newRow("a read-only folder") << Folder::ReadOnly << Kind::Installed;
    QTest::newRow("a folder that is gone") << Folder::Missing << Kind::Installed;
    QTest::newRow("the user's own prefix with the desktop entry")
        << Folder::InstalledPrefix << Kind::Installed;
    QTest::newRow("the user's own prefix without it") << Folder::OtherPrefix << Kind::Portable;
}

void TestProgramHome::kindOfFolder()
{
    QFETCH(Folder, folder);
    QFETCH(Kind, kind);
    // The folder is m_dir/bin, so the prefix's share/applications folder is
    // m_dir/share/applications, beside bin.
    const QString path = m_dir->filePath(u"bin"_s);
    std::unique_ptr<ReadOnlyFolder> locked;
    if (folder == Folder::ReadOnly) {
        locked = std::make_unique<ReadOnlyFolder>(path, QMap<QString, QByteArray>{});
        QVERIFY(locked->isMade());
        if (!locked->isProtected())
            QSKIP("The file system lets this process write whatever it protects");
    } else if (folder != Folder::Missing)
        QVERIFY(QDir().mkpath(path));
    if (folder == Folder::InstalledPrefix || folder == Folder::OtherPrefix) {
        const QString entries = m_dir->filePath(u"share/applications/"_s);
        QVERIFY(QDir().mkpath(entries));
        // Only the entry with the program's own name makes a writable prefix count as installed.
        // Another program's entry leaves it portable.
        const QString name =
            folder == Folder::InstalledPrefix ? u"test.maker.Pixhaven"_s : u"org.example.Other"_s;
        QVERIFY(writeFile(entries + name + u".desktop"_s, "[Desktop Entry]\n"));
    }
    QCOMPARE(ProgramHome::kindOf(path), kind);
}

void TestProgramHome::whereEachKindKeepsItsFiles_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("portable") << Kind::Portable;
    QTest::newRow("installed") << Kind::Installed;
}

void TestProgramHome::whereEachKindKeepsItsFiles()
{
    QFETCH(Kind, kind);
    placeProgram(kind);
    QCOMPARE(ProgramHome::kindOfProgram(m_program), kind);
    if (kind == Kind::Portable) {
        // A portable copy keeps its history and downloads next to the program file. The download
        // folder ends in a slash.
        QCOMPARE(ProgramHome::databasePath(m_program), m_dir->filePath(u"UserDB.dat"_s));
        QCOMPARE(ProgramHome::defaultDownloadFolder(m_program), m_dir->path() + u'/');
        QVERIFY(ProgramHome::mayReplaceProgram(m_program));
    } else {
        // With no XDG settings, an installed copy uses .local/share and the Pictures folder under
        // the home.
        QCOMPARE(ProgramHome::databasePath(m_program),
                 m_home->filePath(u".local/share/Pixhaven/UserDB.dat"_s));
        QCOMPARE(ProgramHome::defaultDownloadFolder(m_program),
                 m_home->filePath(u"Pictures/Pixhaven/"_s));
        QVERIFY(!ProgramHome::mayReplaceProgram(m_program));
    }
    const ProgramSetup setup = ProgramHome::setupOf(m_program);
    // setupOf must agree with the separate path functions.
    QCOMPARE(setup.historyPath, ProgramHome::databasePath(m_program));
    QCOMPARE(setup.downloadFolder, ProgramHome::defaultDownloadFolder(m_program));
    // Asking decides only: nothing is made anywhere.
    QCOMPARE(treeOf(m_home->path()), QStringList());
}

void TestProgramHome::userFoldersFollowTheUsersSettings()
{
    placeProgram(Kind::Installed);
    // XDG_DATA_HOME moves the history. The pictures folder comes from user-dirs.dirs, with $HOME
    // replaced by the test home.
    m_home->set("XDG_DATA_HOME", m_home->filePath(u"data"_s).toLocal8Bit());
    QVERIFY(QDir().mkpath(m_home->filePath(u".config"_s)));
    QVERIFY(writeFile(m_home->filePath(u".config/user-dirs.dirs"_s),
                      "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"));

    QCOMPARE(ProgramHome::databasePath(m_program), m_home->filePath(u"data/Pixhaven/UserDB.dat"_s));
    QCOMPARE(ProgramHome::defaultDownloadFolder(m_program),
             m_home->filePath(u"Bilder/Pixhaven/"_s));
}

void TestProgramHome::installedCopyStartsWithEmptyHistory()
{
    placeProgram(Kind::Installed);
    // A snapshot of the read-only folder, compared at the end to show that preparing the history
    // wrote nothing there.
    const QMap<QString, QByteArray> program = m_installed->contents();

    QVERIFY(ProgramHome::prepareHistory(m_program));

    const QString path = m_home->filePath(u".local/share/Pixhaven/UserDB.dat"_s);
    QString why;
    // On failure, why explains which check the bytes failed.
    QVERIFY2(DBFun::IsHistoryDatabase(readFile(path), &why), qPrintable(why));
    // The history is used as it is: the listing registers an account in it.
    QCOMPARE(DBFun::RegisterAccount(ProgramHome::databasePath(m_program), u"Kestrel"_s), 1);
    QCOMPARE(treeOf(m_home->path()),
             QStringList({u".local"_s, u".local/share"_s, u".local/share/Pixhaven"_s,
                          u".local/share/Pixhaven/UserDB.dat"_s}));
    // The program folder is unchanged after the history was made in the home.
    QCOMPARE(m_installed->contents(), program);
}

void TestProgramHome::installedCopyKeepsItsHistory()
{
    placeProgram(Kind::Installed);
    QVERIFY(ProgramHome::prepareHistory(m_program));
    const QString path = ProgramHome::databasePath(m_program);
    // Adding a row changes the database bytes, so the comparison below would catch a database that
    // was recreated instead of kept.
    QVERIFY(addAccount(path, u"Kestrel"_s));
    const QByteArray kept = readFile(path);

    QVERIFY(ProgramHome::prepareHistory(m_program));

    // The second prepareHistory leaves the existing file exactly as it was.
    QCOMPARE(readFile(path), kept);
    QCOMPARE(DBFun::RegisterAccount(ProgramHome::databasePath(m_program), u"Kestrel"_s), 1);
}

void TestProgramHome::portableCopyMakesNoHistory()
{
    placeProgram(Kind::Portable);

    QVERIFY(ProgramHome::prepareHistory(m_program));

    // Nothing is created, not even a database next to the program.
    QCOMPARE(treeOf(m_dir->path()), QStringList({u"Pixhaven"_s}));
    QCOMPARE(treeOf(m_home->path()), QStringList());
}

void TestProgramHome::historyThatCannotBeMade()
{
    placeProgram(Kind::Installed);
    // The data folder would have to be made inside a file.
    QVERIFY(writeFile(m_home->filePath(u"data"_s), "a file"));
    // XDG_DATA_HOME now points at a file, so the data folder cannot be created inside it.
    m_home->set("XDG_DATA_HOME", m_home->filePath(u"data"_s).toLocal8Bit());

    QVERIFY(!ProgramHome::prepareHistory(m_program));
    // The failure leaves the blocking file untouched.
    QCOMPARE(readFile(m_home->filePath(u"data"_s)), QByteArray("a file"));
}

QTEST_GUILESS_MAIN(TestProgramHome)
#include "tst_programhome.moc"

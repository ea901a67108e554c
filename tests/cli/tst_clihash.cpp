#include "CliProcess.h"
#include "DemoSite.h"
#include "Fetch.h"
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <sodium.h>

#include <filesystem>

using namespace Qt::StringLiterals;

namespace {

// As the build made it; every test runs a copy of its own (copyOfProgram).
const QString BuiltProgram = QStringLiteral(PIXHAVEN_CLI);

// Wren's picture that stands in two albums, as saved there.
const QString FirstCopy = u"out/Wren/庭院小鳥/庭院小鳥 1.jpg"_s;
const QString SecondCopy = u"out/Wren/雛鳥離巢/雛鳥離巢 2.jpg"_s;

// The bytes' BLAKE2b-256, taken in one go.
QByteArray blake2b(const QByteArray &bytes)
{
    QByteArray hash(crypto_generichash_BYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char *>(hash.data()), hash.size(),
                       reinterpret_cast<const unsigned char *>(bytes.constData()),
                       quint64(bytes.size()), nullptr, 0);
    return hash;
}

struct Recorded {
    qint64 size = -1;
    QByteArray hash;
};

// The statement's rows: the first column -> the second (and third) as recorded.
QMap<QString, Recorded> select(const QString &database, const QString &statement)
{
    QMap<QString, Recorded> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"hashes"_s);
        db.setDatabaseName(database);
        QSqlQuery query(db);
        if (db.open() && query.exec(statement)) {
            while (query.next())
                rows.insert(query.value(0).toString(),
                            {query.value(1).isNull() ? -1 : query.value(1).toLongLong(),
                             query.value(2).toByteArray()});
        }
    }
    QSqlDatabase::removeDatabase(u"hashes"_s);
    return rows;
}

// Every Photo row's file and the content recorded for it (none: size -1).
QMap<QString, Recorded> recordedContents(const QString &database)
{
    return select(database, u"SELECT Photo.FileName, PhotoHash.Size, PhotoHash.Hash FROM Photo "
                            "LEFT JOIN PhotoHash ON PhotoHash.URL = Photo.URL"_s);
}

bool run(const QString &database, const QString &statement)
{
    bool ran = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"change"_s);
        db.setDatabaseName(database);
        QSqlQuery query(db);
        ran = db.open() && query.exec(statement);
    }
    QSqlDatabase::removeDatabase(u"change"_s);
    return ran;
}

// Flips one byte in the middle of the file: it still begins as a picture.
bool flipByte(const QString &path)
{
    QByteArray bytes = readFile(path);
    if (bytes.size() < 64)
        return false;
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x01);
    QFile file(path);
    // Written in place, as an editor or a failing disk would: a hard link stays one.
    return file.open(QIODevice::ReadWrite) && file.write(bytes) == bytes.size();
}

bool sameFile(const QString &one, const QString &other)
{
    std::error_code error;
    return std::filesystem::equivalent(QFile::encodeName(one).toStdString(),
                                       QFile::encodeName(other).toStdString(), error);
}

} // namespace

// The content of every saved photo kept in the history: verify finds changed files, and
// --link-duplicates stores the same picture once.
class TestCliHash : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void changedFileIsFoundAndFetchedAgain();
    void olderHistoryIsRehashed();
    void duplicatesShareOneFile_data();
    void duplicatesShareOneFile();
    void linkedFilesAreVerifiedAsTheyAre();

private:
    CliOutcome cli(const QStringList &arguments) const
    {
        return runCli(m_program, arguments, m_dir->path());
    }
    QString path(const QString &relative) const { return m_dir->filePath(relative); }
    int pictureRequests() const;

    std::unique_ptr<DemoSite> m_site;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_program;
};

void TestCliHash::initTestCase()
{
    QVERIFY(sodium_init() >= 0);
    m_site = std::make_unique<DemoSite>();
    QVERIFY(m_site->isRunning());
}

void TestCliHash::init()
{
    QVERIFY(m_site->reset());
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_program = copyOfProgram(BuiltProgram, m_dir->path());
    QVERIFY(!m_program.isEmpty());
}

int TestCliHash::pictureRequests() const
{
    int count = 0;
    for (const DemoSite::Request &request : m_site->requests())
        count += request.address.contains(u".pic.photoalbum.test/"_s);
    return count;
}

// Each photo's hash is taken as its body streams in and matches the file; a byte changed
// later is found, and repair then a copy bring back exactly what the site has.
void TestCliHash::changedFileIsFoundAndFetchedAgain()
{
    const QStringList copy = {u"copy"_s, u"Kestrel"_s,   u"2"_s,    u"-o"_s,
                              u"out"_s,  u"--history"_s, u"h.dat"_s};
    QCOMPARE(cli(copy).status, 0);
    const QMap<QString, Recorded> contents = recordedContents(path(u"h.dat"_s));
    QCOMPARE(contents.size(), 15);
    for (auto it = contents.cbegin(); it != contents.cend(); ++it) {
        const QByteArray bytes = readFile(it.key());
        QCOMPARE(it->size, bytes.size());
        QCOMPARE(it->hash.toHex(), blake2b(bytes).toHex());
    }

    const QString changed = contents.firstKey();
    const QByteArray original = readFile(changed);
    QVERIFY(flipByte(changed));
    const QStringList verify = {u"verify"_s, u"--history"_s, u"h.dat"_s};
    const CliOutcome found = cli(verify);
    QCOMPARE(found.status, 1);
    QCOMPARE(found.lines(), QStringList{u"已變更\t"_s + changed});

    const CliOutcome repaired = cli(verify + QStringList{u"--repair"_s, u"--json"_s});
    QCOMPARE(repaired.status, 1);
    const QList<QJsonObject> events = repaired.events(u"changed"_s);
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first()[u"path"_s].toString(), changed);
    QCOMPARE(QFileInfo(events.first()[u"movedTo"_s].toString()).dir().dirName(), u".damaged"_s);

    QVERIFY(m_site->clearRequests());
    QCOMPARE(cli(copy + QStringList{u"--refetch-missing"_s}).status, 0);
    QCOMPARE(pictureRequests(), 1);
    QCOMPARE(readFile(changed), original);
    QCOMPARE(cli(verify).status, 0);
}

// A history from before hashes opens, copies and verifies as it did; --rehash records
// the contents of the whole files, after which a changed byte is found.
void TestCliHash::olderHistoryIsRehashed()
{
    const QStringList copy = {u"copy"_s, u"Kestrel"_s,   u"10"_s,   u"-o"_s,
                              u"out"_s,  u"--history"_s, u"h.dat"_s};
    QCOMPARE(cli(copy).status, 0);
    const QString history = path(u"h.dat"_s);
    QVERIFY(run(history, u"DROP TABLE PhotoHash"_s));

    const QStringList verify = {u"verify"_s, u"--history"_s, u"h.dat"_s, u"--json"_s};
    const CliOutcome old = cli(verify);
    QCOMPARE(old.status, 0);
    QCOMPARE(old.events(u"end"_s).first()[u"unhashed"_s].toInt(), 6);
    QVERIFY(m_site->clearRequests());
    QCOMPARE(cli(copy).status, 0);
    QCOMPARE(pictureRequests(), 0);
    QCOMPARE(cli(verify).events(u"end"_s).first()[u"unhashed"_s].toInt(), 6);

    const QMap<QString, Recorded> before =
        select(history, u"SELECT FileName, NULL, NULL FROM Photo"_s);
    QCOMPARE(before.size(), 6);
    const QString gone = before.firstKey();
    const QString kept = before.lastKey();
    QVERIFY(QFile::remove(gone));
    const CliOutcome rehashed = cli(verify + QStringList{u"--rehash"_s});
    QCOMPARE(rehashed.status, 1);
    QCOMPARE(rehashed.events(u"end"_s).first()[u"rehashed"_s].toInt(), 5);
    const QMap<QString, Recorded> after = recordedContents(history);
    QCOMPARE(after.value(gone).size, -1);
    QCOMPARE(after.value(kept).hash, blake2b(readFile(kept)));

    QVERIFY(flipByte(kept));
    const CliOutcome found = cli({u"verify"_s, u"--history"_s, u"h.dat"_s});
    QCOMPARE(found.status, 1);
    QStringList lines = found.lines();
    lines.sort();
    QCOMPARE(lines, (QStringList{u"已變更\t"_s + kept, u"缺少\t"_s + gone}));
}

void TestCliHash::duplicatesShareOneFile_data()
{
    QTest::addColumn<QStringList>("first");  // the first run's options
    QTest::addColumn<QStringList>("second"); // a second run's; none: one run does all
    QTest::addColumn<bool>("spoilFirst");    // the first copy changes before the second run
    QTest::addColumn<bool>("linked");
    const QStringList link = {u"--link-duplicates"_s};
    const QStringList history = {u"--history"_s, u"h.dat"_s};
    const QStringList both = {u"1"_s, u"6"_s};
    const QStringList first = {u"1"_s};
    const QStringList sixth = {u"6"_s};
    QTest::newRow("one run, no history")
        << both + link + QStringList{u"--no-history"_s} << QStringList() << false << true;
    QTest::newRow("one run, with a history")
        << both + link + history << QStringList() << false << true;
    QTest::newRow("the history's earlier photo")
        << first + history << sixth + link + history << false << true;
    QTest::newRow("the earlier photo changed since")
        << first + history << sixth + link + history << true << false;
    QTest::newRow("asked in the configuration file")
        << both + history + QStringList{u"--config"_s, u"link.conf"_s} << QStringList() << false
        << true;
    QTest::newRow("not asked for") << both + history << QStringList() << false << false;
}

// The same picture in two albums is stored once when asked: the second is a hard link to
// the first; the history records both, each under its own name with the same content.
void TestCliHash::duplicatesShareOneFile()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(bool, spoilFirst);
    QFETCH(bool, linked);
    const QStringList copy = {u"copy"_s, u"Wren"_s, u"-o"_s, u"out"_s};
    QVERIFY(writeFile(path(u"link.conf"_s), "link-duplicates = true\n"));
    QCOMPARE(cli(copy + first).status, 0);
    const QByteArray picture = readFile(path(FirstCopy));
    QVERIFY(!picture.isEmpty());
    if (spoilFirst)
        QVERIFY(flipByte(path(FirstCopy)));
    if (!second.isEmpty())
        QCOMPARE(cli(copy + second).status, 0);

    QCOMPARE(readFile(path(SecondCopy)), picture);
    QCOMPARE(sameFile(path(FirstCopy), path(SecondCopy)), linked);
    // No other photo shares its file.
    const QStringList files = filesBelow(path(u"out/Wren"_s)).keys();
    int shared = 0;
    for (qsizetype i = 0; i < files.size(); ++i) {
        for (qsizetype j = i + 1; j < files.size(); ++j)
            shared += sameFile(path(u"out/Wren/"_s + files[i]), path(u"out/Wren/"_s + files[j]));
    }
    QCOMPARE(shared, linked ? 1 : 0);
    if (first.contains(u"--history"_s) && !spoilFirst) {
        const QMap<QString, Recorded> contents = recordedContents(path(u"h.dat"_s));
        QCOMPARE(contents.value(path(FirstCopy)).hash, blake2b(picture));
        QCOMPARE(contents.value(path(SecondCopy)).hash, blake2b(picture));
    }
}

// Linked files are checked as the files they are: whole, both pass; a byte changed in
// one is changed in both, and both are fetched again after a repair.
void TestCliHash::linkedFilesAreVerifiedAsTheyAre()
{
    const QStringList copy = {u"copy"_s,      u"Wren"_s,  u"1"_s,
                              u"6"_s,         u"-o"_s,    u"out"_s,
                              u"--history"_s, u"h.dat"_s, u"--link-duplicates"_s};
    QCOMPARE(cli(copy).status, 0);
    QVERIFY(sameFile(path(FirstCopy), path(SecondCopy)));
    const QByteArray picture = readFile(path(FirstCopy));
    const QStringList verify = {u"verify"_s, u"--history"_s, u"h.dat"_s};
    QCOMPARE(cli(verify).status, 0);

    QVERIFY(flipByte(path(SecondCopy)));
    const CliOutcome found = cli(verify + QStringList{u"--repair"_s});
    QCOMPARE(found.status, 1);
    QStringList lines = found.lines();
    for (QString &line : lines)
        line = line.section(u'\t', 0, 1);
    lines.sort();
    QCOMPARE(lines,
             (QStringList{u"已變更\t"_s + path(FirstCopy), u"已變更\t"_s + path(SecondCopy)}));

    QVERIFY(m_site->clearRequests());
    QCOMPARE(cli(copy).status, 0);
    QCOMPARE(pictureRequests(), 2);
    QCOMPARE(readFile(path(FirstCopy)), picture);
    QVERIFY(sameFile(path(FirstCopy), path(SecondCopy)));
    QCOMPARE(cli(verify).status, 0);
}

QTEST_GUILESS_MAIN(TestCliHash)
#include "tst_clihash.moc"

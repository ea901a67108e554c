#include "CliProcess.h"
#include "Control.h"
#include "DemoSite.h"
#include "HistoryRows.h"
#include "TestFiles.h"
#include "TestHome.h"

#include "Fetch.h"
#include "app/Form1.h"
#include "app/ListedAlbums.h"
#include "db/DBFun.h"
#include "http/HttpFun.h"
#include "settings/ProgramFile.h"
#include "settings/ProgramHome.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QMap>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <unistd.h>

using namespace Qt::StringLiterals;
using Fault = DemoSite::Fault;
// An album folder and the number of files in it.
using FolderFiles = QMap<QString, int>;

namespace {

// As the build made it, with the empty history the build lays beside it.
const QString BuiltProgram = QStringLiteral(PIXHAVEN_CLI);

using Outcome = CliOutcome;

// The history's Photo rows: address -> file.
QMap<QString, QString> photoRows(const QString &database)
{
    QMap<QString, QString> rows;
    const QMap<QString, QVariant> pairs =
        historyPairs(database, u"SELECT URL, FileName FROM Photo"_s);
    for (auto it = pairs.cbegin(); it != pairs.cend(); ++it)
        rows.insert(it.key(), it.value().toString());
    return rows;
}

int rowCount(const QString &database, const QString &table)
{
    int count = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"count"_s);
        db.setDatabaseName(database);
        QSqlQuery query(db);
        if (db.open() && query.exec(u"SELECT COUNT(*) FROM "_s + table) && query.next())
            count = query.value(0).toInt();
    }
    QSqlDatabase::removeDatabase(u"count"_s);
    return count;
}

// Trip to Kyoto's captions as the site has them, in order.
QStringList kyotoCaptions()
{
    const QString sentence = u"清晨的鴨川河畔霧氣還沒散去，遠處的山頭染上一層淡淡的金色，"_s;
    return {u"Kinkaku-ji in the morning"_s,
            u"Temple gate"_s,
            u"Temple gate"_s,
            u"Temple gate"_s,
            u"Bamboo forest path"_s,
            u"Hi"_s,
            u"貓"_s,
            QString(),
            u"Tokyo/Osaka: day 2?"_s,
            u"Tea *ceremony* | matcha"_s,
            u"\"Geisha\" street"_s,
            u"IMG_2041.JPG"_s,
            u"Sunset over the Kamo river..."_s,
            sentence.repeated(3) + u"我們沿著河岸慢慢走回旅館。"_s,
            u"C:\\Kyoto\\station"_s};
}

} // namespace

Q_DECLARE_METATYPE(std::optional<DemoSite::Fault>)

// pixhaven-cli, run as a child process against the demo site (demo/README.md lists its
// accounts and albums).
class TestCli : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void listsAlbums();
    void listsFriends();
    void copyIsTheWindowsCopy();
    void passwords_data();
    void passwords();
    void lockTheListingMissed_data();
    void lockTheListingMissed();
    void dryRunFetchesNoPhoto();
    void captionsAndOriginals();
    void writesIndex();
    void historyIsSharedWithTheWindow();
    void exitStatus_data();
    void exitStatus();
    void endedMidRunNamesTheFolder_data();
    void endedMidRunNamesTheFolder();
    void interruptWindsDownInOrder_data();
    void interruptWindsDownInOrder();
    void secondInterruptEndsAtOnce();
    void progressLineOnATerminal();
    void progressLineAfterAResize();
    void timeLeftWhileRetrying();
    void versionAndHelp();
    void streams_data();
    void streams();
    void historyIsMadeWhenMissing();
    void buildLaysAnEmptyHistory();
    void portableProgramNeverFetchesTwice();
    void withoutAHistoryItSaysSo_data();
    void withoutAHistoryItSaysSo();
    void skipExistingWithAHistoryRecords();
    void verifyAfterAFreshCopy_data();
    void verifyAfterAFreshCopy();
    void filesOutsideTheAccountFolderAreLeftAlone();
    void waitForAnotherRunIsSaidUnderQuiet();
    void lostAlbumPageKeepsTheRest();
    void verifyAndRepair();
    void refetchMissing();
    void skipExisting();
    void retryAfterIsHonoured();
    void inputFileOfTwoAccounts();
    void configurationFile();
    void documentedCommandsRun();

private:
    Outcome cli(const QStringList &arguments, const QStringList &environment = {},
                const QString &program = QString()) const;
    // Starts the command line without waiting for it.
    void start(QProcess &process, const QStringList &arguments) const;
    static Outcome finish(QProcess &process);
    int pictureRequests() const;
    QString path(const QString &relative) const { return m_dir->filePath(relative); }

    std::unique_ptr<DemoSite> m_site;
    std::unique_ptr<QTemporaryDir> m_dir;
    // The program of each test, in a folder of its own with an empty history beside it,
    // as the build lays one.
    QString m_program;
};

void TestCli::initTestCase()
{
    m_site = std::make_unique<DemoSite>();
    QVERIFY(m_site->isRunning());
}

void TestCli::init()
{
    QVERIFY(m_site->reset());
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_program = copyOfProgram(BuiltProgram, m_dir->path());
    QVERIFY(!m_program.isEmpty());
    QVERIFY(DBFun::CreateEmptyHistory(path(u"bin/UserDB.dat"_s)));
}

void TestCli::cleanup()
{
    m_site->reset();
}

Outcome TestCli::cli(const QStringList &arguments, const QStringList &environment,
                     const QString &program) const
{
    return runCli(program.isEmpty() ? m_program : program, arguments, m_dir->path(), environment);
}

void TestCli::start(QProcess &process, const QStringList &arguments) const
{
    process.setWorkingDirectory(m_dir->path());
    process.start(m_program, arguments);
    QVERIFY(process.waitForStarted());
}

Outcome TestCli::finish(QProcess &process)
{
    return finishCli(process);
}

int TestCli::pictureRequests() const
{
    int count = 0;
    for (const DemoSite::Request &request : m_site->requests())
        count += request.address.contains(u".pic.photoalbum.test/"_s);
    return count;
}

void TestCli::listsAlbums()
{
    const Outcome plain = cli({u"albums"_s, u"Kestrel"_s});
    QCOMPARE(plain.status, 0);
    const QStringList lines = plain.lines();
    QCOMPARE(lines.size(), 45);
    QCOMPARE(lines[0], u"1\t春天的花"_s);
    QCOMPARE(lines[4], u"5\t(需密碼)私人相簿"_s);
    QCOMPARE(lines[10], u"11\t未分類相片"_s);

    const Outcome json = cli({u"albums"_s, u"Kestrel"_s, u"--json"_s});
    QCOMPARE(json.status, 0);
    const QList<QJsonObject> albums = json.objects();
    QCOMPARE(albums.size(), 45);
    for (int i = 0; i < albums.size(); ++i) {
        const QJsonObject &album = albums[i];
        QCOMPARE(album[u"number"_s].toInt(), i + 1);
        const bool locked = album[u"locked"_s].toBool();
        QCOMPARE(lines[i], QString::number(i + 1) + u'\t' + (locked ? u"(需密碼)"_s : QString()) +
                               album[u"title"_s].toString());
        QVERIFY(album[u"cover"_s].isString()); // every Kestrel album has a cover
    }
    QCOMPARE(albums[4][u"title"_s].toString(), u"私人相簿"_s);
    QVERIFY(albums[4][u"locked"_s].toBool());
    QCOMPARE(albums[4][u"address"_s].toString(),
             u"http://www.photoalbum.test/album/album.php?id=Kestrel&book=5"_s);
    QVERIFY(!albums[0][u"locked"_s].toBool());

    // One cover fewer than albums: no covers at all.
    const Outcome wren = cli({u"albums"_s, u"Wren"_s, u"--json"_s});
    QCOMPARE(wren.objects().size(), 6);
    for (const QJsonObject &album : wren.objects())
        QVERIFY(album[u"cover"_s].isNull());
}

void TestCli::listsFriends()
{
    const QStringList expected = {u"Heron\t蒼鷺"_s, u"Wren\t鷦鷯"_s, u"Sparrow\t麻雀"_s,
                                  u"HummingbirdFan\t蜂鳥迷"_s, u"../Owl\t貓頭鷹"_s};
    const Outcome plain = cli({u"friends"_s, u"Kestrel"_s});
    QCOMPARE(plain.status, 0);
    QCOMPARE(plain.lines(), expected);

    const Outcome json = cli({u"friends"_s, u"Kestrel"_s, u"--json"_s});
    QCOMPARE(json.status, 0);
    QStringList fromJson;
    for (const QJsonObject &friendOf : json.objects())
        fromJson << friendOf[u"account"_s].toString() + u'\t' + friendOf[u"name"_s].toString();
    QCOMPARE(fromJson, expected);
}

// The same albums copied by the window and by the command line give the same files,
// byte for byte: names, numbering for taken names, marked photos without extension.
void TestCli::copyIsTheWindowsCopy()
{
    QVERIFY(QDir().mkpath(path(u"window"_s)));
    {
        Form1 form(path(u"window/Pixhaven"_s));
        form.program().downloadFolder = path(u"window"_s) + QDir::separator();
        control<AccountBox>(form, "Text1")->setText(u"Kestrel"_s);
        control<QPushButton>(form, "Command2")->click();
        QTRY_VERIFY_WITH_TIMEOUT(control<AccountBox>(form, "Text1")->isEnabled(), 60 * 1000);
        QCOMPARE(control<QListWidget>(form, "List1")->count(), 45);
        for (int album : {0, 1, 4, 7, 9, 10})
            control<QListWidget>(form, "List1")->item(album)->setSelected(true);
        form.albums().entry(4).password = u"kestrel"_s;
        control<QPushButton>(form, "Command1")->click();
        QTRY_VERIFY_WITH_TIMEOUT(control<QPushButton>(form, "Command2")->isEnabled(), 120 * 1000);
    }
    const QMap<QString, QByteArray> window = filesBelow(path(u"window/Kestrel"_s));
    // 影音收藏's removed video has no file to fetch.
    QCOMPARE(window.size(), 12 + 15 + 6 + 5 + 6 + 4);

    const Outcome copy = cli({u"copy"_s, u"Kestrel"_s, u"1"_s, u"2"_s, u"5"_s, u"8"_s, u"10"_s,
                              u"11"_s, u"-p"_s, u"5=kestrel"_s, u"-o"_s, u"cli"_s});
    QCOMPARE(copy.status, 0);
    QCOMPARE(filesBelow(path(u"cli/Kestrel"_s)), window);
    QVERIFY(copy.errLines().last().startsWith(u"共 48 張相片：新存 48 張"_s));
    QVERIFY(copy.out.isEmpty()); // standard output is for listings and JSON only
}

void TestCli::passwords_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("passwordFile");
    QTest::addColumn<int>("status");
    QTest::addColumn<FolderFiles>("folders"); // album folder -> files
    QTest::addColumn<QString>("line");

    const QString priv = u"(需密碼)私人相簿"_s;
    const QString family = u"(需密碼)家人"_s;
    const QString garden = u"(需密碼)Secret Garden"_s;
    // -v tells every album read.
    QTest::newRow("by number") << QStringList{u"5"_s, u"-p"_s, u"5=kestrel"_s, u"-v"_s}
                               << QByteArray() << 0 << FolderFiles{{priv, 6}}
                               << u"相簿 5「私人相簿」：6 張相片"_s;
    QTest::newRow("by title") << QStringList{u"私人相簿"_s, u"--password=私人相簿=kestrel"_s,
                                             u"-v"_s}
                              << QByteArray() << 0 << FolderFiles{{priv, 6}}
                              << u"相簿 5「私人相簿」：6 張相片"_s;
    QTest::newRow("split at the first =")
        << QStringList{u"6"_s, u"-p6=a&b=c+d%"_s, u"-v"_s} << QByteArray() << 0
        << FolderFiles{{garden, 4}} << u"相簿 6「Secret Garden」：4 張相片"_s;
    QTest::newRow("from a file, the command line last")
        << QStringList{u"5"_s,         u"家人"_s, u"-p"_s, u"家人=紅隼"_s, u"--password-file"_s,
                       u"passwords"_s, u"-v"_s}
        << u"5=kestrel\r\n\n家人=wrong\n"_s.toUtf8() << 0 << FolderFiles{{priv, 6}, {family, 4}}
        << u"相簿 7「家人」：4 張相片"_s;
    QTest::newRow("wrong") << QStringList{u"7"_s, u"-p"_s, u"7=wrong"_s} << QByteArray() << 1
                           << FolderFiles{}
                           << u"相簿「家人」的密碼不對，已略過：請檢查 -p 7=… 的密碼"_s;
    // The hint names the -p form that would open the album.
    QTest::newRow("missing") << QStringList{u"5"_s, u"1"_s} << QByteArray() << 1
                             << FolderFiles{{u"春天的花"_s, 12}}
                             << u"相簿「私人相簿」需要密碼，已略過：加上 -p 5=密碼 即可抓取"_s;
}

void TestCli::passwords()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, passwordFile);
    QFETCH(int, status);
    QFETCH(FolderFiles, folders);
    QFETCH(QString, line);
    if (!passwordFile.isEmpty())
        QVERIFY(writeFile(path(u"passwords"_s), passwordFile));

    const Outcome copy = cli(QStringList{u"copy"_s, u"Kestrel"_s, u"-o"_s, u"out"_s} + arguments);
    QCOMPARE(copy.status, status);
    QVERIFY2(copy.errLines().contains(line), copy.err.constData());
    FolderFiles saved;
    for (const QString &folder :
         QDir(path(u"out/Kestrel"_s)).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        saved.insert(folder, QDir(path(u"out/Kestrel/"_s + folder)).entryList(QDir::Files).size());
    QCOMPARE(saved, folders);
}

// Heron's albums 2 and 3 are locked, but the listing does not mark them: named on the
// command line they are treated as locked all the same.
void TestCli::lockTheListingMissed_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("files");
    QTest::addColumn<QString>("message");

    QTest::newRow("no password") << QStringList{u"2"_s} << 1 << 0
                                 << u"相簿「Pond life」需要密碼，已略過：加上 -p 2=密碼 即可抓取"_s;
    QTest::newRow("its password") << QStringList{u"2"_s, u"-p"_s, u"2=pond"_s} << 0 << 2
                                  << u"新存 2 張"_s;
    QTest::newRow("a wrong one") << QStringList{u"2"_s, u"-p"_s, u"2=reeds"_s} << 1 << 0
                                 << u"相簿「Pond life」的密碼不對，已略過：請檢查 -p 2=… 的密碼"_s;
}

void TestCli::lockTheListingMissed()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(int, files);
    QFETCH(QString, message);

    const QStringList albums = cli({u"albums"_s, u"Heron"_s}).lines();
    QCOMPARE(albums.value(1), u"2\tPond life(需密碼)"_s); // no lock mark in front
    const Outcome copy = cli(QStringList{u"copy"_s, u"Heron"_s, u"-o"_s, u"out"_s} + arguments);
    QCOMPARE(copy.status, status);
    QCOMPARE(filesBelow(path(u"out"_s)).size(), files);
    QVERIFY2(copy.err.contains(message.toUtf8()), copy.err.constData());
}

void TestCli::dryRunFetchesNoPhoto()
{
    QVERIFY(DBFun::CreateSchema(path(u"UserDB.dat"_s)));
    const QByteArray history = readFile(path(u"UserDB.dat"_s));
    const QStringList arguments = {u"copy"_s,      u"Kestrel"_s,   u"Trip to Kyoto"_s, u"8"_s,
                                   u"--dry-run"_s, u"--history"_s, u"UserDB.dat"_s};

    const Outcome plain = cli(arguments);
    QCOMPARE(plain.status, 0);
    const QString folder = QDir(m_dir->path()).canonicalPath() + u"/Kestrel/"_s;
    QStringList planned;
    for (const QString &line : plain.lines()) {
        if (line.startsWith(folder))
            planned << line;
    }
    QCOMPARE(planned.size(), 15 + 5); // 影音收藏's removed video has no file
    // Target paths as named, before numbering for a taken name.
    QCOMPARE(planned.filter(folder + u"Trip to Kyoto/Temple gate.jpg\thttp://"_s).size(), 3);
    QCOMPARE(planned.filter(folder + u"影音收藏/My clip\thttp://"_s).size(), 1);

    // Locked albums that cannot be opened are told apart; naming them makes the status 1.
    const Outcome json =
        cli(arguments + QStringList{u"5"_s, u"6"_s, u"-p"_s, u"6=wrong"_s, u"--json"_s});
    QCOMPARE(json.status, 1);
    QCOMPARE(json.events(u"planned"_s).size(), 15 + 5);
    const QList<QJsonObject> skipped = json.events(u"album-skipped"_s);
    QCOMPARE(skipped.size(), 2);
    QCOMPARE(skipped[0][u"number"_s].toInt(), 5);
    QCOMPARE(skipped[0][u"reason"_s].toString(), u"no-password"_s);
    QCOMPARE(skipped[1][u"title"_s].toString(), u"Secret Garden"_s);
    QCOMPARE(skipped[1][u"reason"_s].toString(), u"wrong-password"_s);
    QCOMPARE(json.events(u"album"_s).size(), 2);
    QCOMPARE(json.events(u"end"_s).first()[u"outcome"_s].toString(), u"planned"_s);

    QCOMPARE(pictureRequests(), 0);
    QVERIFY(!QFileInfo::exists(path(u"Kestrel"_s)));
    QCOMPARE(readFile(path(u"UserDB.dat"_s)), history);
}

void TestCli::captionsAndOriginals()
{
    const Outcome plain =
        cli({u"copy"_s, u"Kestrel"_s, u"1"_s, u"-o"_s, u"out"_s, u"--no-captions"_s});
    QCOMPARE(plain.status, 0);
    QStringList numbered;
    for (int photo = 10001; photo <= 10012; ++photo)
        numbered << QString::number(photo) + u".jpg"_s;
    QCOMPARE(QDir(path(u"out/Kestrel/春天的花"_s)).entryList(QDir::Files, QDir::Name), numbered);

    const Outcome originals =
        cli({u"copy"_s, u"Kestrel"_s, u"9"_s, u"-o"_s, u"out"_s, u"--originals"_s, u"--json"_s});
    QCOMPARE(originals.status, 0);
    const QList<QJsonObject> saved = originals.events(u"saved"_s);
    QCOMPARE(saved.size(), 6);
    for (const QJsonObject &photo : saved) {
        const QString address = photo[u"address"_s].toString();
        QVERIFY2(address.section(u'/', -1).startsWith(u'o'), qPrintable(address));
        QCOMPARE(readFile(photo[u"path"_s].toString()), fetchBytes(address));
    }
}

void TestCli::writesIndex()
{
    QVERIFY(DBFun::CreateSchema(path(u"UserDB.dat"_s)));
    const QStringList arguments = {u"copy"_s,      u"Kestrel"_s,    u"2"_s,
                                   u"8"_s,         u"-o"_s,         u"out"_s,
                                   u"--history"_s, u"UserDB.dat"_s, u"--write-index"_s};
    QCOMPARE(cli(arguments).status, 0);
    const QString kyoto = path(u"out/Kestrel/Trip to Kyoto/"_s);
    const QByteArray firstIndex = readFile(kyoto + u"album.json"_s);
    QFile::remove(kyoto + u"album.json"_s);
    // The second run fetches nothing; its index names the files the history recorded.
    QVERIFY(m_site->clearRequests());
    QCOMPARE(cli(arguments).status, 0);
    QCOMPARE(pictureRequests(), 0);
    QCOMPARE(readFile(kyoto + u"album.json"_s), firstIndex);

    const QJsonObject album = QJsonDocument::fromJson(firstIndex).object();
    QCOMPARE(album[u"title"_s].toString(), u"Trip to Kyoto"_s);
    QCOMPARE(album[u"address"_s].toString(),
             u"http://www.photoalbum.test/album/album.php?id=Kestrel&book=2"_s);
    const QJsonArray photos = album[u"photos"_s].toArray();
    QStringList captions;
    QStringList files;
    for (const QJsonValue &photo : photos) {
        captions << photo[u"caption"_s].toString();
        const QString file = photo[u"file"_s].toString();
        files << file;
        QCOMPARE(readFile(kyoto + file), fetchBytes(photo[u"address"_s].toString()));
    }
    QCOMPARE(captions, kyotoCaptions());
    QCOMPARE(QSet<QString>(files.cbegin(), files.cend()).size(), 15);
    QCOMPARE(files[1], u"Temple gate.jpg"_s);
    QCOMPARE(files[2], u"Temple gate_000.jpg"_s);
    QVERIFY(files[13].size() < kyotoCaptions()[13].size()); // the name is cut, not the caption

    // The page shows the saved photos in order, each with its whole caption.
    const QString html = QString::fromUtf8(readFile(kyoto + u"index.html"_s));
    qsizetype at = 0;
    for (int i = 0; i < photos.size(); ++i) {
        const QString source =
            u"src=\""_s + QString::fromLatin1(QUrl::toPercentEncoding(files[i])) + u'"';
        const qsizetype found = html.indexOf(source, at);
        QVERIFY2(found > at, qPrintable(files[i]));
        QVERIFY(html.indexOf(u"<figcaption>"_s + captions[i].toHtmlEscaped() + u"</figcaption>"_s,
                             found) > found);
        at = found;
    }
    // A media file is linked, not shown as a picture.
    const QString media = QString::fromUtf8(readFile(path(u"out/Kestrel/影音收藏/index.html"_s)));
    QVERIFY(media.contains(u"<a href=\"My%20clip\">My clip</a>"_s));
}

// Both front ends register accounts and albums alike and share UserDB.dat beside the
// program: what the window saved, the command line finds in the history.
void TestCli::historyIsSharedWithTheWindow()
{
    const QString history = ProgramHome::databasePath(path(u"Pixhaven"_s));
    QVERIFY(DBFun::CreateSchema(history));
    QString gifsKey; // album 10's key, as the window registered it
    {
        Form1 form(path(u"Pixhaven"_s));
        form.program().downloadFolder = m_dir->path() + QDir::separator();
        control<AccountBox>(form, "Text1")->setText(u"Kestrel"_s);
        control<QPushButton>(form, "Command2")->click();
        QTRY_VERIFY_WITH_TIMEOUT(control<AccountBox>(form, "Text1")->isEnabled(), 60 * 1000);
        control<QListWidget>(form, "List1")->item(0)->setSelected(true);
        gifsKey = form.albums().listing().albums[9].key;
        control<QPushButton>(form, "Command1")->click();
        QTRY_VERIFY_WITH_TIMEOUT(control<QPushButton>(form, "Command2")->isEnabled(), 120 * 1000);
    }
    QCOMPARE(photoRows(history).size(), 12);

    // The same program folder: the command line finds UserDB.dat beside itself.
    const QString program = path(u"pixhaven-cli"_s);
    QVERIFY(QFile::copy(BuiltProgram, program));
    const Outcome without =
        cli({u"copy"_s, u"Kestrel"_s, u"1"_s, u"-o"_s, u"again"_s, u"--no-history"_s, u"--json"_s},
            {}, program);
    QCOMPARE(without.events(u"end"_s).first()[u"saved"_s].toInt(), 12);
    QCOMPARE(photoRows(history).size(), 12);

    QVERIFY(m_site->clearRequests());
    const Outcome copy = cli(
        {u"copy"_s, u"Kestrel"_s, u"1"_s, u"10"_s, u"-o"_s, u"cli"_s, u"--json"_s}, {}, program);
    QCOMPARE(copy.status, 0);
    const QJsonObject end = copy.events(u"end"_s).first();
    QCOMPARE(end[u"known"_s].toInt(), 12);
    QCOMPARE(end[u"saved"_s].toInt(), 6);
    QCOMPARE(pictureRequests(), 6);
    QVERIFY(!QFileInfo::exists(path(u"cli/Kestrel/春天的花"_s)));
    QCOMPARE(rowCount(history, u"UserList"_s), 1);
    QCOMPARE(rowCount(history, u"Album"_s), 45);
    const QMap<QString, QString> rows = photoRows(history);
    QCOMPARE(rows.size(), 18);
    for (const QJsonObject &saved : copy.events(u"saved"_s))
        QCOMPARE(rows.value(saved[u"address"_s].toString()), saved[u"path"_s].toString());
    QCOMPARE(rowCount(history, u"Photo WHERE AlbumAutoID = "_s + gifsKey), 6);
}

void TestCli::exitStatus_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<std::optional<Fault>>("fault");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message"); // a part of standard error

    const std::optional<Fault> none;
    const QStringList noVariables;
    const auto copy = [](const QStringList &more) {
        return QStringList{u"copy"_s, u"Kestrel"_s, u"-o"_s, u"out"_s} + more;
    };
    QTest::newRow("0 saved") << copy({u"10"_s}) << noVariables << none << 0 << QString();
    // Every album taken: the locked ones without a password are skipped, and said so.
    QTest::newRow("0 every album")
        << QStringList{u"copy"_s, u"Kestrel"_s, u"--dry-run"_s} << noVariables << none << 0
        << u"相簿「Secret Garden」需要密碼，已略過：加上 -p 6=密碼 即可抓取"_s;
    QTest::newRow("0 logged in") << QStringList{u"albums"_s, u"Kestrel"_s, u"--login"_s,
                                                u"Kestrel"_s}
                                 << QStringList{u"PIXHAVEN_PASSWORD=falcon"_s} << none << 0
                                 << QString();
    // Longer than the window's box takes: the command line copies it.
    QTest::newRow("0 a long account name")
        << QStringList{u"copy"_s, u"HummingbirdFan"_s, u"1"_s, u"-o"_s, u"out"_s} << noVariables
        << none << 0 << u"新存"_s;
    QTest::newRow("1 given up, with the status")
        << copy({u"10"_s}) << noVariables
        << std::optional<Fault>(
               Fault::failing(u"http://s4.pic.photoalbum.test/photos/kestrel/10/ab.jpg"_s, 500))
        << 1 << u"下載失敗-Kestrel/GIF 與短檔名/ab.jpg（HTTP 500）\n"_s;
    QTest::newRow("2 unknown album by number")
        << copy({u"46"_s}) << noVariables << none << 2 << u"帳號沒有這本相簿：46"_s;
    QTest::newRow("2 unknown album by title") << copy({u"Trip to Osaka"_s}) << noVariables << none
                                              << 2 << u"帳號沒有這本相簿：Trip to Osaka"_s;
    QTest::newRow("2 password for an unknown album")
        << copy({u"1"_s, u"-p"_s, u"Trip to Osaka=x"_s}) << noVariables << none << 2
        << u"密碼指定的相簿不存在：Trip to Osaka"_s;
    QTest::newRow("2 password without =") << copy({u"-p"_s, u"kestrel"_s}) << noVariables << none
                                          << 2 << u"第 1 個 --password 的值"_s;
    for (const QString &jobs : {u"0"_s, u"17"_s, u"four"_s})
        QTest::addRow("2 jobs %s", qPrintable(jobs)) << copy({u"-j"_s, jobs}) << noVariables << none
                                                     << 2 << u"--jobs 要是 1 到 16 的整數或 auto"_s;
    for (const QString &ceiling : {u"0"_s, u"33"_s, u"auto"_s})
        QTest::addRow("2 max-jobs %s", qPrintable(ceiling))
            << copy({u"--max-jobs"_s, ceiling}) << noVariables << none << 2
            << u"--max-jobs 要是 1 到 32 的整數"_s;
    const QList<std::pair<QString, QString>> badValues = {
        {u"--limit-rate"_s, u"fast"_s}, {u"--limit-rate"_s, u"0"_s}, {u"--sleep"_s, u"-1"_s},
        {u"--retries"_s, u"21"_s},      {u"--timeout"_s, u"0"_s},
    };
    for (const auto &[option, value] : badValues)
        QTest::addRow("2 %s %s", qPrintable(option), qPrintable(value))
            << copy({option, value}) << noVariables << none << 2 << option + u" 要是"_s;
    QTest::newRow("2 bad proxy") << QStringList{u"albums"_s, u"Kestrel"_s, u"--proxy"_s, u"::"_s}
                                 << noVariables << none << 2 << u"--proxy 要是"_s;
    QTest::newRow("2 unreadable password file")
        << copy({u"--password-file"_s, u"no-such-file"_s}) << noVariables << none << 2
        << u"無法讀取密碼檔 no-such-file"_s;
    QTest::newRow("2 account too short") << QStringList{u"albums"_s, u"K"_s} << noVariables << none
                                         << 2 << u"帳號至少要有 2 個字元"_s;
    QTest::newRow("2 unknown option")
        << copy({u"--fast"_s}) << noVariables << none << 2 << u"沒有 --fast 這個選項"_s;
    QTest::newRow("2 unknown short option in a group")
        << copy({u"-qx"_s}) << noVariables << none << 2 << u"沒有 -x 這個選項"_s;
    QTest::newRow("2 option of another command")
        << QStringList{u"albums"_s, u"Kestrel"_s, u"--dry-run"_s} << noVariables << none << 2
        << u"albums 指令沒有 --dry-run 這個選項（用法見 pixhaven-cli albums --help）"_s;
    QTest::newRow("2 value missing")
        << copy({u"-o"_s}) << noVariables << none << 2 << u"選項 -o 後面要有一個值"_s;
    QTest::newRow("2 no command") << QStringList{} << noVariables << none << 2 << u"請指定指令"_s;
    QTest::newRow("2 unknown command") << QStringList{u"fetch"_s, u"Kestrel"_s} << noVariables
                                       << none << 2 << u"沒有 fetch 這個指令"_s;
    QTest::newRow("2 history both ways")
        << copy({u"--history"_s, u"h"_s, u"--no-history"_s}) << noVariables << none << 2
        << u"--history 與 --no-history 不能同時使用"_s;
    QTest::newRow("2 login without a password")
        << QStringList{u"albums"_s, u"Kestrel"_s, u"--login"_s, u"Kestrel"_s} << noVariables << none
        << 2 << u"PIXHAVEN_PASSWORD"_s;
    QTest::newRow("3 no albums") << QStringList{u"copy"_s, u"Sparrow"_s} << noVariables << none << 3
                                 << u"找不到任何相簿：Sparrow"_s;
    QTest::newRow("3 no such account") << QStringList{u"copy"_s, u"Albatross"_s} << noVariables
                                       << none << 3 << u"查無此帳號：Albatross"_s;
    // The address, the system's reason and the proxy are named.
    const QStringList closedProxy = {u"http_proxy=http://127.0.0.1:1"_s};
    QTest::newRow("3 site unreachable through a proxy")
        << QStringList{u"albums"_s, u"Kestrel"_s} << closedProxy << none << 3
        << u"無法連線到相簿網站：http://pixhaven.maker.test/Pixhaven/?Kestrel："_s;
    QTest::newRow("3 wrong --proxy")
        << QStringList{u"copy"_s, u"Kestrel"_s, u"--proxy"_s, u"http://127.0.0.1:1"_s}
        << noVariables << none << 3 << u"經由代理伺服器 http://127.0.0.1:1"_s;
    QTest::newRow("3 friends while the site is down")
        << QStringList{u"friends"_s, u"Kestrel"_s} << closedProxy << none << 3
        << u"無法連線到相簿網站"_s;
    QTest::newRow("3 friends of no such account")
        << QStringList{u"friends"_s, u"Albatross"_s} << noVariables << none << 3
        << u"查無此帳號：Albatross"_s;
    QTest::newRow("3 no friends") << QStringList{u"friends"_s, u"Wren"_s} << noVariables << none
                                  << 3 << u"此帳號沒有任何朋友名單"_s;
    QTest::newRow("3 login refused")
        << QStringList{u"copy"_s, u"Kestrel"_s, u"--login"_s, u"Kestrel"_s}
        << QStringList{u"PIXHAVEN_PASSWORD=hawk"_s} << none << 3 << u"無法以 Kestrel 登入"_s;
    // Checked before any page is read: the folder and the system's reason are named.
    QTest::newRow("4 folder cannot be made")
        << QStringList{u"copy"_s, u"Kestrel"_s, u"10"_s, u"-o"_s, u"a-file/out"_s} << noVariables
        << none << 4 << u"無法寫入下載資料夾 "_s;
    QTest::newRow("4 history cannot be made")
        << copy({u"10"_s, u"--history"_s, u"a-file/UserDB.dat"_s}) << noVariables << none << 4
        << u"無法建立下載紀錄檔 "_s;
}

void TestCli::exitStatus()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(std::optional<Fault>, fault);
    QFETCH(int, status);
    QFETCH(QString, message);
    if (fault)
        QVERIFY(m_site->addFault(*fault));
    QVERIFY(writeFile(path(u"a-file"_s), "not a folder"));

    const Outcome outcome = cli(arguments, environment);
    QCOMPARE(outcome.status, status);
    const QString err = QString::fromUtf8(outcome.err);
    QVERIFY2(err.contains(message), qPrintable(err));
    if (status == 2) // one clear line
        QVERIFY2(err.count(u'\n') == 1, qPrintable(err));
    if (arguments.contains(u"--login"_s) && status != 2) {
        const QList<DemoSite::Request> requests = m_site->requests();
        QVERIFY(std::any_of(requests.cbegin(), requests.cend(), [](const DemoSite::Request &r) {
            return r.method == "POST" && r.address.endsWith(u"/lib/login.php"_s);
        }));
    }
    if (status == 4) // nothing was asked of the site
        QVERIFY(m_site->requests().isEmpty());
}

void TestCli::endedMidRunNamesTheFolder_data()
{
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<bool>("otherRun");
    QTest::addColumn<QString>("message");
    const QString coffee = u"/out/Kestrel/Coffee shops："_s;
    QTest::newRow("album folder taken by a file") << false << false << coffee;
    QTest::newRow("album folder taken by a file, -q") << true << false << coffee;
    const QString busy =
        u"另一個抓取作業（行程 %1）正在寫入 "_s.arg(QCoreApplication::applicationPid());
    QTest::newRow("another run in the account folder, --no-wait") << false << true << busy;
    QTest::newRow("another run in the account folder, --no-wait -q") << true << true << busy;
}

// Status 4 once pages were read: the message names the folder and, for a folder that
// cannot be made, the system's reason; the photos before it are saved.
void TestCli::endedMidRunNamesTheFolder()
{
    QFETCH(bool, quiet);
    QFETCH(bool, otherRun);
    QFETCH(QString, message);
    QVERIFY(QDir().mkpath(path(u"out/Kestrel"_s)));
    QVERIFY(writeFile(path(u"out/Kestrel/Coffee shops"_s), "not a folder"));
    QLockFile other(path(u"out/Kestrel/.pixhaven.lock"_s));
    if (otherRun)
        QVERIFY(other.tryLock(0));
    QStringList arguments = {u"copy"_s,         u"Kestrel"_s, u"Trip to Kyoto"_s,
                             u"Coffee shops"_s, u"-o"_s,      u"out"_s};
    if (quiet)
        arguments << u"-q"_s;
    if (otherRun)
        arguments << u"--no-wait"_s;

    const Outcome outcome = cli(arguments);
    QCOMPARE(outcome.status, 4);
    const QString err = QString::fromUtf8(outcome.err);
    QVERIFY2(err.contains(message), qPrintable(err));
    QCOMPARE(err.count(message), 1);
    const qsizetype kyoto = filesBelow(path(u"out/Kestrel/Trip to Kyoto"_s)).size();
    QCOMPARE(kyoto, otherRun ? 0 : 15);
}

void TestCli::interruptWindsDownInOrder_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("status");
    QTest::newRow("Ctrl+C") << int(SIGINT) << 130;
    QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
    QTest::newRow("SIGHUP") << int(SIGHUP) << 129;
}

// Album 1 is saved whole while every photo of album 2 hangs halfway; Ctrl+C (or SIGTERM,
// SIGHUP) then cancels the requests in flight, leaves no temporary file and keeps the
// history of what was saved.
void TestCli::interruptWindsDownInOrder()
{
    QFETCH(int, signal);
    QFETCH(int, status);
    QVERIFY(DBFun::CreateSchema(path(u"UserDB.dat"_s)));
    QVERIFY(m_site->addFault(
        {.kind = Fault::Kind::Stall, .address = u"/photos/kestrel/2/"_s, .partial = true}));
    QProcess process;
    start(process, {u"copy"_s, u"Kestrel"_s, u"1"_s, u"2"_s, u"-o"_s, u"out"_s, u"--history"_s,
                    u"UserDB.dat"_s, u"--json"_s});
    // Photos are started in list order, so with four of album 2 in flight album 1 is done.
    QVERIFY(m_site->waitForRequests(u"/photos/kestrel/2/"_s, 4));
    ::kill(pid_t(process.processId()), signal);
    const Outcome outcome = finish(process);

    QCOMPARE(outcome.status, status);
    const QJsonObject end = outcome.events(u"end"_s).first();
    QCOMPARE(end[u"outcome"_s].toString(), u"cancelled"_s);
    QCOMPARE(end[u"saved"_s].toInt(), 12);
    const QMap<QString, QByteArray> tree = filesBelow(path(u"out"_s));
    QCOMPARE(tree.size(), 12);    // no .pxpart left
    QMap<QString, QString> files; // address -> file, as the history should have it
    for (const QJsonObject &saved : outcome.events(u"saved"_s)) {
        files.insert(saved[u"address"_s].toString(), saved[u"path"_s].toString());
        QCOMPARE(readFile(saved[u"path"_s].toString()), fetchBytes(saved[u"address"_s].toString()));
    }
    QCOMPARE(photoRows(path(u"UserDB.dat"_s)), files);
}

// A second Ctrl+C ends the process at once: what is under a photo's name is whole, and
// the next run removes the temporary files and saves the rest.
void TestCli::secondInterruptEndsAtOnce()
{
    QVERIFY(DBFun::CreateSchema(path(u"UserDB.dat"_s)));
    QVERIFY(m_site->addFault(
        {.kind = Fault::Kind::Stall, .address = u"/photos/kestrel/2/"_s, .partial = true}));
    const QStringList arguments = {u"copy"_s, u"Kestrel"_s, u"1"_s,         u"2"_s,
                                   u"-o"_s,   u"out"_s,     u"--history"_s, u"UserDB.dat"_s};
    QProcess process;
    start(process, arguments);
    QVERIFY(m_site->waitForRequests(u"/photos/kestrel/2/"_s, 4));
    ::kill(pid_t(process.processId()), SIGINT);
    ::kill(pid_t(process.processId()), SIGINT);
    QCOMPARE(finish(process).status, 130);
    const QMap<QString, QByteArray> left = filesBelow(path(u"out"_s));
    for (auto file = left.cbegin(); file != left.cend(); ++file)
        QVERIFY2(file.key().endsWith(u".pxpart"_s) || !file.value().isEmpty(),
                 qPrintable(file.key()));

    QVERIFY(m_site->reset());
    const Outcome again = cli(arguments + QStringList{u"--json"_s});
    QCOMPARE(again.status, 0);
    const QMap<QString, QByteArray> tree = filesBelow(path(u"out"_s));
    QCOMPARE(tree.size(), 12 + 15);
    const QMap<QString, QString> rows = photoRows(path(u"UserDB.dat"_s));
    QCOMPARE(rows.size(), 12 + 15);
    for (auto row = rows.cbegin(); row != rows.cend(); ++row)
        QCOMPARE(readFile(row.value()), fetchBytes(row.key()));
}

void TestCli::progressLineOnATerminal()
{
    const QString script = QStandardPaths::findExecutable(u"script"_s);
    if (script.isEmpty())
        QSKIP("script(1) is not installed: no terminal to run on");
    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    const QString command = u"'"_s + m_program + u"' copy Kestrel 1 -o out"_s;
    process.start(script, {u"-qec"_s, command, u"/dev/null"_s});
    const Outcome outcome = finish(process);
    QCOMPARE(outcome.status, 0);
    const QString shown = QString::fromUtf8(outcome.out);
    // The albums are counted; album lines are -v's.
    QVERIFY2(shown.contains(u"\r\x1b[K相簿 0/1"_s), qPrintable(shown));
    QVERIFY(!shown.contains(u"春天的花"_s));
    QVERIFY(shown.contains(u"\r\x1b[K共 12 張相片：新存 12 張"_s));

    // -q on a terminal: plain lines only.
    process.start(script, {u"-qec"_s, command + u" -q"_s, u"/dev/null"_s});
    const Outcome quiet = finish(process);
    QCOMPARE(quiet.status, 0);
    QVERIFY(!quiet.out.contains('\x1b'));
}

// A terminal made narrower than the live line wraps it: the redraw goes up to its first
// row and clears from there, instead of leaving the wrapped rest behind.
void TestCli::progressLineAfterAResize()
{
    const QString script = QStandardPaths::findExecutable(u"script"_s);
    if (script.isEmpty())
        QSKIP("script(1) is not installed: no terminal to run on");
    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    const QString command = u"stty cols 200; '"_s + m_program +
                            u"' copy Kestrel 1 -o out -j1 --sleep 0.3 & sleep 1.5; "
                            u"stty cols 20; wait"_s;
    process.start(script, {u"-qec"_s, command, u"/dev/null"_s});
    const Outcome outcome = finish(process);
    QCOMPARE(outcome.status, 0);
    const QString shown = QString::fromUtf8(outcome.out);
    const qsizetype narrowed = shown.indexOf(QRegularExpression(u"\r\x1b\\[\\d+A\x1b\\[J"_s));
    QVERIFY2(narrowed > 0, qPrintable(shown));
    // Once narrowed, every line drawn fits in 19 columns: at most 9 wide characters.
    const QString after = shown.mid(narrowed).section(u"\x1b[J"_s, 1).section(u'\r', 0, 0);
    QVERIFY2(after.size() <= 19, qPrintable(after));
}

// While the last photo waits for its retry, the time left is not known: "--:--", never a
// made-up "0:00".
void TestCli::timeLeftWhileRetrying()
{
    const QString script = QStandardPaths::findExecutable(u"script"_s);
    if (script.isEmpty())
        QSKIP("script(1) is not installed: no terminal to run on");
    const QList<QJsonObject> planned =
        cli({u"copy"_s, u"Kestrel"_s, u"1"_s, u"--dry-run"_s, u"--json"_s}).events(u"planned"_s);
    QCOMPARE(planned.size(), 12);
    Fault failing = Fault::failing(planned.last()[u"address"_s].toString(), 500);
    failing.times = 2;
    QVERIFY(m_site->addFault(failing));
    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    process.start(script,
                  {u"-qec"_s, u"'"_s + m_program + u"' copy Kestrel 1 -o out"_s, u"/dev/null"_s});
    const Outcome outcome = finish(process);
    QCOMPARE(outcome.status, 0);
    const QString shown = QString::fromUtf8(outcome.out);
    QVERIFY2(shown.contains(QRegularExpression(u"相片 11/12 [^\r]*剩餘 --:--"_s)),
             qPrintable(shown));
    QVERIFY(!shown.contains(u"剩餘 0:00"_s));
}

void TestCli::versionAndHelp()
{
    const Outcome version = cli({u"--version"_s});
    QCOMPARE(version.status, 0);
    const QStringList lines = version.lines();
    QCOMPARE(lines.first(), u"pixhaven-cli "_s + QStringLiteral(PIXHAVEN_VERSION));
    const QString identity = ProgramFile::readIdentity(BuiltProgram);
    QCOMPARE(identity.size(), 8); // stamped after linking, as the window's program
    QCOMPARE(lines.last(), u"組建識別碼："_s + identity);

    QCOMPARE(cli({u"-V"_s}).out, version.out);

    // Each command's help lists its options, and -h is --help.
    const QMap<QString, QStringList> options = {
        {u"copy"_s, {u"-o, --output"_s,    u"-p, --password"_s,
                     u"--password-file"_s, u"-j, --jobs"_s,
                     u"--originals"_s,     u"--no-captions"_s,
                     u"--history"_s,       u"--no-history"_s,
                     u"--skip-existing"_s, u"--refetch-missing"_s,
                     u"--input-file"_s,    u"--login"_s,
                     u"--dry-run"_s,       u"--write-index"_s,
                     u"--limit-rate"_s,    u"--sleep"_s,
                     u"--retries"_s,       u"--timeout"_s,
                     u"--proxy"_s,         u"-q, --quiet"_s,
                     u"-v, --verbose"_s,   u"--json"_s,
                     u"--config"_s,        u"--no-config"_s,
                     u"-h, --help"_s}},
        {u"albums"_s, {u"--json"_s, u"--login"_s, u"--proxy"_s, u"--timeout"_s, u"-h, --help"_s}},
        {u"friends"_s, {u"--json"_s, u"--login"_s, u"--proxy"_s, u"-h, --help"_s}},
        {u"verify"_s,
         {u"--history"_s, u"--repair"_s, u"--json"_s, u"-q, --quiet"_s, u"-h, --help"_s}},
    };
    for (auto command = options.cbegin(); command != options.cend(); ++command) {
        const Outcome help = cli({command.key(), u"--help"_s});
        QCOMPARE(help.status, 0);
        QCOMPARE(cli({command.key(), u"-h"_s}).out, help.out);
        for (const QString &option : command.value())
            QVERIFY2(help.out.contains(option.toUtf8()), qPrintable(command.key() + u' ' + option));
    }
    const Outcome tool = cli({u"--help"_s});
    for (const char *text : {"albums", "friends", "copy", "verify", "--version", "143", "129"})
        QVERIFY2(tool.out.contains(text), text);
}

// Standard output carries listings and JSON only; progress and messages go to standard
// error, -q keeps errors only, -v names every saved file.
void TestCli::streams_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("outEmpty");
    QTest::addColumn<bool>("errEmpty");
    QTest::addColumn<int>("savedLines");

    QTest::newRow("plain") << QStringList{} << true << false << 0;
    QTest::newRow("-v") << QStringList{u"-v"_s} << true << false << 6;
    QTest::newRow("-qj2 combined") << QStringList{u"-qj2"_s} << true << true << 0;
    QTest::newRow("--json") << QStringList{u"--json"_s} << false << true << 0;
}

void TestCli::streams()
{
    QFETCH(QStringList, options);
    QFETCH(bool, outEmpty);
    QFETCH(bool, errEmpty);
    QFETCH(int, savedLines);

    const Outcome copy =
        cli(QStringList{u"copy"_s, u"Kestrel"_s, u"10"_s, u"-o"_s, u"out"_s} + options);
    QCOMPARE(copy.status, 0);
    QCOMPARE(filesBelow(path(u"out"_s)).size(), 6);
    QCOMPARE(copy.out.isEmpty(), outEmpty);
    QVERIFY2(copy.err.isEmpty() == errEmpty, copy.err.constData());
    QCOMPARE(copy.errLines().filter(u"已存："_s + QDir(m_dir->path()).canonicalPath()).size(),
             savedLines);
}

// A history named with --history is made, in a folder made for it, and a second run
// then fetches nothing.
void TestCli::historyIsMadeWhenMissing()
{
    const QStringList arguments = {u"copy"_s,
                                   u"Kestrel"_s,
                                   u"10"_s,
                                   u"-o"_s,
                                   u"out"_s,
                                   u"--history"_s,
                                   u"new/folder/UserDB.dat"_s};
    const Outcome first = cli(arguments);
    QCOMPARE(first.status, 0);
    QVERIFY(first.err.contains("已建立下載紀錄檔"));
    QCOMPARE(photoRows(path(u"new/folder/UserDB.dat"_s)).size(), 6);

    QVERIFY(m_site->clearRequests());
    const Outcome again = cli(arguments + QStringList{u"--json"_s});
    QCOMPARE(again.status, 0);
    QCOMPARE(pictureRequests(), 0);
    QCOMPARE(again.events(u"end"_s).first()[u"known"_s].toInt(), 6);
    QCOMPARE(filesBelow(path(u"out"_s)).size(), 6); // no numbered copies
}

// The build lays an empty history beside the programs, as a distribution ships one.
void TestCli::buildLaysAnEmptyHistory()
{
    const QByteArray laid = readFile(QFileInfo(BuiltProgram).dir().filePath(u"UserDB.dat"_s));
    QString why;
    QVERIFY2(DBFun::IsHistoryDatabase(laid, &why), qPrintable(why));
}

// The README's command run twice by a newcomer, with the history the build lays beside
// the program: the second run fetches nothing, also of the album without a number.
void TestCli::portableProgramNeverFetchesTwice()
{
    const QStringList copy = {u"copy"_s, u"Kestrel"_s, u"1"_s, u"11"_s, u"-o"_s, u"out"_s};
    const Outcome first = cli(copy);
    QCOMPARE(first.status, 0);
    const QMap<QString, QByteArray> files = filesBelow(path(u"out"_s));
    QCOMPARE(files.size(), 12 + 4);
    QVERIFY(QDir(path(u"out/Kestrel/未分類相片"_s)).exists());

    QVERIFY(m_site->clearRequests());
    const Outcome again = cli(copy);
    QCOMPARE(again.status, 0);
    QCOMPARE(pictureRequests(), 0);
    QCOMPARE(filesBelow(path(u"out"_s)), files);
    QVERIFY2(again.err.contains("已在下載紀錄 16 張"), again.err.constData());
    QVERIFY(!again.err.contains("下次執行會再抓取"));
}

void TestCli::withoutAHistoryItSaysSo_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("--no-history") << QStringList{u"--no-history"_s};
    QTest::newRow("no history beside the program") << QStringList();
}

// A run without a history says once that the photos will be fetched again, and never
// counts files as in a history; those found on the disk are counted as such.
void TestCli::withoutAHistoryItSaysSo()
{
    QFETCH(QStringList, options);
    if (options.isEmpty())
        QVERIFY(QFile::remove(path(u"bin/UserDB.dat"_s)));
    const QStringList copy =
        QStringList{u"copy"_s, u"Kestrel"_s, u"10"_s, u"-o"_s, u"out"_s} + options;
    QCOMPARE(cli(copy).status, 0);
    const Outcome again = cli(copy + QStringList{u"--skip-existing"_s});
    QCOMPARE(again.status, 0);
    const QString said = QString::fromUtf8(again.err);
    QCOMPARE(said.count(u"下次執行會再抓取同樣的相片"_s), 1);
    QVERIFY2(!said.contains(u"已在下載紀錄"_s), qPrintable(said));
    QVERIFY2(said.contains(u"已在資料夾 6 張"_s), qPrintable(said));
}

// With a history, a file that --skip-existing takes is recorded, so a later run without
// the option fetches nothing either.
void TestCli::skipExistingWithAHistoryRecords()
{
    const QStringList copy = {u"copy"_s, u"Kestrel"_s, u"2"_s, u"-o"_s, u"out"_s};
    QCOMPARE(cli(copy + QStringList{u"--no-history"_s}).status, 0);
    const QMap<QString, QByteArray> files = filesBelow(path(u"out"_s));
    const QStringList withHistory = copy + QStringList{u"--history"_s, u"UserDB.dat"_s};
    const Outcome taken = cli(withHistory + QStringList{u"--skip-existing"_s});
    QCOMPARE(taken.status, 0);
    QVERIFY2(taken.err.contains("已在資料夾 15 張"), taken.err.constData());
    const QMap<QString, QString> rows = photoRows(path(u"UserDB.dat"_s));
    QCOMPARE(rows.size(), 15);
    for (const QString &file : rows)
        QVERIFY2(files.contains(QDir(path(u"out"_s)).relativeFilePath(file)), qPrintable(file));

    QVERIFY(m_site->clearRequests());
    QCOMPARE(cli(withHistory).status, 0);
    QCOMPARE(pictureRequests(), 0);
    QCOMPARE(filesBelow(path(u"out"_s)), files);
}

void TestCli::verifyAfterAFreshCopy_data()
{
    QTest::addColumn<QString>("account");
    QTest::newRow("Kestrel") << u"Kestrel"_s;
    QTest::newRow("Heron") << u"Heron"_s;
    QTest::newRow("Wren") << u"Wren"_s;
}

// copy and verify judge a file by one rule: every file a fresh copy saved is whole.
void TestCli::verifyAfterAFreshCopy()
{
    QFETCH(QString, account);
    const Outcome copy =
        cli({u"copy"_s, account, u"-o"_s, u"out"_s, u"--history"_s, u"h.dat"_s, u"-q"_s});
    QVERIFY2(copy.status <= 1, copy.err.constData()); // locked albums without a password
    QVERIFY(photoRows(path(u"h.dat"_s)).size() > 0);
    const Outcome verify = cli({u"verify"_s, u"--history"_s, u"h.dat"_s});
    QVERIFY2(verify.status == 0, verify.out.constData());
}

// A history's rows are outside input: a file outside its account's folder, by its path or
// through a link, is reported and never moved, and never written by --refetch-missing.
void TestCli::filesOutsideTheAccountFolderAreLeftAlone()
{
    const QStringList copy = {u"copy"_s, u"Kestrel"_s,   u"10"_s,        u"-o"_s,
                              u"out"_s,  u"--history"_s, u"UserDB.dat"_s};
    QCOMPARE(cli(copy).status, 0);
    const QString history = path(u"UserDB.dat"_s);
    QVERIFY(QDir().mkpath(path(u"home"_s)));
    QVERIFY(writeFile(path(u"home/.bashrc"_s), "mine"));
    QVERIFY(QFile::link(path(u"home"_s), path(u"out/Kestrel/Linked"_s)));
    // A photo of the run recorded as saved through the link: its file is "gone".
    const QString gone = path(u"out/Kestrel/Linked/gone.jpg"_s);
    QStringList outside = {path(u"home/.bashrc"_s),
                           path(u"out/Kestrel/GIF 與短檔名/../../../home/.bashrc"_s),
                           path(u"out/Kestrel/Linked/.bashrc"_s)};
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"rows"_s);
        db.setDatabaseName(history);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(u"SELECT AlbumAutoID FROM Photo LIMIT 1"_s) && query.next());
        const QVariant album = query.value(0);
        QVERIFY(
            query.prepare(u"INSERT INTO Photo (AlbumAutoID, URL, FileName) VALUES (?, ?, ?)"_s));
        for (int i = 0; i < outside.size(); ++i) {
            query.addBindValue(album);
            query.addBindValue(u"http://s4.pic.photoalbum.test/elsewhere/%1.jpg"_s.arg(i));
            query.addBindValue(outside[i]);
            QVERIFY(query.exec());
        }
        QVERIFY(query.prepare(u"UPDATE Photo SET FileName = ? WHERE URL LIKE '%/ab.jpg'"_s));
        query.addBindValue(gone);
        QVERIFY(query.exec() && query.numRowsAffected() == 1);
    }
    QSqlDatabase::removeDatabase(u"rows"_s);
    outside << gone;

    const Outcome verify = cli({u"verify"_s, u"--history"_s, u"UserDB.dat"_s, u"--repair"_s});
    QCOMPARE(verify.status, 1);
    QStringList reported = verify.lines();
    QStringList expected;
    for (const QString &file : outside)
        expected << u"帳號資料夾外\t"_s + file;
    reported.sort();
    expected.sort();
    QCOMPARE(reported, expected);
    QCOMPARE(readFile(path(u"home/.bashrc"_s)), "mine");
    QVERIFY(!QFileInfo::exists(path(u"home/.damaged"_s)));
    QCOMPARE(photoRows(history).size(), 6 + 3);

    QVERIFY(m_site->clearRequests());
    const Outcome refetch = cli(copy + QStringList{u"--refetch-missing"_s});
    QCOMPARE(refetch.status, 0);
    QCOMPARE(pictureRequests(), 0);
    QVERIFY(!QFileInfo::exists(path(u"home/gone.jpg"_s)));
    QVERIFY2(refetch.err.contains("紀錄的檔案在帳號資料夾外，不重新抓取-" + gone.toUtf8()),
             refetch.err.constData());
}

// A run that waits for another one's account folder says so, naming the other's process,
// also with -q, and goes on once the folder is free.
void TestCli::waitForAnotherRunIsSaidUnderQuiet()
{
    QVERIFY(QDir().mkpath(path(u"out/Kestrel"_s)));
    QLockFile other(path(u"out/Kestrel/.pixhaven.lock"_s));
    QVERIFY(other.tryLock(0));
    QProcess process;
    start(process, {u"copy"_s, u"Kestrel"_s, u"10"_s, u"-o"_s, u"out"_s, u"-q"_s});
    const QByteArray said =
        u"等待另一個抓取作業（行程 %1）寫完"_s.arg(QCoreApplication::applicationPid()).toUtf8();
    QByteArray err;
    process.setReadChannel(QProcess::StandardError);
    while (!err.contains(said) && process.waitForReadyRead(60 * 1000))
        err += process.readAllStandardError();
    QVERIFY2(err.contains(said), err.constData());
    other.unlock();
    const Outcome outcome = finish(process);
    QCOMPARE(outcome.status, 0);
    QCOMPARE(filesBelow(path(u"out/Kestrel"_s)).size(), 6);
}

// An album page lost after its tries: the photos of the other pages are saved, the log
// names the page, and the run ends with status 1.
void TestCli::lostAlbumPageKeepsTheRest()
{
    QVERIFY(m_site->addFault(Fault::failing(
        u"http://www.photoalbum.test/album/album.php?id=Kestrel&book=2&page=2"_s, 500)));
    const Outcome copy = cli({u"copy"_s, u"Kestrel"_s, u"2"_s, u"-o"_s, u"out"_s, u"--no-history"_s,
                              u"--retries"_s, u"1"_s});
    QCOMPARE(copy.status, 1);
    QVERIFY2(copy.err.contains("無法讀取相簿「Trip to Kyoto」的第 2 頁（伺服器回應 500）"),
             copy.err.constData());
    const qsizetype saved = filesBelow(path(u"out"_s)).size();
    QVERIFY(saved > 0 && saved < 15);
}

// verify finds a deleted file and a damaged one; --repair forgets their rows and moves
// the damaged file aside; the next copy fetches exactly those two photos again.
void TestCli::verifyAndRepair()
{
    const QStringList copy = {u"copy"_s, u"Kestrel"_s,   u"10"_s,        u"-o"_s,
                              u"out"_s,  u"--history"_s, u"UserDB.dat"_s};
    QCOMPARE(cli(copy).status, 0);
    const QMap<QString, QString> rows = photoRows(path(u"UserDB.dat"_s));
    QCOMPARE(rows.size(), 6);
    const QString deleted = rows.values().at(0);
    const QString damaged = rows.values().at(1);
    QVERIFY(QFile::remove(deleted));
    QVERIFY(writeFile(damaged, "<html>error page</html>"));

    const QStringList verify = {u"verify"_s, u"--history"_s, u"UserDB.dat"_s};
    const Outcome found = cli(verify);
    QCOMPARE(found.status, 1);
    QStringList listed = found.lines();
    listed.sort();
    QCOMPARE(listed, (QStringList{u"損壞\t"_s + damaged, u"缺少\t"_s + deleted}));
    // No photo of Wren's in the history: a misspelt name is not taken for a clean one.
    const Outcome wren = cli(verify + QStringList{u"Wren"_s});
    QCOMPARE(wren.status, 3);
    QVERIFY2(wren.err.contains(u"沒有這些帳號的相片：Wren"_s.toUtf8()), wren.err.constData());

    const Outcome repaired = cli(verify + QStringList{u"--repair"_s, u"--json"_s});
    QCOMPARE(repaired.status, 1);
    const QString aside = repaired.events(u"damaged"_s).first()[u"movedTo"_s].toString();
    QCOMPARE(QFileInfo(aside).dir().dirName(), u".damaged"_s);
    QCOMPARE(readFile(aside), "<html>error page</html>");
    QCOMPARE(photoRows(path(u"UserDB.dat"_s)).size(), 4);
    QCOMPARE(cli(verify).status, 0);

    QVERIFY(m_site->clearRequests());
    const Outcome again = cli(copy + QStringList{u"--json"_s});
    QCOMPARE(again.status, 0);
    QCOMPARE(pictureRequests(), 2);
    QStringList fetched;
    for (const QJsonObject &saved : again.events(u"saved"_s))
        fetched << saved[u"address"_s].toString();
    fetched.sort();
    QStringList expected = {rows.key(deleted), rows.key(damaged)};
    expected.sort();
    QCOMPARE(fetched, expected);
}

// A photo that the history knows but whose file is gone is fetched again into the name
// recorded for it; without the option it is left alone. The photo is in the second album,
// read after the photos of the first have started.
void TestCli::refetchMissing()
{
    const QStringList copy = {u"copy"_s, u"Kestrel"_s, u"1"_s,         u"2"_s,
                              u"-o"_s,   u"out"_s,     u"--history"_s, u"UserDB.dat"_s};
    QCOMPARE(cli(copy).status, 0);
    const QString gone = path(u"out/Kestrel/Trip to Kyoto/Temple gate_000.jpg"_s);
    const QByteArray bytes = readFile(gone);
    QVERIFY(QFile::remove(gone));
    QVERIFY(m_site->addFault(Fault::delayed(
        u"http://www.photoalbum.test/album/album.php?id=Kestrel&book=2&page=2"_s, 500)));

    QVERIFY(m_site->clearRequests());
    QCOMPARE(cli(copy).status, 0);
    QCOMPARE(pictureRequests(), 0);
    QVERIFY(!QFileInfo::exists(gone));

    const Outcome again = cli(copy + QStringList{u"--refetch-missing"_s, u"--json"_s});
    QCOMPARE(again.status, 0);
    QCOMPARE(pictureRequests(), 1);
    QCOMPARE(again.events(u"saved"_s).size(), 1);
    QCOMPARE(readFile(gone), bytes);
    QCOMPARE(filesBelow(path(u"out"_s)).size(), 12 + 15);
    QCOMPARE(photoRows(path(u"UserDB.dat"_s)).size(), 12 + 15);
}

// Without a history, --skip-existing takes a file already there at the size the site
// announces for the photo, so a rerun makes no numbered copies.
void TestCli::skipExisting()
{
    const QStringList copy = {u"copy"_s, u"Kestrel"_s, u"2"_s,           u"-o"_s,
                              u"out"_s,  u"--json"_s,  u"--no-history"_s};
    QCOMPARE(cli(copy).status, 0);
    const QMap<QString, QByteArray> first = filesBelow(path(u"out"_s));
    QCOMPARE(first.size(), 15);
    QVERIFY(writeFile(path(u"out/Kestrel/Trip to Kyoto/IMG_2041.jpg"_s), "shorter"));

    const Outcome again = cli(copy + QStringList{u"--skip-existing"_s});
    QCOMPARE(again.status, 0);
    const QJsonObject end = again.events(u"end"_s).first();
    QCOMPARE(end[u"known"_s].toInt(), 14);
    QCOMPARE(end[u"found"_s].toInt(), 14);
    QCOMPARE(end[u"saved"_s].toInt(), 1); // the file of another size is not the photo
    QCOMPARE(filesBelow(path(u"out"_s)).size(), 16);

    QCOMPARE(cli(copy).status, 0); // without the option every photo is saved anew
    QCOMPARE(filesBelow(path(u"out"_s)).size(), 31);
}

// A photo answered with 429 and Retry-After: 2 is asked for again no sooner than two
// seconds later, and once given up, its last status is the reason.
void TestCli::retryAfterIsHonoured()
{
    const QString photo = u"http://s4.pic.photoalbum.test/photos/kestrel/10/ab.jpg"_s;
    Fault busy = Fault::failing(photo, 429);
    busy.retryAfter = 2;
    QVERIFY(m_site->addFault(busy));
    const Outcome copy = cli(
        {u"copy"_s, u"Kestrel"_s, u"10"_s, u"-o"_s, u"out"_s, u"--retries"_s, u"1"_s, u"--json"_s});
    QCOMPARE(copy.status, 1);
    QList<qint64> asked;
    for (const DemoSite::Request &request : m_site->requests()) {
        if (request.address == photo)
            asked << request.ms;
    }
    QCOMPARE(asked.size(), 2); // --retries 1: one try after the first
    QVERIFY2(asked[1] - asked[0] >= 2000, qPrintable(QString::number(asked[1] - asked[0])));
    const QList<QJsonObject> givenUp = copy.events(u"given-up"_s);
    QCOMPARE(givenUp.size(), 1);
    QCOMPARE(givenUp.first()[u"reason"_s].toString(), u"HTTP 429"_s);
}

// Two accounts in one run: one summary and one status, the worst; a line whose account
// cannot be listed does not stop the others.
void TestCli::inputFileOfTwoAccounts()
{
    // The same photos go into two folders: no history.
    QVERIFY(QFile::remove(path(u"bin/UserDB.dat"_s)));
    QVERIFY(
        writeFile(path(u"accounts"_s), "# two accounts\nKestrel 10 \"Trip to Kyoto\"\n\nWren 1\n"));
    const Outcome both =
        cli({u"copy"_s, u"--input-file"_s, u"accounts"_s, u"-o"_s, u"out"_s, u"--json"_s});
    QCOMPARE(both.status, 0);
    const QList<QJsonObject> ends = both.events(u"end"_s);
    QCOMPARE(ends.size(), 1);
    const int wren = int(QDir(path(u"out/Wren/庭院小鳥"_s)).entryList(QDir::Files).size());
    QVERIFY(wren > 0);
    QCOMPARE(ends.first()[u"saved"_s].toInt(), 6 + 15 + wren);
    QCOMPARE(filesBelow(path(u"out"_s)).size(), 6 + 15 + wren);

    QVERIFY(writeFile(path(u"accounts"_s), "Sparrow\nKestrel 10\n"));
    const Outcome worst = cli({u"copy"_s, u"--input-file"_s, u"accounts"_s, u"-o"_s, u"again"_s});
    QCOMPARE(worst.status, 3);
    QCOMPARE(filesBelow(path(u"again"_s)).size(), 6);
    QCOMPARE(worst.errLines().filter(u"共 "_s).size(), 1);

    QVERIFY(writeFile(path(u"accounts"_s), "Kestrel \"unclosed\n"));
    QCOMPARE(cli({u"copy"_s, u"--input-file"_s, u"accounts"_s}).status, 2);
}

// Defaults from $XDG_CONFIG_HOME/pixhaven/pixhaven-cli.conf, or --config FILE; the
// command line wins, and --no-config leaves the file out.
void TestCli::configurationFile()
{
    // The same photos go into three folders: no history.
    QVERIFY(QFile::remove(path(u"bin/UserDB.dat"_s)));
    QVERIFY(QDir().mkpath(path(u"config/pixhaven"_s)));
    QVERIFY(writeFile(path(u"config/pixhaven/pixhaven-cli.conf"_s),
                      "# defaults\noutput = from-config\njobs = 2\n"));
    const QStringList environment = {u"XDG_CONFIG_HOME="_s + path(u"config"_s)};
    const QStringList copy = {u"copy"_s, u"Kestrel"_s, u"10"_s};
    QCOMPARE(cli(copy, environment).status, 0);
    QCOMPARE(filesBelow(path(u"from-config"_s)).size(), 6);
    QCOMPARE(cli(copy + QStringList{u"-o"_s, u"from-line"_s}, environment).status, 0);
    QCOMPARE(filesBelow(path(u"from-line"_s)).size(), 6);
    QCOMPARE(cli(copy + QStringList{u"--no-config"_s}, environment).status, 0);
    QCOMPARE(filesBelow(path(u"Kestrel"_s)).size(), 6);

    QVERIFY(writeFile(path(u"other.conf"_s), "jobs = 99\n"));
    const Outcome bad = cli(copy + QStringList{u"--config"_s, u"other.conf"_s}, environment);
    QCOMPARE(bad.status, 2);
    QVERIFY(bad.err.contains("--jobs"));
    QVERIFY(writeFile(path(u"other.conf"_s), "jobs = auto\nmax-jobs = 99\n"));
    const Outcome ceiling = cli(copy + QStringList{u"--config"_s, u"other.conf"_s}, environment);
    QCOMPARE(ceiling.status, 2);
    QVERIFY(ceiling.err.contains("--max-jobs"));
    QVERIFY(writeFile(path(u"other.conf"_s), "speed = 1\n"));
    QCOMPARE(cli(copy + QStringList{u"--config"_s, u"other.conf"_s}).status, 2);
    QCOMPARE(cli(copy + QStringList{u"--config"_s, u"missing.conf"_s}).status, 2);
}

// Every command that the README's command-line section and the manual page's examples
// show runs against the demo site and succeeds, in the order shown.
void TestCli::documentedCommandsRun()
{
    const QDir source(QStringLiteral(PIXHAVEN_TEST_DATA_DIR "/../.."));
    QStringList commands;
    const QString readme = QString::fromUtf8(readFile(source.filePath(u"README.md"_s)));
    const QString section = readme.section(u"## The command line"_s, 1).section(u"\n## "_s, 0, 0);
    for (const QString &line : section.split(u'\n')) {
        if (line.startsWith(u"./run --cli "_s))
            commands << u"pixhaven-cli"_s + line.mid(11);
    }
    QCOMPARE(commands.size(), 9);
    const QString manual = QString::fromUtf8(readFile(source.filePath(u"dist/pixhaven-cli.1"_s)));
    for (const QString &line : manual.section(u".SH EXAMPLES"_s, 1).split(u'\n')) {
        if (line.startsWith(u".B pixhaven-cli "_s))
            commands << line.mid(3).replace(u"\\-"_s, u"-"_s);
    }
    QCOMPARE(commands.size(), 9 + 11);

    // The program in a folder of its own (no history beside it), a home of its own, and
    // the README's /tmp/ inside the test's folder.
    const QStringList environment = {u"PATH="_s + path(u"bin"_s) + u':' +
                                         qEnvironmentVariable("PATH"),
                                     u"HOME="_s + m_dir->path()};
    for (QString command : commands) {
        command.replace(u" /tmp/"_s, u' ' + m_dir->path() + u'/');
        const Outcome outcome =
            cli({u"-c"_s, command}, environment, QStandardPaths::findExecutable(u"bash"_s));
        QVERIFY2(outcome.status == 0, qPrintable(command + u'\n' + QString::fromUtf8(outcome.err)));
    }
    QVERIFY(QDir(path(u"Pictures/Kestrel"_s)).exists());
    QVERIFY(QFileInfo::exists(path(u"albums.db"_s)));
}

QTEST_MAIN(TestCli)
#include "tst_cli.moc"

#include "CliProcess.h"
#include "DemoSite.h"
#include "Fetch.h"
#include "TestFiles.h"
#include "XmpRead.h"

#include "db/DBFun.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// As the build made it; every test runs a copy of its own (CopyOfProgram).
const QString BuiltProgram = QStringLiteral(PIXHAVEN_CLI);

const QString KyotoAddress = u"http://www.photoalbum.test/album/album.php?id=Kestrel&book=2"_s;
const QString LongCaption =
    u"清晨的鴨川河畔霧氣還沒散去，遠處的山頭染上一層淡淡的金色，"_s.repeated(3) +
    u"我們沿著河岸慢慢走回旅館。"_s;

// The photos below the folder (no sidecars, no history), name relative to it -> bytes.
QMap<QString, QByteArray> photosBelow(const QString &folder)
{
    QMap<QString, QByteArray> photos = filesBelow(folder);
    photos.removeIf([](const auto &file) {
        return file.key().endsWith(u".xmp"_s) || file.key().endsWith(u".lock"_s);
    });
    return photos;
}

QStringList sidecarsBelow(const QString &folder)
{
    QStringList sidecars = filesBelow(folder).keys();
    sidecars.removeIf([](const QString &name) { return !name.endsWith(u".xmp"_s); });
    return sidecars;
}

} // namespace

// pixhaven-cli copy --write-xmp against the demo site: a sidecar beside every photo,
// read back by libexiv2 and exiftool.
class TestCliXmp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void sidecarsBesideSavedPhotos();
    void knownPhotosGetTheirMissingSidecars();
    void configurationFile_data();
    void configurationFile();
    void helpShowsAnExample();

private:
    CliOutcome cli(const QStringList &arguments, const QStringList &environment = {}) const
    {
        return runCli(m_program, arguments, m_dir->path(), environment);
    }
    QString path(const QString &relative) const { return m_dir->filePath(relative); }
    int pictureRequests() const;

    std::unique_ptr<DemoSite> m_site;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_program;
};

void TestCliXmp::initTestCase()
{
    m_site = std::make_unique<DemoSite>();
    QVERIFY(m_site->isRunning());
}

void TestCliXmp::init()
{
    QVERIFY(m_site->reset());
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_program = copyOfProgram(BuiltProgram, m_dir->path());
    QVERIFY(!m_program.isEmpty());
}

int TestCliXmp::pictureRequests() const
{
    int count = 0;
    for (const DemoSite::Request &request : m_site->requests())
        count += request.address.contains(u".pic.photoalbum.test/"_s);
    return count;
}

void TestCliXmp::sidecarsBesideSavedPhotos()
{
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const CliOutcome run = cli({u"copy"_s, u"Kestrel"_s, u"2"_s, u"8"_s, u"-o"_s, u"out"_s,
                                u"--no-history"_s, u"--write-xmp"_s, u"--json"_s});
    QCOMPARE(run.status, 0);
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
    const QList<QJsonObject> saved = run.events(u"saved"_s);
    QCOMPARE(saved.size(), 15 + 5); // 影音收藏's removed video has no file

    QMap<QString, QMap<QString, QString>> sidecars; // photo file name -> its sidecar
    QMap<QString, QString> paths;                   // caption -> photo file
    for (const QJsonObject &photo : saved) {
        const QString file = photo[u"path"_s].toString();
        const QString address = photo[u"address"_s].toString();
        // The photo is exactly what the site sent.
        QCOMPARE(readFile(file), fetchBytes(address));
        const QMap<QString, QString> sidecar = readXmp(file + u".xmp"_s);
        QVERIFY2(!sidecar.isEmpty(), qPrintable(file));
        // The source is the photo's own page: it shows the picture, or names the file (a
        // media file whose page names none was fetched from the page itself).
        const QString page = sidecar.value(u"Xmp.dc.source"_s);
        QVERIFY2(page.startsWith(u"http://www.photoalbum.test/album/show.php?i="_s),
                 qPrintable(page));
        QVERIFY2(page == address || fetchBytes(page).contains(address.toUtf8()), qPrintable(page));
        const QDateTime written =
            QDateTime::fromString(sidecar.value(u"Xmp.xmp.MetadataDate"_s), Qt::ISODate);
        QVERIFY(written >= before && written <= after);
        QCOMPARE(sidecar.value(u"Xmp.pixhaven.Account"_s), u"Kestrel"_s);
        sidecars.insert(QFileInfo(file).fileName(), sidecar);
        paths.insert(sidecar.value(u"Xmp.dc.title"_s), file);
    }
    QCOMPARE(sidecarsBelow(path(u"out"_s)).size(), 15 + 5);

    const QMap<QString, QString> gate = sidecars.value(u"Temple gate_000.jpg"_s);
    QCOMPARE(gate.value(u"Xmp.dc.title"_s), u"Temple gate"_s);
    QVERIFY(!gate.contains(u"Xmp.dc.description"_s)); // the name holds the whole caption
    QCOMPARE(gate.value(u"Xmp.pixhaven.Album"_s), u"Trip to Kyoto"_s);
    QCOMPARE(gate.value(u"Xmp.dc.relation"_s), KyotoAddress);
    // Cut to fit, cleaned, or not in the name at all: the description holds the caption.
    const QStringList lost = {LongCaption, u"Tokyo/Osaka: day 2?"_s, u"Hi"_s};
    for (const QString &caption : lost) {
        const auto found =
            std::find_if(sidecars.cbegin(), sidecars.cend(), [&caption](const auto &sidecar) {
                return sidecar.value(u"Xmp.dc.title"_s) == caption;
            });
        QVERIFY2(found != sidecars.cend(), qPrintable(caption));
        QCOMPARE(found->value(u"Xmp.dc.description"_s), caption);
    }
    // A blank caption gives no title; a media file saved without an extension has its own.
    QCOMPARE(
        std::count_if(sidecars.cbegin(), sidecars.cend(),
                      [](const auto &sidecar) { return !sidecar.contains(u"Xmp.dc.title"_s); }),
        1);
    QCOMPARE(sidecars.value(u"My clip"_s).value(u"Xmp.dc.title"_s), u"My clip"_s);
    QCOMPARE(sidecars.value(u"My clip"_s).value(u"Xmp.pixhaven.Album"_s), u"影音收藏"_s);

    // A second reader, of its own making, reads the same.
    const auto exiftool = readXmpWithExiftool(paths.value(LongCaption) + u".xmp"_s);
    if (!exiftool)
        QSKIP("exiftool is not installed");
    QCOMPARE(exiftool->value(u"XMP-dc:Title"_s), LongCaption);
    QCOMPARE(exiftool->value(u"XMP-dc:Description"_s), LongCaption);
    QCOMPARE(exiftool->value(u"XMP-pixhaven:Album"_s), u"Trip to Kyoto"_s);
    QCOMPARE(
        exiftool->value(u"XMP-dc:Source"_s),
        sidecars.value(QFileInfo(paths.value(LongCaption)).fileName()).value(u"Xmp.dc.source"_s));
}

// Photos the history knows get the sidecars they lack, without a request; a sidecar that
// is there is left as it is, and so is every photo.
void TestCliXmp::knownPhotosGetTheirMissingSidecars()
{
    QVERIFY(DBFun::CreateSchema(path(u"UserDB.dat"_s)));
    const QStringList copy = {u"copy"_s, u"Kestrel"_s,   u"2"_s,         u"-o"_s,
                              u"out"_s,  u"--history"_s, u"UserDB.dat"_s};
    QCOMPARE(cli(copy).status, 0);
    QVERIFY(sidecarsBelow(path(u"out"_s)).isEmpty());
    const QMap<QString, QByteArray> photos = photosBelow(path(u"out"_s));
    QCOMPARE(photos.size(), 15);
    const QString kyoto = path(u"out/Kestrel/Trip to Kyoto/"_s);
    QVERIFY(writeFile(kyoto + u"Temple gate.jpg.xmp"_s, "the user's own"));

    QVERIFY(m_site->clearRequests());
    const CliOutcome again = cli(copy + QStringList{u"--write-xmp"_s, u"--json"_s});
    QCOMPARE(again.status, 0);
    QCOMPARE(again.events(u"known"_s).size(), 15);
    QCOMPARE(pictureRequests(), 0);
    QCOMPARE(sidecarsBelow(path(u"out"_s)).size(), 15);
    QCOMPARE(readFile(kyoto + u"Temple gate.jpg.xmp"_s), QByteArray("the user's own"));
    const QMap<QString, QString> second = readXmp(kyoto + u"Temple gate_000.jpg.xmp"_s);
    QCOMPARE(second.value(u"Xmp.dc.title"_s), u"Temple gate"_s);
    QCOMPARE(second.value(u"Xmp.dc.relation"_s), KyotoAddress);
    QVERIFY(second.value(u"Xmp.dc.source"_s).contains(u"show.php?i="_s));
    QCOMPARE(readXmp(kyoto + u"10018.jpg.xmp"_s).value(u"Xmp.dc.description"_s), u"Hi"_s);
    QCOMPARE(photosBelow(path(u"out"_s)), photos);
}

void TestCliXmp::configurationFile_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("sidecars");
    QTest::newRow("on") << QByteArray("write-xmp = true\n") << QStringList() << 0 << 6;
    QTest::newRow("off") << QByteArray("write-xmp = false\n") << QStringList() << 0 << 0;
    QTest::newRow("off, on the command line")
        << QByteArray("write-xmp = false\n") << QStringList{u"--write-xmp"_s} << 0 << 6;
    QTest::newRow("not a switch") << QByteArray("write-xmp = yes\n") << QStringList() << 2 << 0;
}

void TestCliXmp::configurationFile()
{
    QFETCH(QByteArray, config);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(int, sidecars);
    QVERIFY(writeFile(path(u"pixhaven-cli.conf"_s), config));
    const CliOutcome run =
        cli(QStringList{u"copy"_s, u"Kestrel"_s, u"10"_s, u"-o"_s, u"out"_s, u"--no-history"_s,
                        u"--config"_s, u"pixhaven-cli.conf"_s} +
            arguments);
    QCOMPARE(run.status, status);
    QCOMPARE(sidecarsBelow(path(u"out"_s)).size(), sidecars);
    if (status == 2)
        QVERIFY2(run.err.contains("write-xmp"), run.err.constData());
}

// The copy command's help names the option and shows it at work; the example runs.
void TestCliXmp::helpShowsAnExample()
{
    const QString help = QString::fromUtf8(cli({u"copy"_s, u"--help"_s}).out);
    QVERIFY(help.contains(u"--write-xmp"_s));
    const QString example = help.section(u"範例："_s, 1).section(u'\n', 1, 1).trimmed();
    QVERIFY2(example.startsWith(u"pixhaven-cli copy "_s) && example.contains(u"--write-xmp"_s),
             qPrintable(example));
    const QStringList environment = {u"HOME="_s + m_dir->path(),
                                     u"PATH="_s + QFileInfo(m_program).absolutePath() + u':' +
                                         qEnvironmentVariable("PATH")};
    QCOMPARE(runCli(QStandardPaths::findExecutable(u"bash"_s), {u"-c"_s, example}, m_dir->path(),
                    environment)
                 .status,
             0);
    QVERIFY(!sidecarsBelow(path(u"Pictures/Kestrel/Trip to Kyoto"_s)).isEmpty());
}

QTEST_GUILESS_MAIN(TestCliXmp)
#include "tst_clixmp.moc"

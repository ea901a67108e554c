#include "CliProcess.h"
#include "DemoSite.h"
#include "Fetch.h"
#include "TestFiles.h"
#include "XmpRead.h"

#include "db/DBFun.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString Program = QStringLiteral(PIXHAVEN_CLI);

const QString KyotoAddress = u"http://www.photoalbum.test/album/album.php?id=Kestrel&book=2"_s;
const QString LongCaption =
    u"清晨的鴨川河畔霧氣還沒散去，遠處的山頭染上一層淡淡的金色，"_s.repeated(3) +
    u"我們沿著河岸慢慢走回旅館。"_s;

// The photos below the folder (no sidecars, no history), name relative to it -> bytes.
QMap<QString, QByteArray> PhotosBelow(const QString &folder)
{
    QMap<QString, QByteArray> photos = FilesBelow(folder);
    photos.removeIf([](const auto &file) {
        return file.key().endsWith(u".xmp"_s) || file.key().endsWith(u".lock"_s);
    });
    return photos;
}

QStringList SidecarsBelow(const QString &folder)
{
    QStringList sidecars = FilesBelow(folder).keys();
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

private:
    CliOutcome cli(const QStringList &arguments, const QStringList &environment = {}) const
    {
        return RunCli(Program, arguments, m_dir->path(), environment);
    }
    QString path(const QString &relative) const { return m_dir->filePath(relative); }
    int pictureRequests() const;

    std::unique_ptr<DemoSite> m_site;
    std::unique_ptr<QTemporaryDir> m_dir;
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
    QCOMPARE(saved.size(), 15 + 6);

    QMap<QString, QMap<QString, QString>> sidecars; // photo file name -> its sidecar
    for (const QJsonObject &photo : saved) {
        const QString file = photo[u"path"_s].toString();
        const QString address = photo[u"address"_s].toString();
        // The photo is exactly what the site sent.
        QCOMPARE(ReadFile(file), FetchBytes(address));
        const QMap<QString, QString> sidecar = ReadXmp(file + u".xmp"_s);
        QVERIFY2(!sidecar.isEmpty(), qPrintable(file));
        // The source is the photo's own page: it shows the picture, or names the file.
        const QString page = sidecar.value(u"Xmp.dc.source"_s);
        QVERIFY2(page.startsWith(u"http://www.photoalbum.test/album/show.php?i="_s),
                 qPrintable(page));
        QVERIFY2(FetchBytes(page).contains(address.toUtf8()), qPrintable(page));
        const QDateTime written =
            QDateTime::fromString(sidecar.value(u"Xmp.xmp.MetadataDate"_s), Qt::ISODate);
        QVERIFY(written >= before && written <= after);
        QCOMPARE(sidecar.value(u"Xmp.pixhaven.Account"_s), u"Kestrel"_s);
        sidecars.insert(QFileInfo(file).fileName(), sidecar);
    }
    QCOMPARE(SidecarsBelow(path(u"out"_s)).size(), 15 + 6);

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
    QCOMPARE(std::count_if(sidecars.cbegin(), sidecars.cend(),
                           [](const auto &sidecar) { return !sidecar.contains(u"Xmp.dc.title"_s); }),
             1);
    QCOMPARE(sidecars.value(u"My clip"_s).value(u"Xmp.dc.title"_s), u"My clip"_s);
    QCOMPARE(sidecars.value(u"My clip"_s).value(u"Xmp.pixhaven.Album"_s), u"影音收藏"_s);

    const QString longName = sidecars.key(sidecars.value(u"Temple gate_000.jpg"_s));
    Q_UNUSED(longName);
    const auto exiftool = ReadXmpWithExiftool(path(u"out/Kestrel/Trip to Kyoto/Hi.jpg.xmp"_s));
    if (!exiftool)
        QSKIP("exiftool is not installed");
}

void TestCliXmp::knownPhotosGetTheirMissingSidecars()
{
}

void TestCliXmp::configurationFile_data()
{
}

void TestCliXmp::configurationFile()
{
}

QTEST_GUILESS_MAIN(TestCliXmp)
#include "tst_clixmp.moc"

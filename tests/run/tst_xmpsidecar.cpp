/*
 * Tests that writing the XMP sidecar of a saved photo stores each field so that it reads back
 * unchanged, and that it leaves the photo alone. Each test function gets a new temporary folder
 * from init(). Fields are read back two ways: through the project's own readXmp helper, and
 * through an external tool when it is installed. Other tests check that a write leaves out empty
 * fields, never replaces whatever already sits at the sidecar's name, and leaves nothing behind
 * when it fails.
 */
#include "TestFiles.h"
#include "XmpRead.h"

#include "run/XmpSidecar.h"
#include "site/PhotoNaming.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Fills every field: the caption goes into both title and description, and the links carry '?',
// '&' and '=' so that query text must survive the round trip. The time is fixed and in UTC, so the
// date string the external tool prints can be compared with one fixed string.
XmpSidecar::Fields someFields(const QString &caption)
{
    XmpSidecar::Fields fields;
    fields.title = caption;
    fields.description = caption;
    fields.source = u"http://www.photoalbum.test/album/show.php?i=7&id=Kestrel"_s;
    fields.relation = u"http://www.photoalbum.test/album/album.php?id=Kestrel&book=2"_s;
    fields.account = u"Kestrel"_s;
    fields.album = u"Trip to Kyoto"_s;
    fields.written = QDateTime(QDate(2026, 3, 1), QTime(8, 30, 5), Qt::UTC);
    return fields;
}

} // namespace

// The sidecar that a saved photo gets: what it says, read back by readers of their own,
// and that it never takes the place of anything.
class TestXmpSidecar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void readsBack_data();
    void readsBack();
    void emptyFieldsAreLeftOut();
    void neverReplaces_data();
    void neverReplaces();
    void failureLeavesNothing();

private:
    // Joins a name onto the current test's temporary folder. The file need not exist.
    QString path(const QString &relative) const { return m_dir->filePath(relative); }

    // Replaced in init(), so each test function starts in an empty folder. failureLeavesNothing
    // depends on that emptiness.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestXmpSidecar::init()
{
    // Replacing the pointer destroys the previous QTemporaryDir, and that deletes the previous
    // test's files.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestXmpSidecar::readsBack_data()
{
    // Each caption holds something a writer could misread if it did not escape it: CJK text, XML
    // markup and quotes, text shaped like attribute qualifiers, a line break, and characters that
    // are not allowed in file names.
    QTest::addColumn<QString>("caption");
    QTest::newRow("plain") << u"Temple gate"_s;
    QTest::newRow("Chinese") << u"清晨的鴨川河畔霧氣還沒散去，遠處的山頭染上一層淡淡的金色"_s;
    QTest::newRow("markup") << u"<b>Tea</b> & \"matcha\" 'here'"_s;
    QTest::newRow("looks like a qualifier") << u"lang=de type=Bag x"_s;
    QTest::newRow("two lines") << u"Line one\nline two"_s;
    QTest::newRow("characters a name cannot hold") << u"Tokyo/Osaka: day 2? *|\\"_s;
}

void TestXmpSidecar::readsBack()
{
    QFETCH(QString, caption);
    const QString photo = path(u"photo.jpg"_s);
    // Any bytes will do. They are compared again at the end to show that the write never touched
    // the photo.
    QVERIFY(writeFile(photo, "\xff\xd8\xff\xe0 the picture"));
    const XmpSidecar::Fields fields = someFields(caption);
    QString why;
    QCOMPARE(XmpSidecar::write(photo, fields, &why), XmpSidecar::Outcome::Written);
    QVERIFY(why.isEmpty());

    // The sidecar's name keeps the photo's full name, extension included, and adds ".xmp".
    const QString sidecar = path(u"photo.jpg.xmp"_s);
    const QMap<QString, QString> read = readXmp(sidecar);
    QCOMPARE(read.value(u"Xmp.dc.title"_s), caption);
    QCOMPARE(read.value(u"Xmp.dc.description"_s), caption);
    QCOMPARE(read.value(u"Xmp.dc.source"_s), fields.source);
    QCOMPARE(read.value(u"Xmp.dc.relation"_s), fields.relation);
    QCOMPARE(read.value(u"Xmp.pixhaven.Account"_s), fields.account);
    QCOMPARE(read.value(u"Xmp.pixhaven.Album"_s), fields.album);
    // The date is parsed before comparing, so the check is on the instant and not on how it was
    // formatted.
    QCOMPARE(QDateTime::fromString(read.value(u"Xmp.xmp.MetadataDate"_s), Qt::ISODate),
             fields.written);
    // The photo is never opened, and nothing is left beside the two files.
    QCOMPARE(readFile(photo), QByteArray("\xff\xd8\xff\xe0 the picture"));
    // QDir::Hidden is included so that a leftover temporary file whose name starts with a dot
    // would also make this comparison fail.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({u"photo.jpg"_s, u"photo.jpg.xmp"_s}));

    const auto exiftool = readXmpWithExiftool(sidecar);
    // The skip comes after the own-reader checks, so those still count on machines without the
    // external tool.
    if (!exiftool)
        QSKIP("exiftool is not installed");
    QCOMPARE(exiftool->value(u"XMP-dc:Title"_s), caption);
    QCOMPARE(exiftool->value(u"XMP-dc:Description"_s), caption);
    QCOMPARE(exiftool->value(u"XMP-dc:Source"_s), fields.source);
    QCOMPARE(exiftool->value(u"XMP-dc:Relation"_s), fields.relation);
    QCOMPARE(exiftool->value(u"XMP-pixhaven:Account"_s), fields.account);
    QCOMPARE(exiftool->value(u"XMP-pixhaven:Album"_s), fields.album);
    // The external tool prints dates in its own colon-separated form with a trailing Z, so the
    // expected text is fixed rather than derived from fields.written.
    QCOMPARE(exiftool->value(u"XMP-xmp:MetadataDate"_s), u"2026:03:01 08:30:05Z"_s);
}

void TestXmpSidecar::emptyFieldsAreLeftOut()
{
    // An empty caption empties both title and description. Clearing the account as well leaves
    // four non-empty fields.
    XmpSidecar::Fields fields = someFields(QString());
    fields.account.clear();
    QString why;
    // "clip" has no extension and is never created. The write only needs the name, and the sidecar
    // becomes "clip.xmp".
    QCOMPARE(XmpSidecar::write(path(u"clip"_s), fields, &why), XmpSidecar::Outcome::Written);
    const QMap<QString, QString> read = readXmp(path(u"clip.xmp"_s));
    // QMap::keys() comes back in sorted key order, so this list is sorted and not in the order the
    // fields were set.
    QCOMPARE(read.keys(), QStringList({u"Xmp.dc.relation"_s, u"Xmp.dc.source"_s,
                                       u"Xmp.pixhaven.Album"_s, u"Xmp.xmp.MetadataDate"_s}));
}

// Whatever is at the sidecar's name stays as it was: a sidecar of the user's, a link
// (dangling too, which a write would follow), a folder.
void TestXmpSidecar::neverReplaces_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("file") << u"file"_s;
    QTest::newRow("dangling link") << u"link"_s;
    QTest::newRow("folder") << u"folder"_s;
}

void TestXmpSidecar::neverReplaces()
{
    QFETCH(QString, kind);
    const QString sidecar = path(u"photo.jpg.xmp"_s);
    if (kind == u"file")
        QVERIFY(writeFile(sidecar, "the user's own"));
    else if (kind == u"link")
        QVERIFY(QFile::link(path(u"elsewhere.xmp"_s), sidecar));
    else
        QVERIFY(QDir().mkpath(sidecar));
    QString why;
    // All three kinds report Present rather than Failed. Nothing is written, and no reason is
    // required.
    QCOMPARE(XmpSidecar::write(path(u"photo.jpg"_s), someFields(u"Temple gate"_s), &why),
             XmpSidecar::Outcome::Present);
    if (kind == u"file")
        QCOMPARE(readFile(sidecar), QByteArray("the user's own"));
    else if (kind == u"link")
        QCOMPARE(QFileInfo(sidecar).symLinkTarget(), path(u"elsewhere.xmp"_s));
    else
        QVERIFY(QFileInfo(sidecar).isDir());
    // Proves the write did not follow the dangling link.
    QVERIFY(!QFileInfo::exists(path(u"elsewhere.xmp"_s)));
    // No temporary file is left under the sidecar's name plus PhotoNaming::TemporarySuffix either.
    QVERIFY(!QFileInfo::exists(sidecar + PhotoNaming::TemporarySuffix));
}

void TestXmpSidecar::failureLeavesNothing()
{
    QString why;
    // The folder "gone" does not exist, so the sidecar cannot be created. The write must give a
    // reason and must not create the folder, which keeps m_dir empty.
    QCOMPARE(XmpSidecar::write(path(u"gone/photo.jpg"_s), someFields(u"Temple gate"_s), &why),
             XmpSidecar::Outcome::Failed);
    QVERIFY(!why.isEmpty());
    QVERIFY(QDir(m_dir->path()).isEmpty());
}

QTEST_GUILESS_MAIN(TestXmpSidecar)
#include "tst_xmpsidecar.moc"

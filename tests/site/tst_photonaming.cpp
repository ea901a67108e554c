/*
 * Checks the way a download gets its file path and how that path is guarded. photoName picks a
 * name from the caption entry or the picture's file name. targetPath joins account, album and name
 * into three cleaned steps cut to a byte budget. numberedName and freeFilePath find the next copy
 * name not yet on disk. The folder checks confirm that a path, given as text or recorded in a
 * history, stays under the account's folder. Two tests build real files and links in a temporary
 * folder; the rest are data driven.
 */
#include "site/PhotoNaming.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace PhotoNaming;
using namespace Qt::StringLiterals;

namespace {

// Its file name, 1234.jpg, is where the photoName rows fall back to "1234".
const QString Picture = QStringLiteral("http://s1.pic.photoalbum.test/photos/kestrel/1/1234.jpg");

QString repeat(const QString &text, int times)
{
    return text.repeated(times);
}

qsizetype bytes(const QString &name)
{
    // Measures the name as QFile::encodeName turns it into bytes, so long names are checked in
    // bytes rather than characters.
    return QFile::encodeName(name).size();
}

} // namespace

class TestPhotoNaming : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void isMarked_data();
    void isMarked();
    void photoName_data();
    void photoName();
    void targetPath_data();
    void targetPath();
    void fitName_data();
    void fitName();
    void longCaptionStaysWritableWhenNumbered();
    void numberedName_data();
    void numberedName();
    void freeFilePathSkipsTakenNames();
    void isAcceptableFileName_data();
    void isAcceptableFileName();
    void hostileNamesStayInsideTheAccountFolder_data();
    void hostileNamesStayInsideTheAccountFolder();
    void isInsideAccountFolder_data();
    void isInsideAccountFolder();
    void isRecordedInAccountFolder_data();
    void isRecordedInAccountFolder();
};

void TestPhotoNaming::isMarked_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("marked");
    // The rows show that an entry is marked when it starts with '@', a lowercase kind letter and
    // '@'. A blank or a capital letter in that place does not count, and an empty entry is
    // unmarked.
    QTest::newRow("music") << "@m@My clip" << true;
    QTest::newRow("video") << "@v@" << true;
    QTest::newRow("no kind") << "@ @m is the caption" << false;
    QTest::newRow("capital letter is no kind") << "@M@x" << false;
    QTest::newRow("no caption entry") << "" << false;
}

void TestPhotoNaming::isMarked()
{
    QFETCH(QString, entry);
    QFETCH(bool, marked);
    QCOMPARE(PhotoNaming::isMarked(entry), marked);
}

void TestPhotoNaming::photoName_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<bool>("useCaption");
    QTest::addColumn<QString>("name");
    QTest::newRow("caption") << "@ @Sunset at the beach" << Picture << true
                             << "Sunset at the beach";
    // A caption is used only from five characters on: "Dawn" falls back to the picture's file
    // name, 1234, while "Dawns" is kept.
    QTest::newRow("caption of four characters") << "@ @Dawn" << Picture << true << "1234";
    QTest::newRow("caption of five characters") << "@ @Dawns" << Picture << true << "Dawns";
    QTest::newRow("captions not wanted") << "@ @Sunset at the beach" << Picture << false << "1234";
    QTest::newRow("blank caption") << "@ @" << Picture << true << "1234";
    QTest::newRow("photo without caption entry") << "" << Picture << true << "1234";
    // Without a caption the address's file name is used, with .jpg dropped and any other extension
    // kept. A file name under five characters, such as a.bc, or a missing address gives Noname.
    QTest::newRow("six-character file name") << "@ @"
                                             << "http://s/p/ab.jpg" << true << "ab";
    QTest::newRow("other extension kept") << "@ @"
                                          << "http://s/p/x.gif" << true << "x.gif";
    QTest::newRow("file name too short") << "@ @"
                                         << "http://s/p/a.bc" << true << "Noname";
    QTest::newRow("no picture address") << "@ @"
                                        << "" << true << "Noname";
    // .jpg is dropped from a caption whatever its case, and only once, from the end.
    QTest::newRow("capital JPG dropped") << "@ @Holiday.JPG" << Picture << true << "Holiday";
    QTest::newRow("only the last .jpg dropped") << "@ @a.jpg.jpg" << Picture << true << "a.jpg";
    QTest::newRow("marked photo from its file") << "@m@My clip"
                                                << "http://s/p/clip.wma" << true << "My clip";
}

void TestPhotoNaming::photoName()
{
    QFETCH(QString, entry);
    QFETCH(QString, picture);
    QFETCH(bool, useCaption);
    QFETCH(QString, name);
    QCOMPARE(PhotoNaming::photoName(entry, picture, useCaption), name);
}

void TestPhotoNaming::targetPath_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("album");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("marked");
    QTest::addColumn<QString>("path");
    // A photo gets .jpg while a marked entry's name stays bare. The album title keeps its
    // non-ASCII prefix.
    QTest::newRow("photo") << "Kestrel"
                           << "My Trip"
                           << "Sunset at the beach" << false
                           << "Kestrel/My Trip/Sunset at the beach.jpg";
    QTest::newRow("marked photo has no extension")
        << "Kestrel"
        << "My Trip"
        << "My clip" << true << "Kestrel/My Trip/My clip";
    QTest::newRow("locked album keeps its mark")
        << "Kestrel"
        << "(需密碼)Secret"
        << "Sunset" << false << "Kestrel/(需密碼)Secret/Sunset.jpg";
    // Characters a file name may not hold are removed, not replaced: a/b:c becomes abc.
    QTest::newRow("forbidden characters removed") << "Kestrel"
                                                  << "a/b:c"
                                                  << "x*y?z\"" << false << "Kestrel/abc/xyz.jpg";
    // An account that is exactly ".." becomes Noname. "../../etc" only loses its slashes, which
    // leaves "....etc" as one plain step.
    QTest::newRow("account cannot climb out") << ".."
                                              << "My Trip"
                                              << "Sunset" << false << "Noname/My Trip/Sunset.jpg";
    QTest::newRow("account cannot name a folder chain")
        << "../../etc"
        << "My Trip"
        << "Sunset" << false << "....etc/My Trip/Sunset.jpg";
    // The name is cut to 240 characters, which here ends on the blank after 239 a's. That blank is
    // trimmed before .jpg is added.
    QTest::newRow("blank laid bare by the cut is trimmed")
        << "Kestrel"
        << "My Trip" << repeat(QStringLiteral("a"), 239) + u' ' + repeat(u"b"_s, 20) << false
        << "Kestrel/My Trip/" + repeat(QStringLiteral("a"), 239) + ".jpg";
    // Folder steps are cut by bytes: in UTF-8, 85 three-byte 山 make exactly 255 bytes, and an 86th
    // would go past that.
    QTest::newRow("long album title cut to a folder name")
        << "Kestrel" << repeat(QStringLiteral("山"), 90) << "Sunset" << false
        << "Kestrel/" + repeat(QStringLiteral("山"), 85) + "/Sunset.jpg";
}

void TestPhotoNaming::targetPath()
{
    QFETCH(QString, account);
    QFETCH(QString, album);
    QFETCH(QString, name);
    QFETCH(bool, marked);
    QFETCH(QString, path);
    QCOMPARE(PhotoNaming::targetPath(account, album, name, marked), path);
}

void TestPhotoNaming::fitName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("reserved");
    QTest::addColumn<QString>("fitted");
    // The budget is 255 bytes less the reserved bytes. With 15 reserved, 240 a's fit exactly and a
    // 241st is cut off.
    QTest::newRow("short name as it is") << "Sunset" << FileNameReserveBytes << "Sunset";
    QTest::newRow("exactly full") << repeat(u"a"_s, 240) << 15 << repeat(u"a"_s, 240);
    QTest::newRow("one byte over") << repeat(u"a"_s, 241) << 15 << repeat(u"a"_s, 240);
    // In UTF-8, 80 三-byte 山 make 240 bytes. With 14 reserved the budget is 241, and an 81st would
    // need 243, so no partial character is kept.
    QTest::newRow("three-byte characters") << repeat(u"山"_s, 100) << 15 << repeat(u"山"_s, 80);
    QTest::newRow("no half character") << repeat(u"山"_s, 100) << 14 << repeat(u"山"_s, 80);
    // A four-byte character is one surrogate pair in QString. 60 of them make 240 bytes and 61
    // would make 244, so the pair is never split.
    QTest::newRow("no half surrogate pair") << repeat(u"𠀀"_s, 70) << 14 << repeat(u"𠀀"_s, 60);
}

void TestPhotoNaming::fitName()
{
    QFETCH(QString, name);
    QFETCH(int, reserved);
    QFETCH(QString, fitted);
    QCOMPARE(PhotoNaming::fitName(name, reserved), fitted);
}

void TestPhotoNaming::longCaptionStaysWritableWhenNumbered()
{
    // About a hundred Chinese characters: far past the file system's 255 bytes.
    const QString caption = repeat(QStringLiteral("夕陽海灘"), 25);
    // In UTF-8 the caption is 100 characters of three bytes each, so targetPath must cut it. The
    // checks then require a long prefix to survive and room to remain for two rounds of numbering.
    const QString path = PhotoNaming::targetPath(u"Kestrel"_s, u"My Trip"_s, caption, false);
    const QString fileName = path.section(u'/', -1);
    // chopped(4) drops ".jpg", so what is left must be a prefix of the caption.
    QVERIFY(caption.startsWith(fileName.chopped(4)));
    QVERIFY(bytes(fileName) > 200);
    QVERIFY(PhotoNaming::isAcceptableFileName(fileName));
    QVERIFY(PhotoNaming::isAcceptableFileName(PhotoNaming::numberedName(fileName)));
    QVERIFY(PhotoNaming::isAcceptableFileName(
        PhotoNaming::numberedName(PhotoNaming::numberedName(fileName))));
}

void TestPhotoNaming::numberedName_data()
{
    QTest::addColumn<QString>("taken");
    QTest::addColumn<QString>("next");
    // The counter is the three characters after the last underscore. Their leading digits are
    // read, with letters counting as 0, one is added, and the result is written with at least
    // three digits: trip_12x reads 12 and becomes 013.
    QTest::newRow("first copy") << "photo.jpg"
                                << "photo_000.jpg";
    QTest::newRow("counts on") << "photo_000.jpg"
                               << "photo_001.jpg";
    QTest::newRow("to 999") << "photo_998.jpg"
                            << "photo_999.jpg";
    QTest::newRow("past 999") << "photo_999.jpg"
                              << "photo_1000.jpg";
    // A four-character tail is not a counter, so photo_1000 gets a new _000 rather than becoming
    // photo_1001.
    QTest::newRow("after 1000") << "photo_1000.jpg"
                                << "photo_1000_000.jpg";
    QTest::newRow("letters count as 0") << "trip_day.jpg"
                                        << "trip_001.jpg";
    QTest::newRow("leading digits count") << "trip_12x.jpg"
                                          << "trip_013.jpg";
    // The last four characters are taken as the extension and replaced by _NNN.jpg, so a name with
    // no extension loses its last four characters.
    QTest::newRow("no extension loses four characters") << "My clip"
                                                        << "My _000.jpg";
    QTest::newRow("other extension becomes .jpg") << "x.gif.jpg"
                                                  << "x.gif_000.jpg";
    QTest::newRow("in its folder") << "/tmp/dl/Kestrel/My Trip/photo.jpg"
                                   << "/tmp/dl/Kestrel/My Trip/photo_000.jpg";
    // Only the file name is searched for an underscore; the folder name x_ is left as it is.
    QTest::newRow("underscore of the folder left alone") << "/tmp/dl/x_/ab.jpg"
                                                         << "/tmp/dl/x_/ab_000.jpg";
}

void TestPhotoNaming::numberedName()
{
    QFETCH(QString, taken);
    QFETCH(QString, next);
    QCOMPARE(PhotoNaming::numberedName(taken), next);
}

void TestPhotoNaming::freeFilePathSkipsTakenNames()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString photo = dir.filePath(u"photo.jpg"_s);
    // A path that is free is returned unchanged.
    QCOMPARE(freeFilePath(photo), photo);
    // The files are empty and closed when each QFile leaves scope; only their existence matters.
    for (const QString &name : {u"photo.jpg"_s, u"photo_000.jpg"_s}) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // photo.jpg and photo_000.jpg are taken, so numbering moves on to the first free name.
    QCOMPARE(freeFilePath(photo), dir.filePath(u"photo_001.jpg"_s));
}

void TestPhotoNaming::isAcceptableFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("acceptable");
    QTest::newRow("plain") << "photo.jpg" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("separator") << "a/b.jpg" << false;
    // 255 less 248 leaves 7 bytes for a temporary suffix, while 249 a's leave too few.
    QTest::newRow("room for the temporary suffix") << repeat(u"a"_s, 248) << true;
    QTest::newRow("no room for the temporary suffix") << repeat(u"a"_s, 249) << false;
    // In UTF-8, 83 山 make 249 bytes, so this fails just like 249 a's, though it is only 83
    // characters.
    QTest::newRow("counted in bytes") << repeat(u"山"_s, 83) << false;
}

void TestPhotoNaming::isAcceptableFileName()
{
    QFETCH(QString, name);
    QFETCH(bool, acceptable);
    QCOMPARE(PhotoNaming::isAcceptableFileName(name), acceptable);
}

void TestPhotoNaming::hostileNamesStayInsideTheAccountFolder_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("album");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("marked");
    // Each row sends hostile text through the whole naming path. Most rows are marked, so no .jpg
    // is added to hide a bad name.
    QTest::newRow("empty") << ""
                           << ""
                           << "" << false;
    QTest::newRow("slashes: the file beside the program") << "//"
                                                          << "/"
                                                          << "update.pub" << true;
    QTest::newRow("dot dot") << ".."
                             << ".."
                             << ".." << true;
    QTest::newRow("dots and blanks") << "..."
                                     << ". ."
                                     << "....." << true;
    QTest::newRow("separators inside") << "a/../../b"
                                       << "../x"
                                       << "../../etc/passwd" << true;
    QTest::newRow("controls") << "\x01\x02"
                              << "\t\n"
                              << "\r\x1b\x7f\x7f\x7f" << true;
    QTest::newRow("only controls around dot dot") << "\x01..\x02"
                                                  << "\t.\t"
                                                  << "\n..\n"
                                                  << true;
    QTest::newRow("direction overrides") << "\u202E"
                                         << "\u2066\u2069"
                                         << "\u200F\u202D" << true;
    QTest::newRow("zero characters")
        << QString(u"\0\0"_s) << QString(u".\0."_s) << QString(u"a\0/../b"_s) << true;
}

void TestPhotoNaming::hostileNamesStayInsideTheAccountFolder()
{
    QFETCH(QString, account);
    QFETCH(QString, album);
    QFETCH(QString, caption);
    QFETCH(bool, marked);

    const QString download = u"/tmp/dl"_s;
    // Captions are wanted and the address is empty, so the name comes from the caption or falls
    // back to Noname.
    const QString name = PhotoNaming::photoName(u"@m@"_s + caption, QString(), true);
    const QString path = download + u'/' + PhotoNaming::targetPath(account, album, name, marked);
    // The path goes into the failure message to show where a hostile name led.
    QVERIFY2(PhotoNaming::isInsideAccountFolder(download, account, path), qPrintable(path));
    // Three plain steps below the download folder, none empty, "." or "..".
    QCOMPARE(QDir::cleanPath(path), path);
    // cleanPath alone would accept a path one step too short or too long. Counting separators
    // against the download folder's own count fixes the depth.
    QCOMPARE(path.count(u'/'), download.count(u'/') + 3);
    QVERIFY(!path.contains(QChar(0)));
}

void TestPhotoNaming::isInsideAccountFolder_data()
{
    QTest::addColumn<QString>("download");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("inside");
    QTest::newRow("photo") << "/tmp/dl"
                           << "Kestrel"
                           << "/tmp/dl/Kestrel/My Trip/a.jpg" << true;
    QTest::newRow("download folder with its separator") << "/tmp/dl/"
                                                        << "Kestrel"
                                                        << "/tmp/dl/Kestrel/My Trip/a.jpg" << true;
    QTest::newRow("download folder at the root") << ""
                                                 << "Kestrel"
                                                 << "/Kestrel/My Trip/a.jpg" << true;
    QTest::newRow("file straight in the account folder") << "/tmp/dl"
                                                         << "Kestrel"
                                                         << "/tmp/dl/Kestrel/a.jpg" << true;
    // The account is cleaned the same way targetPath cleans it, so "//" is looked for as Noname.
    // The raw empty steps in the next row are refused.
    QTest::newRow("account made safe") << "/tmp/dl"
                                       << "//"
                                       << "/tmp/dl/Noname/Noname/update.pub" << true;
    QTest::newRow("empty steps: beside the download folder") << "/tmp/dl"
                                                             << "//"
                                                             << "/tmp/dl///update.pub" << false;
    QTest::newRow("dot dot climbs out") << "/tmp/dl"
                                        << "Kestrel"
                                        << "/tmp/dl/Kestrel/../update.pub" << false;
    // Dot, dot-dot and empty steps fail even where they would not leave the folder, so no path
    // ever needs resolving.
    QTest::newRow("dot step") << "/tmp/dl"
                              << "Kestrel"
                              << "/tmp/dl/Kestrel/./a.jpg" << false;
    QTest::newRow("empty step inside") << "/tmp/dl"
                                       << "Kestrel"
                                       << "/tmp/dl/Kestrel//a.jpg" << false;
    // The path must lie below the account folder, either in an album folder or directly in it. The
    // account folder itself does not count.
    QTest::newRow("the account folder itself") << "/tmp/dl"
                                               << "Kestrel"
                                               << "/tmp/dl/Kestrel" << false;
    QTest::newRow("another account's folder") << "/tmp/dl"
                                              << "Kestrel"
                                              << "/tmp/dl/Heron/My Trip/a.jpg" << false;
    // Steps are compared whole: /tmp/dlx begins with the same characters as /tmp/dl but is a
    // different folder.
    QTest::newRow("folder that begins like the download folder")
        << "/tmp/dl"
        << "Kestrel"
        << "/tmp/dlx/Kestrel/My Trip/a.jpg" << false;
    QTest::newRow("elsewhere") << "/tmp/dl"
                               << "Kestrel"
                               << "/etc/passwd" << false;
    // A zero character in any step fails the path, whatever follows it.
    QTest::newRow("zero character in a step")
        << "/tmp/dl"
        << "Kestrel" << QString(u"/tmp/dl/Kestrel/a\0/../../x.jpg"_s) << false;
}

void TestPhotoNaming::isInsideAccountFolder()
{
    QFETCH(QString, download);
    QFETCH(QString, account);
    QFETCH(QString, path);
    QFETCH(bool, inside);
    QCOMPARE(PhotoNaming::isInsideAccountFolder(download, account, path), inside);
}

// A history's rows are outside input: a recorded file counts as the account's only where
// its path, as written and on the disk, stays in the account's folder. Paths are relative
// to a folder holding dl/Kestrel/Trip/a.jpg, home/.bashrc and the links named.
void TestPhotoNaming::isRecordedInAccountFolder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("inside");

    QTest::newRow("a saved photo") << "dl/Kestrel/Trip/a.jpg" << true;
    // A path counts by how it is written as well as by what exists, so a missing photo or a
    // missing album folder still passes.
    QTest::newRow("a photo gone") << "dl/Kestrel/Trip/gone.jpg" << true;
    QTest::newRow("an album folder gone") << "dl/Kestrel/Gone/a.jpg" << true;
    QTest::newRow("a link to a photo beside it") << "dl/Kestrel/Trip/same.jpg" << true;
    QTest::newRow("elsewhere") << "home/.bashrc" << false;
    QTest::newRow("dot dot") << "dl/Kestrel/Trip/../../../home/.bashrc" << false;
    // Any ".." step fails, even one that leads back into the same folder.
    QTest::newRow("dot dot that stays inside") << "dl/Kestrel/Trip/../Trip/a.jpg" << false;
    // No download folder is passed in, so the rows rely on the account name standing two steps
    // above the file. Deeper/a.jpg puts Trip in that place and is refused.
    QTest::newRow("a folder too deep") << "dl/Kestrel/Trip/Deeper/a.jpg" << false;
    QTest::newRow("another account's folder") << "dl/Heron/Trip/a.jpg" << false;
    // Links are followed where they exist. A folder link or file link leading out fails, and a
    // link to a photo in the same folder passes. A link to nothing fails, though a plain missing
    // file passes.
    QTest::newRow("an album folder that is a link out") << "dl/Kestrel/Out/.bashrc" << false;
    QTest::newRow("a file that is a link out") << "dl/Kestrel/Trip/b.jpg" << false;
    QTest::newRow("a link to nothing") << "dl/Kestrel/Trip/nothing.jpg" << false;
}

void TestPhotoNaming::isRecordedInAccountFolder()
{
    QFETCH(QString, path);
    QFETCH(bool, inside);
    QTemporaryDir dir;
    // The layout is built fresh for each row: dl/Kestrel/Trip holding a.jpg and Deeper/a.jpg, plus
    // home/.bashrc outside it.
    const QString trip = dir.filePath(u"dl/Kestrel/Trip"_s);
    QVERIFY(QDir().mkpath(trip + u"/Deeper"_s) && QDir().mkpath(dir.filePath(u"home"_s)));
    for (const QString &file :
         {trip + u"/a.jpg"_s, trip + u"/Deeper/a.jpg"_s, dir.filePath(u"home/.bashrc"_s)}) {
        QFile made(file);
        QVERIFY(made.open(QIODevice::WriteOnly));
    }
    // QFile::link makes a symbolic link on Unix. Out leads to home, b.jpg to .bashrc, same.jpg to
    // a.jpg, and nothing.jpg to a path that is never made.
    QVERIFY(QFile::link(dir.filePath(u"home"_s), dir.filePath(u"dl/Kestrel/Out"_s)));
    QVERIFY(QFile::link(dir.filePath(u"home/.bashrc"_s), trip + u"/b.jpg"_s));
    QVERIFY(QFile::link(trip + u"/a.jpg"_s, trip + u"/same.jpg"_s));
    QVERIFY(QFile::link(dir.filePath(u"none"_s), trip + u"/nothing.jpg"_s));

    // The row's relative path is made absolute under the temporary folder for the real check.
    QCOMPARE(PhotoNaming::isRecordedInAccountFolder(u"Kestrel"_s, dir.filePath(path)), inside);
    // A path that is not absolute is no saved file's.
    QVERIFY(!PhotoNaming::isRecordedInAccountFolder(u"Kestrel"_s, path));
}

QTEST_GUILESS_MAIN(TestPhotoNaming)
#include "tst_photonaming.moc"

/*
 * Data-driven Qt tests fix how ParsePhotoLinks, ParsePhotoCaptions and FindFileAddress read album
 * pages. The helpers in the anonymous namespace build HTML fragments the way album pages write
 * them. Each `_data` slot lists rows, and its matching slot fetches one row and compares the
 * function's result with it. ParsePhotoLinks yields a flat list of pairs: the picture address,
 * then the photo page address resolved against AlbumDirectory. Captions come back as "@kind@text",
 * where kind is v, m or a blank. albumPageFixture runs both parsers on a stored page, and
 * findFileAddress feeds a canned page through a fetch callback.
 */
#include "site/PhotoPageReader.h"

#include "base/AlbumFun.h"

#include <QFile>
#include <QtTest>

using namespace AlbumFun;
using namespace Qt::StringLiterals;

namespace {

// Relative photo targets resolve against this folder: "./show.php?i=p1" is expected as
// AlbumDirectory + "show.php?i=p1".
const QString AlbumDirectory = u"http://www.photoalbum.test/album/"_s;

// Each link ends its own line with <br> and a newline; the rows show the parser takes at most one
// photo per line.
QString photoLink(const QString &target, const QString &text)
{
    return u"<a href=\"%1\">%2</a><br>\n"_s.arg(target, text);
}

QString thumbnail(const QString &source)
{
    // The source is in double quotes; a row shows that single quotes give no picture address.
    return u"<img src=\"%1\" border=\"0\">"_s.arg(source);
}

// A caption block as album pages write it, after whatever precedes it.
QString captionBlock(const QString &before, const QString &caption)
{
    // The newline before <b> is the whitespace a caption needs. `before` sits directly ahead of
    // it, so a kind letter at its end is read as the caption's kind.
    return before + u"\n<b>\n<font class=\"small-e\">"_s + caption + u"</font></b>\n"_s;
}

// %1 is the icon letter; in the rows only v and m turn into a kind, and any other letter gives a
// blank.
const QString KindIcon =
    u"<span><a href=\"#\"><img src='http://pic.photoalbum.test/photos/icon/%1-1.gif'></a></span>"_s;

} // namespace

class TestPhotoPageReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parsePhotoLinks_data();
    void parsePhotoLinks();
    void parsePhotoCaptions_data();
    void parsePhotoCaptions();
    void albumPageFixture();
    void findFileAddress_data();
    void findFileAddress();
};

void TestPhotoPageReader::parsePhotoLinks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("photos");

    const QString thumb1 = u"http://s1.pic.photoalbum.test/K/3/thumbs/t0001.jpg"_s;
    const QString picture1 = u"http://s1.pic.photoalbum.test/K/3/0001.jpg"_s;
    const QString thumb2 = u"http://s2.pic.photoalbum.test/K/3/thumbs/t0002.jpg"_s;
    const QString picture2 = u"http://s2.pic.photoalbum.test/K/3/0002.jpg"_s;

    // Removing "thumbs/t" turns ".../K/3/thumbs/t0001.jpg" into ".../K/3/0001.jpg", which is
    // picture1.
    QTest::newRow("thumbnail folder removed")
        << photoLink(u"./show.php?i=p1"_s, thumbnail(thumb1))
        << QStringList{picture1, AlbumDirectory + u"show.php?i=p1"_s};
    QTest::newRow("source without thumbnail folder taken unchanged")
        << photoLink(u"./show.php?i=p1"_s, thumbnail(picture1))
        << QStringList{picture1, AlbumDirectory + u"show.php?i=p1"_s};
    QTest::newRow("every thumbs/t removed")
        << photoLink(u"./show.php?i=p1"_s, thumbnail(u"http://s1.x/thumbs/t/thumbs/ta.jpg"_s))
        << QStringList{u"http://s1.x//a.jpg"_s, AlbumDirectory + u"show.php?i=p1"_s};
    // An id attribute after the target does not stop the link being read, and the photos keep page
    // order.
    QTest::newRow("FirstPic attribute: listed in its place")
        << u"<a href=\"./show.php?i=p1\" id=\"FirstPic\">%1</a>\n"_s.arg(thumbnail(thumb1)) +
               photoLink(u"./show.php?i=p2"_s, thumbnail(thumb2))
        << QStringList{picture1, AlbumDirectory + u"show.php?i=p1"_s, picture2,
                       AlbumDirectory + u"show.php?i=p2"_s};
    QTest::newRow("FirstPic attribute on a later link")
        << photoLink(u"./show.php?i=p1"_s, thumbnail(thumb1)) +
               u"<a href=\"./show.php?i=p2\" id=\"FirstPic\">%1</a>\n"_s.arg(thumbnail(thumb2))
        << QStringList{picture1, AlbumDirectory + u"show.php?i=p1"_s, picture2,
                       AlbumDirectory + u"show.php?i=p2"_s};
    // The tag is found whatever its letter case, but the removal of "thumbs/t" is case-sensitive,
    // so "THUMBS/T" stays.
    QTest::newRow("image tag in capitals found, THUMBS/T kept")
        << photoLink(u"./show.php?i=p1"_s,
                     u"<IMG SRC=\"http://s1.pic.photoalbum.test/K/THUMBS/T1.jpg\" BORDER=0>"_s)
        << QStringList{u"http://s1.pic.photoalbum.test/K/THUMBS/T1.jpg"_s,
                       AlbumDirectory + u"show.php?i=p1"_s};
    // A photo page link without an image still adds a pair; its picture address is a null string.
    QTest::newRow("link without an image: empty picture address")
        << photoLink(u"./show.php?i=p1"_s, u"Photo one"_s)
        << QStringList{QString(), AlbumDirectory + u"show.php?i=p1"_s};
    QTest::newRow("image source in single quotes is no picture")
        << photoLink(u"./show.php?i=p1"_s, u"<img src='x/thumbs/t1.jpg'>"_s)
        << QStringList{QString(), AlbumDirectory + u"show.php?i=p1"_s};
    // Only show.php targets make photos; the next-page link and "#" add nothing, and the photo
    // between them is still found.
    QTest::newRow("other links add no photo")
        << photoLink(u"./album.php?id=K&amp;book=3&amp;page=2"_s, u"下一頁"_s) +
               photoLink(u"./show.php?i=p2"_s, thumbnail(thumb2)) + photoLink(u"#"_s, u"top"_s)
        << QStringList{picture2, AlbumDirectory + u"show.php?i=p2"_s};
    // Only the first link of the line is taken, so p2 on the same line is dropped.
    QTest::newRow("two photo links on one line: one photo, the first of each")
        << u"<a href=\"./show.php?i=p1\">%1</a> <a href=\"./show.php?i=p2\">%2</a>\n"_s.arg(
               thumbnail(thumb1), thumbnail(thumb2))
        << QStringList{picture1, AlbumDirectory + u"show.php?i=p1"_s};
    // The &amp; entity is not decoded in the page address.
    QTest::newRow("amp entity stays in the photo page address")
        << photoLink(u"./show.php?i=K&amp;book=3&amp;p=1"_s, thumbnail(thumb1))
        << QStringList{picture1, AlbumDirectory + u"show.php?i=K&amp;book=3&amp;p=1"_s};
    QTest::newRow("target without quotes")
        << u"<a href=./show.php?i=p1>%1</a>\n"_s.arg(thumbnail(thumb1))
        << QStringList{picture1, AlbumDirectory + u"show.php?i=p1"_s};
    QTest::newRow("no photo link") << photoLink(u"./album.php?id=K"_s, u"Back"_s) << QStringList();
    QTest::newRow("empty page") << QString() << QStringList();
}

void TestPhotoPageReader::parsePhotoLinks()
{
    QFETCH(QString, text);
    QFETCH(QStringList, photos);

    // The whole list is compared, so pair order and count both matter.
    QCOMPARE(ParsePhotoLinks(text), photos);
}

void TestPhotoPageReader::parsePhotoCaptions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("captions");

    QTest::newRow("kind letter v after its icon")
        << captionBlock(KindIcon.arg(u"v"_s), u"Clip"_s) << QStringList{u"@v@Clip"_s};
    QTest::newRow("kind letter m after its icon")
        << captionBlock(KindIcon.arg(u"m"_s), u"Marked"_s) << QStringList{u"@m@Marked"_s};
    QTest::newRow("other icon letter is no kind")
        << captionBlock(KindIcon.arg(u"x"_s), u"Plain"_s) << QStringList{u"@ @Plain"_s};
    QTest::newRow("no letter") << captionBlock(u"</td>"_s, u"Lake"_s) << QStringList{u"@ @Lake"_s};
    // A bare letter directly before the block counts as the kind, just as the icon's letter does.
    QTest::newRow("letter straight before the block counts")
        << captionBlock(u"<br>m"_s, u"Item"_s) << QStringList{u"@m@Item"_s};
    // Only spaces are trimmed at the ends; inner spaces stay, and the next rows show that tabs
    // survive.
    QTest::newRow("outer blanks removed, inner kept")
        << captionBlock(QString(), u"  夕陽 Sunset  "_s) << QStringList{u"@ @夕陽 Sunset"_s};
    QTest::newRow("blank caption") << captionBlock(QString(), u"   "_s) << QStringList{u"@ @"_s};
    QTest::newRow("tabs are not trimmed")
        << captionBlock(QString(), u"\tTabbed\t"_s) << QStringList{u"@ @\tTabbed\t"_s};
    // The caption runs to the last </font> on its line, so an inner "</font> <font>" stays in the
    // text.
    QTest::newRow("caption runs to the last </font> of its line")
        << captionBlock(QString(), u"a</font> <font>b"_s) << QStringList{u"@ @a</font> <font>b"_s};
    QTest::newRow("captions in document order")
        << captionBlock(QString(), u"One"_s) + captionBlock(KindIcon.arg(u"m"_s), u"Two"_s) +
               captionBlock(QString(), u"Three"_s)
        << QStringList{u"@ @One"_s, u"@m@Two"_s, u"@ @Three"_s};
    // The next three rows fix the required shape: whitespace before <b>, class "small-e" in lower
    // case, and the whole caption on one line.
    QTest::newRow("no whitespace before <b> is no caption")
        << u"x<b> <font class=\"small-e\">No</font>"_s << QStringList();
    QTest::newRow("font class in capitals is no caption")
        << u"\n<b> <font class=\"SMALL-E\">No</font>"_s << QStringList();
    QTest::newRow("caption across a line break is no caption")
        << u"\n<b> <font class=\"small-e\">No\n</font>"_s << QStringList();
    QTest::newRow("empty page") << QString() << QStringList();
}

void TestPhotoPageReader::parsePhotoCaptions()
{
    QFETCH(QString, text);
    QFETCH(QStringList, captions);

    const QStringList list = ParsePhotoCaptions(text);
    QCOMPARE(list, captions);
    // IsFilledArray must agree with whether any caption was expected, so an empty page gives no
    // filled array.
    QCOMPARE(IsFilledArray(list), !captions.isEmpty());
}

void TestPhotoPageReader::albumPageFixture()
{
    // PIXHAVEN_TEST_DATA_DIR is a string literal joined to the file name at compile time.
    QFile file(QStringLiteral(PIXHAVEN_TEST_DATA_DIR "/album_page.html"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file is decoded as UTF-8 so that the Chinese caption compares equal.
    const QString page = Utf8ToText(file.readAll());

    const QString photoPage = AlbumDirectory + u"show.php?i=Kestrel&amp;book=3&amp;p=%1"_s;
    QCOMPARE(
        ParsePhotoLinks(page),
        (QStringList{u"http://s1.pic.photoalbum.test/Kestrel/3/0001.jpg"_s, photoPage.arg(1),
                     u"http://s2.pic.photoalbum.test/Kestrel/3/0002.jpg"_s, photoPage.arg(2),
                     u"http://s3.pic.photoalbum.test/Kestrel/3/0003.jpg"_s, photoPage.arg(3)}));
    // The third caption is blank, which still gives "@ @".
    QCOMPARE(ParsePhotoCaptions(page), (QStringList{u"@ @夕陽 Sunset"_s, u"@v@Clip"_s, u"@ @"_s}));
}

void TestPhotoPageReader::findFileAddress_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("address");

    const QString param = u"<param name=\"FlashVars\" value=\"file=%1\" />\n"_s;
    const QString given = u"http://www.photoalbum.test/album/show.php?i=K&book=3&p=2"_s;

    QTest::newRow("one file parameter")
        << u"<object>\n"_s + param.arg(u"http://s1.pic.photoalbum.test/K/3/v2.flv"_s)
        << u"http://s1.pic.photoalbum.test/K/3/v2.flv"_s;
    // When several match, the last one wins, on separate lines or on the same line.
    QTest::newRow("two file parameters: the second")
        << param.arg(u"http://s1.pic.photoalbum.test/a.flv"_s) +
               param.arg(u"http://s2.pic.photoalbum.test/b.jpg"_s)
        << u"http://s2.pic.photoalbum.test/b.jpg"_s;
    QTest::newRow("two on one line: the second")
        << u"file=http://s1.x/a.jpg\" /> file=http://s2.x/b.jpg\" />"_s << u"http://s2.x/b.jpg"_s;
    // With no match, and also for an empty page standing for a failed request, the given address
    // comes back.
    QTest::newRow("no file parameter: the given address") << u"<html></html>"_s << given;
    QTest::newRow("failed request: the given address") << QString() << given;
    // An https address and a missing " />" both count as no match.
    QTest::newRow("other scheme is no file address") << param.arg(u"https://s1.x/a.jpg"_s) << given;
    QTest::newRow("without the closing slash is no file address")
        << u"file=http://s1.x/a.jpg\" >"_s << given;
}

void TestPhotoPageReader::findFileAddress()
{
    QFETCH(QString, page);
    QFETCH(QString, address);

    // This must equal `given` in findFileAddress_data, because the fallback rows expect it back.
    const QString given = u"http://www.photoalbum.test/album/show.php?i=K&book=3&p=2"_s;
    QStringList requested;
    // The callback records every address it is asked for and returns the row's page.
    const auto fetchPage = [&](const QString &pageAddress) {
        requested << pageAddress;
        return page;
    };
    QCOMPARE(FindFileAddress(given, fetchPage), address);
    // FindFileAddress must request exactly one page: the given address.
    QCOMPARE(requested, QStringList{given});
}

QTEST_GUILESS_MAIN(TestPhotoPageReader)
#include "tst_photopagereader.moc"

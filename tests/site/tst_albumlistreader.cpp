/*
 * Checks ParseAlbumList and listPageCount against list pages built from small text templates. Each
 * parseAlbumList row gives a page text, the flat list expected back and the stride the reader
 * should report. The list holds title and address per album, plus the cover address when the page
 * has as many covers as albums. albumListOverItsPages builds an account of a given size and uses a
 * recording lambda to fetch pages. listPageCount decides from page 1's count marker how many more
 * pages to fetch, and the joined text is parsed to check which pages were requested and which
 * albums came out.
 */
#include "site/AlbumListReader.h"

#include "base/AlbumFun.h"

#include <QtTest>

using namespace AlbumFun;
using namespace Qt::StringLiterals;

namespace {

// The rows expect this exact markup to be turned into a password mark, but only when another
// character follows it inside the link text.
const QString KeyIcon =
    u"<img border='0' src='http://pic.photoalbum.test/photos/icon/album/key.gif'>"_s;
// Expected album addresses are this prefix plus the link's query after "?id=", with each &amp;
// turned into &.
const QString AlbumScript = u"http://www.photoalbum.test/album/album.php?id="_s;

// The count markers, in the order they are tried.
const QString ChineseTabs = u"本相簿\t\t  </font>"_s;
const QString EnglishTabs = u"Albums\t\t  </font>"_s;
const QString EnglishUsage = u"Albums，          Capacity Usage"_s;
const QString ChineseUsage = u"本相簿，          空間使用狀況"_s;

// An album link as the list pages write it: the link text ends in one character that
// the reader drops.
QString albumLink(const QString &target, const QString &text)
{
    // Each link sits on its own line, which the rows rely on because link text across a line break
    // is not read.
    return u"<td><a href=\"%1\">%2</a></td>\n"_s.arg(target, text);
}

QString coverImage(const QString &source)
{
    // The wrapping link lacks the ./ prefix, so the row with no album link shows it is never taken
    // for an album; exactly one blank precedes border.
    return u"<a href=\"album.php?id=x\"><img src=\"%1\" border=\"0\"></a>\n"_s.arg(source);
}

// Album n of the generated account "Kestrel": its cover line and its link line.
QString generatedAlbum(int n)
{
    // The cover host cycles through s1 to s3 by n % 3 + 1, so album 41 gives s3 (41 % 3 = 2). The
    // trailing blank in the link text is the character the reader drops.
    return coverImage(
               u"http://s%1.pic.photoalbum.test/Kestrel/%2/cover.jpg"_s.arg(n % 3 + 1).arg(n)) +
           albumLink(u"./album.php?id=Kestrel&amp;book=%1"_s.arg(n), u"Album %1 "_s.arg(n));
}

// List page `page` of an account with `total` albums, 20 to a page.
QString generatedListPage(int page, int total)
{
    QString text = u"<table>\n"_s;
    // Page p holds albums (p-1)*20+1 to min(total, p*20); for page 3 of 41 albums that is album 41
    // alone.
    for (int n = (page - 1) * 20 + 1; n <= qMin(total, page * 20); ++n)
        text += generatedAlbum(n);
    return text + u"</table>\n"_s;
}

QStringList titles(const QStringList &list, int stride)
{
    QStringList result;
    // Takes entries 0, stride, 2*stride and so on, which are the titles when the list is made of
    // stride-sized records.
    for (qsizetype at = 0; at < list.size(); at += stride)
        result << list[at];
    return result;
}

QStringList albumTitles(const QList<int> &numbers)
{
    QStringList result;
    for (int n : numbers)
        result << u"Album %1"_s.arg(n);
    return result;
}

QList<int> range(int first, int last)
{
    QList<int> numbers;
    for (int n = first; n <= last; ++n)
        numbers << n;
    return numbers;
}

} // namespace

class TestAlbumListReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parseAlbumList_data();
    void parseAlbumList();
    void albumListOverItsPages_data();
    void albumListOverItsPages();
};

void TestAlbumListReader::parseAlbumList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("albums");
    QTest::addColumn<int>("stride");

    const QString book1 = u"./album.php?id=Kestrel&amp;book=1"_s;
    const QString book2 = u"./album.php?id=Kestrel&amp;book=2"_s;
    const QString address1 = AlbumScript + u"Kestrel&book=1"_s;
    const QString address2 = AlbumScript + u"Kestrel&book=2"_s;
    const QString cover1 = u"http://s1.pic.photoalbum.test/K/1/c.jpg"_s;
    const QString cover2 = u"http://s2.pic.photoalbum.test/K/2/c.jpg"_s;
    // Two albums without covers; the rows put zero, one or two cover images before them to show
    // when covers are paired with albums.
    const QString twoAlbums = albumLink(book1, u"Spring "_s) + albumLink(book2, u"海邊 "_s);

    QTest::newRow("as many covers as albums: stride 3")
        << coverImage(cover1) + coverImage(cover2) + twoAlbums
        << QStringList{u"Spring"_s, address1, cover1, u"海邊"_s, address2, cover2} << 3;
    // A cover count that differs from the album count drops every cover, not only the unmatched
    // one.
    QTest::newRow("one cover fewer: stride 2, no covers")
        << coverImage(cover1) + twoAlbums << QStringList{u"Spring"_s, address1, u"海邊"_s, address2}
        << 2;
    QTest::newRow("no covers at all: stride 2")
        << twoAlbums << QStringList{u"Spring"_s, address1, u"海邊"_s, address2} << 2;
    // Only sN.pic hosts count as covers here; with the bare picture host left out, two albums have
    // one cover and all covers go.
    QTest::newRow("picture host itself is no cover")
        << coverImage(cover1) + coverImage(u"http://pic.photoalbum.test/K/2/c.jpg"_s) + twoAlbums
        << QStringList{u"Spring"_s, address1, u"海邊"_s, address2} << 2;
    QTest::newRow("other hosts are no cover")
        << coverImage(cover1) + coverImage(u"http://www.photoalbum.test/images/logo.gif"_s) +
               twoAlbums
        << QStringList{u"Spring"_s, address1, u"海邊"_s, address2} << 2;
    // On the bare picture host the /photos/icon/cover.gif path still counts, so both covers pair
    // and the stride is 3.
    QTest::newRow("placeholder cover on the picture host counts")
        << coverImage(cover1) + coverImage(u"http://pic.photoalbum.test/photos/icon/cover.gif"_s) +
               twoAlbums
        << QStringList{u"Spring"_s, address1, cover1,
                       u"海邊"_s,   address2, u"http://pic.photoalbum.test/photos/icon/cover.gif"_s}
        << 3;
    // Every &amp; in a cover address becomes &, not just the first.
    QTest::newRow("cover loses every amp;")
        << coverImage(u"http://s1.pic.photoalbum.test/c.php?a=1&amp;b=2&amp;c=3"_s) +
               albumLink(book1, u"One "_s)
        << QStringList{u"One"_s, address1, u"http://s1.pic.photoalbum.test/c.php?a=1&b=2&c=3"_s}
        << 3;
    QTest::newRow("cover without quotes")
        << u"<img src=http://s1.pic.photoalbum.test/c.jpg border=0>\n"_s +
               albumLink(book1, u"One "_s)
        << QStringList{u"One"_s, address1, u"http://s1.pic.photoalbum.test/c.jpg"_s} << 3;
    // The image is only read with a single blank between its source and border.
    QTest::newRow("two blanks before border is no cover")
        << u"<img src=\"http://s1.pic.photoalbum.test/c.jpg\"  border=\"0\">\n"_s +
               albumLink(book1, u"One "_s)
        << QStringList{u"One"_s, address1} << 2;
    // The icon and the following blank give way to the (需密碼) mark after the title.
    QTest::newRow("key icon inside the link text marks the album")
        << albumLink(book1, u"Secret"_s + KeyIcon + u" "_s)
        << QStringList{u"Secret(需密碼)"_s, address1} << 2;
    // Here the dropped last character is the icon's own >, so the icon no longer matches and stays
    // in the title as text.
    QTest::newRow("key icon ending the link text loses its > and stays")
        << albumLink(book1, u"Secret"_s + KeyIcon)
        << QStringList{u"Secret"_s + KeyIcon.chopped(1), address1} << 2;
    QTest::newRow("other markup stays in the title")
        << albumLink(book1, u"<b>Bold</b> "_s) << QStringList{u"<b>Bold</b>"_s, address1} << 2;
    // The only character is the one dropped, leaving an empty title.
    QTest::newRow("one-character link text gives an empty title")
        << albumLink(book1, u"x"_s) << QStringList{QString(), address1} << 2;
    QTest::newRow("target without quotes")
        << u"<a href=./album.php?id=Kestrel&amp;book=1>One </a>\n"_s
        << QStringList{u"One"_s, address1} << 2;
    QTest::newRow("blanks around the equals sign")
        << u"<a  href = \"./album.php?id=Kestrel&amp;book=1\" >One </a>\n"_s
        << QStringList{u"One"_s, address1} << 2;
    QTest::newRow("address without a book number")
        << albumLink(u"./album.php?id=Kestrel"_s, u"Main "_s)
        << QStringList{u"Main"_s, AlbumScript + u"Kestrel"_s} << 2;
    // The text match runs to the last </a> on the line, so both links fold into one title under
    // the first address.
    QTest::newRow("two links on one line make one album")
        << u"<a href=\"%1\">One </a> | <a href=\"%2\">Two </a>\n"_s.arg(book1, book2)
        << QStringList{u"One </a> | <a href=\"%1\">Two"_s.arg(book2), address1} << 2;
    QTest::newRow("links to other pages are skipped")
        << albumLink(u"./index.php?id=Kestrel"_s, u"Home "_s) + albumLink(book2, u"Two "_s) +
               albumLink(u"http://www.photoalbum.test/album/album.php?id=Kestrel&amp;book=3"_s,
                         u"Absolute "_s)
        << QStringList{u"Two"_s, address2} << 2;
    QTest::newRow("link tag in capitals is not read")
        << u"<A HREF=\"%1\">One </A>\n"_s.arg(book1) + albumLink(book2, u"Two "_s)
        << QStringList{u"Two"_s, address2} << 2;
    QTest::newRow("link text across a line break is not read")
        << u"<a href=\"%1\">One\n</a>\n"_s.arg(book1) + albumLink(book2, u"Two "_s)
        << QStringList{u"Two"_s, address2} << 2;
    QTest::newRow("lines ending in carriage return and line feed")
        << u"<a href=\"%1\">One </a>\r\n<a href=\"%2\">Two </a>\r\n"_s.arg(book1, book2)
        << QStringList{u"One"_s, address1, u"Two"_s, address2} << 2;
    // With no line feed the text is one line, and the match joins both links as in the two-links
    // row.
    QTest::newRow("a carriage return alone ends no line")
        << u"<a href=\"%1\">One </a>\r<a href=\"%2\">Two </a>\r"_s.arg(book1, book2)
        << QStringList{u"One </a>\r<a href=\"%1\">Two"_s.arg(book2), address1} << 2;
    // With no album the reader returns an empty list and leaves the stride as it was passed in.
    QTest::newRow("no album link: empty, stride untouched")
        << coverImage(cover1) + albumLink(u"./index.php"_s, u"Home "_s) << QStringList() << -1;
    QTest::newRow("empty page") << QString() << QStringList() << -1;
}

void TestAlbumListReader::parseAlbumList()
{
    QFETCH(QString, text);
    QFETCH(QStringList, albums);
    QFETCH(int, stride);

    // Seeded with -1 so the rows with no albums can show the reader did not write it.
    int readStride = -1;
    const QStringList list = ParseAlbumList(text, readStride);
    QCOMPARE(list, albums);
    QCOMPARE(readStride, stride);
    // IsFilledArray must be true exactly when albums are expected.
    QCOMPARE(IsFilledArray(list), !albums.isEmpty());
}

void TestAlbumListReader::albumListOverItsPages_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<int>("total");
    QTest::addColumn<QList<int>>("failingPages");
    QTest::addColumn<QList<int>>("fetched");
    QTest::addColumn<QList<int>>("albums");

    // The count stands on a line of its own, indented by tabs.
    const QString font = u"<td><font color=\"#FFFFFF\">\n\t\t"_s;
    // No page fails to load.
    const QList<int> none;

    // The page count is the marker's count divided by 20, rounded up: 20 gives 1, 21 and 40 give
    // 2, 41 gives 3.
    QTest::newRow("20 albums: one page")
        << font + u"  20"_s + ChineseTabs << 20 << none << QList<int>{1} << range(1, 20);
    QTest::newRow("21 albums: two pages")
        << font + u"  21"_s + ChineseTabs << 21 << none << QList<int>{1, 2} << range(1, 21);
    QTest::newRow("40 albums: two pages")
        << font + u"  40"_s + ChineseTabs << 40 << none << QList<int>{1, 2} << range(1, 40);
    QTest::newRow("41 albums: three pages")
        << font + u"  41"_s + ChineseTabs << 41 << none << QList<int>{1, 2, 3} << range(1, 41);
    QTest::newRow("english marker with tabs")
        << font + u"  21"_s + EnglishTabs << 21 << none << QList<int>{1, 2} << range(1, 21);
    QTest::newRow("english usage marker")
        << font + u"41 "_s + EnglishUsage << 41 << none << QList<int>{1, 2, 3} << range(1, 41);
    QTest::newRow("chinese usage marker")
        << font + u"21 "_s + ChineseUsage << 21 << none << QList<int>{1, 2} << range(1, 21);
    // The markers are tried in list order, ChineseTabs first. Its 21 beats the 41 that comes
    // earlier in the page, so only two pages are fetched and album 41 is missing.
    QTest::newRow("first marker of the list wins over an earlier one in the page")
        << font + u"41 "_s + EnglishUsage + u"<br>"_s + font + u"  21"_s + ChineseTabs << 41 << none
        << QList<int>{1, 2} << range(1, 40);
    QTest::newRow("english tabs before chinese usage")
        << font + u"41 "_s + ChineseUsage + u"<br>"_s + font + u"  21"_s + EnglishTabs << 41 << none
        << QList<int>{1, 2} << range(1, 40);
    QTest::newRow("count at the very start of the page")
        << u"25"_s + ChineseTabs << 25 << none << QList<int>{1, 2} << range(1, 25);
    // Nothing before the marker reads as count 0, and page 1 is still fetched.
    QTest::newRow("marker at the very start: count 0")
        << ChineseTabs << 25 << none << QList<int>{1} << range(1, 20);
    // Blanks, tabs and line feeds inside the count are skipped, so "\n 2\t1 " reads as 21.
    QTest::newRow("blanks, tabs and line feeds inside the count")
        << font + u"\n 2\t1 "_s + ChineseTabs << 21 << none << QList<int>{1, 2} << range(1, 21);
    // Of "1     21" only the last six characters, "    21", are read, giving 21.
    QTest::newRow("only the six characters before the marker")
        << font + u"1     21"_s + ChineseTabs << 21 << none << QList<int>{1, 2} << range(1, 21);
    // Reading stops at the \r, leaving a count of 20 or less, so page 1 alone is fetched.
    QTest::newRow("a carriage return ends the count")
        << font + u" 2\r1 "_s + ChineseTabs << 21 << none << QList<int>{1} << range(1, 20);
    QTest::newRow("thousands separator ends the count")
        << font + u"1,041"_s + ChineseTabs << 41 << none << QList<int>{1} << range(1, 20);
    QTest::newRow("count without a number")
        << font + u"many"_s + ChineseTabs << 41 << none << QList<int>{1} << range(1, 20);
    QTest::newRow("no marker: page 1 alone")
        << font + u"41 albums"_s << 41 << none << QList<int>{1} << range(1, 20);
    QTest::newRow("page 1 fails: nothing more fetched")
        << font + u"  41"_s + ChineseTabs << 41 << QList<int>{1} << QList<int>{1} << QList<int>();
    // A failed page 2 only drops albums 21 to 40; page 3 is still fetched, so album 41 follows
    // album 20.
    QTest::newRow("a later page fails: the others are listed")
        << font + u"  41"_s + ChineseTabs << 41 << QList<int>{2} << QList<int>{1, 2, 3}
        << range(1, 20) + QList<int>{41};
}

void TestAlbumListReader::albumListOverItsPages()
{
    QFETCH(QString, header);
    QFETCH(int, total);
    QFETCH(QList<int>, failingPages);
    QFETCH(QList<int>, fetched);
    QFETCH(QList<int>, albums);

    QList<int> requested;
    // Logs each requested page in order and returns empty text for failing pages. Only page 1 gets
    // the header that holds the count.
    const auto fetchPage = [&](int page) {
        requested << page;
        if (failingPages.contains(page))
            return QString();
        const QString body = generatedListPage(page, total);
        return page == 1 ? header + u"\n"_s + body : body;
    };

    // Page 1 first, then the pages it counts, read as one text.
    QString text = fetchPage(1);
    // Only page 1's text is counted, so its header alone decides how many pages follow.
    const int pages = listPageCount(text);
    for (int page = 2; page <= pages; ++page)
        text += fetchPage(page);
    int stride = -1;
    const QStringList list = ParseAlbumList(text, stride);
    QCOMPARE(requested, fetched);
    if (albums.isEmpty()) {
        QVERIFY(!IsFilledArray(list));
        QCOMPARE(stride, -1);
        return;
    }
    // Every generated album has a cover, so a non-empty result must pair covers.
    QCOMPARE(stride, 3);
    QCOMPARE(titles(list, stride), albumTitles(albums));
    // Pins both ends of the list: the first album's address and, as the last entry, the last
    // album's cover.
    QCOMPARE(list[1], AlbumScript + u"Kestrel&book=%1"_s.arg(albums.first()));
    QCOMPARE(list.last(),
             u"http://s%1.pic.photoalbum.test/Kestrel/%2/cover.jpg"_s.arg(albums.last() % 3 + 1)
                 .arg(albums.last()));
}

QTEST_GUILESS_MAIN(TestAlbumListReader)
#include "tst_albumlistreader.moc"

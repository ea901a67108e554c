/*
 * Checks two album-page helpers. asksForPassword should find a password input whatever the quoting
 * or tag letter case, but not the bare word. lastLinkedPage counts linked pages from page 2
 * upward, starting from a given count.
 */
#include "site/AlbumPages.h"

#include <QMap>
#include <QtTest>

using namespace AlbumPages;

namespace {

// Links to pages `from` to `to` of an album, as an album page writes them.
QString links(int from, int to)
{
    // One link per page, written with a plain & before page=.
    QString links;
    for (int page = from; page <= to; ++page)
        links +=
            QStringLiteral("<a href=\"./album.php?id=kestrel&book=1&page=%1\">%1</a>\n").arg(page);
    return links;
}

} // namespace

class TestAlbumPages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lastLinkedPage_data();
    void lastLinkedPage();
    void asksForPassword_data();
    void asksForPassword();
};

void TestAlbumPages::asksForPassword_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("asks");
    QTest::newRow("quoted") << "<form method=\"post\"><input type=\"password\" name=\"passwd\">"
                            << true;
    QTest::newRow("single quotes") << "<INPUT TYPE=password NAME='passwd'>" << true;
    QTest::newRow("bare") << "<input type=password name=passwd size=12>" << true;
    QTest::newRow("photos") << "<a href=\"./show.php?i=1&amp;id=Heron&amp;book=2\">" << false;
    QTest::newRow("the word alone") << "<p>passwd</p>" << false;
}

void TestAlbumPages::asksForPassword()
{
    QFETCH(QString, page);
    QFETCH(bool, asks);
    QCOMPARE(AlbumPages::asksForPassword(page), asks);
}

void TestAlbumPages::lastLinkedPage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lastPage");
    QTest::addColumn<int>("counted");
    QTest::newRow("no links") << "<html>" << 1 << 1;
    QTest::newRow("pages 2 to 5") << links(2, 5) << 1 << 5;
    // Counting goes 2, 3, 4 and stops at the first page without a link.
    QTest::newRow("counting stops at a gap") << links(2, 3) + links(5, 9) << 1 << 3;
    // The link to page 20 contains the text searched for page 2, so the count reaches 2 and then
    // stops.
    QTest::newRow("page 20 holds the text for page 2") << links(20, 20) << 1 << 2;
    QTest::newRow("no more than 100") << links(2, 150) << 1 << 100;
    // Without a page 2 link the given count comes back unchanged.
    QTest::newRow("no page 2 keeps the count") << links(3, 4) << 12 << 12;
    // An upper-case PAGE is not matched.
    QTest::newRow("letter case counts") << "&PAGE=2" << 1 << 1;
}

void TestAlbumPages::lastLinkedPage()
{
    QFETCH(QString, text);
    QFETCH(int, lastPage);
    QFETCH(int, counted);
    QCOMPARE(AlbumPages::lastLinkedPage(text, lastPage), counted);
}

QTEST_GUILESS_MAIN(TestAlbumPages)
#include "tst_albumpages.moc"

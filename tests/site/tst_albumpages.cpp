#include "site/AlbumPages.h"

#include <QMap>
#include <QtTest>

using namespace AlbumPages;

namespace {

// Links to pages `from` to `to` of an album, as an album page writes them.
QString Links(int from, int to)
{
    QString links;
    for (int page = from; page <= to; ++page)
        links +=
            QStringLiteral("<a href=\"./album.php?id=kestrel&book=1&page=%1\">%1</a>\n").arg(page);
    return links;
}

using Site = QMap<int, QString>;
using Pages = QList<int>;

} // namespace

class TestAlbumPages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lastLinkedPage_data();
    void lastLinkedPage();
    void readAlbumText_data();
    void readAlbumText();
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
    QCOMPARE(AlbumPages::AsksForPassword(page), asks);
}

void TestAlbumPages::lastLinkedPage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lastPage");
    QTest::addColumn<int>("counted");
    QTest::newRow("no links") << "<html>" << 1 << 1;
    QTest::newRow("pages 2 to 5") << Links(2, 5) << 1 << 5;
    QTest::newRow("counting stops at a gap") << Links(2, 3) + Links(5, 9) << 1 << 3;
    QTest::newRow("page 20 holds the text for page 2") << Links(20, 20) << 1 << 2;
    QTest::newRow("no more than 100") << Links(2, 150) << 1 << 100;
    QTest::newRow("no page 2 keeps the count") << Links(3, 4) << 12 << 12;
    QTest::newRow("letter case counts") << "&PAGE=2" << 1 << 1;
}

void TestAlbumPages::lastLinkedPage()
{
    QFETCH(QString, text);
    QFETCH(int, lastPage);
    QFETCH(int, counted);
    QCOMPARE(LastLinkedPage(text, lastPage), counted);
}

void TestAlbumPages::readAlbumText_data()
{
    QTest::addColumn<Site>("site");
    QTest::addColumn<Pages>("read");

    QTest::newRow("one page") << Site{{1, "only"}} << Pages{1};
    QTest::newRow("pages linked from the first")
        << Site{{1, Links(2, 3)}, {2, "b"}, {3, "c"}} << Pages{1, 2, 3};

    Site window;
    window[1] = Links(2, 10);
    window[9] = Links(11, 14);
    QTest::newRow("links up to 14 seen only by page 9")
        << window << Pages{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};

    Site lateLink;
    lateLink[1] = Links(2, 10);
    lateLink[10] = Links(11, 12);
    QTest::newRow("page 10 is counted only at page 20")
        << lateLink << Pages{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

    Site twoRecounts;
    twoRecounts[1] = Links(2, 10);
    twoRecounts[9] = Links(11, 20);
    twoRecounts[19] = Links(21, 22);
    Pages upTo22;
    for (int page = 1; page <= 22; ++page)
        upTo22 << page;
    QTest::newRow("recounted at page 20") << twoRecounts << upTo22;

    Pages upTo100;
    for (int page = 1; page <= 100; ++page)
        upTo100 << page;
    QTest::newRow("links past 100") << Site{{1, Links(2, 150)}} << upTo100;
}

void TestAlbumPages::readAlbumText()
{
    QFETCH(Site, site);
    QFETCH(Pages, read);
    Pages asked;
    const QString text = ReadAlbumText([&](int page) {
        asked << page;
        return site.value(page, QStringLiteral("[page %1]").arg(page));
    });
    QCOMPARE(asked, read);
    QString joined;
    for (const int page : read)
        joined += site.value(page, QStringLiteral("[page %1]").arg(page));
    QCOMPARE(text, joined);
}

QTEST_GUILESS_MAIN(TestAlbumPages)
#include "tst_albumpages.moc"

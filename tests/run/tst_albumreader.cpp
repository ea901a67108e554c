#include "run/AlbumReader.h"
#include "run/RequestSlots.h"

#include "TestServer.h"

#include <QMap>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;
using Reply = TestServer::Reply;

namespace {

const QString Album = u"http://www.photoalbum.test/album/album.php?id=kestrel&book=1"_s;

// Links to pages `from` to `to` of the album, as an album page writes them.
QByteArray Links(int from, int to)
{
    QByteArray links;
    for (int page = from; page <= to; ++page)
        links += "<a href=\"./album.php?id=kestrel&book=1&page=" + QByteArray::number(page) +
                 "\">" + QByteArray::number(page) + "</a>\n";
    return links;
}

using Site = QMap<int, QByteArray>;
using Pages = QList<int>;

Pages Range(int from, int to)
{
    Pages pages;
    for (int page = from; page <= to; ++page)
        pages << page;
    return pages;
}

// The page number a request asks for: 1 when the address names none.
int PageOf(const QByteArray &path)
{
    const qsizetype at = path.indexOf("&page=");
    return at < 0 ? 1 : path.mid(at + 6).toInt();
}

} // namespace

class TestAlbumReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { m_server.reset(); }
    void pagesRead_data();
    void pagesRead();
    void firstPageMissingIsUnreadable();
    void pageCutOffFailsTheAlbum();

private:
    // Reads the album with `jobs` requests in flight; the pages asked for, in order.
    Pages read(const Site &site, int jobs);
    TestServer m_server;
};

AlbumReader::Outcome ReadOutcome(AlbumReader &reader)
{
    QSignalSpy finished(&reader, &AlbumReader::finished);
    reader.start();
    if (!finished.wait(30 * 1000))
        qWarning("the album was not read within 30 s");
    return reader.outcome();
}

Pages TestAlbumReader::read(const Site &site, int jobs)
{
    m_server.reset();
    m_server.setHandler([site](const TestServer::Request &request) {
        const int page = PageOf(request.path);
        return Reply::page(site.value(page, "[page " + QByteArray::number(page) + "]"));
    });
    const TestServer::ProxyScope proxy(m_server);
    const auto slots = std::make_shared<RequestSlots>(jobs);
    AlbumReader reader(Album, QString(), false, slots);
    if (ReadOutcome(reader) != AlbumReader::Outcome::Read)
        return {};
    Pages asked;
    for (const TestServer::Request &request : m_server.requests())
        asked << PageOf(request.path);
    return asked;
}

// Which pages are read: those that page 1 links to, counted again over the pages read
// so far before pages 10, 20, 30... are asked for; at most 100.
void TestAlbumReader::pagesRead_data()
{
    QTest::addColumn<Site>("site");
    QTest::addColumn<Pages>("pages");

    QTest::newRow("one page") << Site{{1, "only"}} << Pages{1};
    QTest::newRow("pages linked from the first")
        << Site{{1, Links(2, 3)}, {2, "b"}, {3, "c"}} << Pages{1, 2, 3};
    QTest::newRow("links up to 14 seen only by page 9")
        << Site{{1, Links(2, 10)}, {9, Links(11, 14)}} << Range(1, 14);
    QTest::newRow("page 10 is counted only at page 20")
        << Site{{1, Links(2, 10)}, {10, Links(11, 12)}} << Range(1, 10);
    QTest::newRow("recounted at page 20")
        << Site{{1, Links(2, 10)}, {9, Links(11, 20)}, {19, Links(21, 22)}} << Range(1, 22);
    QTest::newRow("links past 100") << Site{{1, Links(2, 150)}} << Range(1, 100);
}

void TestAlbumReader::pagesRead()
{
    QFETCH(Site, site);
    QFETCH(Pages, pages);
    // One at a time reads them in order; four in flight read the same pages.
    QCOMPARE(read(site, 1), pages);
    Pages sideBySide = read(site, 4);
    std::sort(sideBySide.begin(), sideBySide.end());
    QCOMPARE(sideBySide, pages);
}

void TestAlbumReader::firstPageMissingIsUnreadable()
{
    m_server.setHandler([](const TestServer::Request &) { return Reply::page("gone", 500); });
    const TestServer::ProxyScope proxy(m_server);
    const auto slots = std::make_shared<RequestSlots>(4);
    AlbumReader reader(Album, QString(), false, slots);
    QCOMPARE(ReadOutcome(reader), AlbumReader::Outcome::Unreadable);
    QVERIFY(reader.cause().contains(u"500"_s));
    QVERIFY(reader.photos().isEmpty());
}

// A later page that does not arrive whole (cut off, or past the size limit) would lose
// its photos: the album is not read in part.
void TestAlbumReader::pageCutOffFailsTheAlbum()
{
    const QByteArray photo = "<a href=\"./show.php?id=kestrel&book=1&pic=1\">"
                             "<img src=\"http://s1.pic.photoalbum.test/1.jpg\"></a>";
    m_server.setHandler([photo](const TestServer::Request &request) {
        if (PageOf(request.path) == 1)
            return Reply::page(Links(2, 2) + photo);
        Reply cut = Reply::page(QByteArray(5000, 'x'));
        cut.cutAfter = 1000;
        return cut;
    });
    const TestServer::ProxyScope proxy(m_server);
    const auto slots = std::make_shared<RequestSlots>(4);
    AlbumReader reader(Album, QString(), false, slots);
    QCOMPARE(ReadOutcome(reader), AlbumReader::Outcome::Unreadable);
    QVERIFY2(reader.cause().startsWith(u"第 2 頁"_s), qPrintable(reader.cause()));
    QVERIFY(reader.photos().isEmpty());
}

QTEST_GUILESS_MAIN(TestAlbumReader)
#include "tst_albumreader.moc"

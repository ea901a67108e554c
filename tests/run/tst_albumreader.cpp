#include "run/AlbumReader.h"
#include "run/RequestSlots.h"
#include "site/DefaultSite.h"

#include "TestServer.h"

#include <QMap>

#include <QSignalSpy>
#include <QtTest>
#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;
using Reply = TestServer::Reply;

Q_DECLARE_METATYPE(TestServer::Reply)

namespace {

const QString Album = u"http://www.photoalbum.test/album/album.php?id=kestrel&book=1"_s;
const DefaultSite TheSite;

// Links to pages `from` to `to` of the album, as an album page writes them.
QByteArray links(int from, int to)
{
    QByteArray links;
    for (int page = from; page <= to; ++page)
        links += "<a href=\"./album.php?id=kestrel&book=1&page=" + QByteArray::number(page) +
                 "\">" + QByteArray::number(page) + "</a>\n";
    return links;
}

using Site = QMap<int, QByteArray>;
using Pages = QList<int>;

Pages range(int from, int to)
{
    Pages pages;
    for (int page = from; page <= to; ++page)
        pages << page;
    return pages;
}

// The page number a request asks for: 1 when the address names none.
int pageOf(const QByteArray &path)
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
    void lostPage_data();
    void lostPage();
    void photoPageOfAMarkedPhoto_data();
    void photoPageOfAMarkedPhoto();

private:
    // Reads the album with `jobs` requests in flight; the pages asked for, in order.
    Pages read(const Site &site, int jobs);
    TestServer m_server;
};

AlbumReader::Outcome readOutcome(AlbumReader &reader)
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
        const int page = pageOf(request.path);
        return Reply::page(site.value(page, "[page " + QByteArray::number(page) + "]"));
    });
    const TestServer::ProxyScope proxy(m_server);
    const auto slots = std::make_shared<RequestSlots>(jobs);
    AlbumReader reader(TheSite, Album, QString(), false, slots);
    if (readOutcome(reader) != AlbumReader::Outcome::Read)
        return {};
    Pages asked;
    for (const TestServer::Request &request : m_server.requests())
        asked << pageOf(request.path);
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
        << Site{{1, links(2, 3)}, {2, "b"}, {3, "c"}} << Pages{1, 2, 3};
    QTest::newRow("links up to 14 seen only by page 9")
        << Site{{1, links(2, 10)}, {9, links(11, 14)}} << range(1, 14);
    QTest::newRow("page 10 is counted only at page 20")
        << Site{{1, links(2, 10)}, {10, links(11, 12)}} << range(1, 10);
    QTest::newRow("recounted at page 20")
        << Site{{1, links(2, 10)}, {9, links(11, 20)}, {19, links(21, 22)}} << range(1, 22);
    QTest::newRow("links past 100") << Site{{1, links(2, 150)}} << range(1, 100);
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
    AlbumReader reader(TheSite, Album, QString(), false, slots);
    QCOMPARE(readOutcome(reader), AlbumReader::Outcome::Unreadable);
    QVERIFY(reader.cause().contains(u"500"_s));
    QVERIFY(reader.photos().isEmpty());
}

// One photo as an album page shows it: its link, its thumbnail and its caption.
QByteArray photoOnPage(int photo)
{
    const QByteArray n = QByteArray::number(photo);
    return "<a href=\"./show.php?i=p" + n +
           "\"><img src=\"http://s1.pic.photoalbum.test/k/1/thumbs/t" + n +
           ".jpg\" border=\"0\"></a><br>\n\n<b>\n<font class=\"small-e\">Photo " + n +
           "</font></b>\n";
}

// A later page that fails is asked for again; one that fails every time is lost, and
// the album keeps the photos of the pages that arrived, saying which page it lost.
void TestAlbumReader::lostPage_data()
{
    QTest::addColumn<Reply>("failing");
    QTest::addColumn<int>("failures"); // of page 2 before it arrives; -1: every time
    QTest::addColumn<QStringList>("photos");

    Reply cut = Reply::page(links(2, 3) + photoOnPage(2) + QByteArray(5000, ' '));
    cut.cutAfter = 1000;
    // An error page that even holds a photo: its status says it is not the album's page.
    const Reply error = Reply::page(photoOnPage(2), 500);
    const QStringList all = {u"1"_s, u"2"_s, u"3"_s};
    QTest::newRow("cut off once") << cut << 1 << all;
    QTest::newRow("error status twice") << error << 2 << all;
    QTest::newRow("cut off every time") << cut << -1 << QStringList{u"1"_s, u"3"_s};
    QTest::newRow("error status every time") << error << -1 << QStringList{u"1"_s, u"3"_s};
}

void TestAlbumReader::lostPage()
{
    QFETCH(Reply, failing);
    QFETCH(int, failures);
    QFETCH(QStringList, photos);
    const auto failed = std::make_shared<std::atomic<int>>(0);
    m_server.setHandler([=](const TestServer::Request &request) {
        const int page = pageOf(request.path);
        if (page == 2 && (failures < 0 || failed->fetch_add(1) < failures))
            return failing;
        return Reply::page((page == 1 ? links(2, 3) : QByteArray()) + photoOnPage(page));
    });
    const TestServer::ProxyScope proxy(m_server);
    AlbumReader reader(TheSite, Album, QString(), false, std::make_shared<RequestSlots>(4));
    reader.setRetries(2, 10);
    QCOMPARE(readOutcome(reader), AlbumReader::Outcome::Read);

    QStringList read;
    for (const AlbumReader::Photo &photo : reader.photos())
        read << photo.address.section(u'/', -1).chopped(4);
    QCOMPARE(read, photos);
    const bool lost = failures < 0;
    QCOMPARE(reader.lost().size(), lost ? 1 : 0);
    if (lost) {
        QCOMPARE(reader.lost().first().page, u"第 2 頁"_s);
        QVERIFY(!reader.lost().first().cause.isEmpty());
    }
    int asked = 0;
    for (const TestServer::Request &request : m_server.requests())
        asked += pageOf(request.path) == 2;
    QCOMPARE(asked, lost ? 3 : failures + 1);
}

void TestAlbumReader::photoPageOfAMarkedPhoto_data()
{
    QTest::addColumn<Reply>("photoPage");
    QTest::addColumn<bool>("kept");        // the photo stays, with the file its page names
    QTest::addColumn<bool>("lost");        // its page is reported lost
    QTest::addColumn<bool>("withoutFile"); // its page names no file

    const QByteArray file = "http://s1.pic.photoalbum.test/media/k/1/clip.flv";
    QTest::newRow("names its file")
        << Reply::page("<param name=\"flashvars\" value=\"file=" + file + "\" />") << true << false
        << false;
    QTest::newRow("names no file: the site removed it")
        << Reply::page("<p>removed</p>") << false << false << true;
    QTest::newRow("fails every time") << Reply::page("gone", 503) << false << true << false;
}

// A marked photo is fetched from the file its photo page names: a page that names none
// leaves nothing to fetch, and a page lost after its tries leaves the photo out and is
// reported.
void TestAlbumReader::photoPageOfAMarkedPhoto()
{
    QFETCH(Reply, photoPage);
    QFETCH(bool, kept);
    QFETCH(bool, lost);
    QFETCH(bool, withoutFile);
    // Photo 1 is a video (its kind letter before the caption), photo 2 a picture.
    QByteArray album = photoOnPage(1) + photoOnPage(2);
    album.replace("<br>\n\n<b>\n<font class=\"small-e\">Photo 1",
                  "<br>v\n<b>\n<font class=\"small-e\">Photo 1");
    m_server.setHandler([=](const TestServer::Request &request) {
        return request.path.contains("show.php") ? photoPage : Reply::page(album);
    });
    const TestServer::ProxyScope proxy(m_server);
    AlbumReader reader(TheSite, Album, QString(), false, std::make_shared<RequestSlots>(4));
    reader.setRetries(1, 10);
    QCOMPARE(readOutcome(reader), AlbumReader::Outcome::Read);

    QStringList addresses;
    for (const AlbumReader::Photo &photo : reader.photos())
        addresses << photo.address;
    QCOMPARE(addresses.size(), kept ? 2 : 1);
    QVERIFY(addresses.last().endsWith(u"/2.jpg"_s));
    if (kept)
        QCOMPARE(addresses.first(), u"http://s1.pic.photoalbum.test/media/k/1/clip.flv"_s);
    QCOMPARE(reader.lost().size(), lost ? 1 : 0);
    QCOMPARE(reader.withoutFile(), withoutFile ? QStringList{u"Photo 1"_s} : QStringList());
}

QTEST_GUILESS_MAIN(TestAlbumReader)
#include "tst_albumreader.moc"

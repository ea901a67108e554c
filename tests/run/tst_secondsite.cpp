// An account copied from another album site, made up here: its own hosts, paths, markup,
// forms and signs, served on loopback. The listing, the copy run and the history take it
// as they take the default site; everything about it lives in this file.
#include "Fetch.h"
#include "TestFiles.h"
#include "TestServer.h"

#include "base/AlbumFun.h"
#include "db/DBFun.h"
#include "http/HttpFun.h"
#include "http/Transfer.h"
#include "run/AccountReader.h"
#include "run/CopyRun.h"
#include "site/AlbumListReader.h"
#include "site/AlbumPages.h"
#include "site/AlbumSite.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using Reply = TestServer::Reply;

namespace {

// Pages and forms live on the gallery host, pictures and films on the media host; the tests build
// expected addresses from these prefixes, e.g. a cover at Media + "/cover/11.jpg".
const QString Gallery = u"http://gallery.riverside.test"_s;
const QString Media = u"http://media.riverside.test"_s;

// Collects every match of the pattern in text, in the order found, so callers can take the first
// or last; an empty list means no match. The pattern is compiled again on each call.
QList<QRegularExpressionMatch> matches(const QString &pattern, const QString &text)
{
    QList<QRegularExpressionMatch> matches;
    for (const QRegularExpressionMatch &match : QRegularExpression(pattern).globalMatch(text))
        matches << match;
    return matches;
}

// Riverside: pages on its gallery host, pictures and films on its media host; an album's
// pages are "sheets", its lock opens with a "word", originals lie in "/large/".
class RiversideSite : public AlbumSite {
public:
    // Account "heron", page 2 gives Gallery + "/people/heron/albums/2", the exact location the
    // answer function serves.
    QString listPageAddress(const QString &account, int page) const override
    {
        return Gallery + u"/people/"_s + account + u"/albums/"_s + QString::number(page);
    }
    // Reads the page count from the first list page's meta tag, and falls back to 1 when the tag
    // is absent; the served first page gives 2.
    int listPageCount(const QString &firstPage) const override
    {
        const auto found = matches(u"<meta name=album-pages content=(\\d+)>"_s, firstPage);
        return found.isEmpty() ? 1 : found.first().captured(1).toInt();
    }
    // Each album div yields title, link and cover. A "yes" lock puts AlbumFun::LockMark before the
    // title, so "Attic" becomes LockMark + "Attic", which the listing test expects and reports as
    // locked.
    QList<Album> readAlbumList(const QString &pages) const override
    {
        QList<Album> albums;
        for (const auto &m :
             matches(uR"re(<div class=album data-link="([^"]+)" data-cover="([^"]*)" )re"
                     uR"re(data-lock=(yes|no)>([^<]+)</div>)re"_s,
                     pages))
            albums.append(
                {(m.captured(3) == u"yes" ? AlbumFun::LockMark : QString()) + m.captured(4),
                 m.captured(1), m.captured(2)});
        return albums;
    }
    // Appends display name, then account name, for each friend link, e.g. "Egret", "egret"; the
    // friends test compares exactly this order.
    QStringList readFriends(const QString &firstPage) const override
    {
        QStringList friends;
        for (const auto &m :
             matches(u"<a rel=friend href=\"/people/(\\w+)/\">([^<]+)</a>"_s, firstPage))
            friends << m.captured(2) << m.captured(1);
        return friends;
    }
    // Only this title marks a missing account; any other first page is taken as an existing one.
    bool saysNoSuchAccount(const QString &firstPage) const override
    {
        return firstPage.contains(u"<title>Nobody here</title>"_s);
    }
    // The digits after "/album-", or 0 when there are none; these numbers (11, 12, 13) are what
    // the history stores as AlbumID.
    int albumNumber(const QString &albumAddress) const override
    {
        const auto found = matches(u"/album-(\\d+)"_s, albumAddress);
        return found.isEmpty() ? 0 : found.first().captured(1).toInt();
    }

    QString albumPageAddress(const QString &albumAddress, int page) const override
    {
        return albumAddress + u"/sheet-"_s + QString::number(page);
    }
    // Raises lastPage to the highest sheet link, bounded below by the given lastPage and above by
    // AlbumPages::MaxPages. Album 11's first sheet links to sheets 2 and 3, giving 3.
    int lastLinkedPage(const QString &albumText, int lastPage) const override
    {
        for (const auto &m : matches(u"href=\"sheet-(\\d+)\""_s, albumText))
            lastPage = qBound(lastPage, m.captured(1).toInt(), AlbumPages::MaxPages);
        return lastPage;
    }
    // The key form on a sheet is what marks an album as locked.
    bool asksForPassword(const QString &pageText) const override
    {
        return pageText.contains(u"<form class=key"_s);
    }
    // Posts "word=<password>" to the album's "/key" with the album as referer; the server sets the
    // unlocking cookie only for "owl".
    Form albumPasswordForm(const QString &albumAddress, const QString &password) const override
    {
        return {albumAddress + u"/key"_s, albumAddress, "word=" + HttpFun::FormValue(password)};
    }
    bool refusesPassword(const QString &replyText) const override
    {
        return replyText.contains(u"That is not the word"_s);
    }
    // Each figure yields picture, marked caption, page and film flag. A film has an empty picture
    // and is reached through its page. Stills are saved with ".jpg" and the film without an
    // extension, as the copy test expects.
    QList<Photo> readPhotos(const QString &albumText) const override
    {
        QList<Photo> photos;
        for (const auto &m :
             matches(uR"re(<figure data-picture="([^"]*)" data-page="([^"]+)" )re"
                     uR"re(data-kind=(still|film)><figcaption>([^<]*)</figcaption>)re"_s,
                     albumText)) {
            const bool film = m.captured(3) == u"film";
            photos.append(
                {m.captured(1), (film ? u"@v@"_s : u"@ @"_s) + m.captured(4), m.captured(2), film});
        }
        return photos;
    }
    // Takes the last video src on the photo page, or an empty string when there is none.
    QString fileAddress(const QString &photoPageText) const override
    {
        const auto found = matches(u"<video src=\"([^\"]+)\">"_s, photoPageText);
        return found.isEmpty() ? QString() : found.last().captured(1);
    }
    // Swaps "/small/" for "/large/". The server has only large/11/1.jpg, so with findOriginals
    // only "Morning boats" comes from the large copy and the other stills keep their small bodies.
    QString originalAddress(const QString &picture) const override
    {
        return QString(picture).replace(u"/small/"_s, u"/large/"_s);
    }

    Form loginForm(const QString &userName, const QString &password) const override
    {
        return {Gallery + u"/session"_s, Gallery + u"/"_s,
                "name=" + HttpFun::FormValue(userName) + "&secret=" + HttpFun::FormValue(password)};
    }
    // Success needs the welcome line naming the same user and ending in "!"; "Try again" never
    // matches.
    bool loggedIn(const QString &replyText, const QString &userName) const override
    {
        return replyText.contains(u"Welcome back, "_s + userName + u'!');
    }
};

// The body ends with its own location, so each saved file can be traced to the address it came
// from.
QByteArray jpeg(const QByteArray &name)
{
    return "\xFF\xD8\xFF\xE0 riverside " + name;
}

// Emits attributes in the fixed order readPhotos's pattern requires; reordering them would make
// the figure unreadable.
QByteArray figure(const QByteArray &picture, const QByteArray &page, const QByteArray &kind,
                  const QByteArray &caption)
{
    return "<figure data-picture=\"" + picture + "\" data-page=\"" + page + "\" data-kind=" + kind +
           "><figcaption>" + caption + "</figcaption></figure>\n";
}

// Still n of an album, e.g. still("11", 1, …), has picture media…/small/11/1.jpg and page
// gallery…/photo/11-1.
QByteArray still(const QByteArray &album, int n, const QByteArray &caption)
{
    const QByteArray name = album + '/' + QByteArray::number(n) + ".jpg";
    return figure("http://media.riverside.test/small/" + name,
                  "http://gallery.riverside.test/photo/" + album + '-' + QByteArray::number(n),
                  "still", caption);
}

// The site as its server answers: the account heron with three albums over two list
// pages (Attic locked with the word "owl"), its friend egret, and no account "nobody".
Reply answer(const TestServer::Request &request)
{
    // Locations are host plus path and are compared exactly. Each branch serves one address, and
    // anything unmatched falls through to a 404.
    const QByteArray where = request.location();
    const QByteArray album = "gallery.riverside.test/people/heron/album-";
    if (where == "gallery.riverside.test/people/heron/albums/1")
        return Reply::page(
            "<meta name=album-pages content=2>\n"
            "<div class=album data-link=\"http://gallery.riverside.test/people/"
            "heron/album-11\" data-cover=\"http://media.riverside.test/cover/11.jpg\""
            " data-lock=no>Harbour at dawn</div>\n"
            "<div class=album data-link=\"http://gallery.riverside.test/people/"
            "heron/album-12\" data-cover=\"\" data-lock=yes>Attic</div>\n"
            "<a rel=friend href=\"/people/egret/\">Egret</a>\n");
    if (where == "gallery.riverside.test/people/heron/albums/2")
        return Reply::page("<div class=album data-link=\"http://gallery.riverside.test/people/"
                           "heron/album-13\" data-cover=\"\" data-lock=no>Reels</div>\n");
    if (where == "gallery.riverside.test/people/nobody/albums/1")
        return Reply::page("<title>Nobody here</title>");
    if (where == album + "11/sheet-1")
        return Reply::page("<a href=\"sheet-2\">2</a> <a href=\"sheet-3\">3</a>\n" +
                           still("11", 1, "Morning boats") + still("11", 2, "Gulls over the pier"));
    if (where == album + "11/sheet-2")
        return Reply::page(still("11", 3, "Lighthouse keeper"));
    if (where == album + "11/sheet-3")
        return Reply::page(still("11", 4, "Nets drying"));
    // Only a body of exactly "word=owl" gets the cookie; any other word gets the refusal text that
    // refusesPassword looks for.
    if (where == album + "12/key")
        return request.body == "word=owl"
                   ? Reply{.body = "open", .headers = {{"Set-Cookie", "attic=open; path=/"}}}
                   : Reply::page("That is not the word");
    // Without the cookie the sheet shows the key form, so a run must unlock the album before its
    // photo appears.
    if (where == album + "12/sheet-1")
        return request.header("Cookie").contains("attic=open")
                   ? Reply::page(still("12", 1, "Dusty trunk"))
                   : Reply::page("<form class=key method=post><input name=word></form>");
    // The film figure has no picture; its file is found through photo/13-1 and that page's video
    // src.
    if (where == album + "13/sheet-1")
        return Reply::page(
            figure("", "http://gallery.riverside.test/photo/13-1", "film", "River in spring") +
            still("13", 2, "Still of the river"));
    if (where == "gallery.riverside.test/photo/13-1")
        return Reply::page("<video src=\"http://media.riverside.test/film/13-1.flv\">");
    if (where == "media.riverside.test/film/13-1.flv")
        return Reply::page("FLV\x01\x05 a riverside film");
    if (where == "gallery.riverside.test/session")
        return Reply::page(request.body == "name=heron&secret=reed" ? "Welcome back, heron!"
                                                                    : "Try again");
    // Every small picture is served, but only one large one, which tests that a missing original
    // falls back to the small copy.
    if (where.startsWith("media.riverside.test/small/") ||
        where == "media.riverside.test/large/11/1.jpg")
        return Reply::page(jpeg(where));
    return Reply::page("not here", 404);
}

} // namespace

class TestSecondSite : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void listsAccountsAndFriends();
    void wrongWordSkipsTheLockedAlbum();
    void copiesEveryAlbumWithItsHistory();
    void logsIn();

private:
    // One shared site object is handed to the listing, the reader and the copy options, and the
    // listing test checks it comes back as heron.site.
    std::shared_ptr<const AlbumSite> m_riverside = std::make_shared<RiversideSite>();
    TestServer m_server;
    // Kept for the whole test case so every transfer goes through m_server.
    std::unique_ptr<TestServer::ProxyScope> m_proxy;
    QTemporaryDir m_dir;
};

void TestSecondSite::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The handler is set before the proxy scope opens, so no request reaches the server before it
    // can answer.
    m_server.setHandler(answer);
    m_proxy = std::make_unique<TestServer::ProxyScope>(m_server);
}

void TestSecondSite::listsAccountsAndFriends()
{
    const AccountListing::Listing heron = listAccount(u"heron"_s, QString(), m_riverside);
    QCOMPARE(heron.failure, AccountListing::Failure::None);
    QCOMPARE(heron.site, m_riverside);
    QStringList titles;
    for (const AccountListing::Album &album : heron.albums)
        titles << album.title;
    QCOMPARE(titles,
             (QStringList{u"Harbour at dawn"_s, AlbumFun::LockMark + u"Attic"_s, u"Reels"_s}));
    QVERIFY(heron.albums[1].locked());
    QCOMPARE(heron.albums[0].cover, Media + u"/cover/11.jpg"_s);
    QCOMPARE(listAccount(u"nobody"_s, QString(), m_riverside).failure,
             AccountListing::Failure::NoSuchAccount);

    AccountReader reader(m_riverside);
    QSignalSpy friends(&reader, &AccountReader::friendsListed);
    reader.listFriends(u"heron"_s);
    QVERIFY(friends.wait(60 * 1000));
    QCOMPARE(friends.first().at(0).toStringList(), (QStringList{u"Egret"_s, u"egret"_s}));
}

void TestSecondSite::wrongWordSkipsTheLockedAlbum()
{
    CopyOptions options;
    // Selects only album index 1 (Attic) with the wrong word "crow": the run skips it as
    // WrongPassword, has nothing left to fetch, and writes no files.
    options.copyFrom(listAccount(u"heron"_s, QString(), m_riverside), {1}, {QString(), u"crow"_s});
    options.targetFolder = m_dir.filePath(u"wrong"_s);
    CopyRun run(options);
    QList<SkipReason> skipped;
    connect(&run, &CopyRun::albumSkipped,
            [&skipped](int, SkipReason reason, const QString &) { skipped << reason; });
    QCOMPARE(runToEnd(run), CopyRun::Outcome::NothingToFetch);
    QCOMPARE(skipped, QList<SkipReason>{SkipReason::WrongPassword});
    QVERIFY(filesBelow(options.targetFolder).isEmpty());
}

void TestSecondSite::copiesEveryAlbumWithItsHistory()
{
    const QString history = m_dir.filePath(u"UserDB.dat"_s);
    // The schema exists before listing, so the history path is carried into the options and the
    // run records into it.
    QVERIFY(DBFun::CreateSchema(history));
    CopyOptions options;
    options.copyFrom(listAccount(u"heron"_s, history, m_riverside), {0, 1, 2},
                     {QString(), u"owl"_s, QString()});
    options.targetFolder = m_dir.filePath(u"dl"_s);
    options.findOriginals = true;
    options.jobs = 4;
    CopyRun run(options);
    QCOMPARE(runToEnd(run), CopyRun::Outcome::Finished);
    QCOMPARE(options.historyPath, history);

    const QString attic = AlbumFun::LockMark + u"Attic/"_s;
    const QMap<QString, QByteArray> expected = {
        {u"heron/Harbour at dawn/Morning boats.jpg"_s, jpeg("media.riverside.test/large/11/1.jpg")},
        {u"heron/Harbour at dawn/Gulls over the pier.jpg"_s,
         jpeg("media.riverside.test/small/11/2.jpg")},
        {u"heron/Harbour at dawn/Lighthouse keeper.jpg"_s,
         jpeg("media.riverside.test/small/11/3.jpg")},
        {u"heron/Harbour at dawn/Nets drying.jpg"_s, jpeg("media.riverside.test/small/11/4.jpg")},
        {u"heron/"_s + attic + u"Dusty trunk.jpg"_s, jpeg("media.riverside.test/small/12/1.jpg")},
        {u"heron/Reels/River in spring"_s, "FLV\x01\x05 a riverside film"},
        {u"heron/Reels/Still of the river.jpg"_s, jpeg("media.riverside.test/small/13/2.jpg")},
    };
    QCOMPARE(filesBelow(options.targetFolder), expected);

    // The albums are known to the history by the numbers the site gives them, and every
    // photo is recorded under its album.
    QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"riverside"_s);
    database.setDatabaseName(history);
    QVERIFY(database.open());
    // The LEFT JOIN counts each album's photos, ordered by album number: 4 + 1 + 2 gives the seven
    // files expected above.
    QSqlQuery query(u"SELECT Album.AlbumID, COUNT(Photo.URL) FROM Album LEFT JOIN Photo ON "
                    "Photo.AlbumAutoID = Album.AutoID GROUP BY Album.AutoID ORDER BY 1"_s,
                    database);
    QStringList rows;
    while (query.next())
        rows << query.value(0).toString() + u':' + query.value(1).toString();
    QCOMPARE(rows, (QStringList{u"11:4"_s, u"12:1"_s, u"13:2"_s}));
    // The query is finished, the connection closed and the handle dropped before removeDatabase,
    // so the named connection is no longer in use when it is removed.
    query.finish();
    database.close();
    database = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"riverside"_s);
}

void TestSecondSite::logsIn()
{
    // The right secret is welcomed and a wrong one is not, both judged only by loggedIn on the
    // reply text.
    for (const auto &[password, welcomed] : {std::pair{u"reed"_s, true}, {u"rush"_s, false}}) {
        const AlbumSite::Form form = m_riverside->loginForm(u"heron"_s, password);
        const Transfer::Result reply = fetch(Transfer::post(form.address, form.referer, form.body));
        QCOMPARE(m_riverside->loggedIn(AlbumFun::Utf8ToText(reply.body), u"heron"_s), welcomed);
    }
    // The last request is the second login post; its Referer is the form's referer, Gallery + "/".
    QCOMPARE(m_server.requests().constLast().header("Referer"), (Gallery + u'/').toLatin1());
}

QTEST_GUILESS_MAIN(TestSecondSite)
#include "tst_secondsite.moc"

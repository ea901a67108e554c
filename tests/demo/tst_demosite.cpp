// The bundled demo site: every request of the album site and the maker's service through
// the proxy, its markup read with the program's patterns exactly as written, the password
// and login cookies, the fault switches, the request log and a clean stop.

#include "DemoSite.h"

#include "base/AlbumFun.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

#include <csignal>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The patterns the program reads the site with, as written for it.
const QString LinkPattern = uR"re(<a\s+href\s*=\s*"?([^" >]+)"?\s*>(.+)</a>)re"_s;
// The cover source must be followed by exactly one whitespace character and then "border=", so an
// img tag with any other attribute between src and border gives no cover.
const QString CoverPattern = uR"re(<img\s+src\s*=\s*"?([^" >]+)"?\sborder=)re"_s;
// Group 1 is an optional m or v mark and group 3 is the caption. The pattern needs whitespace,
// <b>, whitespace and the small-e font tag in that order, and '.' stops at a line end, so a
// caption has to sit on the same line as its font tag.
const QString CaptionPattern =
    uR"re(([mv])?(-1.gif'></a></span>)?\s+<b>\s+<font class="small-e">(.+)</font>)re"_s;
// Captures an http address up to the next double quote, and only where that quote is followed by "
// />.
const QString FilePattern = uR"re(file=(http://[^"]+)" />)re"_s;
// Neither the value nor the shown name may hold a quote, a space or '>', so a quoted value or a
// name with a space gives no match even though the page holds it.
const QString OptionPattern = uR"re(<option\svalue=([^" >]+)>([^" >]+)</option>)re"_s;

// The order matters: albumCount takes the first marker of this array that the page holds, not the
// marker that comes first in the page.
const QString CountMarkers[] = {u"本相簿\t\t  </font>"_s, u"Albums\t\t  </font>"_s,
                                u"Albums，          Capacity Usage"_s,
                                u"本相簿，          空間使用狀況"_s};
// readAlbumList swaps this tag for LockMark, so a title that starts with LockMark is one whose
// link began with the key icon.
const QString KeyIconTag =
    u"<img border='0' src='http://pic.photoalbum.test/photos/icon/album/key.gif'>"_s;
const QString LockMark = u"(需密碼)"_s;
const QString MainSite = u"http://www.photoalbum.test"_s;
const QString Maker = u"http://pixhaven.maker.test"_s;
// Appended after the passwd field of every password form body built here, the wrong-password body
// included.
const QByteArray PasswordSubmit = "&submit=%E7%A2%BA%E5%AE%9A";

// Collects every non-overlapping match in text order. MultilineOption only changes ^ and $, so '.'
// in the patterns still stops at a line end and a match cannot span lines.
QList<QRegularExpressionMatch> matchesOf(const QString &pattern, const QString &text)
{
    const QRegularExpression expression(pattern, QRegularExpression::MultilineOption);
    QList<QRegularExpressionMatch> found;
    QRegularExpressionMatchIterator walk = expression.globalMatch(text);
    while (walk.hasNext())
        found.append(walk.next());
    return found;
}

// One album link as the list reading yields it: the link text with the key icon turned into
// LockMark, and an absolute address.
struct ListedAlbum {
    QString title;
    QString address;
};

// Covers are gathered apart from the albums, so the two lists can differ in length (a Wren album
// has no cover), and then cover k need not belong to album k.
struct AlbumListReading {
    QList<ListedAlbum> albums;
    QStringList covers;
};

AlbumListReading readAlbumList(const QString &text)
{
    AlbumListReading reading;
    // Only links whose target holds "./album.php?id=" count as albums. Other links, such as page
    // links or show.php links, are skipped.
    for (const QRegularExpressionMatch &link : matchesOf(LinkPattern, text)) {
        const QString target = link.captured(1);
        if (!target.contains(u"./album.php?id="_s))
            continue;
        QString title = link.captured(2);
        // Drops the final character of the captured link text before the key icon is swapped, the
        // same trim the program applies.
        title.chop(1);
        title.replace(KeyIconTag, LockMark);
        QString address = target;
        address.replace(u"./album.php?id="_s, MainSite + u"/album/album.php?id="_s);
        // Removes every "amp;", which turns the markup's "&amp;" into the bare "&" separator that
        // the site's query expects.
        address.remove(u"amp;"_s);
        reading.albums.append({title, address});
    }
    for (const QRegularExpressionMatch &cover : matchesOf(CoverPattern, text)) {
        const QString source = cover.captured(1);
        // Keeps sources on any ".pic.photoalbum.test" host and the placeholder cover. Any other
        // image matched by CoverPattern is left out of the covers.
        if (source.contains(u".pic.photoalbum.test"_s) ||
            source.contains(u"photoalbum.test/photos/icon/cover.gif"_s))
            reading.covers.append(QString(source).remove(u"amp;"_s));
    }
    return reading;
}

// The album count in the six characters before the first count marker found; -1 when
// the page holds none.
int albumCount(const QString &page)
{
    for (const QString &marker : CountMarkers) {
        const qsizetype at = page.indexOf(marker);
        if (at < 0)
            continue;
        // Takes up to six characters before the marker. For a marker at 100 that is mid(94, 6),
        // characters 94 to 99. For a marker at 3 it is mid(0, 3), because there is nothing further
        // back.
        QString digits = page.mid(qMax<qsizetype>(0, at - 6), qMin<qsizetype>(6, at));
        // Spaces, tabs and newlines around the number are dropped, so " 45\t" reads as "45".
        digits.remove(u' ').remove(u'\t').remove(u'\n');
        int count = 0;
        // Digits are read until the first character that is not one. "45" gives 45, and text with
        // no leading digit gives 0, not -1.
        for (const QChar digit : digits) {
            if (!digit.isDigit())
                break;
            count = count * 10 + digit.digitValue();
        }
        // Returns on the first marker found, so later markers in CountMarkers are not consulted
        // even when the count read here is 0.
        return count;
    }
    return -1;
}

struct Photo {
    QString picture;
    QString page;
};

QString textBetween(const QString &text, const QString &start, const QString &end)
{
    // Matching ignores case, so an "<IMG SRC=" tag works as well as "<img src=". The result is
    // empty when either the start or the end is absent.
    const qsizetype from = text.indexOf(start, 0, Qt::CaseInsensitive);
    if (from < 0)
        return QString();
    const QString rest = text.mid(from + start.size());
    const qsizetype to = rest.indexOf(end, 0, Qt::CaseInsensitive);
    return to < 0 ? QString() : rest.left(to);
}

QList<Photo> readPhotos(QString text)
{
    // LinkPattern allows nothing but whitespace between the href value and '>', so the first
    // photo's link would not match while it still holds this id attribute.
    text.remove(u" id=\"FirstPic\""_s);
    QList<Photo> photos;
    for (const QRegularExpressionMatch &link : matchesOf(LinkPattern, text)) {
        // Only links to "./show.php?i=" are photos. Album, page and other links on the same page
        // are skipped.
        if (!link.captured(1).contains(u"./show.php?i="_s))
            continue;
        // The picture is the first img src inside the link text with "thumbs/t" removed, so a
        // thumbnail ".../1/thumbs/t12.jpg" names the full picture ".../1/12.jpg".
        const QString picture =
            textBetween(link.captured(2), u"<img src=\""_s, u"\""_s).remove(u"thumbs/t"_s);
        // mid(2) drops the leading "./". The page address keeps any "&amp;" from the markup, and
        // callers replace it with "&" before they fetch the page.
        photos.append({picture, MainSite + u"/album/"_s + link.captured(1).mid(2)});
    }
    return photos;
}

QStringList readCaptions(const QString &text)
{
    QStringList captions;
    for (const QRegularExpressionMatch &block : matchesOf(CaptionPattern, text)) {
        // The m or v mark, or empty when the caption carries none.
        const QString kind = block.captured(1).trimmed();
        const QString caption = block.captured(3).trimmed();
        // Builds "@mark@caption", with a space for a missing mark: "@v@My clip", "@ @貓", or "@ @"
        // for a blank caption. Index 1 therefore always holds the mark.
        captions.append(u'@' + (kind.isEmpty() ? u" "_s : kind) + u'@' + caption);
    }
    return captions;
}

// An HTTP client that goes through the demo site as its proxy, with one cookie jar.
class Browser {
public:
    struct Reply {
        // Stays 0 when the reply carried no HTTP status, for example when the connection failed.
        int status = 0;
        QByteArray body;
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QList<QNetworkReply::RawHeaderPair> headers;

        QString text() const { return QString::fromUtf8(body); }
        // Returns the value of the first header whose name matches ignoring case, and an empty
        // array when none does.
        QByteArray header(const QByteArray &name) const
        {
            for (const auto &[key, value] : headers) {
                if (key.compare(name, Qt::CaseInsensitive) == 0)
                    return value;
            }
            return QByteArray();
        }
    };

    // Every request, whatever its host, goes to the demo site on the loopback address as an HTTP
    // proxy. The one manager gives each Browser one cookie jar: cookies set for one request go
    // with the next, and a new Browser starts without any.
    explicit Browser(const DemoSite &site)
    {
        m_manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, u"127.0.0.1"_s, site.port()));
    }

    // Blocks until the whole reply is in; see finish().
    Reply get(const QString &address) { return finish(m_manager.get(request(address))); }

    Reply post(const QString &address, const QByteArray &body)
    {
        QNetworkRequest form = request(address);
        // Declares the body as a URL-encoded form, the content type the site's log records for
        // posts.
        form.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        return finish(m_manager.post(form, body));
    }

    // Reads the album as the program does: page 1, the page count from the "&page="
    // links, counted again at every tenth page over the pages read before it.
    QString wholeAlbum(const QString &address, int *pages)
    {
        // The text accumulates every page read, so the readers below see the whole album as one
        // string.
        QString text = get(address).text();
        int last = lastLinkedPage(text, 1);
        for (int page = 2; page <= last; ++page) {
            const QString next = get(address + u"&page="_s + QString::number(page)).text();
            // The recount looks at the pages read before this one, since next is only appended
            // below. If pages 1 to 9 link up to page 14, last grows from 10 to 14 when page 10 is
            // fetched.
            if (page % 10 == 0)
                last = lastLinkedPage(text, last);
            text += next;
        }
        *pages = last;
        return text;
    }

private:
    static int lastLinkedPage(const QString &text, int last)
    {
        // Without a link to page 2 the count stays where it was, which is 1 for a single-page
        // album.
        if (!text.contains(u"&page=2"_s))
            return last;
        int page = 2;
        // Counts up through consecutive page links and stops at the first number missing or at
        // 100. Links to "&page=2" and "&page=3" give 3, and links to 2 and 4 give 2.
        while (page < 100 && text.contains(u"&page="_s + QString::number(page + 1)))
            ++page;
        return page;
    }

    static QNetworkRequest request(const QString &address)
    {
        QNetworkRequest request{QUrl(address)};
        // Loads from the network every time, so each get reaches the site, is logged there and
        // meets any fault set for its address.
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
        return request;
    }

    static Reply finish(QNetworkReply *reply)
    {
        // A local event loop turns the asynchronous reply into a blocking call.
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // A reply that has already finished will not emit finished again, and exec would then wait
        // forever, so the loop runs only while the reply is still pending.
        if (!reply->isFinished())
            loop.exec();
        Reply result;
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The body is read out before the reply is released, because a Reply holds its own copy.
        result.body = reply->readAll();
        result.error = reply->error();
        result.headers = reply->rawHeaderPairs();
        // The reply is freed once control returns to an event loop, not at once, so the fields
        // read just above stay valid.
        reply->deleteLater();
        return result;
    }

    QNetworkAccessManager m_manager;
};

// One raw exchange with the site, for what a client library would hide: the request
// line, the announced length and a connection that ends early.
QByteArray rawExchange(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    // A bare socket shows exactly what the site writes, including headers that a client library
    // would rewrite or hide.
    socket.connectToHost(QHostAddress::LocalHost, port);
    // Gives an empty result when no connection is made within 10 seconds.
    if (!socket.waitForConnected(10000))
        return QByteArray();
    socket.write(request);
    QByteArray reply;
    // Reads until the site closes the connection or 30 seconds pass with no data, so requests sent
    // this way ask the site to close (Connection: close, or HTTP/1.0).
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(30000))
        reply += socket.readAll();
    // A last readAll picks up bytes that arrived together with the close.
    return reply + socket.readAll();
}

QByteArray bodyOf(const QByteArray &rawReply)
{
    // Everything after the first blank line. With no blank line, indexOf gives -1 and the result
    // starts at byte 3, so callers also check for "\r\n\r\n" themselves.
    return rawReply.mid(rawReply.indexOf("\r\n\r\n") + 4);
}

qsizetype announcedLength(const QByteArray &rawReply)
{
    // Looks for the first Content-Length header ignoring case. Latin-1 maps each byte to one
    // character, and an absent header yields 0.
    const QRegularExpression length(u"Content-Length: (\\d+)"_s,
                                    QRegularExpression::CaseInsensitiveOption);
    return length.match(QString::fromLatin1(rawReply)).captured(1).toLongLong();
}

QByteArray formValue(const QString &text)
{
    // toPercentEncoding escapes '&', '=', '+', '%' and every byte outside ASCII, so form
    // characters stay inside the passwd value. The bytes come from AlbumFun::ToAnsi, which the
    // test rows call Big5.
    return QByteArray("passwd=") + AlbumFun::ToAnsi(text).toPercentEncoding() + PasswordSubmit;
}

QString albumAddress(const QString &account, int book)
{
    return MainSite + u"/album/album.php?id="_s + account + u"&book="_s + QString::number(book);
}

} // namespace

class TestDemoSite : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void answersEveryRequestOfTheProgram_data();
    void answersEveryRequestOfTheProgram();
    void answersProxyAndHostFormsAlike_data();
    void answersProxyAndHostFormsAlike();
    void pointsTheSystemProxyAtTheSite();

    void albumListsReadAsTheProgramReadsThem_data();
    void albumListsReadAsTheProgramReadsThem();
    void friendOptionsMatchOnlyAsWritten_data();
    void friendOptionsMatchOnlyAsWritten();
    void albumPagesReadAsTheProgramReadsThem_data();
    void albumPagesReadAsTheProgramReadsThem();
    void markedPhotosNameTheirFile();
    void originalsAnswerTheProbe();
    void picturesAreDistinctRealImages();
    void measurementPicturesSpreadOverTheirSizes_data();
    void measurementPicturesSpreadOverTheirSizes();

    void lockedAlbumOpensWithItsPassword_data();
    void lockedAlbumOpensWithItsPassword();
    void loginShowsTheUserInBlue_data();
    void loginShowsTheUserInBlue();

    void makerServiceServesTheUpdateAndItsSignature();
    void makerServiceServesAFreshDatabase();
    void makerServiceServesTheMetainfoScreenshots();

    void faultsSpoilOnlyTheirAddress();
    void cutAndStallSendPartOfTheBody_data();
    void cutAndStallSendPartOfTheBody();
    void delayHoldsTheReplyUntilReleased();
    void logRecordsEveryRequest();
    void latencyHoldsEveryReplyBeforeItsHeaders();

    void stopsCleanlyOnSignal_data();
    void stopsCleanlyOnSignal();

private:
    // One site shared by every test function. Tests that need other start options create their own
    // DemoSite or process.
    std::unique_ptr<DemoSite> m_site;
};

void TestDemoSite::initTestCase()
{
    // Started once for the whole run. Each test function then leaves its faults and log behind
    // only until cleanup().
    m_site = std::make_unique<DemoSite>();
    QVERIFY2(m_site->isRunning(), "the demo site did not start");
    // The address must be plain http on the loopback address with a port, since Browser and the
    // raw socket tests connect there.
    QVERIFY(
        QRegularExpression(u"^http://127\\.0\\.0\\.1:\\d+$"_s).match(m_site->address()).hasMatch());
}

void TestDemoSite::cleanup()
{
    // Runs after every test function. The log test expects exactly its own two requests and the
    // fault tests expect a site free of faults, so a failed reset fails the test that just ran.
    QVERIFY(m_site->reset());
}

void TestDemoSite::answersEveryRequestOfTheProgram_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("contains");

    // Content types are checked by prefix, so a charset parameter may follow "text/html".
    const QByteArray html = "text/html";
    QTest::newRow("first album list page from the maker")
        << Maker + u"/Pixhaven/?Kestrel"_s << 200 << html << u"本相簿\t\t  </font>"_s;
    QTest::newRow("album list page 2 from the site")
        << MainSite + u"/album/Kestrel&page=2"_s << 200 << html << u"./album.php?id=Kestrel"_s;
    QTest::newRow("album list page 3") << MainSite + u"/album/Kestrel&page=3"_s << 200 << html
                                       << u"./album.php?id=Kestrel&amp;book=44"_s;
    QTest::newRow("album page") << albumAddress(u"Kestrel"_s, 1) << 200 << html
                                << u"./show.php?i="_s;
    QTest::newRow("album page n") << albumAddress(u"Kestrel"_s, 3) + u"&page=22"_s << 200 << html
                                  << u"./show.php?i="_s;
    QTest::newRow("album without a number")
        << MainSite + u"/album/album.php?id=Kestrel"_s << 200 << html << u"./show.php?i="_s;
    QTest::newRow("locked album") << albumAddress(u"Kestrel"_s, 5) << 200 << html
                                  << u"name=\"passwd\""_s;
    QTest::newRow("login form") << MainSite + u"/lib/login.php"_s << 200 << html
                                << u"action=\"/lib/login.php\""_s;
    QTest::newRow("site home page") << MainSite + u"/"_s << 200 << html << u"/album/Kestrel"_s;
    QTest::newRow("key icon") << u"http://pic.photoalbum.test/photos/icon/album/key.gif"_s << 200
                              << QByteArray("image/gif") << QString();
    QTest::newRow("placeholder cover") << u"http://pic.photoalbum.test/photos/icon/cover.gif"_s
                                       << 200 << QByteArray("image/gif") << QString();
    QTest::newRow("cover") << u"http://s2.pic.photoalbum.test/photos/kestrel/cover/1.jpg"_s << 200
                           << QByteArray("image/jpeg") << QString();
    QTest::newRow("maker home page") << Maker + u"/"_s << 200 << html << u"Pixhaven"_s;
    QTest::newRow("unknown account at the maker")
        << Maker + u"/Pixhaven/?NoSuchAccount"_s << 200 << html << u"查無此帳號"_s;
    QTest::newRow("missing page") << MainSite + u"/lib/nothing.php"_s << 404 << html
                                  << u"Not Found"_s;
    // An unknown account on a later list page gives 404, while the same account at the maker (the
    // row above) gives 200 with the not-found text.
    QTest::newRow("unknown account list page")
        << MainSite + u"/album/NoSuchAccount&page=2"_s << 404 << html << u"查無此帳號"_s;
    QTest::newRow("missing album")
        << albumAddress(u"Kestrel"_s, 99) << 404 << html << u"Not Found"_s;
    QTest::newRow("missing picture") << u"http://s1.pic.photoalbum.test/photos/kestrel/1/none.jpg"_s
                                     << 404 << html << u"Not Found"_s;
    QTest::newRow("unknown maker query") << Maker + u"/?Nothing"_s << 404 << html << u"Not Found"_s;
    // A host the site does not serve gives 502, and the page names that host.
    QTest::newRow("unknown host") << u"http://elsewhere.test/"_s << 502 << html
                                  << u"elsewhere.test"_s;
}

void TestDemoSite::answersEveryRequestOfTheProgram()
{
    QFETCH(QString, address);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, contains);

    Browser browser(*m_site);
    const Browser::Reply reply = browser.get(address);
    QCOMPARE(reply.status, status);
    // The check is by prefix; see the html rows above.
    QVERIFY(reply.header("Content-Type").startsWith(contentType));
    // Error replies carry a body too, not just a status.
    QVERIFY(!reply.body.isEmpty());
    // Image rows pass an empty string, which any text contains, so for them only status, type and
    // a non-empty body are checked.
    QVERIFY2(reply.text().contains(contains), qPrintable(reply.text().left(300)));
    // Error pages stay short, under 2000 bytes.
    if (status != 200)
        QVERIFY(reply.body.size() < 2000);
}

void TestDemoSite::answersProxyAndHostFormsAlike_data()
{
    QTest::addColumn<QByteArray>("request");

    // Absolute targets are the form a proxy client sends, and Host headers are the form a direct
    // client sends. Every row must yield the same page as the proxied Browser request.
    QTest::newRow("absolute target")
        << QByteArray("GET http://www.photoalbum.test/album/Kestrel&page=2 HTTP/1.1\r\n"
                      "Host: www.photoalbum.test\r\nConnection: close\r\n\r\n");
    QTest::newRow("absolute target with port")
        << QByteArray("GET http://www.photoalbum.test:80/album/Kestrel&page=2 HTTP/1.1\r\n"
                      "Host: www.photoalbum.test\r\nConnection: close\r\n\r\n");
    QTest::newRow("host header") << QByteArray(
        "GET /album/Kestrel&page=2 HTTP/1.1\r\n"
        "Host: www.photoalbum.test\r\nConnection: close\r\n\r\n");
    // HTTP/1.0 with no Connection header, an upper-case host and a port that is not 80 must still
    // reach the same page.
    QTest::newRow("host header with port") << QByteArray("GET /album/Kestrel&page=2 HTTP/1.0\r\n"
                                                         "Host: WWW.photoalbum.test:8080\r\n\r\n");
    // Sent as they are, however the client would take them compressed.
    QTest::newRow("compression accepted")
        << QByteArray("GET http://www.photoalbum.test/album/Kestrel&page=2 HTTP/1.1\r\n"
                      "Host: www.photoalbum.test\r\nAccept-Encoding: gzip, deflate, br\r\n"
                      "Connection: close\r\n\r\n");
}

void TestDemoSite::answersProxyAndHostFormsAlike()
{
    QFETCH(QByteArray, request);

    const QByteArray reply = rawExchange(m_site->port(), request);
    QVERIFY2(reply.startsWith("HTTP/1.1 200"), reply.left(100).constData());
    Browser browser(*m_site);
    // Compared byte for byte with the Browser reply. For the compression row this means the raw
    // body was sent uncompressed even though gzip, deflate and br were offered.
    QCOMPARE(bodyOf(reply), browser.get(MainSite + u"/album/Kestrel&page=2"_s).body);
}

void TestDemoSite::pointsTheSystemProxyAtTheSite()
{
    // The process's system proxy lookup for an album address must name the site as an HTTP proxy
    // on the loopback address and the site's port.
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(
        QNetworkProxyQuery(QUrl(MainSite + u"/album/Kestrel&page=2"_s)));
    QVERIFY(!proxies.isEmpty());
    QCOMPARE(proxies.first().type(), QNetworkProxy::HttpProxy);
    QCOMPARE(proxies.first().hostName(), u"127.0.0.1"_s);
    QCOMPARE(proxies.first().port(), m_site->port());
}

void TestDemoSite::albumListsReadAsTheProgramReadsThem_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<bool>("coverPerAlbum");
    QTest::addColumn<int>("markedLocked");
    QTest::addColumn<int>("passwordForms");

    // Columns: album count, list pages, the marker expected to decide, whether every album has a
    // cover, titles marked locked, and albums that answer with a password form.
    QTest::newRow("Kestrel: Chinese count, three pages, locked albums")
        << u"Kestrel"_s << 45 << 3 << CountMarkers[0] << true << 3 << 3;
    // Heron has one title marked locked but three password forms, so two locked albums carry no
    // LockMark in their titles.
    QTest::newRow("Heron: English count, key icon misplaced in two links")
        << u"Heron"_s << 23 << 2 << CountMarkers[1] << true << 1 << 3;
    QTest::newRow("HummingbirdFan: English usage line, 21 albums")
        << u"HummingbirdFan"_s << 21 << 2 << CountMarkers[2] << true << 0 << 0;
    QTest::newRow("Wren: Chinese usage line, one album without cover")
        << u"Wren"_s << 6 << 1 << CountMarkers[3] << false << 0 << 0;
    QTest::newRow("Sparrow: no albums")
        << u"Sparrow"_s << 0 << 1 << CountMarkers[0] << true << 0 << 0;
    // The account name holds "../", and it must still be served and addressed like any other name.
    QTest::newRow("../Owl: a name that is no folder")
        << u"../Owl"_s << 1 << 1 << CountMarkers[0] << true << 0 << 0;
    QTest::newRow("Benchmark: the measurement albums")
        << u"Benchmark"_s << 5 << 1 << CountMarkers[0] << true << 0 << 0;
    QTest::newRow("BenchmarkAlbums: many small measurement albums")
        << u"BenchmarkAlbums"_s << 40 << 2 << CountMarkers[0] << true << 0 << 0;
}

void TestDemoSite::albumListsReadAsTheProgramReadsThem()
{
    QFETCH(QString, account);
    QFETCH(int, count);
    QFETCH(int, pages);
    QFETCH(QString, marker);
    QFETCH(bool, coverPerAlbum);
    QFETCH(int, markedLocked);
    QFETCH(int, passwordForms);

    Browser browser(*m_site);
    // List page 1 comes from the maker; pages 2 on come from the main site below.
    QString text = browser.get(Maker + u"/Pixhaven/?"_s + account).text();
    QVERIFY(text.contains(marker));
    // Every marker before the expected one in CountMarkers must be absent, otherwise albumCount
    // would read its count from that earlier marker instead.
    for (const QString &earlier : CountMarkers) {
        if (earlier == marker)
            break;
        QVERIFY2(!text.contains(earlier), "a marker earlier in the order would decide");
    }
    QCOMPARE(albumCount(text), count);
    // Twenty albums per list page: 45 albums give 44 / 20 + 1 = 3 pages, and 0 albums give -1 / 20
    // + 1 = 1, because integer division truncates toward zero.
    QCOMPARE((count - 1) / 20 + 1, pages);
    for (int page = 2; page <= pages; ++page)
        text += browser.get(MainSite + u"/album/"_s + account + u"&page="_s + QString::number(page))
                    .text();

    const AlbumListReading reading = readAlbumList(text);
    QCOMPARE(reading.albums.size(), count);
    // True exactly when the counts match. For Wren one album has no cover, so there are fewer
    // covers than albums.
    QCOMPARE(reading.covers.size() == reading.albums.size(), coverPerAlbum);
    int marked = 0;
    int forms = 0;
    for (const ListedAlbum &album : reading.albums) {
        QVERIFY2(album.address.startsWith(MainSite + u"/album/album.php?id="_s + account),
                 qPrintable(album.address));
        QVERIFY(!album.title.isEmpty());
        const Browser::Reply page = browser.get(album.address);
        QCOMPARE(page.status, 200);
        // A locked album answers its own address with the password form instead of its photos.
        const bool form = page.text().contains(u"name=\"passwd\""_s);
        forms += form ? 1 : 0;
        // A title marked locked must lead to the form. The reverse is not required: Heron's
        // unmarked locked albums are counted only through forms.
        if (album.title.startsWith(LockMark)) {
            ++marked;
            QVERIFY2(form, qPrintable(album.title));
        } else if (!form) {
            QVERIFY2(!readPhotos(page.text()).isEmpty(), qPrintable(album.title));
        }
    }
    QCOMPARE(marked, markedLocked);
    QCOMPARE(forms, passwordForms);
    // Every cover address read from the lists must load.
    for (const QString &cover : reading.covers)
        QCOMPARE(browser.get(cover).status, 200);
}

void TestDemoSite::friendOptionsMatchOnlyAsWritten_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QStringList>("friends");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("rejected");

    // Columns: option values that match OptionPattern, their shown names in the same order, and
    // values present in the page that the pattern must not match.
    QTest::newRow("Kestrel: accepted and rejected options")
        << u"Kestrel"_s
        << QStringList{u"Heron"_s, u"Wren"_s, u"Sparrow"_s, u"HummingbirdFan"_s, u"../Owl"_s}
        << QStringList{u"蒼鷺"_s, u"鷦鷯"_s, u"麻雀"_s, u"蜂鳥迷"_s, u"貓頭鷹"_s}
        << QStringList{u"Quoted"_s, u"Robin"_s, u"Finch"_s, u"Magpie"_s};
    QTest::newRow("Heron: one friend")
        << u"Heron"_s << QStringList{u"Kestrel"_s} << QStringList{u"紅隼"_s} << QStringList();
    QTest::newRow("Wren: no friends")
        << u"Wren"_s << QStringList() << QStringList() << QStringList();
}

void TestDemoSite::friendOptionsMatchOnlyAsWritten()
{
    QFETCH(QString, account);
    QFETCH(QStringList, friends);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, rejected);

    Browser browser(*m_site);
    const QString page = browser.get(Maker + u"/Pixhaven/?"_s + account).text();
    QStringList values;
    QStringList names;
    for (const QRegularExpressionMatch &option : matchesOf(OptionPattern, page)) {
        values.append(option.captured(1));
        names.append(option.captured(2));
    }
    // The values must match the friends in page order, not just as a set.
    QCOMPARE(values, friends);
    QCOMPARE(names, shown);
    // Rejected values appear in the page text, so the pattern itself is what leaves them out.
    for (const QString &value : rejected)
        QVERIFY2(page.contains(value), qPrintable(value));
    // Every accepted friend must be a known account at the maker.
    for (const QString &value : friends)
        QVERIFY2(!browser.get(Maker + u"/Pixhaven/?"_s + value).text().contains(u"查無此帳號"_s),
                 qPrintable(value));
}

void TestDemoSite::albumPagesReadAsTheProgramReadsThem_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("photos");
    QTest::addColumn<QStringList>("someCaptions");

    // Columns: the album address, the pages wholeAlbum should count, the photos across all pages,
    // and some captions as readCaptions formats them.
    QTest::newRow("one page, Chinese captions")
        << albumAddress(u"Kestrel"_s, 1) << 1 << 12
        << QStringList{u"@ @櫻花盛開的山坡"_s, u"@ @野薑花的香氣"_s};
    // Covers captions that are short, blank, repeated, or hold characters unsafe in file names; a
    // blank caption reads as "@ @".
    QTest::newRow("short, blank, repeated and unsafe captions")
        << albumAddress(u"Kestrel"_s, 2) << 2 << 15
        << QStringList{u"@ @Temple gate"_s,
                       u"@ @Hi"_s,
                       u"@ @貓"_s,
                       u"@ @"_s,
                       u"@ @Tokyo/Osaka: day 2?"_s,
                       u"@ @\"Geisha\" street"_s,
                       u"@ @IMG_2041.JPG"_s,
                       u"@ @C:\\Kyoto\\station"_s};
    QTest::newRow("more than 20 pages")
        << albumAddress(u"Kestrel"_s, 3) << 22 << 66 << QStringList{u"@ @第22天 淡水小吃"_s};
    // Page 1 links only part of the way, so reaching 14 pages depends on wholeAlbum recounting at
    // page 10.
    QTest::newRow("page links growing past page 10")
        << albumAddress(u"Kestrel"_s, 4) << 14 << 42 << QStringList{u"@ @Harbour walk, photo 42"_s};
    // Captions carrying v and m marks read as "@v@" and "@m@"; an unmarked one reads as "@ @".
    QTest::newRow("marked photos")
        << albumAddress(u"Kestrel"_s, 8) << 1 << 6
        << QStringList{u"@v@My clip"_s, u"@m@Rainy day piano"_s, u"@ @舞台全景照片"_s};
    QTest::newRow("GIF pictures, short names, capital image tag")
        << albumAddress(u"Kestrel"_s, 10) << 1 << 6 << QStringList{u"@ @ok"_s, u"@ @x"_s};
    QTest::newRow("album without a number")
        << MainSite + u"/album/album.php?id=Kestrel"_s << 1 << 4 << QStringList{u"@ @隨手拍 4"_s};
    // 60 photos a page keep every photo of the measurement albums within 100 pages.
    QTest::newRow("100 measurement photos")
        << albumAddress(u"Benchmark"_s, 1) << 2 << 100 << QStringList{u"@ @Photo 100"_s};
    QTest::newRow("1,000 measurement photos")
        << albumAddress(u"Benchmark"_s, 2) << 17 << 1000 << QStringList{u"@ @Photo 1000"_s};
    QTest::newRow("5,000 small measurement photos")
        << albumAddress(u"Benchmark"_s, 3) << 84 << 5000 << QStringList{u"@ @Photo 5000"_s};
    QTest::newRow("one of 40 small measurement albums")
        << albumAddress(u"BenchmarkAlbums"_s, 40) << 3 << 25 << QStringList{u"@ @Photo 25"_s};
}

void TestDemoSite::albumPagesReadAsTheProgramReadsThem()
{
    QFETCH(QString, address);
    QFETCH(int, pages);
    QFETCH(int, photos);
    QFETCH(QStringList, someCaptions);

    Browser browser(*m_site);
    int pagesRead = 0;
    // Reads every page the links lead to and reports how many pages that was.
    const QString text = browser.wholeAlbum(address, &pagesRead);
    QCOMPARE(pagesRead, pages);
    const QList<Photo> found = readPhotos(text);
    const QStringList captions = readCaptions(text);
    QCOMPARE(found.size(), photos);
    // Each photo must have exactly one caption, so photos and captions line up by index.
    QCOMPARE(captions.size(), photos);
    QSet<QString> pictures;
    for (const Photo &photo : found) {
        QVERIFY2(photo.picture.startsWith(u"http://s"_s) &&
                     photo.picture.contains(u".pic.photoalbum.test/photos/"_s) &&
                     !photo.picture.contains(u"thumbs/t"_s),
                 qPrintable(photo.picture));
        QVERIFY2(photo.page.startsWith(MainSite + u"/album/show.php?i="_s), qPrintable(photo.page));
        pictures.insert(photo.picture);
    }
    // No two photos in the album share a picture address.
    QCOMPARE(pictures.size(), photos);
    for (const QString &caption : someCaptions)
        QVERIFY2(captions.contains(caption), qPrintable(caption));
    // Nothing past the last page: the page after it holds no photos.
    const QString after = browser.get(address + u"&page="_s + QString::number(pages + 1)).text();
    QVERIFY(readPhotos(after).isEmpty());
}

void TestDemoSite::markedPhotosNameTheirFile()
{
    Browser browser(*m_site);
    // Only page 1 of album 8 is read; the photos and captions on it line up by index.
    const QString text = browser.get(albumAddress(u"Kestrel"_s, 8)).text();
    const QList<Photo> photos = readPhotos(text);
    const QStringList captions = readCaptions(text);
    QCOMPARE(photos.size(), captions.size());
    int named = 0;
    int removed = 0;
    for (qsizetype k = 0; k < photos.size(); ++k) {
        // The page address still holds "&amp;" from the markup, and it must become "&" before it
        // is fetched.
        const QString page =
            browser.get(QString(photos[k].page).replace(u"&amp;"_s, u"&"_s)).text();
        const QList<QRegularExpressionMatch> files = matchesOf(FilePattern, page);
        // The mark at index 1 of "@k@caption" is ' ', 'v' or 'm'.
        const QChar kind = captions[k].at(1);
        // An unmarked photo names no media file, and its picture loads.
        if (kind == u' ') {
            QVERIFY(files.isEmpty());
            QCOMPARE(browser.get(photos[k].picture).status, 200);
            continue;
        }
        // A marked photo whose page names no file is counted as removed instead of failing the
        // test.
        if (files.isEmpty()) {
            ++removed;
            continue;
        }
        ++named;
        // When a page names several files, the last match is the one fetched.
        const Browser::Reply media = browser.get(files.last().captured(1));
        QCOMPARE(media.status, 200);
        QVERIFY(media.header("Content-Type").startsWith(kind == u'v' ? "video/" : "audio/"));
        // Marked media is a video or audio body of more than 50 KiB.
        QVERIFY(media.body.size() > 50 * 1024);
    }
    // Of album 8's six photos, four marked ones name a file and one marked one does not; the
    // remaining photo is unmarked.
    QCOMPARE(named, 4);
    QCOMPARE(removed, 1);
}

void TestDemoSite::originalsAnswerTheProbe()
{
    Browser browser(*m_site);
    // Puts an 'o' before the file name: ".../1/12.jpg" becomes ".../1/o12.jpg".
    const auto probe = [](const QString &picture) -> QString {
        const qsizetype slash = picture.lastIndexOf(u'/');
        return picture.left(slash + 1) + u'o' + picture.mid(slash + 1);
    };
    // In album 9 every photo's probed original loads as an image whose bytes differ from the shown
    // picture.
    for (const Photo &photo : readPhotos(browser.get(albumAddress(u"Kestrel"_s, 9)).text())) {
        const Browser::Reply original = browser.get(probe(photo.picture));
        QCOMPARE(original.status, 200);
        QVERIFY(!QImage::fromData(original.body).isNull());
        QVERIFY(original.body != browser.get(photo.picture).body);
    }
    // In the flower album every third photo from the second on has an original.
    const QList<Photo> flowers = readPhotos(browser.get(albumAddress(u"Kestrel"_s, 1)).text());
    QCOMPARE(flowers.size(), 12);
    // Indices 1, 4, 7 and 10 give 200, and the other eight give 404.
    for (qsizetype k = 0; k < flowers.size(); ++k)
        QCOMPARE(browser.get(probe(flowers[k].picture)).status, k % 3 == 1 ? 200 : 404);
}

void TestDemoSite::picturesAreDistinctRealImages()
{
    Browser browser(*m_site);
    QSet<QByteArray> digests;
    int gifs = 0;
    // Reads only page 1 of each album: the GIF album 10 and the caption album 2.
    QList<Photo> photos = readPhotos(browser.get(albumAddress(u"Kestrel"_s, 10)).text());
    photos += readPhotos(browser.get(albumAddress(u"Kestrel"_s, 2)).text());
    for (const Photo &photo : std::as_const(photos)) {
        const Browser::Reply picture = browser.get(photo.picture);
        QCOMPARE(picture.status, 200);
        // Each picture falls between 50 and 400 KiB.
        QVERIFY2(picture.body.size() >= 50 * 1024 && picture.body.size() <= 400 * 1024,
                 qPrintable(photo.picture + u' ' + QString::number(picture.body.size())));
        const bool gif = picture.body.startsWith("GIF89a");
        // A body must start with the GIF89a or JPEG signature, and the Content-Type must agree
        // with which one it is.
        QVERIFY(gif || picture.body.startsWith("\xff\xd8\xff"));
        QCOMPARE(picture.header("Content-Type"), gif ? "image/gif" : "image/jpeg");
        const QImage image = QImage::fromData(picture.body);
        QVERIFY2(!image.isNull(), qPrintable(photo.picture));
        QVERIFY(image.width() >= 480);
        gifs += gif ? 1 : 0;
        // SHA-1 digests in a set: equal bodies would collapse into one entry and fail the count
        // below.
        digests.insert(QCryptographicHash::hash(picture.body, QCryptographicHash::Sha1));
        // Fetching the same address again returns the same bytes.
        QCOMPARE(browser.get(photo.picture).body, picture.body);
    }
    QCOMPARE(digests.size(), photos.size());
    // Exactly two of the pictures are GIFs.
    QCOMPARE(gifs, 2);

    // The same world on every run: a second site serves the same bytes.
    DemoSite second;
    QVERIFY(second.isRunning());
    Browser other(second);
    QCOMPARE(other.get(photos.first().picture).body, browser.get(photos.first().picture).body);
}

void TestDemoSite::measurementPicturesSpreadOverTheirSizes_data()
{
    QTest::addColumn<int>("book");
    QTest::addColumn<int>("smallest");
    QTest::addColumn<int>("largest");

    // Book 1 photos span 50 to 400 KiB and book 3 photos span 2 to 6 KiB.
    QTest::newRow("photos of 50 to 400 KB") << 1 << 50 * 1024 << 400 * 1024;
    QTest::newRow("small photos") << 3 << 2 * 1024 << 6 * 1024;
}

void TestDemoSite::measurementPicturesSpreadOverTheirSizes()
{
    QFETCH(int, book);
    QFETCH(int, smallest);
    QFETCH(int, largest);

    Browser browser(*m_site);
    int pages = 0;
    // first(100) requires at least 100 photos, so the whole album is read even for the 5,000 photo
    // book.
    const QList<Photo> photos =
        readPhotos(browser.wholeAlbum(albumAddress(u"Benchmark"_s, book), &pages)).first(100);
    QSet<QByteArray> digests;
    // Starts least at the top of the range so the first picture lowers it.
    qsizetype least = largest;
    qsizetype most = 0;
    for (const Photo &photo : photos) {
        const Browser::Reply picture = browser.get(photo.picture);
        QCOMPARE(picture.status, 200);
        QCOMPARE(picture.header("Content-Type"), "image/jpeg");
        QVERIFY(picture.body.startsWith("\xff\xd8\xff"));
        // The padding may leave the last few bytes short of the size chosen.
        QVERIFY2(picture.body.size() >= smallest - 4 && picture.body.size() <= largest,
                 qPrintable(photo.picture + u' ' + QString::number(picture.body.size())));
        QVERIFY2(!QImage::fromData(picture.body).isNull(), qPrintable(photo.picture));
        digests.insert(QCryptographicHash::hash(picture.body, QCryptographicHash::Sha1));
        least = qMin(least, picture.body.size());
        most = qMax(most, picture.body.size());
    }
    QCOMPARE(digests.size(), photos.size());
    // Both ends of the range must be reached within a quarter of its width. For book 1 the quarter
    // is 350 KiB / 4 = 89600, so least < 140800 and most > 320000. For book 3 the quarter is 1024,
    // so least < 3072 and most > 5120.
    const int quarter = (largest - smallest) / 4;
    QVERIFY2(least < smallest + quarter && most > largest - quarter,
             qPrintable(QString::number(least) + u'-' + QString::number(most)));
    // Made from the address alone: a second site serves the same bytes.
    DemoSite second;
    QVERIFY(second.isRunning());
    // A second instance must give the same bytes for the last picture checked.
    QCOMPARE(Browser(second).get(photos.last().picture).body,
             browser.get(photos.last().picture).body);
}

void TestDemoSite::lockedAlbumOpensWithItsPassword_data()
{
    QTest::addColumn<int>("book");
    QTest::addColumn<QByteArray>("rightBody");

    // Books 5 to 7 each take their own password. Book 6 tests '&', '=', '+' and '%' inside the
    // value, and book 7 is opened twice, once with Big5 and once with UTF-8 bytes.
    QTest::newRow("plain password") << 5 << formValue(u"kestrel"_s);
    QTest::newRow("form characters, percent-encoded") << 6 << formValue(u"a&b=c+d%"_s);
    QTest::newRow("Chinese password in Big5") << 7 << formValue(u"紅隼"_s);
    QTest::newRow("Chinese password in UTF-8, as a browser sends it")
        << 7
        << QByteArray("passwd=") + QString(u"紅隼"_s).toUtf8().toPercentEncoding() + PasswordSubmit;
}

void TestDemoSite::lockedAlbumOpensWithItsPassword()
{
    QFETCH(int, book);
    QFETCH(QByteArray, rightBody);

    Browser browser(*m_site);
    const QString address = albumAddress(u"Kestrel"_s, book);
    // Before any password the album shows the form, no photos and no error text.
    const Browser::Reply locked = browser.get(address);
    QVERIFY(locked.text().contains(u"name=\"passwd\""_s));
    QVERIFY(readPhotos(locked.text()).isEmpty());
    QVERIFY(!locked.text().contains(u"Password is incorrect"_s));

    // A wrong password gets the error text, and the album stays closed to a later get.
    const Browser::Reply refused = browser.post(address, "passwd=wrong" + PasswordSubmit);
    QVERIFY(refused.text().contains(u"Password is incorrect"_s));
    QVERIFY(readPhotos(browser.get(address).text()).isEmpty());

    // The right body opens the album. The Set-Cookie it carries goes into this Browser's jar and
    // unlocks the following requests.
    const Browser::Reply accepted = browser.post(address, rightBody);
    QVERIFY(!accepted.text().contains(u"Password is incorrect"_s));
    QVERIFY(!accepted.header("Set-Cookie").isEmpty());
    const QList<Photo> photos = readPhotos(browser.get(address).text());
    QVERIFY(!photos.isEmpty());
    const Browser::Reply photoPage =
        browser.get(QString(photos.first().page).replace(u"&amp;"_s, u"&"_s));
    QCOMPARE(photoPage.status, 200);
    QVERIFY2(!photoPage.text().contains(u"name=\"passwd\""_s),
             "the photo page opens with the album's cookie");

    // The cookie opens that album only.
    const int other = book == 5 ? 6 : 5;
    QVERIFY(readPhotos(browser.get(albumAddress(u"Kestrel"_s, other)).text()).isEmpty());
    // A new visitor without the cookie meets the form again.
    Browser stranger(*m_site);
    QVERIFY(stranger.get(address).text().contains(u"name=\"passwd\""_s));
}

void TestDemoSite::loginShowsTheUserInBlue_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<bool>("accepted");

    // Encodes the same way formValue does.
    const auto encoded = [](const QString &text) {
        return AlbumFun::ToAnsi(text).toPercentEncoding();
    };
    QTest::newRow("right password") << u"Kestrel"_s << encoded(u"falcon"_s) << true;
    QTest::newRow("wrong password") << u"Kestrel"_s << encoded(u"hawk"_s) << false;
    QTest::newRow("name in other letter case") << u"kestrel"_s << encoded(u"falcon"_s) << false;
    QTest::newRow("password with form characters") << u"Heron"_s << encoded(u"p&ss=1+2%"_s) << true;
    // Sent raw, '&' ends the value and '=' starts a new field, so the site reads passwd as "p"
    // plus a field "ss" and the login fails.
    QTest::newRow("same password sent unencoded is split by the form")
        << u"Heron"_s << QByteArray("p&ss=1+2%") << false;
    QTest::newRow("Chinese password in Big5")
        << u"HummingbirdFan"_s << encoded(u"蜂鳥123"_s) << true;
    // Wren has no login, so even an empty password is refused.
    QTest::newRow("account without login") << u"Wren"_s << encoded(u""_s) << false;
}

void TestDemoSite::loginShowsTheUserInBlue()
{
    QFETCH(QString, user);
    QFETCH(QByteArray, password);
    QFETCH(bool, accepted);

    Browser browser(*m_site);
    // Names go out as Latin-1 bytes, which leaves the plain ASCII names in these rows unchanged.
    const QByteArray body = "location=%2Findex.php&userid=" + user.toLatin1() +
                            "&passwd=" + password + "&submit=%E7%99%BB%E5%85%A5";
    const Browser::Reply reply = browser.post(MainSite + u"/lib/login.php"_s, body);
    QCOMPARE(reply.status, 200);
    // A successful login shows the user name inside a blue font tag.
    QCOMPARE(reply.text().contains(u"color=blue>"_s + user + u"</font>"_s), accepted);
    const QString home = browser.get(MainSite + u"/index.php"_s).text();
    // The login cookie carries over to the home page, which then shows the user as logged in; a
    // refused login shows no such line.
    QCOMPARE(home.contains(u"已登入："_s + user), accepted);
}

void TestDemoSite::makerServiceServesTheUpdateAndItsSignature()
{
    // The temporary folder and the key and update files in it are removed when the test ends.
    QTemporaryDir folder;
    const QString secretPath = folder.filePath(u"update.key"_s);
    const QString publicPath = folder.filePath(u"update.pub"_s);
    // The site executable makes a key pair and must exit with 0.
    QCOMPARE(QProcess::execute(QStringLiteral(PIXHAVEN_DEMO_SITE),
                               {u"--make-keys"_s, secretPath, publicPath}),
             0);
    QFile publicFile(publicPath);
    QVERIFY(publicFile.open(QIODevice::ReadOnly));
    const QByteArray publicText = publicFile.readAll();
    // The public key is written as 64 lowercase hex digits and a newline, that is 32 bytes.
    QVERIFY(QRegularExpression(u"^[0-9a-f]{64}\n$"_s)
                .match(QString::fromLatin1(publicText))
                .hasMatch());
    // The secret key file must be readable by neither group nor others.
    QVERIFY(!(QFile(secretPath).permissions() & (QFile::ReadOther | QFile::ReadGroup)));
    const QByteArray publicKey = QByteArray::fromHex(publicText.trimmed());

    const QString updatePath = folder.filePath(u"Pixhaven"_s);
    QFile update(updatePath);
    QVERIFY(update.open(QIODevice::WriteOnly));
    // The body is 14000 bytes, and it is followed by an eight-character suffix.
    const QByteArray image = QByteArray("a newer build ").repeated(1000);
    update.write(image + "1A2B3C4D");
    update.close();

    // A site of its own, serving that file and signing with that key.
    DemoSite signing({u"--update-file"_s, updatePath, u"--sign-key"_s, secretPath});
    QVERIFY(signing.isRunning());
    Browser browser(signing);
    // VerCheck answers with the file's last eight characters, and the next address answers with
    // the whole file.
    QCOMPARE(browser.get(Maker + u"/?VerCheck"_s).body, QByteArray("1A2B3C4D"));
    QCOMPARE(browser.get(Maker + u"/?Pixhaven"_s).body, image + "1A2B3C4D");
    const QByteArray signature = browser.get(Maker + u"/?PixhavenSig"_s).body;
    // A detached signature is exactly crypto_sign_BYTES long.
    QCOMPARE(signature.size(), qsizetype(crypto_sign_BYTES));
    // libsodium must be initialised before use; a result of 1 means it already was, so any value
    // >= 0 is accepted.
    QVERIFY(sodium_init() >= 0);
    // Checks the fetched signature against the given bytes with the public key read from the file.
    const auto verifies = [&](const QByteArray &bytes) {
        return crypto_sign_verify_detached(
                   reinterpret_cast<const unsigned char *>(signature.constData()),
                   reinterpret_cast<const unsigned char *>(bytes.constData()),
                   quint64(bytes.size()),
                   reinterpret_cast<const unsigned char *>(publicKey.constData())) == 0;
    };
    // The signature covers the file without its eight-character suffix, not the whole file.
    QVERIFY(verifies(image));
    QVERIFY(!verifies(image + "1A2B3C4D"));

    // The file is read anew for every request.
    QVERIFY(update.open(QIODevice::WriteOnly));
    update.write(image + "FFFFFFFF");
    update.close();
    QCOMPARE(browser.get(Maker + u"/?VerCheck"_s).body, QByteArray("FFFFFFFF"));

    // Without a key there is no signature.
    Browser keyless(*m_site);
    // The shared site was started without a key, so it has no signature to serve.
    QCOMPARE(keyless.get(Maker + u"/?PixhavenSig"_s).status, 404);
}

void TestDemoSite::makerServiceServesAFreshDatabase()
{
    Browser browser(*m_site);
    const Browser::Reply reply = browser.get(Maker + u"/?PixhavenDB"_s);
    QCOMPARE(reply.status, 200);
    // The first 16 bytes of an SQLite file. The explicit length keeps the trailing NUL, which a
    // plain C string would stop at.
    QVERIFY(reply.body.startsWith(QByteArray("SQLite format 3\0", 16)));

    QTemporaryDir folder;
    const QString path = folder.filePath(u"UserDB.dat"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(reply.body);
    file.close();
    QStringList tables;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"demo-check"_s);
        database.setDatabaseName(path);
        QVERIFY(database.open());
        tables = database.tables();
        QSqlQuery rows(u"SELECT COUNT(*) FROM Photo"_s, database);
        QVERIFY(rows.next());
        // The database is fresh: its Photo table holds no rows.
        QCOMPARE(rows.value(0).toInt(), 0);
    }
    QSqlDatabase::removeDatabase(u"demo-check"_s);
    // The three tables must exist, even though they are empty.
    for (const QString &table : {u"UserList"_s, u"Album"_s, u"Photo"_s})
        QVERIFY2(tables.contains(table), qPrintable(table));
}

// Every screenshot address of the AppStream metadata answers with its file of docs/;
// nothing but those files is reachable under the screenshots' folder.
void TestDemoSite::makerServiceServesTheMetainfoScreenshots()
{
    QFile metainfo(QStringLiteral(PIXHAVEN_METAINFO));
    QVERIFY(metainfo.open(QIODevice::ReadOnly));
    // Every <image> element of the metadata is one screenshot address.
    const QList<QRegularExpressionMatch> images =
        matchesOf(u"<image>([^<]+)</image>"_s, QString::fromUtf8(metainfo.readAll()));
    QVERIFY(!images.isEmpty());

    Browser browser(*m_site);
    for (const QRegularExpressionMatch &image : images) {
        const QString address = image.captured(1);
        QVERIFY2(address.startsWith(Maker + u"/screenshots/"_s), qPrintable(address));
        // The matching file in docs/ is named by the last path section of the address.
        QFile shown(QStringLiteral(PIXHAVEN_DOCS_DIR "/") + address.section(u'/', -1));
        QVERIFY2(shown.open(QIODevice::ReadOnly), qPrintable(shown.fileName()));
        const Browser::Reply reply = browser.get(address);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.header("Content-Type"), "image/png");
        // The served bytes must equal the file's bytes exactly.
        QVERIFY2(reply.body == shown.readAll(), qPrintable(address));
    }
    // A missing file, the folder itself, a file name with a trailing slash and a file outside the
    // folder must all give 404.
    for (const QString &path : {u"/screenshots/absent.png"_s, u"/screenshots/"_s,
                                u"/screenshots/main-window.png/"_s, u"/main-window.png"_s})
        QVERIFY2(browser.get(Maker + path).status == 404, qPrintable(path));
}

void TestDemoSite::faultsSpoilOnlyTheirAddress()
{
    const QString spoiled = albumAddress(u"Kestrel"_s, 1);
    // A plain fault hits only this exact address; the same album with "&page=1" added below is
    // unaffected.
    QVERIFY(m_site->addFault(DemoSite::Fault::failing(spoiled, 500)));
    // partial lets the fault hit any address that holds this text, and times = 1 means it applies
    // only once.
    DemoSite::Fault once = DemoSite::Fault::failing(u"/photos/kestrel/2/"_s, 503);
    once.partial = true;
    once.times = 1;
    QVERIFY(m_site->addFault(once));

    Browser browser(*m_site);
    QCOMPARE(browser.get(spoiled).status, 500);
    QCOMPARE(browser.get(spoiled).status, 500);
    QCOMPARE(browser.get(spoiled + u"&page=1"_s).status, 200);
    // Album 2's page does not hold "/photos/kestrel/2/", so it does not use up the one-time fault.
    QCOMPARE(browser.get(albumAddress(u"Kestrel"_s, 2)).status, 200);

    const QString picture =
        readPhotos(browser.get(albumAddress(u"Kestrel"_s, 2)).text()).first().picture;
    // The first fetch of an album 2 picture takes the one-time 503, and the next fetch is served
    // normally.
    QCOMPARE(browser.get(picture).status, 503);
    QCOMPARE(browser.get(picture).status, 200);

    QVERIFY(m_site->clearFaults());
    // With the faults cleared, the spoiled address answers 200 again.
    QCOMPARE(browser.get(spoiled).status, 200);
}

void TestDemoSite::cutAndStallSendPartOfTheBody_data()
{
    QTest::addColumn<bool>("stall");
    QTest::addColumn<qint64>("bytes");

    // A negative byte count cuts at half the body; zero stalls right after the headers.
    QTest::newRow("cut after 1000 bytes") << false << qint64(1000);
    QTest::newRow("cut at half") << false << qint64(-1);
    QTest::newRow("stall after 500 bytes") << true << qint64(500);
    QTest::newRow("stall before the body") << true << qint64(0);
}

void TestDemoSite::cutAndStallSendPartOfTheBody()
{
    QFETCH(bool, stall);
    QFETCH(qint64, bytes);

    const QString address = u"http://s2.pic.photoalbum.test/photos/kestrel/cover/1.jpg"_s;
    Browser browser(*m_site);
    // The full body is fetched before the fault is set, as the reference for both length and
    // content.
    const QByteArray whole = browser.get(address).body;
    QVERIFY(m_site->addFault(stall ? DemoSite::Fault::stalled(address, bytes)
                                   : DemoSite::Fault::cutOff(address, bytes)));
    // For the half row: a 10000-byte body gives an expected 5000 bytes.
    const qint64 expected = bytes < 0 ? whole.size() / 2 : bytes;

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_site->port());
    QVERIFY(socket.waitForConnected(10000));
    // The request has no Connection: close, so the close seen later comes from the fault, not from
    // the request.
    socket.write("GET " + address.toLatin1() + " HTTP/1.1\r\nHost: x\r\n\r\n");
    QByteArray reply;
    // Reads until the headers are complete and at least the expected part of the body has arrived.
    while (bodyOf(reply).size() < expected || !reply.contains("\r\n\r\n")) {
        QVERIFY(socket.waitForReadyRead(30000));
        reply += socket.readAll();
    }
    if (stall) {
        // A stalled reply keeps the connection open after its partial body.
        QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
        QVERIFY(m_site->clearFaults()); // ends the stall
    }
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(30000))
        reply += socket.readAll();
    reply += socket.readAll();
    // Both a cut and a released stall end with the site closing the connection.
    QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    QVERIFY(reply.startsWith("HTTP/1.1 200"));
    // The headers still announce the full length, though less than that was sent.
    QCOMPARE(announcedLength(reply), whole.size());
    // What was sent is exactly the start of the real body.
    QCOMPARE(bodyOf(reply), whole.left(expected));
}

void TestDemoSite::delayHoldsTheReplyUntilReleased()
{
    const QString delayed = albumAddress(u"Kestrel"_s, 1);
    // Holds the reply to this address until the faults are cleared.
    QVERIFY(m_site->addFault(DemoSite::Fault::delayed(delayed, 0)));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_site->port());
    QVERIFY(socket.waitForConnected(10000));
    // Sent over a raw socket so the test can see that no byte comes back while the reply is held.
    socket.write("GET " + delayed.toLatin1() + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QVERIFY(socket.waitForBytesWritten(10000));

    // Other addresses are answered meanwhile; the delayed one has not been.
    QTRY_COMPARE(m_site->requests().size(), 1);
    Browser browser(*m_site);
    // Another address is answered while the delayed one is still waiting.
    QCOMPARE(browser.get(albumAddress(u"Kestrel"_s, 2)).status, 200);
    // Lets any bytes that arrived reach the socket before checking that none did.
    QCoreApplication::processEvents();
    QCOMPARE(socket.bytesAvailable(), 0);
    QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);

    // Clearing the faults releases the held reply.
    QVERIFY(m_site->clearFaults());
    QByteArray reply;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(30000))
        reply += socket.readAll();
    reply += socket.readAll();
    QVERIFY(reply.startsWith("HTTP/1.1 200"));
    // The released body equals a normal answer for the same address.
    QCOMPARE(bodyOf(reply), browser.get(delayed).body);
}

void TestDemoSite::logRecordsEveryRequest()
{
    Browser browser(*m_site);
    const QString address = albumAddress(u"Kestrel"_s, 5);
    const QByteArray body = formValue(u"紅隼"_s);
    // A POST sent through the proxy, so its target is the absolute address.
    browser.post(address, body);
    // A GET with only a path and a Host header, sent raw so the User-Agent goes out as written.
    rawExchange(m_site->port(), "GET /?VerCheck HTTP/1.1\r\nHost: pixhaven.maker.test\r\n"
                                "User-Agent: Pixhaven v1.6.0.6\r\nConnection: close\r\n\r\n");

    const QList<DemoSite::Request> requests = m_site->requests();
    // Exactly these two requests, in the order sent; cleanup() after the previous test leaves
    // nothing else in the log.
    QCOMPARE(requests.size(), 2);
    const DemoSite::Request &post = requests[0];
    QCOMPARE(post.method, "POST");
    QCOMPARE(post.target, address.toLatin1());
    QCOMPARE(post.address, address);
    // Header lookup ignores case: "content-type" finds the Content-Type header.
    QCOMPARE(post.header("content-type"), "application/x-www-form-urlencoded");
    QCOMPARE(post.header("Host"), "www.photoalbum.test");
    QCOMPARE(post.body, body);
    QVERIFY(post.body.contains("%AC%F5%D4G")); // 紅隼 in Big5, percent-encoded

    const DemoSite::Request &check = requests[1];
    QCOMPARE(check.method, "GET");
    // The target is recorded as sent, and the full address is rebuilt from the Host header.
    QCOMPARE(check.target, "/?VerCheck");
    QCOMPARE(check.address, u"http://pixhaven.maker.test/?VerCheck"_s);
    QCOMPARE(check.header("User-Agent"), "Pixhaven v1.6.0.6");
    QVERIFY(check.body.isEmpty());

    // Clearing the log must succeed and leave it empty.
    QVERIFY(m_site->clearRequests());
    QVERIFY(m_site->requests().isEmpty());
}

void TestDemoSite::latencyHoldsEveryReplyBeforeItsHeaders()
{
    constexpr int LatencyMs = 400;
    constexpr int Clients = 8;
    // A site of its own that holds each reply for LatencyMs before its headers.
    DemoSite distant({u"--latency"_s, QString::number(LatencyMs)});
    QVERIFY(distant.isRunning());
    const QByteArray request = "GET " + albumAddress(u"Kestrel"_s, 1).toLatin1() +
                               " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";

    QElapsedTimer clock;
    // Timed from before the first connection, so every reply must take at least LatencyMs from
    // this point.
    clock.start();
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int k = 0; k < Clients; ++k) {
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost(QHostAddress::LocalHost, distant.port());
        QVERIFY(clients.back()->waitForConnected(10000));
        clients.back()->write(request);
        QVERIFY(clients.back()->waitForBytesWritten(10000));
    }
    // Control requests are not held: the log already shows every request waiting.
    QTRY_COMPARE(distant.requests().size(), Clients);
    for (const auto &client : clients) {
        // Waits for the first bytes unless some have already arrived.
        QVERIFY(client->bytesAvailable() > 0 || client->waitForReadyRead(30000));
        QVERIFY2(clock.elapsed() >= LatencyMs, "the headers came before the latency passed");
        QByteArray reply = client->readAll();
        // Reads to the close, which the request asked for.
        while (client->state() == QAbstractSocket::ConnectedState &&
               client->waitForReadyRead(30000))
            reply += client->readAll();
        reply += client->readAll();
        QVERIFY(reply.startsWith("HTTP/1.1 200"));
        // The held reply is still a full album page, with photos.
        QVERIFY(!readPhotos(QString::fromUtf8(bodyOf(reply))).isEmpty());
    }
    // Held side by side, not one after another (which would take Clients * LatencyMs).
    QVERIFY2(clock.elapsed() < Clients * LatencyMs, qPrintable(QString::number(clock.elapsed())));

    // A latency that is not a number is refused with exit code 2.
    QCOMPARE(QProcess::execute(QStringLiteral(PIXHAVEN_DEMO_SITE), {u"--latency"_s, u"soon"_s}), 2);
}

void TestDemoSite::stopsCleanlyOnSignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("stalledRequest");

    // SIGTERM and SIGINT both stop the site; the last row sends SIGTERM while a reply is held.
    QTest::newRow("SIGTERM") << int(SIGTERM) << false;
    QTest::newRow("SIGINT") << int(SIGINT) << false;
    QTest::newRow("SIGTERM during a stalled request") << int(SIGTERM) << true;
}

void TestDemoSite::stopsCleanlyOnSignal()
{
    QFETCH(int, signal);
    QFETCH(bool, stalledRequest);

    QProcess site;
    // Port 0 lets the site pick a free port.
    site.start(QStringLiteral(PIXHAVEN_DEMO_SITE), {u"--port"_s, u"0"_s});
    QVERIFY(site.waitForStarted());
    // The site's first output line announces its address.
    while (!site.canReadLine())
        QVERIFY(site.waitForReadyRead(30000));
    const quint16 port =
        quint16(QString::fromLatin1(site.readLine()).trimmed().section(u':', -1).toUInt());
    QVERIFY(port > 0);

    QTcpSocket stalled;
    if (stalledRequest) {
        const QByteArray address = "http://s2.pic.photoalbum.test/photos/kestrel/cover/1.jpg";
        // Sets a stall fault through the site's control host, with the picture address
        // percent-encoded as the address parameter.
        const QByteArray fault = rawExchange(
            port, "GET http://control.demo.test/faults?kind=stall&bytes=10&address=" +
                      QUrl::toPercentEncoding(QString::fromLatin1(address)) +
                      " HTTP/1.1\r\nHost: control.demo.test\r\nConnection: close\r\n\r\n");
        QVERIFY(fault.startsWith("HTTP/1.1 200"));
        stalled.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(stalled.waitForConnected(10000));
        stalled.write("GET " + address + " HTTP/1.1\r\nHost: x\r\n\r\n");
        // The first bytes show that the stalled reply is under way before the signal is sent.
        QVERIFY(stalled.waitForReadyRead(30000));
    }

    ::kill(pid_t(site.processId()), signal);
    // Even with a reply held, the site must stop within 30 seconds.
    QVERIFY(site.waitForFinished(30000));
    QCOMPARE(site.exitStatus(), QProcess::NormalExit);
    // The site must exit normally with code 0, not be killed by the signal.
    QCOMPARE(site.exitCode(), 0);
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, port);
    // After the stop nothing listens on the port any more.
    QVERIFY(!late.waitForConnected(2000));
}

// Creates the application the sockets, the event loops and QImage decoding need, then runs every
// test function.
QTEST_MAIN(TestDemoSite)
#include "tst_demosite.moc"

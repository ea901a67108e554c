#include "SiteServer.h"

#include "DemoImages.h"
#include "DemoWorld.h"
#include "SitePages.h"
#include "SiteSession.h"

#include "site/SiteAddresses.h"

#include <QScopeGuard>
#include <QUrl>

#include <chrono>
#include <thread>

#include <sys/socket.h>

#include <httplib.h>

using namespace Qt::StringLiterals;

namespace {

// Enough threads that stalled requests, replies held back by the latency and idle
// keep-alive connections never keep a request waiting for a thread: eight clients with
// six connections each still leave half of them free.
constexpr size_t ServerThreads = 128;
// Short, so that stopping does not wait long for idle connections.
constexpr time_t KeepAliveSeconds = 2;

// Header names that cpp-httplib adds to a request itself; not sent by the client.
const char *const LocalHeaders[] = {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"};

bool isLocalHeader(const std::string &name)
{
    for (const char *local : LocalHeaders) {
        if (name == local)
            return true;
    }
    return false;
}

QByteArray bytesOf(const std::string &text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

// The value of a query key ("id=Kestrel&book=3"), percent-decoded; empty when absent.
QString queryValue(const QString &query, const QString &key)
{
    for (const QString &pair : query.split(u'&')) {
        if (pair.startsWith(key + u'='))
            return QUrl::fromPercentEncoding(pair.mid(key.size() + 1).toLatin1());
    }
    return QString();
}

// A page number as the site reads it: missing or below 1 means page 1.
int pageNumber(const QString &text)
{
    return qMax(1, text.toInt());
}

QString hostOnly(const QString &authority)
{
    const qsizetype colon = authority.lastIndexOf(u':');
    return (colon < 0 ? authority : authority.left(colon)).toLower();
}

bool isPictureServer(const QString &host)
{
    return host.endsWith(u'.' + QLatin1String(SiteAddresses::PictureHost)) ||
           host == QLatin1String(SiteAddresses::PictureHost);
}

// The whole body as it is. Given whole, a text body would be compressed with Brotli at
// its slowest setting for any client that accepts it: a fifth of a second for a page of
// 60 photos, which a client's page reading would then measure. A body handed over by a
// provider of known length goes out uncompressed, straight from the reply's bytes.
void sendWhole(httplib::Response &response, const QByteArray &body, const std::string &type)
{
    if (body.isEmpty()) {
        response.set_content(std::string(), type);
        return;
    }
    response.set_content_provider(size_t(body.size()), type,
                                  [body](size_t offset, size_t length, httplib::DataSink &sink) {
                                      return sink.write(body.constData() + offset, length);
                                  });
}

// A body of `size` bytes made as it goes out, a piece at a time.
void sendPieces(httplib::Response &response, qint64 size,
                const std::function<QByteArray()> &nextPiece, const std::string &type)
{
    response.set_content_provider(
        size_t(size), type, [nextPiece](size_t, size_t, httplib::DataSink &sink) {
            const QByteArray piece = nextPiece();
            return !piece.isEmpty() && sink.write(piece.constData(), size_t(piece.size()));
        });
}

QString makerHost()
{
    return QUrl(QLatin1String(SiteAddresses::MakerService)).host();
}

} // namespace

// The request's host (without port, in lower case) and its path with the query, as
// sent (bytes kept as Latin-1 characters).
struct SiteServer::Target {
    QString host;
    QString path;

    QString address() const { return u"http://"_s + host + path; }

    static Target of(const httplib::Request &request)
    {
        const QString target = QString::fromLatin1(bytesOf(request.target));
        Target parsed;
        if (target.startsWith(u"http://"_s, Qt::CaseInsensitive)) {
            const QString rest = target.mid(7);
            qsizetype pathStart = rest.indexOf(u'/');
            const qsizetype queryStart = rest.indexOf(u'?');
            if (pathStart < 0 || (queryStart >= 0 && queryStart < pathStart))
                pathStart = queryStart;
            parsed.host = hostOnly(pathStart < 0 ? rest : rest.left(pathStart));
            parsed.path = pathStart < 0 ? u"/"_s : rest.mid(pathStart);
        } else {
            parsed.host = hostOnly(QString::fromLatin1(bytesOf(request.get_header_value("Host"))));
            parsed.path = target;
        }
        if (parsed.path.startsWith(u'?'))
            parsed.path.prepend(u'/');
        return parsed;
    }
};

SiteServer::SiteServer(MakerService maker, std::chrono::milliseconds latency, int busyAbove)
    : m_server(std::make_unique<httplib::Server>()), m_maker(std::move(maker)), m_latency(latency),
      m_busyAbove(busyAbove)
{
    m_server->new_task_queue = [] { return new httplib::ThreadPool(ServerThreads); };
    // Replies leave at once rather than waiting (with Nagle's algorithm) for the client's
    // delayed acknowledgement of the headers. Set on the listening socket, the option
    // holds for every connection it accepts.
    m_server->set_tcp_nodelay(true);
    // The library listens with a queue of 5 connections: a burst of new connections while
    // the machine is busy (a client opens six at once) overflows it, and each connection
    // turned away waits a second to try again. The listening socket is noted here and its
    // queue lengthened once it is bound.
    m_server->set_socket_options([this](socket_t socket) {
        httplib::default_socket_options(socket);
        m_listener = socket;
    });
    m_server->set_keep_alive_timeout(KeepAliveSeconds);
    m_server->set_keep_alive_max_count(1000);
    const auto handler = [this](const httplib::Request &request, httplib::Response &response) {
        handle(request, response);
    };
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);
}

SiteServer::~SiteServer() = default;

int SiteServer::bind(int port)
{
    const int bound = port == 0 ? m_server->bind_to_any_port("127.0.0.1")
                                : (m_server->bind_to_port("127.0.0.1", port) ? port : -1);
    // Listening again on a listening socket only changes the length of its queue.
    if (bound >= 0 && ::listen(m_listener, SOMAXCONN) != 0)
        return -1;
    return bound;
}

bool SiteServer::run()
{
    const bool served = m_server->listen_after_bind();
    m_ended = true;
    return served;
}

void SiteServer::stop()
{
    m_control.stop();
    // The server ignores a stop that comes before it has begun to serve: wait for that.
    while (!m_server->is_running() && !m_ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    m_server->stop();
}

void SiteServer::handle(const httplib::Request &request, httplib::Response &response)
{
    const Target target = Target::of(request);
    if (target.host == QLatin1String(SiteControl::Host)) {
        deliver(m_control.answer(target.path), target, response);
        return;
    }
    SiteControl::Request logged{bytesOf(request.method),
                                bytesOf(request.target),
                                target.address(),
                                {},
                                bytesOf(request.body)};
    for (const auto &[name, value] : request.headers) {
        if (!isLocalHeader(name))
            logged.headers.append({bytesOf(name), bytesOf(value)});
    }
    m_control.record(logged);
    const int serving = ++m_serving;
    const auto served = qScopeGuard([this] { --m_serving; });
    if (m_busyAbove > 0 && serving > m_busyAbove) {
        deliver(SiteReply::page(SitePages::errorPage(429, target.address()), 429), target,
                response);
        return;
    }
    if (m_latency.count() > 0)
        std::this_thread::sleep_for(m_latency);
    deliver(answer(request, target), target, response);
}

SiteReply SiteServer::answer(const httplib::Request &request, const Target &target) const
{
    if (target.host == QLatin1String(SiteAddresses::MainHost))
        return answerMainHost(request, target.path);
    if (target.host == makerHost())
        return m_maker.answer(target.path);
    if (isPictureServer(target.host))
        return answerPictureServer(target.address());
    return SiteReply::page(SitePages::errorPage(502, u"no such host: "_s + target.host), 502);
}

SiteReply SiteServer::answerMainHost(const httplib::Request &request, const QString &path) const
{
    const qsizetype mark = path.indexOf(u'?');
    const QString route = path.left(mark);
    const QString query = mark < 0 ? QString() : path.mid(mark + 1);
    const QString visitor = SiteSession::visitor(bytesOf(request.get_header_value("Cookie")));
    if (route == u"/" || route == u"/index.php")
        return SiteReply::page(SitePages::siteHomePage(visitor));
    if (route == u"/album/album.php")
        return answerAlbum(request, query);
    if (route == u"/album/show.php")
        return answerPhotoPage(request, query);
    if (route == u"/lib/login.php")
        return answerLogin(request);
    if (route.startsWith(u"/album/"_s) && mark < 0)
        return answerAlbumList(request, route.mid(7));
    return SiteReply::page(SitePages::errorPage(404, path), 404);
}

// An album page; a locked album shows its password form until the visitor holds its
// cookie. The password form posts to the album's own address.
SiteReply SiteServer::answerAlbum(const httplib::Request &request, const QString &query) const
{
    const int book = queryValue(query, u"book"_s).toInt();
    const DemoWorld::Album *album =
        DemoWorld::World::instance().findAlbum(queryValue(query, u"id"_s), book);
    if (album == nullptr)
        return SiteReply::page(SitePages::errorPage(404, u"album.php?"_s + query), 404);
    const QByteArray cookies = bytesOf(request.get_header_value("Cookie"));
    const QString visitor = SiteSession::visitor(cookies);
    const int page = pageNumber(queryValue(query, u"page"_s));
    if (request.method == "POST" && album->isLocked()) {
        const QByteArray typed = SiteSession::FormValue(bytesOf(request.body), "passwd");
        if (!SiteSession::isTyped(typed, album->password))
            return SiteReply::page(SitePages::passwordPage(*album, true));
        SiteReply reply = SiteReply::page(SitePages::albumPage(*album, page, visitor));
        reply.headers.append({"Set-Cookie", SiteSession::unlockCookie(*album)});
        return reply;
    }
    if (album->isLocked() && !SiteSession::isUnlocked(*album, cookies))
        return SiteReply::page(SitePages::passwordPage(*album, false));
    return SiteReply::page(SitePages::albumPage(*album, page, visitor));
}

SiteReply SiteServer::answerPhotoPage(const httplib::Request &request, const QString &query) const
{
    const DemoWorld::Album *album = nullptr;
    const DemoWorld::Photo *photo =
        DemoWorld::World::instance().findPhoto(queryValue(query, u"i"_s).toInt(), &album);
    if (photo == nullptr)
        return SiteReply::page(SitePages::errorPage(404, u"show.php?"_s + query), 404);
    if (album->isLocked() &&
        !SiteSession::isUnlocked(*album, bytesOf(request.get_header_value("Cookie"))))
        return SiteReply::page(SitePages::passwordPage(*album, false));
    return SiteReply::page(SitePages::photoPage(*album, *photo));
}

// "/album/<account>" and "/album/<account>&page=<n>": the account's album list.
SiteReply SiteServer::answerAlbumList(const httplib::Request &request, const QString &rest) const
{
    const qsizetype pageMark = rest.indexOf(u"&page="_s);
    const QString name = QUrl::fromPercentEncoding(rest.left(pageMark).toLatin1());
    const int page = pageMark < 0 ? 1 : pageNumber(rest.mid(pageMark + 6));
    const DemoWorld::Account *account = DemoWorld::World::instance().findAccount(name);
    if (account == nullptr)
        return SiteReply::page(SitePages::unknownAccountPage(name), 404);
    const QString visitor = SiteSession::visitor(bytesOf(request.get_header_value("Cookie")));
    return SiteReply::page(SitePages::albumListPage(*account, page, visitor));
}

// The login form: a session cookie and the user's name in blue when the name (letter
// case counting) and the password are right.
SiteReply SiteServer::answerLogin(const httplib::Request &request) const
{
    if (request.method != "POST")
        return SiteReply::page(SitePages::loginPage());
    const QByteArray body = bytesOf(request.body);
    const QString user = QString::fromUtf8(SiteSession::FormValue(body, "userid"));
    const QByteArray password = SiteSession::FormValue(body, "passwd");
    const DemoWorld::Account *account = DemoWorld::World::instance().findAccount(user);
    const bool accepted = account != nullptr && account->name == user &&
                          !account->loginPassword.isEmpty() &&
                          SiteSession::isTyped(password, account->loginPassword);
    SiteReply reply = SiteReply::page(SitePages::loginReply(user, accepted));
    reply.headers.append({"Set-Cookie", accepted ? SiteSession::sessionCookie(*account)
                                                 : SiteSession::endSessionCookie()});
    return reply;
}

SiteReply SiteServer::answerPictureServer(const QString &address) const
{
    const qsizetype mark = address.indexOf(u'?');
    const QString file = address.left(mark);
    const DemoWorld::Asset *asset = DemoWorld::World::instance().findAsset(file);
    if (asset == nullptr)
        return SiteReply::page(SitePages::errorPage(404, address), 404);
    if (!DemoImages::isStreamed(*asset))
        return SiteReply::File(DemoImages::bytes(file, *asset), DemoImages::contentType(*asset));
    SiteReply reply = SiteReply::File(QByteArray(), DemoImages::contentType(*asset));
    std::shared_ptr<DemoImages::PaddedJpeg> picture = DemoImages::stream(file, *asset);
    reply.streamedSize = picture->size();
    reply.nextPiece = [picture] { return picture->next(); };
    return reply;
}

// Sends the reply as it is, or as the fault switched on for its address spoils it.
void SiteServer::deliver(const SiteReply &reply, const Target &target, httplib::Response &response)
{
    const bool control = target.host == QLatin1String(SiteControl::Host);
    const std::optional<SiteControl::Fault> fault =
        control ? std::nullopt : m_control.takeFault(target.address());
    using Kind = SiteControl::Fault::Kind;
    if (fault && fault->kind == Kind::Delay)
        m_control.wait(*fault, fault->milliseconds);
    SiteReply sent =
        fault && fault->kind == Kind::Status
            ? SiteReply::page(SitePages::errorPage(fault->status, target.address()), fault->status)
            : reply;
    if (fault && fault->kind == Kind::Status && fault->retryAfter >= 0)
        sent.headers.append({"Retry-After", QByteArray::number(fault->retryAfter)});
    response.status = sent.status;
    for (const auto &[name, value] : sent.headers)
        response.set_header(name.toStdString(), value.toStdString());
    const std::string contentType = sent.contentType.toStdString();
    if (sent.nextPiece && !fault) {
        sendPieces(response, sent.streamedSize, sent.nextPiece, contentType);
        return;
    }
    if (!fault || (fault->kind != Kind::Cut && fault->kind != Kind::Stall)) {
        sendWhole(response, sent.body, contentType);
        return;
    }
    const QByteArray body = sent.body;
    const qint64 partLength =
        qBound<qint64>(0, fault->bytes < 0 ? body.size() / 2 : fault->bytes, body.size());
    const SiteControl::Fault taken = *fault;
    response.set_content_provider(
        size_t(body.size()), contentType,
        [this, body, partLength, taken](size_t, size_t, httplib::DataSink &sink) {
            if (partLength > 0)
                sink.write(body.constData(), size_t(partLength));
            if (taken.kind == Kind::Stall)
                m_control.wait(taken, taken.milliseconds);
            return false; // the connection closes with the body incomplete
        });
}

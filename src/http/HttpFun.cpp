#include "HttpFun.h"

#include "SiteAddresses.h"
#include "URLStruct.h"
#include "base/AlbumFun.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <optional>

namespace HttpFun {

namespace {

int stallTimeout = 60 * 1000;
int activeRequests = 0;

const QByteArray FormContentType = QByteArrayLiteral("application/x-www-form-urlencoded");
const QByteArray AlbumPasswordSubmit = QByteArrayLiteral("&submit=%E7%A2%BA%E5%AE%9A");
const QByteArray LoginLocation = QByteArrayLiteral("location=%2Findex.php&userid=");
const QByteArray LoginSubmit = QByteArrayLiteral("&submit=%E7%99%BB%E5%85%A5");

bool IsLoopback(const QString &host)
{
    return host == u"localhost" || QHostAddress(host).isLoopback();
}

// The proxy that the http_proxy variable names ("http://host:port", the scheme and the
// port optional); none when the variable is unset or empty.
std::optional<QNetworkProxy> ProxyFromVariable()
{
    QString value = qEnvironmentVariable("http_proxy");
    if (value.isEmpty())
        return std::nullopt;
    if (!value.contains(u"://"))
        value.prepend(u"http://");
    const QUrl url(value);
    if (url.host().isEmpty())
        return std::nullopt;
    const auto type =
        url.scheme() == u"socks5" ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy;
    return QNetworkProxy(type, url.host(), static_cast<quint16>(url.port(8080)), url.userName(),
                         url.password());
}

// The proxy of every request: the http_proxy variable when it is set, read at each
// request so that a change counts from the next one; else the system's configuration.
// On Linux that configuration comes from libproxy, which lets a desktop session's own
// setting take precedence over the variable; asking for the variable first keeps it in
// force everywhere. Loopback addresses are never proxied.
class ProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        if (IsLoopback(query.peerHostName()))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        if (const std::optional<QNetworkProxy> proxy = ProxyFromVariable())
            return {*proxy};
        return systemProxyForQuery(query);
    }
};

// The one manager of the process, with its in-memory cookie jar. It belongs to the
// application object and goes with it; there is none before an application exists.
QNetworkAccessManager *Manager()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager && QCoreApplication::instance()) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        manager->setProxyFactory(new ProxyFactory);
        manager->setCookieJar(new QNetworkCookieJar(manager));
        manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return manager;
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Whether a byte may stand as it is in a request target: printable ASCII other than the
// characters that would end or break the target ('#' would start a fragment).
bool TravelsAsIs(char c)
{
    static const QByteArray Excluded = QByteArrayLiteral("\"#<>[\\]^`{|}");
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7F && !Excluded.contains(c);
}

// The object path as it goes on the wire: its bytes in the ANSI code page, with every
// byte that a request line cannot carry (blanks, control and non-ASCII bytes, '#' and
// the like, a '%' that starts no escape) percent-encoded. Escapes already in the path
// are kept as they are; nothing is decoded.
QByteArray EncodeTarget(const QString &script)
{
    const QByteArray bytes = AlbumFun::ToAnsi(script);
    static const char Hex[] = "0123456789ABCDEF";
    QByteArray target;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        const bool escape = c == '%' && i + 2 < bytes.size() && IsHexDigit(bytes[i + 1]) &&
                            IsHexDigit(bytes[i + 2]);
        if (escape || (c != '%' && TravelsAsIs(c))) {
            target += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            target += '%';
            target += Hex[byte >> 4];
            target += Hex[byte & 0xF];
        }
    }
    return target;
}

// Where the request goes: Host at Port, with Script as the object path. Invalid when
// the address names no usable host or port.
QUrl RequestUrl(const QString &host, int port, const QString &script)
{
    const QByteArray aceHost = QUrl::toAce(host);
    if (aceHost.isEmpty() || port < 1 || port > 65535)
        return {};
    QByteArray encoded = "http://" + aceHost;
    if (port != 80)
        encoded += ':' + QByteArray::number(port);
    encoded += EncodeTarget(script);
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

QNetworkRequest MakeRequest(const QUrl &url, const QString &userAgent, const QString &referer)
{
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", AlbumFun::ToAnsi(userAgent));
    request.setRawHeader("Referer", AlbumFun::ToAnsi(referer));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    return request;
}

QNetworkRequest MakeFormRequest(const QUrl &url, const QString &referer)
{
    QNetworkRequest request = MakeRequest(url, QLatin1String(DefaultUserAgent), referer);
    request.setRawHeader("Content-Type", FormContentType);
    return request;
}

// A form value: the text's bytes in the ANSI code page, percent-encoded so that "&",
// "=", "+" and "%" reach the site as typed.
QByteArray FormValue(const QString &text)
{
    return AlbumFun::ToAnsi(text).toPercentEncoding();
}

enum class Ending { WholeBody, HeadersOnly };

struct Outcome {
    QByteArray body;
    int status = 0;
    bool complete = false;
    bool stalled = false;
    bool tooLarge = false; // the body grew past its limit: the reply was ended

    // Whether the request failed as an unreachable host does.
    bool failed() const { return stalled || tooLarge; }
};

// Errors that only restate the response's status: the body still arrived whole.
bool IsStatusError(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ContentAccessDenied &&
            error <= QNetworkReply::UnknownContentError &&
            error != QNetworkReply::ContentReSendError) ||
           error == QNetworkReply::ProtocolInvalidOperationError ||
           (error >= QNetworkReply::InternalServerError &&
            error <= QNetworkReply::UnknownServerError);
}

// Counts the call as in flight for as long as it waits.
class ActiveRequest {
public:
    ActiveRequest() { ++activeRequests; }
    ~ActiveRequest() { --activeRequests; }
    ActiveRequest(const ActiveRequest &) = delete;
    ActiveRequest &operator=(const ActiveRequest &) = delete;
};

// Whether a body of `size` bytes (or announced so) is past the limit.
bool PastLimit(qint64 size, qint64 bodyLimit)
{
    return bodyLimit != NoBodyLimit && size > bodyLimit;
}

// Waits in a local event loop, so window events and timers run meanwhile, until the
// reply ends, its final headers are in (HeadersOnly), nothing has arrived for the stall
// time-out, or the body (announced or received) is past `bodyLimit`. Everything lives in
// this frame, so a request started by a handler that runs meanwhile is independent of
// this one. A reply left unfinished is ended by deleting it.
Outcome Await(QNetworkReply *reply, Ending ending, qint64 bodyLimit)
{
    const ActiveRequest active;
    Outcome outcome;
    QEventLoop loop;
    QTimer stall;
    stall.setSingleShot(true);
    stall.setInterval(stallTimeout);
    const std::unique_ptr<QNetworkReply> owned(reply);

    const auto alive = [&stall] { stall.start(); };
    const auto tooLarge = [&] {
        outcome.tooLarge = true;
        loop.quit();
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        alive();
        outcome.body += reply->readAll();
        if (PastLimit(outcome.body.size(), bodyLimit))
            tooLarge();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        alive();
        if (IsRedirect(*reply))
            return;
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && PastLimit(announced.toLongLong(), bodyLimit))
            tooLarge();
        else if (ending == Ending::HeadersOnly && StatusCode(*reply) != 0)
            loop.quit();
    });
    QObject::connect(reply, &QNetworkReply::redirected, &loop, alive);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, alive);
    QObject::connect(reply, &QNetworkReply::uploadProgress, &loop, alive);
    QObject::connect(&stall, &QTimer::timeout, &loop, [&] {
        outcome.stalled = true;
        loop.quit();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);

    stall.start();
    if (!reply->isFinished())
        loop.exec();

    outcome.status = StatusCode(*reply);
    if (reply->isFinished() && !outcome.tooLarge) {
        outcome.body += reply->readAll();
        outcome.tooLarge = PastLimit(outcome.body.size(), bodyLimit);
        outcome.complete = EndedWhole(*reply);
    }
    return outcome;
}

enum class Redirects { Followed, Verified };

// Verified redirects wait for the caller's QNetworkReply::redirectAllowed().
QNetworkRequest WithRedirects(QNetworkRequest request, Redirects redirects)
{
    if (redirects == Redirects::Verified)
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::UserVerifiedRedirectPolicy);
    return request;
}

QNetworkReply *StartGetWithAgent(const QString &address, const QString &userAgent,
                                 Redirects redirects = Redirects::Followed)
{
    URLStruct record;
    record.SetURL(address);
    const QUrl url = RequestUrl(record.Host(), record.PortNumber(), record.Script());
    QNetworkAccessManager *manager = Manager();
    if (!url.isValid() || !manager)
        return nullptr;
    return manager->get(WithRedirects(MakeRequest(url, userAgent, record.Referer()), redirects));
}

Outcome Get(const QString &address, const QString &userAgent, Ending ending, qint64 bodyLimit)
{
    QNetworkReply *reply = StartGetWithAgent(address, userAgent);
    return reply ? Await(reply, ending, bodyLimit) : Outcome();
}

QNetworkReply *StartPost(const QUrl &url, const QString &referer, const QByteArray &body,
                         Redirects redirects = Redirects::Followed)
{
    QNetworkAccessManager *manager = Manager();
    if (!url.isValid() || !manager)
        return nullptr;
    return manager->post(WithRedirects(MakeFormRequest(url, referer), redirects), body);
}

QString Post(QNetworkReply *reply)
{
    if (!reply)
        return {};
    const Outcome outcome = Await(reply, Ending::WholeBody, PageBodyLimit);
    return outcome.failed() ? QString() : AlbumFun::Utf8ToText(outcome.body);
}

QNetworkReply *StartAlbumPasswordPostTo(const QString &address, const QString &password,
                                        Redirects redirects = Redirects::Followed)
{
    URLStruct record;
    record.SetURL(address);
    const QUrl url = RequestUrl(record.Host(), record.PortNumber(), record.Script());
    return StartPost(url, address, "passwd=" + FormValue(password) + AlbumPasswordSubmit,
                     redirects);
}

// The status code of the response as decimal digits; empty when none arrived.
QString HttpQueryHeader(const Outcome &outcome)
{
    return outcome.status == 0 ? QString() : QString::number(outcome.status);
}

} // namespace

HttpResult HttpGet(const QString &address, qint64 bodyLimit)
{
    const Outcome outcome =
        Get(address, QLatin1String(DefaultUserAgent), Ending::WholeBody, bodyLimit);
    if (outcome.failed())
        return {};
    return {outcome.body, outcome.status, outcome.complete};
}

QByteArray HttpGetBytes(const QString &address, qint64 bodyLimit)
{
    return HttpGet(address, bodyLimit).body;
}

QString HttpGetText(const QString &address, const QString &userAgent, qint64 bodyLimit)
{
    const QString agent = userAgent.isEmpty() ? QLatin1String(DefaultUserAgent) : userAgent;
    const Outcome outcome = Get(address, agent, Ending::WholeBody, bodyLimit);
    return outcome.failed() ? QString() : AlbumFun::Utf8ToText(outcome.body);
}

QString HttpGetStatus(const QString &address)
{
    const Outcome outcome =
        Get(address, QLatin1String(DefaultUserAgent), Ending::HeadersOnly, NoBodyLimit);
    return outcome.failed() ? QString() : HttpQueryHeader(outcome);
}

QString HttpPostAlbumPassword(const QString &address, const QString &password)
{
    return Post(StartAlbumPasswordPostTo(address, password));
}

QString HttpLogin(const QString &userName, const QString &password)
{
    const QString host = QLatin1String(SiteAddresses::MainHost);
    const QUrl url = RequestUrl(host, 80, QStringLiteral("/lib/login.php"));
    const QString referer = QStringLiteral("http://") + host + QStringLiteral("/index.php");
    return Post(StartPost(url, referer,
                          LoginLocation + FormValue(userName) + "&passwd=" + FormValue(password) +
                              LoginSubmit));
}

QUrl RequestUrlOf(const QString &address)
{
    URLStruct record;
    record.SetURL(address);
    return RequestUrl(record.Host(), record.PortNumber(), record.Script());
}

bool LoginSucceeded(const QString &reply, const QString &userName)
{
    return reply.contains(QStringLiteral("color=blue>") + userName + QStringLiteral("</font>"));
}

QNetworkReply *StartGet(const QString &address)
{
    return StartGetWithAgent(address, QLatin1String(DefaultUserAgent), Redirects::Verified);
}

QNetworkReply *StartAlbumPasswordPost(const QString &address, const QString &password)
{
    return StartAlbumPasswordPostTo(address, password, Redirects::Verified);
}

int StatusCode(const QNetworkReply &reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool IsRedirect(const QNetworkReply &reply)
{
    static const QList<int> Followed = {301, 302, 303, 305, 307, 308};
    return Followed.contains(StatusCode(reply)) && reply.hasRawHeader("Location");
}

bool EndedWhole(const QNetworkReply &reply)
{
    const QNetworkReply::NetworkError error = reply.error();
    return reply.isFinished() && StatusCode(reply) != 0 &&
           (error == QNetworkReply::NoError || IsStatusError(error));
}

void SetStallTimeout(int milliseconds)
{
    stallTimeout = milliseconds;
}

int StallTimeout()
{
    return stallTimeout;
}

int ActiveRequests()
{
    return activeRequests;
}

} // namespace HttpFun

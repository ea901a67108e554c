#include "HttpFun.h"

#include "AddressCheck.h"
#include "CurlMulti.h"
#include "CurlReply.h"
#include "SiteAddresses.h"
#include "URLStruct.h"
#include "base/AlbumFun.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <optional>

namespace HttpFun {

namespace {

int stallTimeout = 60 * 1000;

const QByteArray FormContentType = QByteArrayLiteral("application/x-www-form-urlencoded");
const QByteArray AlbumPasswordSubmit = QByteArrayLiteral("&submit=%E7%A2%BA%E5%AE%9A");
const QByteArray LoginLocation = QByteArrayLiteral("location=%2Findex.php&userid=");
const QByteArray LoginSubmit = QByteArrayLiteral("&submit=%E7%99%BB%E5%85%A5");

bool IsLoopback(const QString &host)
{
    return host == u"localhost" || QHostAddress(host).isLoopback();
}

// The proxy that the variable's value names ("http://host:port", the scheme and the port
// optional); none when it is empty.
std::optional<QNetworkProxy> ProxyNamed(QString value)
{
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

// The proxy that the http_proxy variable names, read at every call; the value is taken
// apart again only when it changed.
std::optional<QNetworkProxy> ProxyFromVariable()
{
    thread_local QString lastValue;
    thread_local std::optional<QNetworkProxy> lastProxy;
    const QString value = qEnvironmentVariable("http_proxy");
    if (value != lastValue) {
        lastProxy = ProxyNamed(value);
        lastValue = value;
    }
    return lastProxy;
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

// Where the request goes: Host at Port by the scheme, with Script as the object path.
// Invalid when the address names no usable host or port; a scheme that no request is
// made with stays in the address, for the caller to refuse.
QUrl RequestUrl(const URLStruct &record)
{
    const QByteArray aceHost = QUrl::toAce(record.Host());
    const int port = record.PortNumber();
    const bool defaultPort = port == URLStruct::DefaultPort(record.Scheme());
    if (aceHost.isEmpty() || (!defaultPort && (port < 1 || port > 65535)))
        return {};
    QByteArray encoded = record.Scheme().toLatin1() + "://" + aceHost;
    if (!defaultPort)
        encoded += ':' + QByteArray::number(port);
    encoded += EncodeTarget(record.Script());
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

// Whether a request may be made to the address: only http and https are ever asked for.
bool IsFetched(const QUrl &url)
{
    return url.isValid() && AddressCheck::IsFetchedScheme(url.scheme());
}

QNetworkRequest MakeRequest(const QUrl &url, const QString &userAgent, const QString &referer)
{
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", AlbumFun::ToAnsi(userAgent));
    request.setRawHeader("Referer", AlbumFun::ToAnsi(referer));
    request.setRawHeader("Cache-Control", "no-cache");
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

// Redirects wait for the caller's QNetworkReply::redirectAllowed(), so that the caller
// can look at each new address before anything is sent there.
QNetworkRequest Verified(QNetworkRequest request)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    return request;
}

QNetworkReply *StartPost(const QUrl &url, const QString &referer, const QByteArray &body)
{
    QNetworkAccessManager *manager = Manager();
    if (!IsFetched(url) || !manager)
        return nullptr;
    return manager->post(Verified(MakeFormRequest(url, referer)), body);
}

// A GET with the User-Agent given; none when no request may be made to the target.
std::optional<QNetworkRequest> GetRequest(const Target &target, const QString &userAgent)
{
    if (!IsFetched(target.url) || !Manager())
        return std::nullopt;
    return MakeRequest(target.url, userAgent, target.referer);
}

} // namespace

QUrl RequestUrlOf(const QString &address)
{
    URLStruct record;
    record.SetURL(address);
    return RequestUrl(record);
}

Target TargetOf(const QString &address)
{
    URLStruct record;
    record.SetURL(address);
    return {RequestUrl(record), record.Referer()};
}

QNetworkReply *StartGet(const Target &target, const QString &userAgent)
{
    const std::optional<QNetworkRequest> request = GetRequest(target, userAgent);
    return request ? Manager()->get(Verified(*request)) : nullptr;
}

QNetworkReply *StartDownload(const Target &target)
{
    const std::optional<QNetworkRequest> request =
        GetRequest(target, QLatin1String(DefaultUserAgent));
    CurlMulti *multi = CurlMulti::Instance();
    return request && multi ? new CurlReply(*request, *Manager(), *multi) : nullptr;
}

QNetworkReply *StartAlbumPasswordPost(const QString &address, const QString &password)
{
    return StartPost(RequestUrlOf(address), address,
                     "passwd=" + FormValue(password) + AlbumPasswordSubmit);
}

QNetworkReply *StartLogin(const QString &userName, const QString &password)
{
    const QString site = SiteAddresses::MainSite();
    return StartPost(
        RequestUrlOf(site + QStringLiteral("/lib/login.php")), site + QStringLiteral("/index.php"),
        LoginLocation + FormValue(userName) + "&passwd=" + FormValue(password) + LoginSubmit);
}

bool LoginSucceeded(const QString &reply, const QString &userName)
{
    return reply.contains(QStringLiteral("color=blue>") + userName + QStringLiteral("</font>"));
}

int StatusCode(const QNetworkReply &reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool IsFollowedStatus(int status)
{
    static const QList<int> Followed = {301, 302, 303, 305, 307, 308};
    return Followed.contains(status);
}

bool IsRedirect(const QNetworkReply &reply)
{
    return IsFollowedStatus(StatusCode(reply)) && reply.hasRawHeader("Location");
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

} // namespace HttpFun

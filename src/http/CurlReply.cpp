#include "CurlReply.h"

#include "CurlMulti.h"
#include "HttpFun.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QPointer>

#include <cstring>

namespace {

constexpr int MaxRedirects = 50;
// Bytes that libcurl hands over at a time: big bodies come in few pieces.
constexpr long PieceBytes = 64 * 1024;
// Bytes already read that are dropped from the front of the buffer at once.
constexpr qsizetype CompactBytes = 256 * 1024;

// The error as the network manager names it, for what goes wrong on the way; a reply
// with a status and its whole body has none.
QNetworkReply::NetworkError ErrorOf(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QNetworkReply::ProxyNotFoundError;
    case CURLE_COULDNT_RESOLVE_HOST:
        return QNetworkReply::HostNotFoundError;
    case CURLE_COULDNT_CONNECT:
        return QNetworkReply::ConnectionRefusedError;
    case CURLE_OPERATION_TIMEDOUT:
        return QNetworkReply::TimeoutError;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
        return QNetworkReply::SslHandshakeFailedError;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
        return QNetworkReply::RemoteHostClosedError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

// The proxy as libcurl names it: "" for none.
QByteArray ProxyAddress(const QNetworkProxy &proxy)
{
    QUrl url;
    switch (proxy.type()) {
    case QNetworkProxy::HttpProxy:
    case QNetworkProxy::HttpCachingProxy:
        url.setScheme(QStringLiteral("http"));
        break;
    case QNetworkProxy::Socks5Proxy:
        url.setScheme(QStringLiteral("socks5h")); // the proxy looks the host name up
        break;
    default:
        return QByteArray("");
    }
    url.setHost(proxy.hostName());
    url.setPort(proxy.port());
    return url.toEncoded();
}

} // namespace

CurlReply::CurlReply(const QNetworkRequest &request, QNetworkAccessManager &manager,
                     CurlMulti &multi)
    : QNetworkReply(&multi), m_multi(multi), m_manager(manager), m_easy(multi.takeHandle())
{
    setRequest(request);
    setOperation(QNetworkAccessManager::GetOperation);
    setUrl(request.url());
    open(QIODevice::ReadOnly);
    for (const QByteArray &name : request.rawHeaderList())
        m_headersOut =
            curl_slist_append(m_headersOut, (name + ": " + request.rawHeader(name)).constData());
    curl_easy_setopt(m_easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headersOut);
    curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(m_easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_easy, CURLOPT_BUFFERSIZE, PieceBytes);
    curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_error);
    curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &CurlReply::onHeader);
    curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &CurlReply::onBody);
    curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
    connect(this, &QNetworkReply::redirectAllowed, this, &CurlReply::follow);
    start();
}

CurlReply::~CurlReply()
{
    m_multi.remove(this);
    m_multi.giveBack(m_easy);
    curl_slist_free_all(m_headersOut);
}

// Sends the request for url(), anew after a redirect.
void CurlReply::start()
{
    m_headersIn.clear();
    m_redirect.clear();
    m_error[0] = '\0';
    curl_easy_setopt(m_easy, CURLOPT_URL, url().toEncoded().constData());
    useProxy();
    useCookies();
    m_multi.add(this);
}

void CurlReply::useProxy()
{
    QNetworkProxy proxy(QNetworkProxy::NoProxy);
    if (QNetworkProxyFactory *factory = m_manager.proxyFactory()) {
        const QList<QNetworkProxy> proxies = factory->queryProxy(QNetworkProxyQuery(url()));
        if (!proxies.isEmpty())
            proxy = proxies.constFirst();
    }
    curl_easy_setopt(m_easy, CURLOPT_PROXY, ProxyAddress(proxy).constData());
    // The factory has the last word: no_proxy and the like are not read again.
    curl_easy_setopt(m_easy, CURLOPT_NOPROXY, "");
    const QByteArray user = proxy.user().toUtf8();
    const QByteArray password = proxy.password().toUtf8();
    curl_easy_setopt(m_easy, CURLOPT_PROXYUSERNAME, user.isEmpty() ? nullptr : user.constData());
    curl_easy_setopt(m_easy, CURLOPT_PROXYPASSWORD,
                     password.isEmpty() ? nullptr : password.constData());
}

void CurlReply::useCookies()
{
    QByteArray cookies;
    if (QNetworkCookieJar *jar = m_manager.cookieJar()) {
        for (const QNetworkCookie &cookie : jar->cookiesForUrl(url())) {
            if (!cookies.isEmpty())
                cookies += "; ";
            cookies += cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
        }
    }
    curl_easy_setopt(m_easy, CURLOPT_COOKIE, cookies.isEmpty() ? nullptr : cookies.constData());
}

size_t CurlReply::onHeader(char *data, size_t size, size_t count, void *self)
{
    static_cast<CurlReply *>(self)->takeHeader(QByteArrayView(data, qsizetype(size * count)));
    return size * count;
}

// Lines of one response: its status line, its headers and the blank line that ends
// them. An interim response (1xx) is followed by the real one.
void CurlReply::takeHeader(QByteArrayView line)
{
    line = line.trimmed();
    if (line.startsWith("HTTP/")) {
        m_headersIn.clear();
        return;
    }
    if (!line.isEmpty()) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            m_headersIn.append({line.first(colon).trimmed().toByteArray(),
                                line.sliced(colon + 1).trimmed().toByteArray()});
        return;
    }
    long status = 0;
    curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 || status == 0)
        headersEnded(int(status));
}

void CurlReply::headersEnded(int status)
{
    keepCookies();
    m_redirect = redirectTarget(status);
    if (!m_redirect.isEmpty())
        return;
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
    for (const auto &[name, value] : std::as_const(m_headersIn)) {
        const QByteArray earlier = rawHeader(name);
        setRawHeader(name, earlier.isEmpty() ? value : earlier + ", " + value);
    }
    tell(MetaData);
}

void CurlReply::keepCookies()
{
    QNetworkCookieJar *jar = m_manager.cookieJar();
    for (const auto &[name, value] : std::as_const(m_headersIn)) {
        if (jar && name.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
            jar->setCookiesFromUrl(QNetworkCookie::parseCookies(value), url());
    }
}

// Where a redirect leads; empty when the response is no redirect that is followed.
QUrl CurlReply::redirectTarget(int status) const
{
    if (!HttpFun::IsFollowedStatus(status) || m_redirects >= MaxRedirects)
        return {};
    for (const auto &[name, value] : m_headersIn) {
        if (name.compare("Location", Qt::CaseInsensitive) == 0) {
            const QUrl target = url().resolved(QUrl::fromEncoded(value));
            return target.isValid() ? target : QUrl();
        }
    }
    return {};
}

// What arrives is kept until it is read, up to the read buffer size; past it libcurl
// holds the piece and stops reading the socket until there is room again.
size_t CurlReply::onBody(char *data, size_t size, size_t count, void *self)
{
    auto *reply = static_cast<CurlReply *>(self);
    const auto bytes = qsizetype(size * count);
    if (!reply->m_redirect.isEmpty())
        return size_t(bytes);
    if (reply->full()) {
        reply->m_paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    reply->m_body.append(data, bytes);
    reply->tell(Data);
    return size_t(bytes);
}

void CurlReply::ended(CURLcode code)
{
    if (code == CURLE_OK && !m_redirect.isEmpty()) {
        tell(Redirect);
        return;
    }
    if (code != CURLE_OK)
        setError(ErrorOf(code),
                 QString::fromLocal8Bit(m_error[0] ? m_error : curl_easy_strerror(code)));
    setFinished(true);
    tell(Finished);
}

void CurlReply::follow()
{
    if (m_redirect.isEmpty() || isFinished())
        return;
    ++m_redirects;
    setUrl(m_redirect);
    start();
}

void CurlReply::tell(int news)
{
    m_news |= news;
    m_multi.tell(this);
}

void CurlReply::deliverNews()
{
    const QPointer<CurlReply> alive(this);
    const int news = std::exchange(m_news, 0);
    if (news & MetaData) {
        Q_EMIT metaDataChanged();
        if (!alive)
            return;
    }
    if ((news & Data) && bytesAvailable() > 0) {
        Q_EMIT readyRead();
        if (!alive)
            return;
    }
    if (news & Redirect)
        Q_EMIT redirected(m_redirect);
    else if (news & Finished)
        Q_EMIT finished();
}

qint64 CurlReply::bytesAvailable() const
{
    return held() + QNetworkReply::bytesAvailable();
}

qint64 CurlReply::readData(char *data, qint64 maxSize)
{
    const qint64 count = qMin(maxSize, held());
    if (count == 0 && isFinished())
        return -1;
    std::memcpy(data, m_body.constData() + m_taken, size_t(count));
    m_taken += count;
    if (m_taken == m_body.size()) {
        m_body.resize(0);
        m_taken = 0;
    } else if (m_taken >= CompactBytes) {
        m_body.remove(0, m_taken);
        m_taken = 0;
    }
    resumeIfRoom();
    return count;
}

void CurlReply::setReadBufferSize(qint64 size)
{
    QNetworkReply::setReadBufferSize(size);
    resumeIfRoom();
}

// The read buffer size (none: no limit) is reached.
bool CurlReply::full() const
{
    return readBufferSize() > 0 && held() >= readBufferSize();
}

void CurlReply::resumeIfRoom()
{
    if (!m_paused || full())
        return;
    m_paused = false;
    curl_easy_pause(m_easy, CURLPAUSE_CONT);
}

void CurlReply::abort()
{
    if (isFinished())
        return;
    m_multi.remove(this);
    setError(OperationCanceledError, QStringLiteral("Operation canceled"));
    setFinished(true);
    Q_EMIT finished();
}

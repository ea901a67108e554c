#include "CurlReply.h"

#include "AddressCheck.h"
#include "CurlMulti.h"
#include "ProxyChoice.h"
#include "RedirectRule.h"

#include <QHostAddress>
#include <QNetworkCookie>
#include <QPointer>

#include <sys/socket.h>

#include <cstring>

namespace {

// Bytes that libcurl hands over at a time: big bodies come in few pieces.
constexpr long PieceBytes = 64 * 1024;
// Bytes already read that are dropped from the front of the buffer at once.
constexpr qsizetype CompactBytes = 256 * 1024;

// The error as the network reply names it, for what goes wrong on the way; a reply with
// a status and its whole body has none.
QNetworkReply::NetworkError errorOf(CURLcode code)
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

// Why the transfer failed, in libcurl's words; a body that cannot be decoded is named as
// such, so that it is never taken for a fault of the disk.
QString reasonOf(CURLcode code, const char *details)
{
    const QString words = QString::fromLocal8Bit(details[0] ? details : curl_easy_strerror(code));
    return code == CURLE_BAD_CONTENT_ENCODING ? QStringLiteral("回應的壓縮資料無法解開：") + words
                                              : words;
}

} // namespace

CurlReply::CurlReply(const Outgoing &outgoing, CurlMulti &multi)
    : QNetworkReply(&multi), m_multi(multi), m_easy(multi.takeHandle()), m_form(outgoing.form)
{
    setRequest(outgoing.request);
    setOperation(m_form ? QNetworkAccessManager::PostOperation
                        : QNetworkAccessManager::GetOperation);
    setUrl(outgoing.request.url());
    open(QIODevice::ReadOnly);
    set(CURLOPT_PRIVATE, this);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    // A file is asked for as it is stored; either way a compressed body is decoded.
    set(CURLOPT_ACCEPT_ENCODING, outgoing.compressed ? "gzip, deflate" : "identity");
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_BUFFERSIZE, PieceBytes);
    set(CURLOPT_ERRORBUFFER, m_error);
    set(CURLOPT_RESOLVE, multi.resolved());
    set(CURLOPT_OPENSOCKETFUNCTION, &CurlReply::onOpenSocket);
    set(CURLOPT_OPENSOCKETDATA, this);
    set(CURLOPT_HEADERFUNCTION, &CurlReply::onHeader);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_WRITEFUNCTION, &CurlReply::onBody);
    set(CURLOPT_WRITEDATA, this);
    start();
}

CurlReply::~CurlReply()
{
    m_multi.remove(this);
    m_multi.giveBack(m_easy);
    curl_slist_free_all(m_headersOut);
}

// Sends the request for url(), anew after a redirect, unless the address is refused.
void CurlReply::start()
{
    m_head.clear();
    m_redirect.clear();
    m_refusedConnection.clear();
    m_error[0] = '\0';
    if (AddressCheck::isRefusedAddress(url())) {
        refuse(url().toString());
        return;
    }
    set(CURLOPT_URL, url().toEncoded().constData());
    if (m_form) {
        set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_form->size()));
        set(CURLOPT_COPYPOSTFIELDS, m_form->constData());
    } else {
        set(CURLOPT_HTTPGET, 1L);
    }
    sendHeaders();
    useProxy();
    useCookies();
    const QString refusal = m_setupFailure.isEmpty() ? m_multi.add(this) : m_setupFailure;
    if (!refusal.isEmpty())
        fail(refusal);
}

// The request's headers; a GET made of a post by a redirect goes without the form's type.
// A form goes at once, without waiting for the server to ask for it.
void CurlReply::sendHeaders()
{
    curl_slist_free_all(std::exchange(m_headersOut, nullptr));
    for (const QByteArray &name : request().rawHeaderList()) {
        if (m_form || name.compare("Content-Type", Qt::CaseInsensitive) != 0)
            m_headersOut = curl_slist_append(m_headersOut,
                                             (name + ": " + request().rawHeader(name)).constData());
    }
    if (m_form)
        m_headersOut = curl_slist_append(m_headersOut, "Expect:");
    set(CURLOPT_HTTPHEADER, m_headersOut);
}

void CurlReply::useProxy()
{
    const QByteArray proxy = ProxyChoice::proxyFor(url());
    m_proxied = !proxy.isEmpty();
    set(CURLOPT_PROXY, proxy.constData());
    // The choice is made: no_proxy and the like are not read again.
    set(CURLOPT_NOPROXY, "");
}

void CurlReply::useCookies()
{
    QByteArray cookies;
    for (const QNetworkCookie &cookie : m_multi.cookies().cookiesForUrl(url())) {
        if (!cookies.isEmpty())
            cookies += "; ";
        cookies += cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
    }
    m_sentCookies = !cookies.isEmpty();
    set(CURLOPT_COOKIE, cookies.isEmpty() ? nullptr : cookies.constData());
}

// Every connection libcurl makes comes here with the address the name led to. Through a
// proxy, the connection goes to the proxy the user chose.
curl_socket_t CurlReply::onOpenSocket(void *self, curlsocktype, curl_sockaddr *address)
{
    auto *reply = static_cast<CurlReply *>(self);
    if (!reply->m_proxied) {
        const QHostAddress to(&address->addr);
        if (AddressCheck::isRefusedConnection(to)) {
            if (reply->m_refusedConnection.isEmpty())
                reply->m_refusedConnection = to.toString();
            return CURL_SOCKET_BAD;
        }
    }
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

size_t CurlReply::onHeader(char *data, size_t size, size_t count, void *self)
{
    const bool taken =
        static_cast<CurlReply *>(self)->takeHeader(QByteArrayView(data, qsizetype(size * count)));
    return taken ? size * count : 0;
}

// Lines of one response: its status line, its headers and the blank line that ends
// them. An interim response (1xx) is followed by the real one. False ends the transfer.
bool CurlReply::takeHeader(QByteArrayView line)
{
    line = line.trimmed();
    if (line.startsWith("HTTP/")) {
        m_head.clear();
        return true;
    }
    if (!line.isEmpty()) {
        m_head.add(line);
        return true;
    }
    long status = 0;
    curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
    return (status < 200 && status != 0) || headersEnded(int(status));
}

// False when the response cannot be trusted: what arrives of its body is no body.
bool CurlReply::headersEnded(int status)
{
    keepCookies();
    const ResponseHead::Length length = m_head.contentLength();
    if (!length.error.isEmpty()) {
        m_malformed = length.error;
        return false;
    }
    m_redirect = redirectTarget(status);
    m_redirectStatus = status;
    if (!m_redirect.isEmpty())
        return true;
    m_length = m_head.isEncoded() ? -1 : length.bytes;
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
    for (const auto &[name, value] : m_head.headers()) {
        const QByteArray earlier = rawHeader(name);
        setRawHeader(name, earlier.isEmpty() ? value : earlier + ", " + value);
    }
    tell(MetaData);
    return true;
}

void CurlReply::keepCookies()
{
    for (const auto &[name, value] : m_head.headers()) {
        if (name.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
            m_multi.cookies().setCookiesFromUrl(QNetworkCookie::parseCookies(value), url());
    }
}

// Where a redirect leads; empty when the response is no redirect that is followed.
QUrl CurlReply::redirectTarget(int status) const
{
    const QByteArray location = m_head.first("Location");
    if (!RedirectRule::isFollowedStatus(status) || location.isEmpty())
        return {};
    const QUrl target = url().resolved(QUrl::fromEncoded(location));
    return target.isValid() ? target : QUrl();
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
    if (!m_malformed.isEmpty())
        finish(ProtocolFailure, m_malformed);
    else if (code == CURLE_COULDNT_CONNECT && !m_refusedConnection.isEmpty())
        refuse(QStringLiteral("%1（%2 位於 %3）")
                   .arg(url().toString(), url().host(), m_refusedConnection));
    else if (code != CURLE_OK)
        finish(errorOf(code), reasonOf(code, m_error));
    else if (!m_redirect.isEmpty())
        follow();
    else
        finish(NoError, QString());
}

// The next hop, if the redirect rule lets the request go on.
void CurlReply::follow()
{
    const bool carriesSecret = m_form.has_value() || m_sentCookies;
    const QString refusal = RedirectRule::refusal(url(), m_redirect, m_redirects, carriesSecret);
    if (!refusal.isEmpty()) {
        finish(ProtocolFailure, refusal);
        return;
    }
    ++m_redirects;
    if (RedirectRule::dropsForm(m_redirectStatus))
        m_form.reset();
    setUrl(m_redirect);
    tell(Redirect);
    start();
}

void CurlReply::refuse(const QString &what)
{
    m_refused = what;
    finish(ContentAccessDenied, QStringLiteral("拒絕連往此網址：") + what);
}

void CurlReply::fail(const QString &why)
{
    if (isFinished())
        return;
    m_multi.remove(this);
    finish(UnknownNetworkError, why);
}

void CurlReply::finish(NetworkError error, const QString &why)
{
    if (error != NoError)
        setError(error, why);
    setFinished(true);
    tell(Finished);
}

void CurlReply::tell(int news)
{
    m_news |= news;
    m_multi.tell(this);
}

// News that comes while the listener hears the last is told once it has returned.
void CurlReply::deliverNews()
{
    if (m_inListener)
        return;
    const QPointer<CurlReply> alive(this);
    m_inListener = true;
    const int news = std::exchange(m_news, 0);
    if (news & MetaData)
        Q_EMIT metaDataChanged();
    if (alive && (news & Redirect))
        Q_EMIT redirected(url());
    if (alive && (news & Data) && bytesAvailable() > 0)
        Q_EMIT readyRead();
    if (alive && (news & Finished))
        Q_EMIT finished();
    if (!alive)
        return;
    m_inListener = false;
    if (m_news != 0)
        m_multi.tell(this);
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
    if (const CURLcode code = curl_easy_pause(m_easy, CURLPAUSE_CONT); code != CURLE_OK)
        fail(QString::fromUtf8(curl_easy_strerror(code)));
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

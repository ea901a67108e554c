#include "HttpFun.h"

#include "CurlMulti.h"
#include "CurlReply.h"
#include "URLStruct.h"
#include "base/AlbumFun.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace HttpFun {

namespace {

const QByteArray FormContentType = QByteArrayLiteral("application/x-www-form-urlencoded");

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Whether a byte may stand as it is in a request target: printable ASCII other than the
// characters that would end or break the target ('#' would start a fragment).
bool travelsAsIs(char c)
{
    static const QByteArray Excluded = QByteArrayLiteral("\"#<>[\\]^`{|}");
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7F && !Excluded.contains(c);
}

// The object path as it goes on the wire: its bytes in the ANSI code page, with every
// byte that a request line cannot carry (blanks, control and non-ASCII bytes, '#' and
// the like, a '%' that starts no escape) percent-encoded. Escapes already in the path
// are kept as they are; nothing is decoded.
QByteArray encodeTarget(const QString &script)
{
    const QByteArray bytes = AlbumFun::ToAnsi(script);
    static const char Hex[] = "0123456789ABCDEF";
    QByteArray target;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        const bool escape = c == '%' && i + 2 < bytes.size() && isHexDigit(bytes[i + 1]) &&
                            isHexDigit(bytes[i + 2]);
        if (escape || (c != '%' && travelsAsIs(c))) {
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
QUrl requestUrl(const URLStruct &record)
{
    const QByteArray aceHost = QUrl::toAce(record.Host());
    const int port = record.PortNumber();
    const bool defaultPort = port == URLStruct::DefaultPort(record.Scheme());
    if (aceHost.isEmpty() || (!defaultPort && (port < 1 || port > 65535)))
        return {};
    QByteArray encoded = record.Scheme().toLatin1() + "://" + aceHost;
    if (!defaultPort)
        encoded += ':' + QByteArray::number(port);
    encoded += encodeTarget(record.Script());
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

QNetworkRequest makeRequest(const QUrl &url, const QString &userAgent, const QString &referer)
{
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", AlbumFun::ToAnsi(userAgent));
    request.setRawHeader("Referer", AlbumFun::ToAnsi(referer));
    request.setRawHeader("Cache-Control", "no-cache");
    return request;
}

// The request sent, when the address names a usable host; the multi handle is there as
// soon as an application is.
CurlReply *start(CurlReply::Outgoing outgoing)
{
    CurlMulti *multi = CurlMulti::instance();
    if (!outgoing.request.url().isValid() || !multi)
        return nullptr;
    return new CurlReply(outgoing, *multi);
}

} // namespace

QUrl RequestUrlOf(const QString &address)
{
    URLStruct record;
    record.SetURL(address);
    return requestUrl(record);
}

Target TargetOf(const QString &address)
{
    URLStruct record;
    record.SetURL(address);
    return {requestUrl(record), record.Referer()};
}

CurlReply *StartGet(const Target &target, const QString &userAgent)
{
    return start({makeRequest(target.url, userAgent, target.referer), std::nullopt, true});
}

CurlReply *StartDownload(const Target &target, qint64 from, const QByteArray &validator)
{
    QNetworkRequest request =
        makeRequest(target.url, QLatin1String(DefaultUserAgent), target.referer);
    if (from > 0 && !validator.isEmpty()) {
        request.setRawHeader("Range", "bytes=" + QByteArray::number(from) + '-');
        request.setRawHeader("If-Range", validator);
    }
    return start({request, std::nullopt, false});
}

CurlReply *StartPost(const QString &address, const QString &referer, const QByteArray &body)
{
    QNetworkRequest request =
        makeRequest(RequestUrlOf(address), QLatin1String(DefaultUserAgent), referer);
    request.setRawHeader("Content-Type", FormContentType);
    return start({request, body, true});
}

QByteArray FormValue(const QString &text)
{
    return AlbumFun::ToAnsi(text).toPercentEncoding();
}

int StatusCode(const QNetworkReply &reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool EndedWhole(const QNetworkReply &reply)
{
    return reply.isFinished() && StatusCode(reply) != 0 && reply.error() == QNetworkReply::NoError;
}

} // namespace HttpFun

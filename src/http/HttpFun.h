#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

class CurlReply;
class QNetworkReply;

// How every HTTP request of the program is made; Transfer drives them. Every one is a
// CurlReply, under its one set of rules (address rule, proxy, cookies, redirects).
//
// A request goes to the address's host and port with its object path (URLStruct) in
// the request line. Texts go out in the ANSI code page; bytes that a request line
// cannot carry (blanks, non-ASCII, '#', a '%' that starts no escape) are sent
// percent-encoded, escapes already in the address as they are. The network library
// resolves "." and ".." segments and writes escaped letters, digits and "-._~" plainly,
// which names the same resource.
namespace HttpFun {

inline constexpr char DefaultUserAgent[] =
    "Mozilla/5.0 (Windows; U; Windows NT 5.1; zh-TW; rv:1.7.10) Gecko/20050717 Firefox/1.0.6";

// Where a request for the address goes (a form post's too); invalid when
// the address names no usable host or port.
QUrl RequestUrlOf(const QString &address);

// A GET's address worked out once: where it goes (RequestUrlOf) and its Referer.
struct Target {
    QUrl url;
    QString referer;
};
Target TargetOf(const QString &address);

// The requests, started and handed back at once (the caller owns the reply); nullptr
// when the address names no usable host or port. An address the program refuses
// (another scheme, a host of this machine or a private network) gives a reply that
// ends, refused, from the event loop.
//
// A GET of the target with the User-Agent given; a page may come compressed.
CurlReply *StartGet(const Target &target,
                    const QString &userAgent = QLatin1String(DefaultUserAgent));
// A GET of a file, asked for as it is stored: no compression, so that what arrives is
// what the server announced. From `from` on (above 0): only the rest of the file is
// asked for (Range), and only while `validator` still identifies it (If-Range); without
// a validator the whole file is.
CurlReply *StartDownload(const Target &target, qint64 from = 0,
                         const QByteArray &validator = QByteArray());
// Posts the url-encoded form body to the address, with the Referer given.
CurlReply *StartPost(const QString &address, const QString &referer, const QByteArray &body);
// A form value: the text's bytes in the ANSI code page, percent-encoded so that "&", "=",
// "+" and "%" reach the server as typed.
QByteArray FormValue(const QString &text);

// The status code of the response as it stands; 0 while none has arrived.
int StatusCode(const QNetworkReply &reply);
// The reply has finished with a status and its whole body, whatever the status.
bool EndedWhole(const QNetworkReply &reply);

} // namespace HttpFun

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

// Where a request for the address goes (the album password post too); invalid when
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
// Posts "passwd=" + password + "&submit=%E7%A2%BA%E5%AE%9A" to the album page address,
// with the whole address as the Referer. The password goes in as a form value: its
// Big5 bytes percent-encoded, so "&", "=", "+" and "%" reach the site as typed.
CurlReply *StartAlbumPasswordPost(const QString &address, const QString &password);
// Posts "location=%2Findex.php&userid=" + user name + "&passwd=" + password +
// "&submit=%E7%99%BB%E5%85%A5" to the main host's "/lib/login.php", the two values
// encoded as above, with the main host's "/index.php" as the Referer.
CurlReply *StartLogin(const QString &userName, const QString &password);

// Whether a reply to the login says that the user is logged in: the site then names the
// user in blue ("color=blue>" + user name + "</font>").
bool LoginSucceeded(const QString &reply, const QString &userName);

// The status code of the response as it stands; 0 while none has arrived.
int StatusCode(const QNetworkReply &reply);
// The reply has finished with a status and its whole body, whatever the status.
bool EndedWhole(const QNetworkReply &reply);

// How long a request may receive nothing before it fails (60 s unless changed; for
// tests and the command line).
void SetStallTimeout(int milliseconds);
int StallTimeout();

} // namespace HttpFun

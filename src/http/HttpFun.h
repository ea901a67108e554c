#pragma once

#include <QString>
#include <QUrl>

class QNetworkReply;

// How every HTTP request of the program is made; Transfer drives them.
//
// One network access manager and one in-memory cookie jar serve the whole process; the
// system's proxy setting (http_proxy, read at every request) is used, redirects are
// followed once the caller allows each (QNetworkReply::redirectAllowed) and nothing is
// taken from a cache. Photos go through libcurl under the same rules, the manager's
// proxy and cookie jar included (StartDownload).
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
// when the address names no usable host or port.
//
// A GET of the target with the User-Agent given.
QNetworkReply *StartGet(const Target &target,
                        const QString &userAgent = QLatin1String(DefaultUserAgent));
// The same GET made with libcurl (CurlReply), for files that come many at a time.
QNetworkReply *StartDownload(const Target &target);
// Posts "passwd=" + password + "&submit=%E7%A2%BA%E5%AE%9A" to the album page address,
// with the whole address as the Referer. The password goes in as a form value: its
// Big5 bytes percent-encoded, so "&", "=", "+" and "%" reach the site as typed.
QNetworkReply *StartAlbumPasswordPost(const QString &address, const QString &password);
// Posts "location=%2Findex.php&userid=" + user name + "&passwd=" + password +
// "&submit=%E7%99%BB%E5%85%A5" to the main host's "/lib/login.php", the two values
// encoded as above, with the main host's "/index.php" as the Referer.
QNetworkReply *StartLogin(const QString &userName, const QString &password);

// Whether a reply to the login says that the user is logged in: the site then names the
// user in blue ("color=blue>" + user name + "</font>").
bool LoginSucceeded(const QString &reply, const QString &userName);

// The status code of the response as it stands; 0 while none has arrived.
int StatusCode(const QNetworkReply &reply);
// Whether a response of this status is a redirect that is followed (given a Location).
bool IsFollowedStatus(int status);
// A redirect, which the manager follows: its headers are not the final ones.
bool IsRedirect(const QNetworkReply &reply);
// The reply has finished with a status and its whole body: no error other than one
// that only restates the status.
bool EndedWhole(const QNetworkReply &reply);

// How long a request may receive nothing before it fails (60 s unless changed; for
// tests and the command line).
void SetStallTimeout(int milliseconds);
int StallTimeout();

} // namespace HttpFun

#pragma once

#include <QByteArray>
#include <QString>

class QNetworkReply;
class QUrl;

// Every HTTP exchange of the program. Each call is synchronous for its caller but runs
// a local event loop while it waits, so window events and timer ticks are handled in
// the middle of a request; every call keeps its state in its own frame, so a nested
// call is independent of the one it interrupts. Nothing here raises or shows anything:
// every failure gives the empty result.
//
// One network access manager and one in-memory cookie jar serve the whole process; the
// system's proxy setting (http_proxy, read at every request) is used, redirects are
// followed and nothing is taken from a cache.
//
// A request goes to the address's host and port with its object path (URLStruct) in
// the request line. Texts go out in the ANSI code page; bytes that a request line
// cannot carry (blanks, non-ASCII, '#', a '%' that starts no escape) are sent
// percent-encoded, escapes already in the address as they are. The network library
// resolves "." and ".." segments and writes escaped letters, digits and "-._~" plainly,
// which names the same resource.
//
// A request that receives nothing for the stall time-out (60 s) fails like an
// unreachable host. So does one whose body grows past its limit: page, text and form
// replies may hold PageBodyLimit bytes; byte requests take a limit of their caller's.
namespace HttpFun {

inline constexpr char DefaultUserAgent[] =
    "Mozilla/5.0 (Windows; U; Windows NT 5.1; zh-TW; rv:1.7.10) Gecko/20050717 Firefox/1.0.6";

// The most a page, text or form reply may hold: a longer one fails.
inline constexpr qint64 PageBodyLimit = 32 * 1024 * 1024;
// A byte request without a limit of its own.
inline constexpr qint64 NoBodyLimit = -1;

// What one GET brought back.
struct HttpResult {
    QByteArray body;       // the bytes read, in order
    int status = 0;        // the final response's status; 0 when none arrived
    bool complete = false; // the whole body arrived (no error, no stall, no cut-off)
};

// A GET with the default User-Agent and the address's Referer, reporting the status
// beside the body. A stall, or a body of more than `bodyLimit` bytes (when not
// NoBodyLimit), gives the empty result; a body cut off gives what arrived, not complete.
HttpResult HttpGet(const QString &address, qint64 bodyLimit = NoBodyLimit);

// The body of the response (also of an error response, or what arrived of a body cut
// off); empty on failure.
QByteArray HttpGetBytes(const QString &address, qint64 bodyLimit = NoBodyLimit);
// The body decoded as UTF-8; an empty User-Agent means the default one. Empty on
// failure, and when the body holds more than `bodyLimit` bytes.
QString HttpGetText(const QString &address, const QString &userAgent,
                    qint64 bodyLimit = PageBodyLimit);
// The final response's status code as decimal digits ("200"); empty on failure. The
// reply is ended as soon as its headers are in; the body is not read.
QString HttpGetStatus(const QString &address);

// Posts "passwd=" + password + "&submit=%E7%A2%BA%E5%AE%9A" to the album page address,
// with the whole address as the Referer. The password goes in as a form value: its
// Big5 bytes percent-encoded, so "&", "=", "+" and "%" reach the site as typed.
// Returns the reply decoded as UTF-8; empty on failure.
QString HttpPostAlbumPassword(const QString &address, const QString &password);
// Posts "location=%2Findex.php&userid=" + user name + "&passwd=" + password +
// "&submit=%E7%99%BB%E5%85%A5" to the main host's "/lib/login.php", the two values
// encoded as above, with the main host's "/index.php" as the Referer.
QString HttpLogin(const QString &userName, const QString &password);
// Whether a reply of HttpLogin says that the user is logged in: the site then names the
// user in blue ("color=blue>" + user name + "</font>").
bool LoginSucceeded(const QString &reply, const QString &userName);

// For callers that drive replies by their signals instead of waiting: the same requests
// as HttpGet and HttpPostAlbumPassword send, started and handed back at once (the caller
// owns the reply); nullptr when the address names no usable host or port. A redirect
// is followed only once the caller allows it (QNetworkReply::redirectAllowed).
QNetworkReply *StartGet(const QString &address);
// Where a request for the address goes (the album password post too); invalid when
// the address names no usable host or port.
QUrl RequestUrlOf(const QString &address);
QNetworkReply *StartAlbumPasswordPost(const QString &address, const QString &password);

// The status code of the response as it stands; 0 while none has arrived.
int StatusCode(const QNetworkReply &reply);
// A redirect, which the manager follows: its headers are not the final ones.
bool IsRedirect(const QNetworkReply &reply);
// The reply has finished with a status and its whole body: no error other than one
// that only restates the status.
bool EndedWhole(const QNetworkReply &reply);

// How long a request may receive nothing before it fails (60 s unless changed; for
// tests).
void SetStallTimeout(int milliseconds);
int StallTimeout();

// How many calls are waiting for a reply right now (nested calls included).
int ActiveRequests();

} // namespace HttpFun

#pragma once

#include <QByteArray>
#include <QString>

// Every HTTP exchange of the program. Each call is synchronous for its caller but runs
// a local event loop while it waits, so window events and timer ticks are handled in
// the middle of a request; every call keeps its state in its own frame, so a nested
// call is independent of the one it interrupts. Nothing here raises or shows anything:
// every failure gives the empty result.
//
// One network access manager and one in-memory cookie jar serve the whole process; the
// system's proxy setting (http_proxy) is used, redirects are followed and nothing is
// taken from a cache.
namespace HttpFun {

inline constexpr char DefaultUserAgent[] =
    "Mozilla/5.0 (Windows; U; Windows NT 5.1; zh-TW; rv:1.7.10) Gecko/20050717 Firefox/1.0.6";

// What one GET brought back.
struct HttpResult {
    QByteArray body;       // the bytes read, in order
    int status = 0;        // the final response's status; 0 when none arrived
    bool complete = false; // the whole body arrived (no error, no stall, no cut-off)
};

// A GET with the default User-Agent and the address's Referer, reporting the status
// beside the body.
HttpResult HttpGet(const QString &address);

// The body of the response (also of an error response); empty on failure.
QByteArray HttpGetBytes(const QString &address);
// The body decoded as UTF-8; an empty User-Agent means the default one.
QString HttpGetText(const QString &address, const QString &userAgent);
// The status code as decimal digits ("200"); empty on failure. The body is not read.
QString HttpGetStatus(const QString &address);

// Posts "passwd=<password>&submit=..." to the album page address, with that address
// as the Referer. Returns the reply decoded as UTF-8; empty on failure.
QString HttpPostAlbumPassword(const QString &address, const QString &password);
// Posts the site's login form to the main host's "/lib/login.php".
QString HttpLogin(const QString &userName, const QString &password);

// How long a request may receive nothing before it fails (60 s unless changed).
void SetStallTimeout(int milliseconds);

// How many requests are waiting right now (nested calls included).
int ActiveRequests();

} // namespace HttpFun

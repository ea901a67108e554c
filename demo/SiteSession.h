#pragma once

#include "DemoWorld.h"

#include <QByteArray>
#include <QString>

// What the album site remembers about a visitor, kept in the visitor's cookies: the
// albums whose password was accepted and the login. The cookie values are keyed hashes
// of what they stand for, so the site itself keeps no state between requests.
namespace SiteSession {

// The Set-Cookie value that unlocks the album for later requests.
QByteArray unlockCookie(const DemoWorld::Album &album);
// Whether the request's Cookie header holds the album's unlock cookie.
bool isUnlocked(const DemoWorld::Album &album, const QByteArray &cookieHeader);

// The Set-Cookie value of a login session, and the one that ends a session.
QByteArray sessionCookie(const DemoWorld::Account &account);
QByteArray endSessionCookie();
// The logged-in account's name from the Cookie header; empty when none.
QString visitor(const QByteArray &cookieHeader);

// The value of a field of a URL-encoded form body, decoded to its bytes; empty when
// the field is missing.
QByteArray FormValue(const QByteArray &body, const QByteArray &field);
// Whether the form bytes are the text, typed in Big5 (as the program sends it) or in
// UTF-8 (as a browser sends it).
bool isTyped(const QByteArray &bytes, const QString &text);

} // namespace SiteSession

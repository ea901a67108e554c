#pragma once

#include "DemoWorld.h"

#include <QByteArray>
#include <QString>

// The album site's pages, as UTF-8 HTML in the site's own markup: one link per line,
// captions in "small-e" font blocks, page links written with a plain "&page=".
// `visitor` is the logged-in user's name, or empty.
namespace SitePages {

// Page `page` of the account's album list, 20 albums a page, with the album count and
// the friends list on every page.
QByteArray albumListPage(const DemoWorld::Account &account, int page, const QString &visitor);
QByteArray unknownAccountPage(const QString &name);

// Page `page` of an open (or unlocked) album.
QByteArray albumPage(const DemoWorld::Album &album, int page, const QString &visitor);
// A locked album's password form; `refused` adds "Password is incorrect".
QByteArray passwordPage(const DemoWorld::Album &album, bool refused);
QByteArray photoPage(const DemoWorld::Album &album, const DemoWorld::Photo &photo);

QByteArray loginPage();
// The reply to the login form: the user's name in blue when the login was accepted.
QByteArray loginReply(const QString &user, bool accepted);

QByteArray siteHomePage(const QString &visitor);
QByteArray makerHomePage();
QByteArray errorPage(int status, const QString &address);

} // namespace SitePages

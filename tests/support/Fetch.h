#pragma once

#include "http/Transfer.h"
#include "run/AccountListing.h"
#include "run/CopyRun.h"
#include "site/DefaultSite.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>

// Waits, in a test, for a transfer to end and gives its result; the transfer is deleted.
Transfer::Result fetch(Transfer *transfer);
// The body of a page GET of the address (what arrived, also of an error response).
QByteArray fetchBytes(const QString &address);
// The default site's album password form and login form, posted.
Transfer *postAlbumPassword(const QString &address, const QString &password);
Transfer *postLogin(const QString &userName, const QString &password);
// The account's listing of the site as AccountReader reads it, registered in the history
// at `historyPath` (none when empty).
AccountListing::Listing
listAccount(const QString &account, const QString &historyPath = QString(),
            std::shared_ptr<const AlbumSite> site = std::make_shared<DefaultSite>());
// The account's albums with these titles, in list order, each with its password and its
// place in the list as its key.
QList<CopyAlbum> albumsToCopy(const QString &account, const QMap<QString, QString> &titles);
// Starts the run and waits for its end; its outcome (Cancelled when it did not end within
// two minutes).
CopyRun::Outcome runToEnd(CopyRun &run);

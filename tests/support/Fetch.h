#pragma once

#include "http/Transfer.h"
#include "run/AccountListing.h"
#include "run/CopyRun.h"

#include <QByteArray>
#include <QMap>
#include <QString>

// Waits, in a test, for a transfer to end and gives its result; the transfer is deleted.
Transfer::Result Fetch(Transfer *transfer);
// The body of a page GET of the address (what arrived, also of an error response).
QByteArray FetchBytes(const QString &address);
// The account's listing as AccountReader reads it, registered in no history.
AccountListing::Listing ListAccount(const QString &account);
// The account's albums with these titles, in list order, each with its password and its
// place in the list as its key.
QList<CopyAlbum> AlbumsToCopy(const QString &account, const QMap<QString, QString> &titles);
// Starts the run and waits for its end; its outcome (Cancelled when it did not end within
// two minutes).
CopyRun::Outcome RunToEnd(CopyRun &run);

#pragma once

#include "AccountListing.h"

#include "http/Transfer.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

// Reads an account's pages from the site it is given, for either front end, driven by the
// replies' signals: its album list (every list page, in turn) or its friends. One reading
// at a time; deleting the reader ends what it reads.
class AccountReader : public QObject {
    Q_OBJECT
public:
    explicit AccountReader(std::shared_ptr<const AlbumSite> site, QObject *parent = nullptr);

    // The stall time-out of its requests (Transfer::setStallTimeout); for those started
    // from here on.
    void setStallTimeout(int milliseconds) { m_stallMs = milliseconds; }

    // Reads the account's album list; listed() follows. The account and its albums are
    // registered in the history database at `historyPath` when that file is there; an
    // empty path registers nothing.
    void listAlbums(const QString &account, const QString &historyPath);
    // Reads the friends that page 1 of the account's album list names; friendsListed()
    // follows.
    void listFriends(const QString &account);

    bool isReading() const { return !m_transfer.isNull(); }

Q_SIGNALS:
    void listed(const AccountListing::Listing &listing);
    // Shown name and account name pairs (AlbumSite::readFriends); `cause` says why the
    // page did not arrive, and is empty when it did; `noSuchAccount` when the page says
    // that the site has no such account.
    void friendsListed(const QStringList &friends, const QString &cause, bool noSuchAccount);

private:
    void requestListPage(int page);
    void onListPage(int page);
    void finishListing();
    void onFriendsPage();
    // The text of the page that arrived, or why none did (when `cause` is given).
    QString pageText(QString *cause) const;

    std::shared_ptr<const AlbumSite> m_site;
    QPointer<Transfer> m_transfer;
    AccountListing::Listing m_listing;
    QString m_historyPath;
    int m_stallMs = Transfer::DefaultStallMs;
    QStringList m_pages; // the list pages read so far, page 1 first
    int m_pageCount = 1;
    QString m_firstPageCause; // why page 1 did not arrive; empty when it did
};

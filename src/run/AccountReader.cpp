/*
 * Fetches an account's list pages one after another through Transfer and keeps each page's text in
 * m_pages. After the last page it reads the albums from the joined text, decides why an empty
 * listing is empty, registers the albums in the history, and emits listed. Reading friends fetches
 * only page 1 and emits friendsListed. Both readings share m_transfer, so starting either one
 * first deletes any transfer still running.
 */
#include "AccountReader.h"

#include "base/AlbumFun.h"
#include "http/Transfer.h"

#include <utility>

using AccountListing::Failure;

AccountReader::AccountReader(std::shared_ptr<const AlbumSite> site, QObject *parent)
    : QObject(parent), m_site(std::move(site))
{
}

void AccountReader::listAlbums(const QString &account, const QString &historyPath)
{
    // Deleting the old transfer drops its connections, so its finished handler cannot feed pages
    // into the new listing.
    delete m_transfer;
    m_listing = {};
    m_listing.site = m_site;
    m_listing.account = account;
    m_historyPath = historyPath;
    m_pages.clear();
    // The count stays 1 until page 1 arrives and says otherwise. A page 1 that fails ends the
    // listing after that page.
    m_pageCount = 1;
    m_firstPageCause.clear();
    requestListPage(1);
}

void AccountReader::requestListPage(int page)
{
    m_transfer = Transfer::get(m_site->listPageAddress(m_listing.account, page),
                               Transfer::Kind::Page, nullptr, this);
    m_transfer->setStallTimeout(m_stallMs);
    connect(m_transfer, &Transfer::finished, this, [this, page] { onListPage(page); });
}

// Page 1 tells how many pages there are; they are read one after another. A page that
// does not arrive counts as empty, so the albums of the others are still listed.
void AccountReader::onListPage(int page)
{
    QString cause;
    m_pages.append(pageText(&cause));
    // The transfer is deleted later, not now, because this runs inside its own finished signal.
    // Nulling the pointer makes isReading false until another page is requested.
    m_transfer->deleteLater();
    m_transfer = nullptr;
    if (page == 1) {
        m_firstPageCause = cause;
        // The count is read only from a page that arrived. For example, if page 1 says 3, pages 2
        // and 3 are requested in turn and finishListing runs after page 3.
        if (cause.isEmpty())
            m_pageCount = m_site->listPageCount(m_pages.constFirst());
    }
    if (page < m_pageCount)
        requestListPage(page + 1);
    else
        finishListing();
}

void AccountReader::finishListing()
{
    // Pages are joined so the site reads one text across page boundaries. Keys start empty and are
    // filled only by registration.
    for (const AlbumSite::Album &album : m_site->readAlbumList(m_pages.join(QString())))
        m_listing.albums.append({album.title, album.address, album.cover, QString()});
    // The order of checks is the rule: an unreachable page 1 outranks the site's no-such-account
    // text, which outranks NoAlbums.
    if (m_listing.albums.isEmpty()) {
        if (!m_firstPageCause.isEmpty()) {
            m_listing.failure = Failure::Unreachable;
            m_listing.cause = m_firstPageCause;
        } else if (m_site->saysNoSuchAccount(m_pages.constFirst())) {
            m_listing.failure = Failure::NoSuchAccount;
        } else {
            m_listing.failure = Failure::NoAlbums;
        }
    } else if (!m_historyPath.isEmpty()) {
        const AccountListing::Registration registration = AccountListing::registerListing(
            *m_site, m_historyPath, m_listing.account, m_listing.albums);
        m_listing.history = registration.history;
        if (registration.history == AccountListing::History::InUse)
            m_listing.historyPath = m_historyPath;
        // The loop is bounded by both sizes, so when fewer keys come back, the remaining albums
        // keep an empty key.
        for (qsizetype i = 0; i < registration.keys.size() && i < m_listing.albums.size(); ++i)
            m_listing.albums[i].key = registration.keys[i];
    }
    m_pages.clear();
    Q_EMIT listed(m_listing);
}

void AccountReader::listFriends(const QString &account)
{
    delete m_transfer;
    m_transfer =
        Transfer::get(m_site->listPageAddress(account, 1), Transfer::Kind::Page, nullptr, this);
    m_transfer->setStallTimeout(m_stallMs);
    connect(m_transfer, &Transfer::finished, this, &AccountReader::onFriendsPage);
}

void AccountReader::onFriendsPage()
{
    QString cause;
    const QString text = pageText(&cause);
    m_transfer->deleteLater();
    m_transfer = nullptr;
    // noSuchAccount is judged only when the page arrived; a failed reply's body is not taken as
    // the site's answer.
    Q_EMIT friendsListed(m_site->readFriends(text), cause,
                         cause.isEmpty() && m_site->saysNoSuchAccount(text));
}

// A reply with an error status, cut off or refused gives no page; its cause names the
// address.
QString AccountReader::pageText(QString *cause) const
{
    // `cause` is written only on failure, so the caller's empty string means the page arrived. The
    // body is decoded in either case.
    const Transfer::Result &result = m_transfer->result();
    if (const QString why = result.failure(); !why.isEmpty())
        *cause = m_transfer->address() + QStringLiteral("：") + why;
    return AlbumFun::Utf8ToText(result.body);
}

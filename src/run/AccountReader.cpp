#include "AccountReader.h"

#include "base/AlbumFun.h"
#include "http/Transfer.h"
#include "site/AlbumListReader.h"
#include "site/FriendListReader.h"
#include "site/PageAccess.h"

using AccountListing::Failure;

AccountReader::AccountReader(QObject *parent) : QObject(parent) {}

void AccountReader::listAlbums(const QString &account, const QString &historyPath)
{
    delete m_transfer;
    m_listing = {};
    m_listing.account = account;
    m_historyPath = historyPath;
    m_pages.clear();
    m_pageCount = 1;
    m_firstPageCause.clear();
    requestListPage(1);
}

void AccountReader::requestListPage(int page)
{
    m_transfer = Transfer::Get(AlbumFun::AlbumListPageAddress(m_listing.account, page),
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
    m_transfer->deleteLater();
    m_transfer = nullptr;
    if (page == 1) {
        m_firstPageCause = cause;
        if (cause.isEmpty())
            m_pageCount = AlbumFun::ListPageCount(m_pages.constFirst());
    }
    if (page < m_pageCount)
        requestListPage(page + 1);
    else
        finishListing();
}

void AccountReader::finishListing()
{
    int stride = 2;
    const QStringList list =
        AlbumFun::GetAlbumList([this](int page) { return m_pages.value(page - 1); }, stride);
    m_listing.albums = AccountListing::AlbumsOfList(list, stride);
    if (m_listing.albums.isEmpty()) {
        if (!m_firstPageCause.isEmpty()) {
            m_listing.failure = Failure::Unreachable;
            m_listing.cause = m_firstPageCause;
        } else if (m_pages.constFirst().contains(AccountListing::NoSuchAccountText)) {
            m_listing.failure = Failure::NoSuchAccount;
        } else {
            m_listing.failure = Failure::NoAlbums;
        }
    } else if (!m_historyPath.isEmpty()) {
        const AccountListing::Registration registration =
            AccountListing::Register(m_historyPath, m_listing.account, m_listing.albums);
        m_listing.history = registration.history;
        if (registration.history == AccountListing::History::InUse)
            m_listing.historyPath = m_historyPath;
        for (qsizetype i = 0; i < registration.keys.size() && i < m_listing.albums.size(); ++i)
            m_listing.albums[i].key = registration.keys[i];
    }
    m_pages.clear();
    Q_EMIT listed(m_listing);
}

void AccountReader::listFriends(const QString &account)
{
    delete m_transfer;
    m_transfer = Transfer::Get(AlbumFun::AlbumListPageAddress(account, 1), Transfer::Kind::Page,
                               nullptr, this);
    m_transfer->setStallTimeout(m_stallMs);
    connect(m_transfer, &Transfer::finished, this, &AccountReader::onFriendsPage);
}

void AccountReader::onFriendsPage()
{
    QString cause;
    const QString text = pageText(&cause);
    m_transfer->deleteLater();
    m_transfer = nullptr;
    Q_EMIT friendsListed(AlbumFun::ParseFriendList(text), cause,
                         cause.isEmpty() && text.contains(AccountListing::NoSuchAccountText));
}

// A reply with an error status, cut off or refused gives no page; its cause names the
// address.
QString AccountReader::pageText(QString *cause) const
{
    const Transfer::Result &result = m_transfer->result();
    if (const QString why = result.failure(); !why.isEmpty())
        *cause = m_transfer->address() + QStringLiteral("：") + why;
    return AlbumFun::Utf8ToText(result.body);
}

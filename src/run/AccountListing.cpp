/*
 * Checks account names against length bounds and tells a locked album by its title. Turns a
 * history state into the message a front end shows. Registers a listing in the history database:
 * first the account, which yields its key, then its albums by their site numbers, which yields one
 * key per album.
 */
#include "AccountListing.h"

#include "base/AlbumFun.h"
#include "db/DBFun.h"
#include "site/AlbumListReader.h"

#include <optional>

namespace AccountListing {

// Both bounds are inclusive: a 2-character name passes and a 13-character one does not.
// QString::size counts UTF-16 units.
bool isListable(const QString &account)
{
    return account.size() >= ShortestAccount && account.size() <= LongestAccount;
}

bool Album::locked() const
{
    return AlbumFun::isLockedTitle(title);
}

QString historyMessage(History history)
{
    switch (history) {
    case History::Failed:
        return QStringLiteral("資料庫 UserDB.dat 損壞或無法讀取，本次列表不使用資料庫");
    case History::Busy:
        return QStringLiteral("資料庫 UserDB.dat 正在被另一個程式使用，本次列表不使用資料庫");
    case History::Absent:
    case History::InUse:
        break;
    }
    return QString();
}

Registration registerListing(const AlbumSite &site, const QString &historyPath,
                             const QString &account, const QList<Album> &albums)
{
    // With no history file the result is the default Registration, History::Absent with no keys,
    // and the database is not touched.
    if (!AlbumFun::FileExists(historyPath))
        return {};
    bool busy = false;
    const std::optional<int> accountKey = DBFun::RegisterAccount(historyPath, account, &busy);
    // The lambda captures busy by reference, so it reads the flag as left by whichever database
    // call failed last, the account step or the album step.
    const auto failed = [&busy] {
        return Registration{busy ? History::Busy : History::Failed, {}};
    };
    if (!accountKey)
        return failed();
    // Albums go in list order, so the keys returned line up with `albums` index by index.
    QList<DBFun::ListedAlbum> listed;
    listed.reserve(albums.size());
    for (const Album &album : albums)
        listed.append({site.albumNumber(album.address), album.title});
    const std::optional<QStringList> keys =
        DBFun::RegisterAlbums(historyPath, *accountKey, listed, &busy);
    if (!keys)
        return failed();
    return {History::InUse, *keys};
}

} // namespace AccountListing

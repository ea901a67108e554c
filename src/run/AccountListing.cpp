#include "AccountListing.h"

#include "base/AlbumFun.h"
#include "db/DBFun.h"
#include "site/AlbumListReader.h"

#include <optional>

namespace AccountListing {

namespace {

const QString BookKey = QStringLiteral("&book=");

} // namespace

bool IsListable(const QString &account)
{
    return account.size() >= ShortestAccount && account.size() <= LongestAccount;
}

bool Album::locked() const
{
    return AlbumFun::IsLockedTitle(title);
}

QList<Album> AlbumsOfList(const QStringList &albumList, int stride)
{
    QList<Album> albums;
    for (qsizetype i = 0; i + 1 < albumList.size(); i += stride)
        albums.append({albumList[i], albumList[i + 1],
                       stride == 3 ? albumList.value(i + 2) : QString(), QString()});
    return albums;
}

int AlbumNumber(const QString &address)
{
    const qsizetype at = address.indexOf(BookKey);
    if (at < 0)
        return 0;
    const QStringView rest = QStringView(address).sliced(at + BookKey.size());
    qsizetype digits = 0;
    while (digits < rest.size() && rest[digits] >= u'0' && rest[digits] <= u'9')
        ++digits;
    bool fits = false;
    const int number = rest.first(digits).toInt(&fits);
    return fits ? number : 0;
}

QString HistoryMessage(History history)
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

Registration Register(const QString &historyPath, const QString &account,
                      const QList<Album> &albums)
{
    if (!AlbumFun::FileExists(historyPath))
        return {};
    bool busy = false;
    const std::optional<int> accountKey = DBFun::RegisterAccount(historyPath, account, &busy);
    const auto failed = [&busy] {
        return Registration{busy ? History::Busy : History::Failed, {}};
    };
    if (!accountKey)
        return failed();
    QList<DBFun::ListedAlbum> listed;
    listed.reserve(albums.size());
    for (const Album &album : albums)
        listed.append({AlbumNumber(album.address), album.title});
    const std::optional<QStringList> keys =
        DBFun::RegisterAlbums(historyPath, *accountKey, listed, &busy);
    if (!keys)
        return failed();
    return {History::InUse, *keys};
}

} // namespace AccountListing

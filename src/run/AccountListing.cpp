#include "AccountListing.h"

#include "db/DBFun.h"
#include "site/AlbumFun.h"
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

QList<Album> ReadAlbums(const QString &account)
{
    int stride = 2;
    const QStringList list = AlbumFun::GetAlbumList(account, stride);
    QList<Album> albums;
    for (qsizetype i = 0; i + 1 < list.size(); i += stride)
        albums.append({list[i], list[i + 1], stride == 3 ? list.value(i + 2) : QString()});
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

Registration Register(const QString &account, const QList<Album> &albums)
{
    if (!AlbumFun::FileExists(DBFun::DatabasePath()))
        return {};
    const std::optional<int> accountKey = DBFun::RegisterAccount(account);
    if (!accountKey)
        return {History::Failed, {}};
    Registration registration{History::InUse, {}};
    for (const Album &album : albums) {
        const int number = AlbumNumber(album.address);
        if (number <= 0) {
            registration.keys.append(QString());
            continue;
        }
        const std::optional<QString> key = DBFun::RegisterAlbum(*accountKey, number, album.title);
        if (!key)
            return {History::Failed, {}};
        registration.keys.append(*key);
    }
    return registration;
}

} // namespace AccountListing

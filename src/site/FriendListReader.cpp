#include "FriendListReader.h"

#include "PageAccess.h"
#include "PagePatterns.h"

namespace AlbumFun {

QStringList ParseFriendList(const QString &text)
{
    QStringList friends;
    for (const PagePatterns::Match &match : PagePatterns::OptionMatches(text))
        friends << match.Captured(text, 2).toString() << match.Captured(text, 1).toString();
    return friends;
}

QStringList GetFriendList(const QString &account)
{
    return ParseFriendList(GetAlbumListPage(account, 1));
}

} // namespace AlbumFun

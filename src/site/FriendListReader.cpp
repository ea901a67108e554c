#include "FriendListReader.h"

#include "PagePatterns.h"

namespace AlbumFun {

QStringList ParseFriendList(const QString &text)
{
    QStringList friends;
    for (const PagePatterns::Match &match : PagePatterns::OptionMatches(text))
        friends << match.Captured(text, 2).toString() << match.Captured(text, 1).toString();
    return friends;
}

} // namespace AlbumFun

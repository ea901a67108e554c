/*
 * Turns each option match into two entries, shown name (group 2) first, then account name (group
 * 1).
 */
#include "FriendListReader.h"

#include "PagePatterns.h"

namespace AlbumFun {

QStringList ParseFriendList(const QString &text)
{
    QStringList friends;
    for (const PagePatterns::Match &match : PagePatterns::optionMatches(text))
        friends << match.captured(text, 2).toString() << match.captured(text, 1).toString();
    return friends;
}

} // namespace AlbumFun

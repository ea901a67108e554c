#include "FriendListReader.h"

#include "PageAccess.h"
#include "PagePatterns.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace AlbumFun {

QStringList ParseFriendList(const QString &text)
{
    static const QRegularExpression option =
        PagePatterns::Compile(uR"re(<option\svalue=([^" >]+)>([^" >]+)</option>)re"_s);
    QStringList friends;
    for (auto matches = option.globalMatch(text); matches.hasNext();) {
        const QRegularExpressionMatch match = matches.next();
        friends << match.captured(2) << match.captured(1);
    }
    return friends;
}

QStringList GetFriendList(const QString &account)
{
    return ParseFriendList(GetAlbumListPage(account, 1));
}

} // namespace AlbumFun

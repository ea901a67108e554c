#include "FriendsCommand.h"

#include "Console.h"
#include "ExitStatus.h"

#include "site/FriendListReader.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace FriendsCommand {

int Run(const CliOptions &options)
{
    // Pairs of the shown name and the account.
    const QStringList friends = AlbumFun::GetFriendList(options.account);
    if (friends.isEmpty()) {
        Console::Error(QStringLiteral("此帳號沒有任何朋友名單：%1").arg(options.account));
        return ExitStatus::NotListed;
    }
    for (qsizetype i = 0; i + 1 < friends.size(); i += 2) {
        const QString &name = friends[i];
        const QString &account = friends[i + 1];
        if (options.json)
            Console::OutJson({{u"account"_s, account}, {u"name"_s, name}});
        else
            Console::Out(account + u'\t' + name);
    }
    return ExitStatus::Done;
}

} // namespace FriendsCommand

#include "FriendsCommand.h"

#include "Console.h"
#include "ExitStatus.h"
#include "ListingError.h"
#include "SiteChoice.h"

#include "run/AccountReader.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace FriendsCommand {

namespace {

// `friends`: pairs of the shown name and the account.
int Print(const CliOptions &options, const QStringList &friends, const QString &cause,
          bool noSuchAccount)
{
    if (!cause.isEmpty()) {
        Console::Error(ListingError::Unreachable(cause));
        return ExitStatus::NotListed;
    }
    if (noSuchAccount) {
        Console::Error(ListingError::NoSuchAccount(options.account));
        return ExitStatus::NotListed;
    }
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

} // namespace

void Run(const CliOptions &options, const ExitStatus::Finish &finish)
{
    auto *reader = new AccountReader(SiteChoice::Site());
    QObject::connect(reader, &AccountReader::friendsListed, reader,
                     [options, finish, reader](const QStringList &friends, const QString &cause,
                                               bool noSuchAccount) {
                         reader->deleteLater();
                         finish(Print(options, friends, cause, noSuchAccount));
                     });
    reader->listFriends(options.account);
}

} // namespace FriendsCommand

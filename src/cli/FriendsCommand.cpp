/*
 * Lists an account's friends. run makes an AccountReader for the chosen site, and when the reader
 * reports friendsListed, print turns the result into lines or JSON objects and an exit status that
 * goes to finish.
 */
#include "FriendsCommand.h"

#include "Console.h"
#include "ExitStatus.h"
#include "ListingError.h"
#include "SiteChoice.h"

#include "run/AccountReader.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

const char FriendsUsage[] = R"(用法：pixhaven-cli friends 帳號 [選項]

列出帳號的好友，一行一位：好友的帳號與顯示的名稱（--json：account、name）。
)";

// `friends`: pairs of the shown name and the account.
int print(const CliOptions &options, const QStringList &friends, const QString &cause,
          bool noSuchAccount)
{
    // The checks go in order: an unreachable site, then a missing account, then an empty list.
    // Each one gives NotListed (3).
    if (!cause.isEmpty()) {
        Console::error(ListingError::unreachable(cause));
        return ExitStatus::NotListed;
    }
    if (noSuchAccount) {
        Console::error(ListingError::noSuchAccount(options.account));
        return ExitStatus::NotListed;
    }
    if (friends.isEmpty()) {
        Console::error(QStringLiteral("此帳號沒有任何朋友名單：%1").arg(options.account));
        return ExitStatus::NotListed;
    }
    // The list alternates name and account: ["Ann", "ann01", "Bo", "bo7"] prints "ann01\tAnn" and
    // "bo7\tBo". A trailing odd entry is skipped by the i + 1 bound.
    for (qsizetype i = 0; i + 1 < friends.size(); i += 2) {
        const QString &name = friends[i];
        const QString &account = friends[i + 1];
        if (options.json)
            Console::outJson({{u"account"_s, account}, {u"name"_s, name}});
        else
            Console::out(account + u'\t' + name);
    }
    return ExitStatus::Done;
}

} // namespace

FriendsCommand::FriendsCommand()
    : Command(u"friends"_s, u"帳號"_s, u"列出帳號的好友：帳號與顯示的名稱"_s)
{
}

QList<OptionTable::Option> FriendsCommand::options() const
{
    return QList<OptionTable::Option>{OptionTable::login(), OptionTable::timeout(),
                                      OptionTable::proxy()} +
           OptionTable::commonOptions();
}

QString FriendsCommand::usage() const
{
    return QString::fromUtf8(FriendsUsage);
}

bool FriendsCommand::takeArguments(const QStringList &arguments, CliOptions &options,
                                   QString *error) const
{
    return takeOneAccount(arguments, options, error);
}

void FriendsCommand::run(const CliOptions &options, const ExitStatus::Finish &finish)
{
    // The reader has no parent; the handler deletes it with deleteLater once the list has arrived.
    auto *reader = new AccountReader(SiteChoice::site());
    reader->setStallTimeout(options.stallMs());
    // The reader is the context object, and options and finish are captured by value, so the
    // handler does not depend on run's arguments after run returns.
    QObject::connect(reader, &AccountReader::friendsListed, reader,
                     [options, finish, reader](const QStringList &friends, const QString &cause,
                                               bool noSuchAccount) {
                         reader->deleteLater();
                         finish(print(options, friends, cause, noSuchAccount));
                     });
    reader->listFriends(options.account);
}

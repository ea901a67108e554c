/*
 * Implements the albums command. It declares the command's options and takes exactly one account.
 * In run it starts an AccountReader, whose listed signal hands the listing to print. print writes
 * one line or JSON object per album and returns the exit status that is passed to finish.
 */
#include "AlbumsCommand.h"

#include "AlbumChoice.h"
#include "Console.h"
#include "ExitStatus.h"

#include "ListingError.h"
#include "SiteChoice.h"
#include "run/AccountReader.h"

#include <QJsonObject>
#include <QJsonValue>

using namespace Qt::StringLiterals;

namespace {

const char AlbumsUsage[] = R"(用法：pixhaven-cli albums 帳號 [選項]

列出帳號的相簿，一行一本：編號（第一本為 1）、需密碼的記號、標題。
copy 指令以這個編號或完整標題指定相簿。--json 時每本相簿一個物件：
number、title（不含記號）、locked、address、cover。
)";

int print(const CliOptions &options, const AccountListing::Listing &listing)
{
    const QList<AccountListing::Album> &albums = listing.albums;
    // An empty listing is reported with ListingError's message rather than printed as nothing, and
    // exits with NotListed.
    if (albums.isEmpty()) {
        Console::error(ListingError::message(listing));
        return ExitStatus::NotListed;
    }
    for (int i = 0; i < albums.size(); ++i) {
        const AccountListing::Album &album = albums[i];
        if (!options.json) {
            // The text form keeps the title as listed, lock mark included, and numbers from 1, so
            // the third album prints as "3", a tab, then its title.
            Console::out(QString::number(i + 1) + u'\t' + album.title);
            continue;
        }
        // The JSON title has the lock mark removed, since locked carries that fact separately; an
        // album without a cover gets a JSON null rather than an empty string.
        Console::outJson({{u"number"_s, i + 1},
                          {u"title"_s, AlbumChoice::unmarked(album.title)},
                          {u"locked"_s, album.locked()},
                          {u"address"_s, album.address},
                          {u"cover"_s, album.cover.isEmpty() ? QJsonValue() : album.cover}});
    }
    return ExitStatus::Done;
}

} // namespace

AlbumsCommand::AlbumsCommand()
    : Command(u"albums"_s, u"帳號"_s, u"列出帳號的相簿：編號、需密碼的記號、標題"_s)
{
}

QList<OptionTable::Option> AlbumsCommand::options() const
{
    // Only login, timeout and proxy join the common options, so an option such as --output is
    // reported as belonging to another command.
    return QList<OptionTable::Option>{OptionTable::login(), OptionTable::timeout(),
                                      OptionTable::proxy()} +
           OptionTable::commonOptions();
}

QString AlbumsCommand::usage() const
{
    return QString::fromUtf8(AlbumsUsage);
}

bool AlbumsCommand::takeArguments(const QStringList &arguments, CliOptions &options,
                                  QString *error) const
{
    return takeOneAccount(arguments, options, error);
}

void AlbumsCommand::run(const CliOptions &options, const ExitStatus::Finish &finish)
{
    // The history is not touched: nothing is registered.
    auto *reader = new AccountReader(SiteChoice::site());
    reader->setStallTimeout(options.stallMs());
    // The reader is also the connection's context, so the lambda cannot run after it is gone;
    // deleteLater frees it once control returns to the event loop rather than while its signal is
    // being emitted.
    QObject::connect(reader, &AccountReader::listed, reader,
                     [options, finish, reader](const AccountListing::Listing &listing) {
                         reader->deleteLater();
                         finish(print(options, listing));
                     });
    reader->listAlbums(options.account, QString());
}

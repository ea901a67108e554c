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

namespace AlbumsCommand {

namespace {

int Print(const CliOptions &options, const AccountListing::Listing &listing)
{
    const QList<AccountListing::Album> &albums = listing.albums;
    if (albums.isEmpty()) {
        Console::Error(ListingError::Message(listing));
        return ExitStatus::NotListed;
    }
    for (int i = 0; i < albums.size(); ++i) {
        const AccountListing::Album &album = albums[i];
        if (!options.json) {
            Console::Out(QString::number(i + 1) + u'\t' + album.title);
            continue;
        }
        Console::OutJson({{u"number"_s, i + 1},
                          {u"title"_s, AlbumChoice::Unmarked(album.title)},
                          {u"locked"_s, album.locked()},
                          {u"address"_s, album.address},
                          {u"cover"_s, album.cover.isEmpty() ? QJsonValue() : album.cover}});
    }
    return ExitStatus::Done;
}

} // namespace

void Run(const CliOptions &options, const ExitStatus::Finish &finish)
{
    // The history is not touched: nothing is registered.
    auto *reader = new AccountReader(SiteChoice::Site());
    QObject::connect(reader, &AccountReader::listed, reader,
                     [options, finish, reader](const AccountListing::Listing &listing) {
                         reader->deleteLater();
                         finish(Print(options, listing));
                     });
    reader->listAlbums(options.account, false);
}

} // namespace AlbumsCommand

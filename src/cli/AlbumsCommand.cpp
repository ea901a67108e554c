#include "AlbumsCommand.h"

#include "AlbumChoice.h"
#include "Console.h"
#include "ExitStatus.h"

#include "run/AccountListing.h"
#include "site/AlbumListReader.h"

#include <QJsonObject>
#include <QJsonValue>

using namespace Qt::StringLiterals;

namespace AlbumsCommand {

int Run(const CliOptions &options)
{
    const QList<AccountListing::Album> albums = AccountListing::ReadAlbums(options.account);
    if (albums.isEmpty()) {
        Console::Error(QStringLiteral("找不到任何相簿：%1").arg(options.account));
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
                          {u"locked"_s, AlbumFun::IsLockedTitle(album.title)},
                          {u"address"_s, album.address},
                          {u"cover"_s, album.cover.isEmpty() ? QJsonValue() : album.cover}});
    }
    return ExitStatus::Done;
}

} // namespace AlbumsCommand

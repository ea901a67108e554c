// ParseAlbumList on pages from the fuzzer: its patterns match as the engine's do, and
// its list holds whole albums of the stride it reports, with absolute album addresses.
#include "FuzzSupport.h"
#include "base/AlbumFun.h"
#include "site/AlbumListReader.h"
#include "site/PagePatterns.h"

using FuzzSupport::require;
using namespace AlbumFun;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString page = FuzzSupport::pageText(data, size);
    FuzzSupport::requireEngineMatches(PagePatterns::Link, PagePatterns::linkMatches(page), page);
    FuzzSupport::requireEngineMatches(PagePatterns::Cover, PagePatterns::coverMatches(page), page);

    int stride = 0;
    const QStringList albums = ParseAlbumList(page, stride);
    if (albums.isEmpty()) {
        require(stride == 0, "no album leaves the stride alone");
        return 0;
    }
    require(stride == 2 || stride == 3, "the stride is 2 or 3");
    require(albums.size() % stride == 0, "whole albums only");
    // Each address is its link's target with the two replacements made one after the other.
    const QString target = QStringLiteral("./album.php?id=");
    const QString script = PagePatterns::albumDirectory() + QStringLiteral("album.php?id=");
    qsizetype at = 1;
    for (const PagePatterns::Match &link : PagePatterns::linkMatches(page)) {
        const QString linked = link.captured(page, 1).toString();
        if (!linked.contains(target))
            continue;
        require(at < albums.size(), "an album for every album link");
        const QString address =
            ReplaceText(ReplaceText(linked, target, script), QStringLiteral("amp;"), QString());
        require(albums[at] == address, "the address: script in, \"amp;\" out", linked);
        at += stride;
    }
    return 0;
}

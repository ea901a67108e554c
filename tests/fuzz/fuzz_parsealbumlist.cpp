// ParseAlbumList on pages from the fuzzer: its patterns match as the engine's do, and
// its list holds whole albums of the stride it reports, with absolute album addresses.
#include "FuzzSupport.h"
#include "site/AlbumListReader.h"
#include "site/PagePatterns.h"

using FuzzSupport::Require;
using namespace AlbumFun;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString page = FuzzSupport::PageText(data, size);
    FuzzSupport::RequireEngineMatches(PagePatterns::Link, PagePatterns::LinkMatches(page), page);
    FuzzSupport::RequireEngineMatches(PagePatterns::Cover, PagePatterns::CoverMatches(page), page);

    int stride = 0;
    const QStringList albums = ParseAlbumList(page, stride);
    if (albums.isEmpty()) {
        Require(stride == 0, "no album leaves the stride alone");
        return 0;
    }
    Require(stride == 2 || stride == 3, "the stride is 2 or 3");
    Require(albums.size() % stride == 0, "whole albums only");
    const QString script = PagePatterns::AlbumDirectory() + QStringLiteral("album.php?id=");
    for (qsizetype at = 1; at < albums.size(); at += stride)
        Require(albums[at].contains(script), "every address names the album script", albums[at]);
    return 0;
}

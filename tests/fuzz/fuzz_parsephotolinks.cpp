// ParsePhotoLinks on album pages from the fuzzer: the link pattern matches as the
// engine's does (also once the first-picture attribute is gone), two entries a photo.
#include "FuzzSupport.h"
#include "base/AlbumFun.h"
#include "site/PagePatterns.h"
#include "site/PhotoPageReader.h"

using FuzzSupport::Require;
using namespace AlbumFun;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString page = FuzzSupport::PageText(data, size);
    const QString withoutAttribute =
        ReplaceText(page, QStringLiteral(" id=\"FirstPic\""), QString());
    FuzzSupport::RequireEngineMatches(
        PagePatterns::Link, PagePatterns::LinkMatches(withoutAttribute), withoutAttribute);

    const QStringList photos = ParsePhotoLinks(page);
    Require(photos.size() % 2 == 0, "two entries a photo");
    for (qsizetype at = 1; at < photos.size(); at += 2) {
        Require(photos[at].startsWith(PagePatterns::AlbumDirectory()) &&
                    photos[at].contains(QStringLiteral("show.php?i=")),
                "photo pages in the album directory", photos[at]);
    }
    return 0;
}

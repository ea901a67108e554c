// ParsePhotoLinks on album pages from the fuzzer: the link pattern matches as the
// engine's does (also once the first-picture attribute is gone), two entries a photo.
#include "FuzzSupport.h"
#include "base/AlbumFun.h"
#include "site/PagePatterns.h"
#include "site/PhotoPageReader.h"

using FuzzSupport::require;
using namespace AlbumFun;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString page = FuzzSupport::pageText(data, size);
    const QString withoutAttribute =
        ReplaceText(page, QStringLiteral(" id=\"FirstPic\""), QString());
    FuzzSupport::requireEngineMatches(
        PagePatterns::Link, PagePatterns::linkMatches(withoutAttribute), withoutAttribute);

    const QStringList photos = ParsePhotoLinks(page);
    require(photos.size() % 2 == 0, "two entries a photo");
    for (qsizetype at = 1; at < photos.size(); at += 2) {
        require(photos[at].startsWith(PagePatterns::albumDirectory()) &&
                    photos[at].contains(QStringLiteral("show.php?i=")),
                "photo pages in the album directory", photos[at]);
    }
    return 0;
}

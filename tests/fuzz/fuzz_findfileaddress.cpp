// FindFileAddress on photo pages from the fuzzer: the file pattern matches as the
// engine's does; the answer is the last file address, or the given address.
#include "FuzzSupport.h"
#include "site/PagePatterns.h"
#include "site/PhotoPageReader.h"

using FuzzSupport::require;
using namespace AlbumFun;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString page = FuzzSupport::pageText(data, size);
    const QList<PagePatterns::Match> matches = PagePatterns::fileParameterMatches(page);
    FuzzSupport::requireEngineMatches(PagePatterns::FileParameter, matches, page);

    const QString given = QStringLiteral("http://www.photoalbum.test/album/show.php?i=1");
    const QString found = FindFileAddress(given, [&page](const QString &) { return page; });
    require(matches.isEmpty() ? found == given : found.startsWith(QStringLiteral("http://")),
            "the last file address, or the one given", found);
    require(!found.contains(u'"'), "no double quote in a file address", found);
    return 0;
}

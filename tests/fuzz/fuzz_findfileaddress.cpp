// FindFileAddress on photo pages from the fuzzer: the file pattern matches as the
// engine's does; the answer is the last file address, or the given address.
#include "FuzzSupport.h"
#include "site/PagePatterns.h"
#include "site/PhotoPageReader.h"

using FuzzSupport::Require;
using namespace AlbumFun;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString page = FuzzSupport::PageText(data, size);
    const QList<PagePatterns::Match> matches = PagePatterns::FileParameterMatches(page);
    FuzzSupport::RequireEngineMatches(PagePatterns::FileParameter, matches, page);

    const QString given = QStringLiteral("http://www.photoalbum.test/album/show.php?i=1");
    const QString found = FindFileAddress(given, [&page](const QString &) { return page; });
    Require(matches.isEmpty() ? found == given : found.startsWith(QStringLiteral("http://")),
            "the last file address, or the one given", found);
    Require(!found.contains(u'"'), "no double quote in a file address", found);
    return 0;
}

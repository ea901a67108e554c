// ParsePhotoCaptions on album pages from the fuzzer: the caption pattern matches as the
// engine's does, and every entry reads "@", a kind, "@", a caption without outer blanks.
#include "FuzzSupport.h"
#include "site/PagePatterns.h"
#include "site/PhotoPageReader.h"

using FuzzSupport::require;
using namespace AlbumFun;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString page = FuzzSupport::pageText(data, size);
    FuzzSupport::requireEngineMatches(PagePatterns::Caption, PagePatterns::captionMatches(page),
                                      page);

    for (const QString &entry : ParsePhotoCaptions(page)) {
        require(entry.size() >= 3 && entry[0] == u'@' && entry[2] == u'@', "\"@\", kind, \"@\"",
                entry);
        require(entry[1] == u' ' || entry[1] == u'm' || entry[1] == u'v', "kind m, v or blank",
                entry);
        require(!entry.endsWith(u' ') && !entry.mid(3).startsWith(u' '), "no outer blanks", entry);
    }
    return 0;
}

// ParseFriendList on list pages from the fuzzer: the option pattern matches as the
// engine's does, and every name and account holds no blank, quote or ">".
#include "FuzzSupport.h"
#include "site/FriendListReader.h"
#include "site/PagePatterns.h"

using FuzzSupport::require;
using namespace AlbumFun;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString page = FuzzSupport::pageText(data, size);
    FuzzSupport::requireEngineMatches(PagePatterns::Option, PagePatterns::optionMatches(page),
                                      page);

    const QStringList friends = ParseFriendList(page);
    require(friends.size() % 2 == 0, "two entries a friend");
    for (const QString &entry : friends) {
        require(!entry.isEmpty() && !entry.contains(u' ') && !entry.contains(u'"') &&
                    !entry.contains(u'>'),
                "no blank, quote or \">\"", entry);
    }
    return 0;
}

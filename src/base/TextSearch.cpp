#include "TextSearch.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace AlbumFun {

// The vector search needs the compilers' vector extension (GCC and Clang); elsewhere the
// plain loop does all the work. Only x86 builds a second copy for the wide vector unit.
#if defined(__GNUC__)
#define TEXT_SEARCH_VECTORS 1
#if defined(__x86_64__) || defined(__i386__)
#define TEXT_SEARCH_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TEXT_SEARCH_CLONES
#endif
#else
#define TEXT_SEARCH_VECTORS 0
#endif

namespace {

// Compares at each position in turn: for short texts, and where there are no vectors.
qsizetype findPlain(QStringView text, QStringView literal, qsizetype from)
{
    const char16_t *data = text.utf16();
    const char16_t *wanted = literal.utf16();
    for (qsizetype at = from; at + literal.size() <= text.size(); ++at) {
        if (data[at] == wanted[0] && std::equal(wanted + 1, wanted + literal.size(), data + at + 1))
            return at;
    }
    return -1;
}

#if TEXT_SEARCH_VECTORS
// Below this many characters from the start of the search, setting up the vectors costs
// more than it saves.
constexpr qsizetype ShortText = 64;

// Sixteen characters side by side; a comparison gives all ones in the lanes that match.
using Lanes = std::uint16_t __attribute__((vector_size(32)));

[[gnu::always_inline]] inline bool anyLane(const Lanes &lanes)
{
    std::uint64_t parts[4];
    std::memcpy(parts, &lanes, sizeof parts);
    return (parts[0] | parts[1] | parts[2] | parts[3]) != 0;
}

// The search for a literal of two characters or more: only where both its first and its
// last character match is the whole compared. Built for the wide vector unit too, which
// is used where the processor has one.
TEXT_SEARCH_CLONES qsizetype findLong(QStringView text, QStringView literal, qsizetype from)
{
    const qsizetype length = literal.size();
    const char16_t *data = text.utf16();
    constexpr qsizetype Width = sizeof(Lanes) / sizeof(char16_t);
    Lanes first;
    Lanes last;
    for (qsizetype lane = 0; lane < Width; ++lane) {
        first[lane] = literal.front().unicode();
        last[lane] = literal.back().unicode();
    }
    qsizetype at = from;
    for (; at + length - 1 + Width <= text.size(); at += Width) {
        Lanes starts;
        Lanes ends;
        std::memcpy(&starts, data + at, sizeof starts);
        std::memcpy(&ends, data + at + length - 1, sizeof ends);
        const Lanes hits = Lanes((starts == first) & (ends == last));
        if (!anyLane(hits))
            continue;
        for (qsizetype lane = 0; lane < Width; ++lane) {
            if (hits[lane] != 0 && text.sliced(at + lane, length) == literal)
                return at + lane;
        }
    }
    return findPlain(text, literal, at);
}
#endif

} // namespace

qsizetype findText(QStringView text, QStringView literal, qsizetype from)
{
    if (from < 0 || from > text.size())
        return -1;
    if (literal.size() < 2)
        return literal.isEmpty() ? from : text.indexOf(literal.front(), from);
#if TEXT_SEARCH_VECTORS
    // A short text (a link's target, a piece of one) is searched the plain way.
    if (text.size() - from >= ShortText)
        return findLong(text, literal, from);
#endif
    return findPlain(text, literal, from);
}

} // namespace AlbumFun

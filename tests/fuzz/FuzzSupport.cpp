/*
 * Turns the fuzzer's bytes into program inputs and checks properties, aborting with a message when
 * one fails so the fuzzer keeps the input. requireEngineMatches walks QRegularExpression's global
 * matches in order and pairs each with the hand-found match at the same index, comparing
 * whole-match and group positions.
 */
#include "FuzzSupport.h"

#include "base/AlbumFun.h"

#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>

namespace FuzzSupport {

namespace {

// Longer texts are not given to the engine.
constexpr qsizetype LongestForEngine = 2048;

} // namespace

QByteArray bytes(const std::uint8_t *data, std::size_t size)
{
    // fromRawData does not copy, so the array is only valid while the fuzzer's buffer lives.
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
}

QString pageText(const std::uint8_t *data, std::size_t size)
{
    return AlbumFun::Utf8ToText(bytes(data, size));
}

void require(bool holds, const char *property, const QString &detail)
{
    if (holds)
        return;
    std::fprintf(stderr, "property broken: %s\n%s\n", property, qPrintable(detail));
    // Aborting, not returning, makes the fuzzer record the input as a crash.
    std::abort();
}

void requireEngineMatches(const QString &pattern, const QList<AlbumFun::PagePatterns::Match> &found,
                          const QString &text)
{
    if (text.size() > LongestForEngine)
        return;
    const QRegularExpression engine(pattern, QRegularExpression::MultilineOption);
    qsizetype n = 0;
    for (auto matches = engine.globalMatch(text); matches.hasNext(); ++n) {
        const QRegularExpressionMatch match = matches.next();
        require(n < found.size(), "a match the engine finds is found", pattern);
        const AlbumFun::PagePatterns::Match &mine = found[n];
        require(mine.start == match.capturedStart() && mine.end == match.capturedEnd(),
                "every match stands where the engine's does", pattern);
        for (int group = 1; group <= engine.captureCount(); ++group) {
            // Groups count from 1 and the arrays from 0; an unmatched group must hold -1, as Qt
            // reports.
            require(mine.groupStart[group - 1] == match.capturedStart(group) &&
                        mine.groupEnd[group - 1] == match.capturedEnd(group),
                    "every group stands where the engine's does", pattern);
        }
    }
    // Equal counts rule out extra hand-found matches after the engine's run out.
    require(n == found.size(), "no match the engine does not find", pattern);
}

} // namespace FuzzSupport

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

QByteArray Bytes(const std::uint8_t *data, std::size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
}

QString PageText(const std::uint8_t *data, std::size_t size)
{
    return AlbumFun::Utf8ToText(Bytes(data, size));
}

void Require(bool holds, const char *property, const QString &detail)
{
    if (holds)
        return;
    std::fprintf(stderr, "property broken: %s\n%s\n", property, qPrintable(detail));
    std::abort();
}

void RequireEngineMatches(const QString &pattern, const QList<AlbumFun::PagePatterns::Match> &found,
                          const QString &text)
{
    if (text.size() > LongestForEngine)
        return;
    const QRegularExpression engine(pattern, QRegularExpression::MultilineOption);
    qsizetype n = 0;
    for (auto matches = engine.globalMatch(text); matches.hasNext(); ++n) {
        const QRegularExpressionMatch match = matches.next();
        Require(n < found.size(), "a match the engine finds is found", pattern);
        const AlbumFun::PagePatterns::Match &mine = found[n];
        Require(mine.start == match.capturedStart() && mine.end == match.capturedEnd(),
                "every match stands where the engine's does", pattern);
        for (int group = 1; group <= engine.captureCount(); ++group) {
            Require(mine.groupStart[group - 1] == match.capturedStart(group) &&
                        mine.groupEnd[group - 1] == match.capturedEnd(group),
                    "every group stands where the engine's does", pattern);
        }
    }
    Require(n == found.size(), "no match the engine does not find", pattern);
}

} // namespace FuzzSupport

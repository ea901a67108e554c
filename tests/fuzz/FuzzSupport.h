#pragma once

#include "site/PagePatterns.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// What the fuzz targets share: turning the fuzzer's bytes into the program's inputs, and
// stopping loudly (so the fuzzer keeps the input) when a property does not hold.
namespace FuzzSupport {

// The bytes as they are, without a copy.
QByteArray bytes(const std::uint8_t *data, std::size_t size);

// The bytes as a page is read: decoded by Utf8ToText.
QString pageText(const std::uint8_t *data, std::size_t size);

// Ends the process with the message when `holds` is false.
void require(bool holds, const char *property, const QString &detail = QString());

// Requires the matches found by hand to be the regular-expression engine's for texts
// short enough for the engine (its backtracking is slow on long hostile ones).
void requireEngineMatches(const QString &pattern, const QList<AlbumFun::PagePatterns::Match> &found,
                          const QString &text);

} // namespace FuzzSupport

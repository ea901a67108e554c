#pragma once

#include <QString>

// How many pages an album has. The number is taken from the "&page=" links of the pages
// already read: first from page 1 alone, then again before pages 10, 20, 30 and so on
// over the pages read so far. At most 100 pages are read.
namespace AlbumPages {

inline constexpr int MaxPages = 100;
// Pages RecountEvery, 2 * RecountEvery... are asked for only after a recount over the
// pages before them.
inline constexpr int RecountEvery = 10;

// The highest n up to MaxPages such that "&page=2" to "&page=n" all occur in the text
// (a plain, case-sensitive search); `lastPage` when "&page=2" does not occur.
int lastLinkedPage(const QString &albumText, int lastPage);

// Whether the page is the album's password form rather than its photos: a form with a
// password field named "passwd" (quoted or not, in any letter case). A listing may fail
// to mark a locked album; its page still says so.
bool asksForPassword(const QString &pageText);

} // namespace AlbumPages

#pragma once

#include <QString>

#include <functional>

// Reading every page of an album into one text. The number of pages is taken from the
// "&page=" links of the pages already read: first from page 1 alone, then again before
// pages 10, 20, 30 and so on over the pages read so far. At most 100 pages are read.
namespace AlbumPages {

inline constexpr int MaxPages = 100;

// The highest n up to MaxPages such that "&page=2" to "&page=n" all occur in the text
// (a plain, case-sensitive search); `lastPage` when "&page=2" does not occur.
int LastLinkedPage(const QString &albumText, int lastPage);

// Whether the page is the album's password form rather than its photos: a form with a
// password field named "passwd" (quoted or not, in any letter case). A listing may fail
// to mark a locked album; its page still says so.
bool AsksForPassword(const QString &pageText);

// Gives the text of page `page` (from 1) of one album; "" when it cannot be fetched.
using PageSource = std::function<QString(int page)>;

// All pages of the album, joined in page order.
QString ReadAlbumText(const PageSource &page);
// The same for the album at an address, fetched from the album site.
QString ReadAlbumText(const QString &albumAddress);

} // namespace AlbumPages

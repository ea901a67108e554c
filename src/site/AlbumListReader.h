#pragma once

#include <QString>
#include <QStringList>

// Reading an account's album list into an AlbumList: a flat list of texts with
// `stride` entries per album, in the order the album links stand on the list pages:
//   stride 3: title, album page address, cover picture address
//   stride 2: title, album page address (when covers and albums differ in number)
// A locked album's title carries "(需密碼)" where the page showed the key icon. An
// empty list means no album was found; the stride is then left as it was.
namespace AlbumFun {

// The mark that stands for the key icon in a locked album's title.
inline const QString LockMark = QStringLiteral("(需密碼)");

// Whether the album title is that of a locked album: it begins with the lock mark.
inline bool isLockedTitle(const QString &title)
{
    return title.startsWith(LockMark);
}

// The title without the lock mark.
QString unmarkedTitle(const QString &title);

// How many list pages the account has, as its page 1 tells (1 when it names no count):
// page 1 names the album count, and a page holds 20 albums.
int listPageCount(const QString &firstPage);

// Reads the album links and covers out of the joined list page text.
QStringList ParseAlbumList(const QString &text, int &stride);

} // namespace AlbumFun

#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Reading an album's pages (all pages joined in page order) into its photos and
// captions, and a photo page into the address of its file. Empty lists mean nothing
// was found.
namespace AlbumFun {

// PhotoList: two entries per photo link, in document order: the picture address (the
// thumbnail source without "thumbs/t"; "" when the link holds no image) and the photo
// page address, as the page wrote it ("&amp;" stays).
QStringList ParsePhotoLinks(const QString &text);

// CaptionList: one entry per caption, in document order: "@", the kind letter ("m",
// "v", or a blank when there is none), "@", then the caption without outer blanks.
// Captions belong to photos by position only.
QStringList ParsePhotoCaptions(const QString &text);

// Gives the text of the page at an address; "" when the request fails.
using PageTextSource = std::function<QString(const QString &address)>;

// The file address that the photo page names with its last "file=" parameter; the
// given address itself when the page names none or cannot be fetched.
QString FindFileAddress(const QString &address, const PageTextSource &fetchPage);

} // namespace AlbumFun

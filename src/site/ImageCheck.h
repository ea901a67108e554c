#pragma once

#include <QByteArray>

// Telling a photo from what a site sends in its place (an error page with status 200,
// a text): by the first bytes of the reply's body, and where they name no kind known
// here, by its Content-Type. Media files (video, sound) named by a photo page are not
// photos in this sense; they are kept as they come without asking here.
namespace ImageCheck {

// How many first bytes the checks read; fewer when the body is shorter.
inline constexpr int FirstBytesRead = 16;

// Whether the bytes begin as a JPEG, PNG, GIF, BMP or WebP file.
bool IsImageBytes(const QByteArray &firstBytes);

// Whether the bytes begin as a media file a photo page may name: FLV, MP3 (ID3 tag or
// frame sync), MP4/QuickTime, RIFF (AVI, WAV), Ogg, Matroska/WebM or ASF.
bool IsMediaBytes(const QByteArray &firstBytes);

// Whether a reply is a photo: its body begins as an image (IsImageBytes), or its bytes
// are of no kind known here and its Content-Type (the header's value as it came, such as
// "image/jpeg; q=1") names an image type. An empty body and markup (a page: "<" first,
// after blanks and a byte-order mark) are never photos, whatever the Content-Type says.
bool IsPhotoReply(const QByteArray &firstBytes, const QByteArray &contentType);

} // namespace ImageCheck

#pragma once

#include <QByteArray>

// Telling a photo or a media file from what a site sends in its place (an error page
// with status 200, a text), by the first bytes of the file. One rule serves both the copy,
// which keeps a reply only when it passes, and verify, which calls a saved file whole
// only when it passes, so that the two never disagree about a file.
namespace ImageCheck {

// How many first bytes the checks read; fewer when the file is shorter.
inline constexpr int FirstBytesRead = 16;

// Whether the bytes begin as a JPEG, PNG, GIF, BMP, TIFF or WebP file.
bool isImageBytes(const QByteArray &firstBytes);

// Whether the bytes begin as a media file a photo page may name: FLV, SWF, MP3 (ID3 tag
// or frame sync), MP4/QuickTime (and the image kinds in that container), RIFF (AVI,
// WAV), Ogg, Matroska/WebM or ASF.
bool isMediaBytes(const QByteArray &firstBytes);

// The rule for a photo's or a media file's place: its bytes begin as a picture or as a
// media file. A page, a text or an empty file never does, whatever the reply's
// Content-Type said.
bool isPictureOrMedia(const QByteArray &firstBytes);

} // namespace ImageCheck

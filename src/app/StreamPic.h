#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

// Turning image file bytes held in memory into a displayable picture.
namespace StreamPic {

// Decodes the bytes of a JPEG, GIF or bitmap file (or of any other format that Qt's image
// readers know). No bytes at all is a caller's mistake: a message box says so and the
// result is nothing. Bytes that are no picture give nothing, without a message.
std::optional<QImage> PictureFromBytes(const QByteArray &bytes);

} // namespace StreamPic

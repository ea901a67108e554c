#pragma once

#include <QByteArray>
#include <QImage>

// Writes pictures as GIF files, which Qt reads but cannot write. The colours are mapped
// onto a fixed palette (a 6×6×6 colour cube and 40 greys) and the picture data is
// written as LZW codes that each stand for one pixel, restarting the code table before
// it would outgrow 9-bit codes: simple, valid for every reader, and about as large as a
// real photo-like GIF.
namespace GifWriter {

QByteArray encode(const QImage &image);

} // namespace GifWriter

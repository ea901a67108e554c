#pragma once

#include <QColor>
#include <QImage>
#include <QString>

class ActivityLog;

// Painting pictures and texts straight onto the activity log with one colour left out.
// Positions and sizes are whole pixels; a width or height below 1 means the picture's
// own (or, for a text, the whole buffer's). Both return 0, as their callers expect.
namespace DCFun {

// The scratch buffer's size: texts are printed on a buffer this large.
inline constexpr int BufferWidth = 607;
inline constexpr int BufferHeight = 497;

int DrawPictureTransparent(ActivityLog *window, const QImage &picture, QColor transparent, int top,
                           int left, int width, int height);

int DrawTextTransparent(ActivityLog *window, QColor textColor, QColor transparent, int fontSize,
                        const QString &fontName, const QString &text, int top, int left, int width,
                        int height);

// The picture with every pixel of the transparent colour made see-through.
QImage WithoutColor(const QImage &picture, QColor transparent);

} // namespace DCFun

/*
 * Paints a picture or a text onto the activity log with one colour keyed out. Each call first
 * draws onto an RGB32 scratch buffer filled with the key colour, so whatever the drawing leaves
 * uncovered is the key colour. copyTransparent then cuts out the top-left part asked for,
 * WithoutColor makes the key pixels see-through, and drawTransient places the piece on the log.
 */
#include "DCFun.h"

#include "ActivityLog.h"

#include <QFont>
#include <QPainter>

namespace DCFun {

namespace {

// Copies the top-left width × height of the buffer onto the window at left, top
// (negative positions count as 0), leaving out the transparent colour.
int copyTransparent(ActivityLog *window, const QImage &buffer, QColor transparent, int top,
                    int left, int width, int height)
{
    // A size below 1 takes the buffer's own, which for a text is BufferWidth × BufferHeight.
    if (width < 1)
        width = buffer.width();
    if (height < 1)
        height = buffer.height();
    const QImage piece = WithoutColor(buffer.copy(0, 0, width, height), transparent);
    window->drawTransient(piece, QPoint(qMax(left, 0), qMax(top, 0)));
    return 0;
}

} // namespace

QImage WithoutColor(const QImage &picture, QColor transparent)
{
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    // Alpha is masked off on both sides, so a pixel matches on red, green and blue alone; a match
    // becomes 0, which is fully transparent black.
    const QRgb key = transparent.rgb() & RGB_MASK;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & RGB_MASK) == key)
                line[x] = 0;
        }
    }
    return image;
}

int DrawPictureTransparent(ActivityLog *window, const QImage &picture, QColor transparent, int top,
                           int left, int width, int height)
{
    QImage buffer(picture.size(), QImage::Format_RGB32);
    buffer.fill(transparent);
    // Pixels the picture leaves partly transparent blend with the key colour and so no longer
    // match it.
    QPainter(&buffer).drawImage(0, 0, picture);
    return copyTransparent(window, buffer, transparent, top, left, width, height);
}

int DrawTextTransparent(ActivityLog *window, QColor textColor, QColor transparent, int fontSize,
                        const QString &fontName, const QString &text, int top, int left, int width,
                        int height)
{
    QImage buffer(BufferWidth, BufferHeight, QImage::Format_RGB32);
    buffer.fill(transparent);
    QPainter painter(&buffer);
    QFont font(fontName, fontSize);
    // Without smoothing every pixel is either the text's colour or the transparent one.
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    painter.setPen(textColor);
    painter.drawText(QRect(0, 0, BufferWidth, BufferHeight), Qt::AlignLeft | Qt::AlignTop, text);
    painter.end();
    return copyTransparent(window, buffer, transparent, top, left, width, height);
}

} // namespace DCFun

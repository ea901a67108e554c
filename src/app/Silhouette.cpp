/*
 * Draws the silhouette with smoothing off, so each pixel is either the blue background or the dark
 * fill.
 */
#include "Silhouette.h"

#include <QPainter>
#include <QPainterPath>

QImage makeSilhouette()
{
    QImage image(260, 201, QImage::Format_RGB32);
    image.fill(QColor(0, 0, 255));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x20, 0x20, 0x20));

    QPainterPath shoulders;
    shoulders.moveTo(20, 201);
    shoulders.cubicTo(24, 150, 70, 128, 112, 124);
    shoulders.lineTo(148, 124);
    shoulders.cubicTo(190, 128, 236, 150, 240, 201);
    shoulders.closeSubpath();
    painter.drawPath(shoulders);

    // The neck, rows 100 to 130, overlaps both the head, which ends at row 118, and the shoulders,
    // which start at row 124.
    painter.drawRect(110, 100, 40, 30);          // neck
    painter.drawEllipse(QRect(88, 14, 84, 104)); // head
    return image;
}

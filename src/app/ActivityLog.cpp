/*
 * A list box of log lines, capped at MaxLines, that can carry images painted over its viewport for
 * one paint only. drawTransient queues an image and asks for a repaint. paintEvent draws the list
 * first, then the queued images on top, dropping those already shown.
 */
#include "ActivityLog.h"

#include <QPainter>

ActivityLog::ActivityLog(QWidget *parent) : QListWidget(parent) {}

void ActivityLog::drawTransient(const QImage &image, QPoint at)
{
    m_drawings.append({image, at, false});
    viewport()->update();
}

void ActivityLog::paintEvent(QPaintEvent *event)
{
    QListWidget::paintEvent(event);
    // A drawing survives exactly one paint: the one that puts it on the screen.
    m_drawings.removeIf([](const Drawing &drawing) { return drawing.painted; });
    if (m_drawings.isEmpty())
        return;
    QPainter painter(viewport());
    for (Drawing &drawing : m_drawings) {
        painter.drawImage(drawing.at, drawing.image);
        drawing.painted = true;
    }
}

void ActivityLog::Logit(const QString &message)
{
    // takeItem hands over the oldest item, so it is deleted here.
    if (count() >= MaxLines)
        delete takeItem(0);
    addItem(message);
    setCurrentRow(count() - 1);
}

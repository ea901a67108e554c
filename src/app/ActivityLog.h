#pragma once

#include <QImage>
#include <QList>
#include <QListWidget>
#include <QPoint>

// The activity log: a list box that can also carry pictures painted straight onto its
// visible area. Such a drawing is not kept: the log's next repaint covers it.
class ActivityLog : public QListWidget {
    Q_OBJECT
public:
    explicit ActivityLog(QWidget *parent = nullptr);

    // Appends one line (at most MaxLines kept) and selects it.
    void Logit(const QString &message);
    static constexpr int MaxLines = 100;

    // Paints the image (with its transparent pixels left out) at the position, until
    // the next repaint of the log.
    void drawTransient(const QImage &image, QPoint at);
    // Whether a drawing is on the log right now or waiting to be painted.
    bool hasTransientDrawing() const { return !m_drawings.isEmpty(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Drawing {
        QImage image;
        QPoint at;
        bool painted = false;
    };
    QList<Drawing> m_drawings;
};

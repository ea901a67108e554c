#pragma once

#include "run/RunProgress.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class CopyRun;

// The live line of a copy run on a terminal, redrawn in place a few times a second, with
// other lines printed above it: while the albums are read, how many are read of all
// ("相簿 12/45"); the photos done of those found, and once every album is read the
// percent done; the bytes received, the speed, the time left (reckoned from the sizes
// the replies in flight announce, so that one large photo shows its progress too), the
// photos that may be in flight at once ("同時 8", as the site's pace is measured), the
// photos that wait for a retry and those given up.
class ProgressLine : public QObject {
    Q_OBJECT
public:
    explicit ProgressLine(const CopyRun &run, QObject *parent = nullptr);

    // Prints the line above the live one.
    void print(const QString &line);
    // Clears the live line for good.
    void stop();

private:
    void redraw();
    QString clearing();
    QString text();
    QString timeLeft(double bytesPerSecond) const;
    // Bytes a second over the last few seconds; -1 before there is a measure.
    double speed();

    struct Sample {
        qint64 ms;
        qint64 bytes;
    };

    RunProgress m_progress;
    QTimer m_timer;
    QElapsedTimer m_clock;
    bool m_stopped = false;
    int m_drawnColumns = 0; // columns of the line drawn last
    QList<Sample> m_samples;
};

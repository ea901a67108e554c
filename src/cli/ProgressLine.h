#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class CopyRun;

// The live line of a copy run on a terminal: while the albums are read, how many photos
// were found; then the photos done of all, the bytes received, the speed and the time
// left, redrawn in place a few times a second. Other lines are printed above it.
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
    QString downloadText();
    // Some photo waits for its next try.
    bool retrying() const;
    // Bytes a second over the last few seconds; -1 before there is a measure.
    double speed();

    struct Sample {
        qint64 ms;
        qint64 bytes;
    };

    const CopyRun &m_run;
    QTimer m_timer;
    QElapsedTimer m_clock;
    bool m_downloading = false;
    bool m_stopped = false;
    int m_drawnColumns = 0; // columns of the line drawn last
    QList<Sample> m_samples;
};

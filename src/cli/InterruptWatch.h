#pragma once

#include <QObject>

class QSocketNotifier;

// Ctrl+C, SIGTERM and SIGHUP. Once Install() has run, each of them ends the process at
// once with status 128 + the signal's number (130, 143, 129): before a copy run starts
// nothing is half done. While an InterruptWatch exists, the first of them reaches the
// event loop as interrupted(), so that the run can wind down in order; a second one
// still ends the process at once.
class InterruptWatch : public QObject {
    Q_OBJECT
public:
    static void install();
    // The exit status that the first signal caught asks for; 130 when none was caught.
    static int status();

    explicit InterruptWatch(QObject *parent = nullptr);
    ~InterruptWatch() override;

Q_SIGNALS:
    void interrupted();

private:
    QSocketNotifier *m_notifier;
};

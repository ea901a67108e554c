#pragma once

#include <QObject>

class QSocketNotifier;

// Ctrl+C. Once Install() has run, SIGINT ends the process at once with status 130:
// before a copy run starts nothing is half done. While an InterruptWatch exists, the
// first SIGINT reaches the event loop as interrupted(), so that the run can wind down
// in order; a second one still ends the process at once.
class InterruptWatch : public QObject {
    Q_OBJECT
public:
    static void Install();

    explicit InterruptWatch(QObject *parent = nullptr);
    ~InterruptWatch() override;

Q_SIGNALS:
    void interrupted();

private:
    QSocketNotifier *m_notifier;
};

#pragma once

#include <QObject>

class Form1;

// The download run: every tick of the main window's timer saves the entries of the
// download list that are not done yet.
class DownloadQueue : public QObject {
    Q_OBJECT
public:
    explicit DownloadQueue(Form1 &form);

    // One tick of the timer.
    void Tick();

private:
    Form1 &m_form;
};

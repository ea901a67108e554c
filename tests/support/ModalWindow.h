#pragma once

#include <QTimer>

#include <functional>

class QWidget;

// Works a window that the code under test opens modally: once a modal window is shown
// (from inside its exec()), `act` runs with it, once. A test creates the object, runs
// the code that opens the window and afterwards asks Ran(). Looking stops with the
// object, so a window that never opened leaves nothing behind for the next test.
//
//     ModalWindow settings([](QWidget *window) { ...; window->close(); });
//     Form2::Open(form);
//     QVERIFY(settings.Ran());
class ModalWindow {
public:
    explicit ModalWindow(std::function<void(QWidget *)> act);
    ModalWindow(const ModalWindow &) = delete;
    ModalWindow &operator=(const ModalWindow &) = delete;

    bool ran() const { return m_ran; }

private:
    void look();

    QTimer m_timer;
    std::function<void(QWidget *)> m_act;
    bool m_ran = false;
};

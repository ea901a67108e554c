/*
 * Polls every 10 ms for a visible modal widget and passes the first one it finds to the callback.
 */
#include "ModalWindow.h"

#include <QApplication>
#include <QWidget>

ModalWindow::ModalWindow(std::function<void(QWidget *)> act) : m_act(std::move(act))
{
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
    m_timer.start();
}

void ModalWindow::look()
{
    QWidget *window = QApplication::activeModalWidget();
    if (!window || !window->isVisible())
        return;
    // The timer stops before the callback runs, so the callback runs once even if it blocks in an
    // event loop.
    m_timer.stop();
    m_ran = true;
    m_act(window);
}

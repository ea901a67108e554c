#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <functional>

// The server answers on its own threads, but drawing text and opening databases belong
// to the application's main thread, which spends its time in the event loop. Run hands
// a piece of work to that thread and waits until it is done.
namespace MainThread {

inline void run(const std::function<void()> &work)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (QThread::currentThread() == application->thread())
        work();
    else
        QMetaObject::invokeMethod(application, work, Qt::BlockingQueuedConnection);
}

} // namespace MainThread

#pragma once

#include <QLatin1String>
#include <QObject>
#include <QtGlobal>

// The control of a window by its object name, as the window names it ("Command2"). A
// window without such a control ends the test program: every later step would fail.
template <typename T> T *control(const QObject &window, const char *name)
{
    T *control = window.findChild<T *>(QLatin1String(name));
    if (!control)
        qFatal("%s has no control %s", qPrintable(window.objectName()), name);
    return control;
}

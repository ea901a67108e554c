#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <initializer_list>

// The controls a step of the window holds while it waits for its reply: the ones given
// that are enabled when the step starts are disabled, and enabled again when the step
// releases them (or the hold goes). A control that is disabled already is held by
// another step, which gives it back itself; it is left alone, so no step enables a
// control that another still holds.
class HeldControls {
public:
    explicit HeldControls(std::initializer_list<QWidget *> controls);
    ~HeldControls();
    HeldControls(const HeldControls &) = delete;
    HeldControls &operator=(const HeldControls &) = delete;

    // Gives the controls back now; later calls do nothing.
    void release();

private:
    QList<QPointer<QWidget>> m_held;
};

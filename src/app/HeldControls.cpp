#include "HeldControls.h"

namespace {

// Kept on the control itself, so that every step sees them.
constexpr char HoldsProperty[] = "heldControls.holds"; // steps that hold it
constexpr char ClosedProperty[] = "heldControls.closed";

int holdsOf(const QWidget *control)
{
    return control->property(HoldsProperty).toInt();
}

bool hasFocusIn(const QWidget *control)
{
    return control->window()->focusWidget() == control;
}

// Disables the control; should it have the focus, the focus rests on its window
// instead of moving on to the next control.
void disable(QWidget *control)
{
    if (hasFocusIn(control))
        control->window()->setFocus(Qt::OtherFocusReason);
    control->setEnabled(false);
}

} // namespace

HeldControls::HeldControls(std::initializer_list<QWidget *> controls, FocusBack focusBack)
{
    for (QWidget *control : controls) {
        if (focusBack == FocusBack::Yes && control->isEnabled() && hasFocusIn(control))
            m_hadFocus = control;
        control->setProperty(HoldsProperty, holdsOf(control) + 1);
        disable(control);
        m_held.append(control);
    }
}

HeldControls::~HeldControls()
{
    release();
}

void HeldControls::release()
{
    for (const QPointer<QWidget> &control : std::as_const(m_held)) {
        if (!control)
            continue;
        const int holds = holdsOf(control) - 1;
        control->setProperty(HoldsProperty, holds);
        if (holds == 0 && !control->property(ClosedProperty).toBool())
            control->setEnabled(true);
    }
    m_held.clear();
    // Back to where it was, unless the user has moved it meanwhile.
    if (m_hadFocus && m_hadFocus->isEnabled()) {
        const QWidget *focus = m_hadFocus->window()->focusWidget();
        if (!focus || focus == m_hadFocus->window())
            m_hadFocus->setFocus(Qt::OtherFocusReason);
    }
    m_hadFocus.clear();
}

void HeldControls::close(QWidget *control)
{
    control->setProperty(ClosedProperty, true);
    disable(control);
}

void HeldControls::open(QWidget *control)
{
    control->setProperty(ClosedProperty, false);
    if (holdsOf(control) == 0)
        control->setEnabled(true);
}

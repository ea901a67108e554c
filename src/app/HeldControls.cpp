#include "HeldControls.h"

HeldControls::HeldControls(std::initializer_list<QWidget *> controls)
{
    for (QWidget *control : controls) {
        if (!control->isEnabled())
            continue;
        control->setEnabled(false);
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
        if (control)
            control->setEnabled(true);
    }
    m_held.clear();
}

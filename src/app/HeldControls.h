#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <initializer_list>

// The controls a step of a window holds while it waits for its reply: disabled from the
// start of the step, and enabled again when the step releases them (or the hold goes)
// and no other step holds them. A control may also be closed (close): then no step
// gives it back until it is opened again (Open), as "開始抓取" stays closed from a reset
// of the history until the next listing, whatever step ends meanwhile.
//
// A held control that had the focus does not pass it on along the tab order (where it
// could land on a button such as "重置資料庫"): the focus rests on the window itself,
// where keys do nothing, and comes back to the control when the step gives it back,
// unless the user has put it somewhere else meanwhile.
class HeldControls {
public:
    enum class FocusBack {
        Yes, // the focus comes back to the held control that had it
        No,  // it stays on the window (the control would start its step again)
    };

    explicit HeldControls(std::initializer_list<QWidget *> controls,
                          FocusBack focusBack = FocusBack::Yes);
    ~HeldControls();
    HeldControls(const HeldControls &) = delete;
    HeldControls &operator=(const HeldControls &) = delete;

    // Gives the controls back now; later calls do nothing.
    void release();

    // Disables the control until Open, whatever holds end meanwhile.
    static void close(QWidget *control);
    // Enables the control once no step holds it.
    static void open(QWidget *control);

private:
    QList<QPointer<QWidget>> m_held;
    QPointer<QWidget> m_hadFocus;
};

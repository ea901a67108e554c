#include "MessageBox.h"

namespace MessageBox {

namespace {

Hook &hook()
{
    static Hook installed;
    return installed;
}

} // namespace

void Show(QWidget *parent, const QString &title, const QString &text, QMessageBox::Icon icon)
{
    if (hook()) {
        hook()(title, text);
        return;
    }
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

void SetHook(Hook newHook)
{
    hook() = std::move(newHook);
}

} // namespace MessageBox

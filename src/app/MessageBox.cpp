#include "MessageBox.h"

#include "TextFit.h"

namespace MessageBox {

namespace {

// The widest line of a message; a longer text is spread evenly over as few lines as it
// needs, rather than left for the box to wrap with a lone character on its last line.
constexpr int WidestLine = 400;

Hook &hook()
{
    static Hook installed;
    return installed;
}

} // namespace

void show(QWidget *parent, const QString &title, const QString &text, QMessageBox::Icon icon,
          const std::function<void()> &closed)
{
    if (hook()) {
        hook()(title, text);
        if (closed)
            closed();
        return;
    }
    auto *box = new QMessageBox(icon, title, QString(), QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setFont(TextFit::chineseFont(TextFit::WindowPixels));
    box->setText(TextFit::balancedLines(text, box->font(), WidestLine));
    // Dark like the program's windows, whose style the box would otherwise half inherit.
    box->setStyleSheet(QStringLiteral(
        "QMessageBox { background-color: black; } QLabel { color: white; }"
        "QPushButton { color: black; background-color: #d4d0c8; border: 1px solid black;"
        " min-width: 64px; padding: 3px; }"));
    TextFit::shareFont(box);
    if (closed)
        QObject::connect(box, &QDialog::finished, box, closed);
    box->open();
}

void setHook(Hook newHook)
{
    hook() = std::move(newHook);
}

} // namespace MessageBox

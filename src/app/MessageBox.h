#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

// Every message box of the program goes through here, so a test can answer it instead
// of a person: with a hook installed the box is not shown and the hook sees its texts.
namespace MessageBox {

// The title of the program's message boxes.
inline const QString ProgramTitle = QStringLiteral("Pixhaven");

using Hook = std::function<void(const QString &title, const QString &text)>;

// A box with an OK button, modal to the parent's window. It opens without a loop of its
// own, so a reply handler that shows it ends at once; `closed`, when given, runs once the
// box has closed (at once when a hook answers it).
void show(QWidget *parent, const QString &title, const QString &text,
          QMessageBox::Icon icon = QMessageBox::NoIcon, const std::function<void()> &closed = {});

// Installs (or, with an empty hook, removes) the test hook.
void setHook(Hook hook);

} // namespace MessageBox

#pragma once

#include "run/AccountListing.h"

#include <QClipboard>
#include <QLineEdit>

// The account box: it takes no double-byte character from the keyboard and lets no
// more than 12 characters be typed. Pasted text (from the keyboard, the context menu or
// the selection) is filtered and cut the same way; nothing can be dropped on it. A text
// that the program puts in is not cut.
class AccountBox : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int MaxTyped = AccountListing::LongestAccount;
    explicit AccountBox(QWidget *parent = nullptr);

Q_SIGNALS:
    // The box got the focus from the user or the program; not when its window merely
    // became active again, or a menu over it closed.
    void gotFocus();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // What of `text` may go in where the selection is: the characters that can be typed
    // here, cut so that the box holds at most MaxTyped.
    QString admitted(const QString &text) const;
    void pasteFrom(QClipboard::Mode mode);
};

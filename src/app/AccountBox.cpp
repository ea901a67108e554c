/*
 * A line edit whose every way in (keys, input method, paste shortcut, context menu, middle button)
 * admits only printable single-byte characters, capped at MaxTyped. The room left counts the
 * selected text as free, since an insert replaces it. setText from the program bypasses these
 * rules.
 */
#include "AccountBox.h"

#include "base/AlbumFun.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>

AccountBox::AccountBox(QWidget *parent) : QLineEdit(parent)
{
    // With drops off, text only arrives through the filtered paths below.
    setAcceptDrops(false);
}

QString AccountBox::admitted(const QString &text) const
{
    QString kept;
    for (const QChar character : text) {
        if (character.isPrint() && !AlbumFun::IsDoubleByte(character))
            kept.append(character);
    }
    // Example with MaxTyped 12: ten characters held, three selected, leaves room for five, so
    // pasting "abcdefg" inserts "abcde"; qMax keeps the room at zero when the program put in a
    // longer text.
    kept.truncate(qMax<qsizetype>(0, MaxTyped - (this->text().size() - selectedText().size())));
    return kept;
}

void AccountBox::pasteFrom(QClipboard::Mode mode)
{
    if (!isReadOnly())
        insert(admitted(QGuiApplication::clipboard()->text(mode)));
}

void AccountBox::keyPressEvent(QKeyEvent *event)
{
    // The paste shortcut is taken here so clipboard text passes through admitted() instead of the
    // line edit's own paste.
    if (event->matches(QKeySequence::Paste)) {
        pasteFrom(QClipboard::Clipboard);
        return;
    }
    const QString typed = event->text();
    // Only keys that produce printable text are checked; editing and movement keys pass straight
    // through. A key that brings a double-byte character or would overflow is dropped whole, not
    // cut.
    const bool inserts = !typed.isEmpty() && typed.at(0).isPrint();
    if (inserts) {
        for (const QChar character : typed) {
            if (AlbumFun::IsDoubleByte(character))
                return;
        }
        if (text().size() - selectedText().size() + typed.size() > MaxTyped)
            return;
    }
    QLineEdit::keyPressEvent(event);
}

void AccountBox::inputMethodEvent(QInputMethodEvent *event)
{
    // An input method only ever brings double-byte characters here: drop them.
    QInputMethodEvent stripped;
    QString kept;
    for (const QChar character : event->commitString()) {
        if (!AlbumFun::IsDoubleByte(character))
            kept.append(character);
    }
    kept.truncate(qMax<qsizetype>(0, MaxTyped - (text().size() - selectedText().size())));
    stripped.setCommitString(kept);
    QLineEdit::inputMethodEvent(&stripped);
}

void AccountBox::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        Q_EMIT gotFocus();
}

void AccountBox::contextMenuEvent(QContextMenuEvent *event)
{
    // The standard menu, its paste action made to paste as the keys do. The action is
    // known by its text, which the line edit gives it (and a shortcut after a tab).
    QMenu *menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction *action : menu->actions()) {
        if (action->text().section(u'\t', 0, 0) != QLineEdit::tr("&Paste"))
            continue;
        action->setObjectName(QStringLiteral("edit-paste"));
        // Removing the existing connections leaves pasteFrom as the action's only effect.
        action->disconnect();
        connect(action, &QAction::triggered, this, [this] { pasteFrom(QClipboard::Clipboard); });
    }
    menu->popup(event->globalPos());
}

void AccountBox::mouseReleaseEvent(QMouseEvent *event)
{
    // The middle button pastes the selection where the system has one.
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        // Deselecting first makes the paste go in at the cursor and gives admitted() no selection
        // to count as free.
        deselect();
        pasteFrom(QClipboard::Selection);
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

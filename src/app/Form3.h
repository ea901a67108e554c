#pragma once

#include <QDialog>
#include <QListWidget>

class Form1;

// The friends window: the shown names of the friends in List1 and, line for line, their
// account names in List2, which lies below the window's visible area. A click on a
// name puts that friend's account name into the main window's account box and closes
// the window; closing it by its close box changes nothing.
class Form3 : public QDialog {
    Q_OBJECT
public:
    explicit Form3(Form1 &owner);

    // Appends one friend to both lists.
    void AddFriend(const QString &shownName, const QString &accountName);

    QListWidget *List1;
    QListWidget *List2;

private:
    void onNameClick(const QModelIndex &index);

    Form1 &m_owner;
};

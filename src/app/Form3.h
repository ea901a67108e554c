#pragma once

#include <QDialog>
#include <QListWidget>

// The friends window: the shown names of the friends in List1 and, line for line, their
// account names in List2, which lies below the window's visible area. A click on a
// name picks that friend (the main window puts the account name into its account box)
// and closes the window; closing it by its close box changes nothing.
class Form3 : public QDialog {
    Q_OBJECT
public:
    explicit Form3(QWidget *owner);

    // Appends one friend to both lists.
    void addFriend(const QString &shownName, const QString &accountName);

Q_SIGNALS:
    // A friend was picked: its account name.
    void picked(const QString &account);

private:
    void onNameClick(const QModelIndex &index);

    // By these names (objectName) tests find them.
    QListWidget *List1; // the shown names
    QListWidget *List2; // the account names, line for line, out of sight
};

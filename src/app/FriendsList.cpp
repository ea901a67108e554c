#include "FriendsList.h"

#include "AccountBox.h"
#include "Form3.h"
#include "HeldControls.h"
#include "MessageBox.h"
#include "base/AlbumFun.h"
#include "run/AccountReader.h"

#include <QPointer>
#include <QPushButton>

#include <memory>

namespace FriendsList {

namespace {

// Shows the friends (shown name, account name pairs) modally; returns when the window
// is closed.
void showFriends(AccountBox *account, const QStringList &friends)
{
    // The main window owns the window; should it go first, the pointer says so.
    QPointer<Form3> window = new Form3(account->window());
    QObject::connect(window, &Form3::picked, account, &QLineEdit::setText);
    for (qsizetype i = 0; i + 1 < friends.size(); i += 2)
        window->AddFriend(friends[i], friends[i + 1]);
    window->exec();
    delete window;
}

} // namespace

void Run(const Controls &controls)
{
    const QString account = controls.account->text();
    if (account.size() < 2)
        return;
    // Held until the friends' window (or the message) is closed.
    auto held = std::make_shared<HeldControls>(
        std::initializer_list<QWidget *>{controls.account, controls.listButton, controls.start});
    // The window owns the reader: closing it ends the reading.
    auto *reader = new AccountReader(controls.account->window());
    QObject::connect(reader, &AccountReader::friendsListed, reader,
                     [controls, reader, held](const QStringList &friends) {
                         reader->deleteLater();
                         if (AlbumFun::IsFilledArray(friends))
                             showFriends(controls.account, friends);
                         else
                             MessageBox::Show(controls.account->window(), MessageBox::ProgramTitle,
                                              QStringLiteral("此帳號沒有任何朋友名單"));
                         held->release();
                         controls.closed();
                     });
    reader->listFriends(account);
}

} // namespace FriendsList

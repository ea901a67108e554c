#include "FriendsList.h"

#include "AccountBox.h"
#include "Form3.h"
#include "HeldControls.h"
#include "MessageBox.h"
#include "base/AlbumFun.h"
#include "run/AccountReader.h"

#include <QPushButton>

#include <memory>

namespace FriendsList {

namespace {

// Shows the friends (shown name, account name pairs) over the main window; `closed`
// runs once the window has closed.
void showFriends(AccountBox *account, const QStringList &friends,
                 const std::function<void()> &closed)
{
    // The main window owns the window, which goes when it closes.
    auto *window = new Form3(account->window());
    window->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(window, &Form3::picked, account, &QLineEdit::setText);
    QObject::connect(window, &QDialog::finished, account, closed);
    for (qsizetype i = 0; i + 1 < friends.size(); i += 2)
        window->addFriend(friends[i], friends[i + 1]);
    window->open();
}

} // namespace

void run(const Controls &controls)
{
    const QString account = controls.account->text();
    if (account.size() < 2)
        return;
    // Held until the friends' window (or the message) is closed.
    auto held = std::make_shared<HeldControls>(
        std::initializer_list<QWidget *>{controls.account, controls.listButton});
    const auto ended = [controls, held] {
        held->release();
        controls.closed();
    };
    // The window owns the reader: closing it ends the reading.
    auto *reader = new AccountReader(controls.site, controls.account->window());
    QObject::connect(reader, &AccountReader::friendsListed, reader,
                     [controls, reader, ended](const QStringList &friends) {
                         reader->deleteLater();
                         if (AlbumFun::IsFilledArray(friends))
                             showFriends(controls.account, friends, ended);
                         else
                             MessageBox::show(controls.account->window(), MessageBox::ProgramTitle,
                                              QStringLiteral("此帳號沒有任何朋友名單"),
                                              QMessageBox::NoIcon, ended);
                     });
    reader->listFriends(account);
}

} // namespace FriendsList

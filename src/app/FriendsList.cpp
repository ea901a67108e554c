#include "FriendsList.h"

#include "Form1.h"
#include "Form3.h"
#include "HeldControls.h"
#include "MessageBox.h"
#include "base/AlbumFun.h"
#include "run/AccountReader.h"

#include <QPointer>

#include <memory>

namespace FriendsList {

namespace {

// Shows the friends (shown name, account name pairs) modally; returns when the window
// is closed.
void showFriends(Form1 &form, const QStringList &friends)
{
    // The main window owns the window; should it go first, the pointer says so.
    QPointer<Form3> window = new Form3(form);
    for (qsizetype i = 0; i + 1 < friends.size(); i += 2)
        window->AddFriend(friends[i], friends[i + 1]);
    window->exec();
    delete window;
}

} // namespace

void Run(Form1 &form)
{
    const QString account = form.Text1->text();
    if (account.size() < 2)
        return;
    // Held until the friends' window (or the message) is closed.
    auto held = std::make_shared<HeldControls>(
        std::initializer_list<QWidget *>{form.Text1, form.Command2, form.Command1});
    auto *reader = new AccountReader(&form);
    QObject::connect(reader, &AccountReader::friendsListed, &form,
                     [&form, reader, held](const QStringList &friends) {
                         reader->deleteLater();
                         if (AlbumFun::IsFilledArray(friends))
                             showFriends(form, friends);
                         else
                             MessageBox::Show(&form, MessageBox::ProgramTitle,
                                              QStringLiteral("此帳號沒有任何朋友名單"));
                         held->release();
                         form.OwnWindowClosed();
                     });
    reader->listFriends(account);
}

} // namespace FriendsList

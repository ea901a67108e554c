#include "FriendsList.h"

#include "Form1.h"
#include "Form3.h"
#include "MessageBox.h"
#include "site/AlbumFun.h"
#include "site/FriendListReader.h"

#include <QPointer>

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
    form.Text1->setEnabled(false);
    form.Command2->setEnabled(false);
    const QString account = form.Text1->text();
    if (account.size() >= 2) {
        const QStringList friends = AlbumFun::GetFriendList(account);
        if (AlbumFun::IsFilledArray(friends))
            showFriends(form, friends);
        else
            MessageBox::Show(&form, MessageBox::ProgramTitle,
                             QStringLiteral("此帳號沒有任何朋友名單"));
    }
    form.Text1->setEnabled(true);
    form.Command2->setEnabled(true);
}

} // namespace FriendsList

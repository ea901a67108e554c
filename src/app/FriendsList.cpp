#include "FriendsList.h"

#include "Form1.h"
#include "Form3.h"
#include "MessageBox.h"
#include "base/AlbumFun.h"
#include "site/FriendListReader.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace FriendsList {

namespace {

// Disables the controls that would start a step in conflict with this one, for as long
// as it lives: the account box, "確定" and "開始抓取". A control that is disabled already
// is held by another step (a listing, a collection or download run), which enables it
// again itself; it is left alone.
class HeldControls {
public:
    explicit HeldControls(const Form1 &form)
    {
        for (QWidget *control :
             {static_cast<QWidget *>(form.Text1), static_cast<QWidget *>(form.Command2),
              static_cast<QWidget *>(form.Command1)}) {
            if (!control->isEnabled())
                continue;
            control->setEnabled(false);
            m_held.append(control);
        }
    }
    ~HeldControls()
    {
        for (QWidget *control : m_held)
            control->setEnabled(true);
    }
    HeldControls(const HeldControls &) = delete;
    HeldControls &operator=(const HeldControls &) = delete;

private:
    QList<QWidget *> m_held;
};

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
    {
        const HeldControls held(form);
        const QStringList friends = AlbumFun::GetFriendList(account);
        if (AlbumFun::IsFilledArray(friends))
            showFriends(form, friends);
        else
            MessageBox::Show(&form, MessageBox::ProgramTitle,
                             QStringLiteral("此帳號沒有任何朋友名單"));
    }
    form.OwnWindowClosed();
}

} // namespace FriendsList

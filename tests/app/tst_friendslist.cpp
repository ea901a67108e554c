/*
 * Drives the main window's "好友" button (Command4) against a test server that serves the friends
 * page, and checks what follows. When the account is too short, the request fails or the page has
 * no friend options, no window opens and the no-friends message is expected. Otherwise a
 * fixed-size modal Form3 opens, listing shown names in List1 and account names in a hidden List2,
 * and the picked account is written back into the account box. Each test sets the server's reply,
 * routes requests to it through a ProxyScope, clicks, and then waits up to thirty seconds for the
 * account box to be enabled again, which marks the end of the step. Message boxes are caught by a
 * hook that init installs and cleanup removes.
 */
#include "Control.h"
#include "ModalWindow.h"
#include "TestServer.h"
#include "app/Form1.h"
#include "app/Form3.h"
#include "app/FriendsList.h"
#include "app/HeldControls.h"
#include "app/MessageBox.h"

#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Key under which setReply registers the friends page; it ends with the account name Kestrel, the
// account these tests expect to be queried.
const QByteArray FirstListPage = "pixhaven.maker.test/Pixhaven/?Kestrel";

// Three friends; the second is shown by another name than its account, the third has
// an account name longer than the 12 characters that can be typed.
const QByteArray FriendsPage = "<select name=friends>\n"
                               "<option value=kim>kim</option>"
                               "<option value=lee>李小龍</option>\n"
                               "<option value=averyveryverylongname>Long</option>\n"
                               "</select>";

} // namespace

// Each test function runs once per row of its _data function, with init and cleanup around every
// run.
class TestFriendsList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void noFriendsWindow_data();
    void noFriendsWindow();
    void friendsWindow();
    void pickingAFriend_data();
    void pickingAFriend();
    void controlsOfARunStayItsOwn_data();
    void controlsOfARunStayItsOwn();

private:
    // Reset in init, so replies and recorded requests never carry over from one test to the next.
    TestServer m_server;
    QStringList m_messages; // title, then text, for every message box
};

// Clears the server and the captured messages, then sends every message box into m_messages
// instead of showing it, so no test blocks on a dialog.
void TestFriendsList::init()
{
    m_server.reset();
    m_messages.clear();
    MessageBox::setHook(
        [this](const QString &title, const QString &text) { m_messages << title << text; });
}

// Drops the hook, so a message box raised after the test is no longer written into this object.
void TestFriendsList::cleanup()
{
    MessageBox::setHook({});
}

// Rows where no friends window may open. One-character and empty accounts must be ignored before
// any request, with no message. A page whose option stands after the closing select tag, and a 500
// reply, both reach the server and end with the same no-friends message.
void TestFriendsList::noFriendsWindow_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("requests");
    QTest::addColumn<bool>("message");

    QTest::newRow("one character: ignored") << "K" << QByteArray() << 200 << false << false;
    QTest::newRow("no account: ignored") << "" << QByteArray() << 200 << false << false;
    QTest::newRow("page without friend options")
        << "Kestrel" << QByteArray("<select></select><option value=\"kim\">kim</option>") << 200
        << true << true;
    QTest::newRow("request fails") << "Kestrel" << QByteArray() << 500 << true << true;
}

void TestFriendsList::noFriendsWindow()
{
    QFETCH(QString, account);
    QFETCH(QByteArray, page);
    QFETCH(int, status);
    QFETCH(bool, requests);
    QFETCH(bool, message);

    m_server.setReply(FirstListPage, TestServer::Reply::page(page, status));
    // The routing to m_server lasts only as long as this scoped object, so it ends with the test
    // function.
    const TestServer::ProxyScope proxy(m_server);
    Form1 form;
    control<AccountBox>(form, "Text1")->setText(account);
    // Any window that opens is closed at once, so an opening that should not happen can't hang the
    // test; ran() then reports it.
    ModalWindow friends([](QWidget *window) { window->close(); });
    control<QPushButton>(form, "Command4")->click();
    QTRY_VERIFY_WITH_TIMEOUT(control<AccountBox>(form, "Text1")->isEnabled(), 30 * 1000);

    QVERIFY(!friends.ran());
    // Compares whether any request reached the server at all: false for the two ignored accounts,
    // true for the other two rows.
    QCOMPARE(!m_server.requests().isEmpty(), requests);
    QCOMPARE(m_messages,
             message ? QStringList({u"Pixhaven"_s, u"此帳號沒有任何朋友名單"_s}) : QStringList());
    QVERIFY(control<AccountBox>(form, "Text1")->isEnabled());
    QVERIFY(control<QPushButton>(form, "Command2")->isEnabled());
    // On every failure path the typed account is left as it was.
    QCOMPARE(control<AccountBox>(form, "Text1")->text(), account);
}

// Checks the window's look and contents, and that the account box and "確定" stay held while it is
// open and are released once it closes.
void TestFriendsList::friendsWindow()
{
    m_server.setReply(FirstListPage, TestServer::Reply::page(FriendsPage));
    const TestServer::ProxyScope proxy(m_server);
    Form1 form;

    ModalWindow friends([&](QWidget *opened) {
        auto *window = qobject_cast<Form3 *>(opened);
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), u"好友名單"_s);
        // The 497x366 size is checked first; equal minimum and maximum sizes then keep the window
        // from being resized.
        QCOMPARE(window->size(), QSize(497, 366));
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QCOMPARE(window->parentWidget(), &form);
        QVERIFY(!(window->windowFlags() &
                  (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        const auto *list1 = window->findChild<QListWidget *>(u"List1"_s);
        const auto *list2 = window->findChild<QListWidget *>(u"List2"_s);
        QVERIFY(list1 && list2);
        QCOMPARE(list1->geometry(), QRect(6, 8, 483, 350));
        // List2 is expected to stay hidden, and its y of 390 lies below the window's 366-pixel
        // height. It holds the account names row for row with List1's shown names, so row 1 pairs
        // "李小龍" with "lee".
        QCOMPARE(list2->geometry(), QRect(122, 390, 137, 254));
        QVERIFY(!list2->isVisible());

        QStringList shown, accounts;
        for (int row = 0; row < list1->count(); ++row)
            shown << list1->item(row)->text();
        for (int row = 0; row < list2->count(); ++row)
            accounts << list2->item(row)->text();
        QCOMPARE(shown, QStringList({u"kim"_s, u"李小龍"_s, u"Long"_s}));
        // The third account, 21 characters long, is kept whole although it is longer than the 12
        // that can be typed.
        QCOMPARE(accounts, QStringList({u"kim"_s, u"lee"_s, u"averyveryverylongname"_s}));

        // Opened by the reply's handler without a loop of its own: the handler has
        // returned, and nothing waits inside it for the window.
        QCOMPARE(QThread::currentThread()->loopLevel(), 0);
        QVERIFY(window->isModal());
        // While the window is open the account box and "確定" wait for it.
        QVERIFY(!control<AccountBox>(form, "Text1")->isEnabled());
        QVERIFY(!control<QPushButton>(form, "Command2")->isEnabled());
        window->close(); // the close box
    });
    control<QPushButton>(form, "Command4")->click();
    QTRY_VERIFY_WITH_TIMEOUT(control<AccountBox>(form, "Text1")->isEnabled(), 30 * 1000);

    QVERIFY(friends.ran());
    // Closing by the close box picks nothing, so the account box keeps "Kestrel".
    QCOMPARE(control<AccountBox>(form, "Text1")->text(), u"Kestrel"_s);
    QVERIFY(control<AccountBox>(form, "Text1")->isEnabled());
    QVERIFY(control<QPushButton>(form, "Command2")->isEnabled());
    QCOMPARE(m_messages, QStringList());
}

// line is the List1 row that is picked, and account is what must end up in the account box: row 1
// gives "lee", not the shown "李小龍".
void TestFriendsList::pickingAFriend_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("byKeyboard");
    QTest::newRow("shown name differs from the account") << 1 << "lee" << false;
    QTest::newRow("third name, longer than can be typed") << 2 << "averyveryverylongname" << false;
    QTest::newRow("Enter on the highlighted name") << 2 << "averyveryverylongname" << true;
}

void TestFriendsList::pickingAFriend()
{
    QFETCH(int, line);
    QFETCH(QString, account);
    QFETCH(bool, byKeyboard);

    m_server.setReply(FirstListPage, TestServer::Reply::page(FriendsPage));
    const TestServer::ProxyScope proxy(m_server);
    Form1 form;
    // The form is shown and made active so that the focus checks at the end mean something.
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    control<QPushButton>(form, "Command4")->setFocus(Qt::MouseFocusReason); // "好友" clicked

    ModalWindow friends([&](QWidget *opened) {
        auto *window = qobject_cast<Form3 *>(opened);
        QVERIFY(window);
        auto *list1 = window->findChild<QListWidget *>(u"List1"_s);
        QVERIFY(list1);
        QListWidgetItem *item = list1->item(line);
        QVERIFY(item);
        // Keyboard path: the row is made current first, since Return acts on the highlighted item.
        if (byKeyboard) {
            list1->setCurrentItem(item);
            QTest::keyClick(list1, Qt::Key_Return);
        } else {
            // The mouse click goes to the viewport, where QListWidget receives mouse events, at
            // the centre of the item's rectangle.
            QTest::mouseClick(list1->viewport(), Qt::LeftButton, {},
                              list1->visualItemRect(item).center());
        }
    });
    control<QPushButton>(form, "Command4")->click(); // ends once the click has closed the window
    QTRY_VERIFY_WITH_TIMEOUT(control<AccountBox>(form, "Text1")->isEnabled(), 30 * 1000);

    QVERIFY(friends.ran());
    QCOMPARE(control<AccountBox>(form, "Text1")->text(), account);
    QVERIFY(control<AccountBox>(form, "Text1")->isEnabled());
    QVERIFY(control<QPushButton>(form, "Command2")->isEnabled());
    // Back in the main window (the window system activates it), the account box holds
    // the focus and the friend's name, selected.
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QVERIFY(control<AccountBox>(form, "Text1")->hasFocus());
    // The whole account is selected in the focused box; in the long-name rows selectedText equals
    // all 21 characters.
    QCOMPARE(control<AccountBox>(form, "Text1")->selectedText(), account);
}

void TestFriendsList::controlsOfARunStayItsOwn_data()
{
    // Three cases: no run; a run holding Command1 and Command2 throughout; and a run that lets go
    // while the window is open. In the last case Command2 must stay disabled, because the friends
    // step still holds it.
    QTest::addColumn<bool>("runHolds"); // a collection or download run holds "確定", "開始抓取"
    QTest::addColumn<bool>("runEndsMeanwhile");
    QTest::newRow("no run: the account step held while the friends are read") << false << false;
    QTest::newRow("a run holds them: the window opens, they stay the run's") << true << false;
    QTest::newRow("the run ends while the window is open") << true << true;
}

// While "好友" works, no listing can start: it holds the account box and "確定", and no
// more; what a run holds is left to it.
void TestFriendsList::controlsOfARunStayItsOwn()
{
    QFETCH(bool, runHolds);
    QFETCH(bool, runEndsMeanwhile);

    m_server.setReply(FirstListPage, TestServer::Reply::page(FriendsPage));
    const TestServer::ProxyScope proxy(m_server);
    Form1 form;
    // Command1 starts enabled, as after a listing, so the no-run row can check that the friends
    // step leaves it alone.
    HeldControls::open(control<QPushButton>(form, "Command1")); // as after a listing
    std::unique_ptr<HeldControls> run;
    // The test expects this HeldControls to keep Command1 and Command2 disabled while it lives;
    // resetting the pointer lets go of them.
    if (runHolds)
        run = std::make_unique<HeldControls>(std::initializer_list<QWidget *>{
            control<QPushButton>(form, "Command1"), control<QPushButton>(form, "Command2")});

    ModalWindow friends([&](QWidget *opened) {
        auto *window = qobject_cast<Form3 *>(opened);
        QVERIFY(window);
        auto *list1 = window->findChild<QListWidget *>(u"List1"_s);
        QVERIFY(list1);
        // The guard clicks row 0 when the callback returns, including on an early return from a
        // failed QVERIFY. The window therefore always closes and the step can end; row 0 is "kim",
        // hence the final text.
        const auto picking = qScopeGuard([list1] {
            QTest::mouseClick(list1->viewport(), Qt::LeftButton, {},
                              list1->visualItemRect(list1->item(0)).center());
        });
        QVERIFY(!control<AccountBox>(form, "Text1")->isEnabled());
        QVERIFY(!control<QPushButton>(form, "Command2")->isEnabled());
        QCOMPARE(control<QPushButton>(form, "Command1")->isEnabled(), !runHolds);
        if (runEndsMeanwhile)
            run.reset();
        // After the run lets go, Command2 is still held by the friends step, since both hold it.
        QVERIFY(!control<QPushButton>(form, "Command2")->isEnabled());
    });
    control<QPushButton>(form, "Command4")->click();
    QTRY_VERIFY_WITH_TIMEOUT(control<AccountBox>(form, "Text1")->isEnabled(), 30 * 1000);

    QVERIFY(friends.ran());
    QCOMPARE(control<AccountBox>(form, "Text1")->text(), u"kim"_s);
    QVERIFY(control<AccountBox>(form, "Text1")->isEnabled());
    // Worked: with runHolds true and runEndsMeanwhile false, runHoldsStill is true and both
    // buttons stay disabled after the step; every other row leaves them enabled.
    const bool runHoldsStill = runHolds && !runEndsMeanwhile;
    QCOMPARE(control<QPushButton>(form, "Command2")->isEnabled(), !runHoldsStill);
    QCOMPARE(control<QPushButton>(form, "Command1")->isEnabled(), !runHoldsStill);
}

QTEST_MAIN(TestFriendsList)
#include "tst_friendslist.moc"

#include "Control.h"
#include "DemoSite.h"
#include "app/Form1.h"
#include "app/Form2.h"
#include "app/MessageBox.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString LoginPage = u"http://www.photoalbum.test/lib/login.php"_s;

// The control of its window that keys go to, or would once the window is active again.
QWidget *focusIn(QWidget &window)
{
    return window.focusWidget();
}

} // namespace

// A step that disables the control with the focus does not let the focus move on along
// the tab order: keys go nowhere while the step waits, and the focus comes back to the
// control when the step gives it back. The login holds only "登入": its boxes stay
// editable, the focus stays where the user types.
class TestStepFocus : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void enterInThePasswordBoxKeepsTheFocus();
    void clickedLoginGetsTheFocusBack();
    void resetNeverKeepsTheFocus();
    void listingGivesTheFocusBack_data();
    void listingGivesTheFocusBack();

private:
    std::unique_ptr<DemoSite> m_site;
    QTemporaryDir m_programFolder;
    QString m_program; // the program file the window runs as, in m_programFolder
    QStringList m_messages;
};

void TestStepFocus::initTestCase()
{
    m_site = std::make_unique<DemoSite>();
    QVERIFY(m_site->isRunning());
    QVERIFY(m_programFolder.isValid());
    m_program = m_programFolder.filePath(u"Pixhaven"_s);
    MessageBox::setHook([this](const QString &, const QString &text) { m_messages.append(text); });
}

void TestStepFocus::init()
{
    QVERIFY(m_site->reset());
    m_messages.clear();
}

void TestStepFocus::cleanupTestCase()
{
    MessageBox::setHook({});
    m_site.reset();
}

// Enter in the password box sends the login; the boxes stay editable and keep the
// focus, so a Space typed meanwhile goes into the password, never to "重置資料庫".
void TestStepFocus::enterInThePasswordBoxKeepsTheFocus()
{
    QVERIFY(m_site->addFault(DemoSite::Fault::delayed(LoginPage, 500)));
    Form1 form(m_program);
    Form2 settings(&form, form.program());
    settings.show();
    QVERIFY(QTest::qWaitForWindowActive(&settings));
    QTest::keyClicks(control<QLineEdit>(settings, "Text1"), u"Kestrel"_s);
    control<QLineEdit>(settings, "Text2")->setFocus();
    QTest::keyClicks(control<QLineEdit>(settings, "Text2"), u"wrong"_s);
    QTest::keyClick(control<QLineEdit>(settings, "Text2"), Qt::Key_Return);

    QVERIFY(!control<QPushButton>(settings, "Command3")->isEnabled());
    QVERIFY(control<QLineEdit>(settings, "Text1")->isEnabled());
    QVERIFY(control<QLineEdit>(settings, "Text2")->isEnabled());
    QCOMPARE(focusIn(settings), control<QLineEdit>(settings, "Text2"));
    QTest::keyClick(settings.windowHandle(), Qt::Key_Space);
    QCOMPARE(control<QLineEdit>(settings, "Text2")->text(), u"wrong "_s);

    QTRY_VERIFY_WITH_TIMEOUT(control<QPushButton>(settings, "Command3")->isEnabled(), 30 * 1000);
    QCOMPARE(focusIn(settings), control<QLineEdit>(settings, "Text2"));
    QCOMPARE(control<QLabel>(settings, "Label4")->text(), u"尚未登入"_s);
    QVERIFY(m_messages.isEmpty());
}

// "登入" clicked: while it waits the focus rests on the window, where Space does nothing;
// then it is back on "登入".
void TestStepFocus::clickedLoginGetsTheFocusBack()
{
    QVERIFY(m_site->addFault(DemoSite::Fault::delayed(LoginPage, 500)));
    Form1 form(m_program);
    Form2 settings(&form, form.program());
    settings.show();
    QVERIFY(QTest::qWaitForWindowActive(&settings));
    control<QLineEdit>(settings, "Text1")->setText(u"Kestrel"_s);
    QTest::mouseClick(control<QPushButton>(settings, "Command3"), Qt::LeftButton);

    QVERIFY(!control<QPushButton>(settings, "Command3")->isEnabled());
    QCOMPARE(focusIn(settings), &settings);
    QTest::keyClick(settings.windowHandle(), Qt::Key_Space);
    QVERIFY(control<QPushButton>(settings, "Command4")->isEnabled());

    QTRY_VERIFY_WITH_TIMEOUT(control<QPushButton>(settings, "Command3")->isEnabled(), 30 * 1000);
    QCOMPARE(focusIn(settings), control<QPushButton>(settings, "Command3"));
    QVERIFY(m_messages.isEmpty()); // no reset was asked for
    QCOMPARE(m_site->requests().size(), 1);
}

// "重置資料庫" gives the focus to nothing when it is done: a key would reset again.
void TestStepFocus::resetNeverKeepsTheFocus()
{
    Form1 form(m_program);
    Form2 settings(&form, form.program());
    settings.show();
    QVERIFY(QTest::qWaitForWindowActive(&settings));
    QTest::mouseClick(control<QPushButton>(settings, "Command4"), Qt::LeftButton);
    QCOMPARE(focusIn(settings), &settings);
    QTRY_COMPARE_WITH_TIMEOUT(m_messages, QStringList{u"Done"_s}, 30 * 1000);
    QVERIFY(control<QPushButton>(settings, "Command4")->isEnabled());
    QVERIFY(focusIn(settings) != control<QPushButton>(settings, "Command4"));
    QTest::keyClick(settings.windowHandle(), Qt::Key_Space);
    QTest::qWait(50);
    QCOMPARE(m_messages.size(), 1);
}

void TestStepFocus::listingGivesTheFocusBack_data()
{
    QTest::addColumn<bool>("byEnter");
    QTest::newRow("Enter in the account box") << true;
    QTest::newRow("確定 clicked") << false;
}

// The listing holds the account box and "確定": the focus does not move on to "好友"
// meanwhile, and comes back to where it was.
void TestStepFocus::listingGivesTheFocusBack()
{
    QFETCH(bool, byEnter);
    QVERIFY(m_site->addFault(
        DemoSite::Fault::delayed(u"http://pixhaven.maker.test/Pixhaven/?Kestrel"_s, 500)));
    Form1 form(m_program);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    control<AccountBox>(form, "Text1")->setText(u"Kestrel"_s);
    QWidget *pressed = byEnter ? static_cast<QWidget *>(control<AccountBox>(form, "Text1"))
                               : static_cast<QWidget *>(control<QPushButton>(form, "Command2"));
    if (byEnter)
        QTest::keyClick(control<AccountBox>(form, "Text1"), Qt::Key_Return);
    else
        QTest::mouseClick(control<QPushButton>(form, "Command2"), Qt::LeftButton);

    QVERIFY(!control<QPushButton>(form, "Command2")->isEnabled());
    QCOMPARE(focusIn(form), &form);
    QTRY_VERIFY_WITH_TIMEOUT(control<QPushButton>(form, "Command2")->isEnabled(), 30 * 1000);
    QVERIFY(control<QListWidget>(form, "List1")->count() > 0);
    QCOMPARE(focusIn(form), pressed);
}

QTEST_MAIN(TestStepFocus)
#include "tst_stepfocus.moc"

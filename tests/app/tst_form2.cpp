/*
 * Drives the settings dialog Form2 through its parent Form1 with Qt Test, using a program file in
 * a temporary tree that is built once. Each test opens a Form2 either directly or through
 * Form2::open. When it goes through Form2::open, a ModalWindow callback inspects the dialog and
 * closes it. The tests then check widgets, the program's download folder and files on disk.
 * Network calls go to a TestServer whose canned reply is set per address. Message boxes are
 * captured through MessageBox::setHook as title/text pairs, and opened URLs through a
 * QDesktopServices handler; init empties both lists and resets the server before each test, so no
 * test sees another's results.
 */
#include "Control.h"
#include "ModalWindow.h"
#include "TestFiles.h"
#include "TestServer.h"
#include "app/Form1.h"
#include "app/Form2.h"
#include "app/MessageBox.h"
#include "db/DBFun.h"
#include "settings/ProgramFile.h"
#include "settings/ProgramHome.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// Address key the TestServer matches for the login request; serveLogin sets its reply, and login
// checks that the last request went there.
const QByteArray Login = "www.photoalbum.test/lib/login.php";

// Polishing first applies the style to the label, so the palette read here holds the text colour
// actually used, not the default one.
QColor textColour(QLabel *label)
{
    label->ensurePolished();
    return label->palette().color(QPalette::WindowText);
}

// The folder each entry of the folder list stands for, in order.
QStringList listedFolders(const Form2 &window)
{
    QStringList folders;
    // The path is read from Qt::UserRole, not from the text the entry shows.
    for (int row = 0; row < control<QListWidget>(window, "Dir1")->count(); ++row)
        folders << control<QListWidget>(window, "Dir1")->item(row)->data(Qt::UserRole).toString();
    return folders;
}

QString shownFolder(const Form2 &window)
{
    // Null when no entry is current, which gives an empty string instead of a null dereference.
    const QListWidgetItem *current = control<QListWidget>(window, "Dir1")->currentItem();
    return current ? current->data(Qt::UserRole).toString() : QString();
}

// Returns the first entry whose UserRole path equals folder exactly, or null if none does; callers
// QVERIFY the result before using it.
QListWidgetItem *folderEntry(const Form2 &window, const QString &folder)
{
    for (int row = 0; row < control<QListWidget>(window, "Dir1")->count(); ++row) {
        if (control<QListWidget>(window, "Dir1")->item(row)->data(Qt::UserRole).toString() ==
            folder)
            return control<QListWidget>(window, "Dir1")->item(row);
    }
    return nullptr;
}

} // namespace

// The _data slots feed rows to the slot of the same name. The fields hold state shared across
// tests: the tree and program file made once in initTestCase, and the server and capture lists
// that init resets.
class TestForm2 : public QObject {
    Q_OBJECT

public Q_SLOTS:
    // Stands in for the web browser.
    void openUrl(const QUrl &url) { m_opened << url; }

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void windowFrame();
    void controlPlaces_data();
    void controlPlaces();
    void opensOnTheDownloadFolder();
    void downloadFolderFollowsChooser_data();
    void downloadFolderFollowsChooser();
    void vanishedFolderGivesProgramFolder();
    void programFolderButton_data();
    void programFolderButton();
    void volumePick_data();
    void volumePick();
    void login_data();
    void login();
    void enterLogsInAndKeepsTheFolder_data();
    void enterLogsInAndKeepsTheFolder();
    void reopeningStartsLoggedOut();
    void resetDatabase_data();
    void resetDatabase();
    void homePageLabelOpensBrowser();
    void checkNowReportsInMessageBox();

private:
    // Absolute path of relative inside the temporary tree.
    QString folder(const QString &relative) const { return m_tree.filePath(relative); }
    // Replaces the reply for the login address; delayMs holds the reply back so a test can edit
    // the account box while the request is pending.
    void serveLogin(const QByteArray &body, int delayMs = 0);

    // Holds prog, a/b/c1 and a/b/c2 and is removed with the test object, since QTemporaryDir
    // removes its folder by default.
    QTemporaryDir m_tree;
    QString m_program;
    TestServer m_server;
    QStringList m_messages; // title, then text, for every message box
    // URLs caught by openUrl while it is installed as the http handler.
    QList<QUrl> m_opened;
};

void TestForm2::initTestCase()
{
    QVERIFY(m_tree.isValid());
    // Creating a/b/c1 and a/b/c2 gives a/b two children, so the chooser opened on a/b lists a,
    // a/b, c1 and c2 at its end.
    for (const QString &path : {u"prog"_s, u"a/b/c1"_s, u"a/b/c2"_s})
        QVERIFY(QDir().mkpath(folder(path)));
    // The program file sits in prog, which makes prog the fallback folder and the target of the
    // program-folder button in later tests.
    m_program = folder(u"prog/Pixhaven"_s);
    // Written once; checkNowReportsInMessageBox reads it back to show that a version check with
    // nothing to update leaves it unchanged.
    QVERIFY(writeFile(m_program, "a program image" + QByteArray("1234ABCD")));
}

void TestForm2::init()
{
    m_server.reset();
    m_messages.clear();
    m_opened.clear();
    // Records each message box's title and text so tests can compare them.
    MessageBox::setHook(
        [this](const QString &title, const QString &text) { m_messages << title << text; });
}

void TestForm2::cleanup()
{
    // Clears the hook, so message boxes after this test no longer reach m_messages.
    MessageBox::setHook({});
}

void TestForm2::serveLogin(const QByteArray &body, int delayMs)
{
    TestServer::Reply reply = TestServer::Reply::page(body);
    reply.delayMs = delayMs;
    m_server.setReply(Login, reply);
}

void TestForm2::windowFrame()
{
    Form1 form(m_program);
    Form2 window(&form, form.program());
    QCOMPARE(window.windowTitle(), u"設定"_s);
    // Equal minimum and maximum sizes fix the dialog at this size.
    QCOMPARE(window.size(), QSize(367, 297));
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QVERIFY(window.isModal());
    QCOMPARE(window.parentWidget(), &form);
    QVERIFY(
        !(window.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    const QList<QPushButton *> buttons = window.findChildren<QPushButton *>();
    // Exactly four buttons, and every one must be flat; its text names any that fails.
    QCOMPARE(buttons.size(), 4);
    for (const QPushButton *button : buttons)
        QVERIFY2(button->isFlat(), qPrintable(button->text()));
    // Green for Label1; Label4 starts grey, the logged-out colour that login also checks.
    QCOMPARE(textColour(control<QLabel>(window, "Label1")), QColor(0x00, 0xFF, 0x00));
    QCOMPARE(textColour(control<QLabel>(window, "Label4")), QColor(0x80, 0x80, 0x80));
    QCOMPARE(control<QLineEdit>(window, "Text2")->echoMode(), QLineEdit::Password);
    // Typed characters show as asterisks.
    control<QLineEdit>(window, "Text2")->setText(QStringLiteral("ab"));
    // displayText shows the masking while text() keeps the typed characters.
    QCOMPARE(control<QLineEdit>(window, "Text2")->displayText(), QStringLiteral("**"));
    control<QLineEdit>(window, "Text2")->clear();
}

void TestForm2::controlPlaces_data()
{
    // Each row gives a control name, its geometry relative to its own parent (group box or window)
    // and the caption it shows; an empty caption means nothing is shown, as for the list, combo
    // box and new line edits.
    QTest::addColumn<QString>("controlName");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Frame1") << "Frame1" << QRect(12, 10, 177, 245) << "檔案存放目錄";
    QTest::newRow("Drive1") << "Drive1" << QRect(10, 18, 155, 20) << "";
    QTest::newRow("Dir1") << "Dir1" << QRect(12, 44, 151, 188) << "";
    QTest::newRow("Command1") << "Command1" << QRect(14, 262, 175, 25) << "當前目錄";
    QTest::newRow("Frame2") << "Frame2" << QRect(194, 10, 165, 75) << "版本更新";
    QTest::newRow("Command2") << "Command2" << QRect(12, 20, 143, 21) << "立即檢查";
    QTest::newRow("Label1") << "Label1" << QRect(12, 52, 145, 15) << "http://pixhaven.maker.test/";
    QTest::newRow("Frame3") << "Frame3" << QRect(194, 92, 165, 109) << "登入相簿";
    QTest::newRow("Label2") << "Label2" << QRect(8, 16, 49, 15) << "帳號：";
    QTest::newRow("Text1") << "Text1" << QRect(58, 14, 91, 16) << "";
    QTest::newRow("Label3") << "Label3" << QRect(8, 36, 49, 15) << "密碼：";
    QTest::newRow("Text2") << "Text2" << QRect(58, 34, 91, 17) << "";
    QTest::newRow("Command3") << "Command3" << QRect(12, 60, 145, 21) << "登入";
    QTest::newRow("Label4") << "Label4" << QRect(12, 88, 145, 15) << "尚未登入";
    QTest::newRow("Command4") << "Command4" << QRect(196, 208, 163, 27) << "重置資料庫";
}

void TestForm2::controlPlaces()
{
    QFETCH(QString, controlName);
    QFETCH(QRect, place);
    QFETCH(QString, caption);

    Form1 form(m_program);
    Form2 window(&form, form.program());
    const QHash<QString, QWidget *> controls = {
        {u"Frame1"_s, control<QGroupBox>(window, "Frame1")},
        {u"Drive1"_s, control<QComboBox>(window, "Drive1")},
        {u"Dir1"_s, control<QListWidget>(window, "Dir1")},
        {u"Command1"_s, control<QPushButton>(window, "Command1")},
        {u"Frame2"_s, control<QGroupBox>(window, "Frame2")},
        {u"Command2"_s, control<QPushButton>(window, "Command2")},
        {u"Label1"_s, control<QLabel>(window, "Label1")},
        {u"Frame3"_s, control<QGroupBox>(window, "Frame3")},
        {u"Label2"_s, control<QLabel>(window, "Label2")},
        {u"Text1"_s, control<QLineEdit>(window, "Text1")},
        {u"Label3"_s, control<QLabel>(window, "Label3")},
        {u"Text2"_s, control<QLineEdit>(window, "Text2")},
        {u"Command3"_s, control<QPushButton>(window, "Command3")},
        {u"Label4"_s, control<QLabel>(window, "Label4")},
        {u"Command4"_s, control<QPushButton>(window, "Command4")}};
    // value() gives null for a name missing from the table, which QVERIFY reports as a failure.
    QWidget *widget = controls.value(controlName);
    QVERIFY(widget);
    QCOMPARE(widget->geometry(), place);
    QString shown;
    // Group boxes are compared by title and other widgets with a text property by that text; combo
    // boxes are left out, so their caption stays empty.
    if (auto *frame = qobject_cast<QGroupBox *>(widget))
        shown = frame->title();
    else if (widget->metaObject()->indexOfProperty("text") >= 0 &&
             !qobject_cast<QComboBox *>(widget))
        shown = widget->property("text").toString();
    QCOMPARE(shown, caption);
}

void TestForm2::opensOnTheDownloadFolder()
{
    Form1 form(m_program);
    const QString chosen = folder(u"a/b"_s);
    // The stored folder ends in a slash, while the list shows the path without it.
    form.program().downloadFolder = chosen + u"/"_s;

    // The callback gets the dialog that Form2::open shows; closing it lets Form2::open return so
    // the test goes on.
    ModalWindow settings([&](QWidget *opened) {
        auto *window = qobject_cast<Form2 *>(opened);
        QVERIFY(window);
        QCOMPARE(shownFolder(*window), chosen);
        // The drive box shows the root of the volume that holds the folder.
        QCOMPARE(control<QComboBox>(*window, "Drive1")->currentText(),
                 QStorageInfo(chosen).rootPath());
        const QStringList listed = listedFolders(*window);
        // The list starts at the root and ends with the folder's parent, the folder and its
        // children: for a/b those are a, a/b, a/b/c1, a/b/c2, with the tree's own ancestors
        // between.
        QCOMPARE(listed.first(), u"/"_s);
        QCOMPARE(listed.mid(listed.size() - 4),
                 QStringList({folder(u"a"_s), chosen, folder(u"a/b/c1"_s), folder(u"a/b/c2"_s)}));
        window->close();
    });
    Form2::open(&form, form.program(), {});
    QVERIFY(settings.ran());
    // Opening and closing alone leaves the stored folder, trailing slash included, unchanged.
    QCOMPARE(form.program().downloadFolder, chosen + u"/"_s);
}

void TestForm2::downloadFolderFollowsChooser_data()
{
    QTest::addColumn<QString>("entry");    // the folder of the entry clicked on
    QTest::addColumn<bool>("doubleClick"); // opened, or only highlighted
    QTest::addColumn<QString>("chosen");   // the folder shown afterwards
    QTest::addColumn<QString>("downloadFolder");
    // b is the folder shown at start; the highlight row expects it to stay.
    const QString b = folder(u"a/b"_s);
    QTest::newRow("subfolder opened")
        << folder(u"a/b/c2"_s) << true << folder(u"a/b/c2"_s) << folder(u"a/b/c2/"_s);
    QTest::newRow("parent opened") << folder(u"a"_s) << true << folder(u"a"_s) << folder(u"a/"_s);
    // The root already ends in a slash, so the stored value is "/" alone.
    QTest::newRow("root opened") << "/" << true << "/"
                                 << "/";
    // A single click only highlights c1: the stored folder stays a/b/ and the list is not rebuilt.
    QTest::newRow("subfolder only highlighted") << folder(u"a/b/c1"_s) << false << b << b + u"/"_s;
}

void TestForm2::downloadFolderFollowsChooser()
{
    QFETCH(QString, entry);
    QFETCH(bool, doubleClick);
    QFETCH(QString, chosen);
    QFETCH(QString, downloadFolder);

    Form1 form(m_program);
    // Starting on a/b puts the root, a, a/b and both children in the list.
    form.program().downloadFolder = folder(u"a/b/"_s);
    Form2 window(&form, form.program());
    window.show();
    // The window must be shown and exposed before mouse events sent to the list's viewport reach
    // it.
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QStringList listedBefore = listedFolders(window);
    QListWidgetItem *item = folderEntry(window, entry);
    QVERIFY(item);
    // Scrolling first puts the item's rectangle inside the viewport, so the click lands on it.
    control<QListWidget>(window, "Dir1")->scrollToItem(item);
    const QPoint at = control<QListWidget>(window, "Dir1")->visualItemRect(item).center();
    // A double click is a click followed by the double-click event.
    QTest::mouseClick(control<QListWidget>(window, "Dir1")->viewport(), Qt::LeftButton, {}, at);
    if (doubleClick)
        QTest::mouseDClick(control<QListWidget>(window, "Dir1")->viewport(), Qt::LeftButton, {},
                           at);

    QCOMPARE(form.program().downloadFolder, downloadFolder);
    // The drive box follows the volume of the folder now in use.
    QCOMPARE(control<QComboBox>(window, "Drive1")->currentText(), QStorageInfo(chosen).rootPath());
    if (doubleClick)
        QCOMPARE(shownFolder(window), chosen);
    else
        QCOMPARE(listedFolders(window), listedBefore);
}

void TestForm2::vanishedFolderGivesProgramFolder()
{
    Form1 form(m_program);
    // Made and then removed, so the stored path names a folder that no longer exists.
    QVERIFY(QDir().mkpath(folder(u"gone"_s)));
    form.program().downloadFolder = folder(u"gone/"_s);
    QVERIFY(QDir(folder(u"gone"_s)).removeRecursively());

    ModalWindow settings([&](QWidget *opened) {
        auto *window = qobject_cast<Form2 *>(opened);
        QVERIFY(window);
        // With the stored folder gone, the dialog opens on prog, the folder holding the program
        // file.
        QCOMPARE(shownFolder(*window), folder(u"prog"_s));
        window->close();
    });
    Form2::open(&form, form.program(), {});
    QVERIFY(settings.ran());
    // The fallback folder is written back into the setting with a trailing slash.
    QCOMPARE(form.program().downloadFolder, folder(u"prog/"_s));
}

void TestForm2::programFolderButton_data()
{
    QTest::addColumn<bool>("inRoot");
    QTest::newRow("program in a folder") << false;
    QTest::newRow("program in the root folder") << true;
}

void TestForm2::programFolderButton()
{
    QFETCH(bool, inRoot);
    // A program in the root folder is only tested when ProgramHome classes "/" as Portable;
    // otherwise the row is skipped with the reason given.
    if (inRoot && ProgramHome::kindOf(u"/"_s) != ProgramHome::Kind::Portable)
        QSKIP("the root folder is not this user's: a program there is an installed copy");
    const QString programFolder = inRoot ? u"/"_s : folder(u"prog"_s);

    Form1 form(inRoot ? u"/Pixhaven"_s : m_program);
    form.program().downloadFolder = folder(u"a/b/"_s);
    Form2 window(&form, form.program());
    control<QPushButton>(window, "Command1")->click();

    // Command1 moves to the program's folder; the root keeps its single slash, and any other
    // folder gets one appended.
    QCOMPARE(form.program().downloadFolder, inRoot ? u"/"_s : programFolder + u"/"_s);
    QCOMPARE(shownFolder(window), programFolder);
}

void TestForm2::volumePick_data()
{
    QTest::addColumn<QString>("volume"); // relative to the tree
    QTest::addColumn<bool>("readable");
    QTest::newRow("readable volume") << "a" << true;
    // unmounted is never created in the tree, so picking it fails as a missing volume does.
    QTest::newRow("volume that is gone") << "unmounted" << false;
}

void TestForm2::volumePick()
{
    QFETCH(QString, volume);
    QFETCH(bool, readable);

    Form1 form(m_program);
    const QString before = folder(u"a/b"_s);
    form.program().downloadFolder = before + u"/"_s;
    Form2 window(&form, form.program());
    const QString driveBefore = control<QComboBox>(window, "Drive1")->currentText();

    // The entry is appended and made current, which runs the combo box's change handling as a
    // user's pick would.
    control<QComboBox>(window, "Drive1")->addItem(folder(volume));
    control<QComboBox>(window, "Drive1")
        ->setCurrentIndex(control<QComboBox>(window, "Drive1")->count() - 1);

    if (readable) {
        QCOMPARE(m_messages, QStringList());
        QCOMPARE(form.program().downloadFolder, folder(volume) + u"/"_s);
        QCOMPARE(shownFolder(window), folder(volume));
    } else {
        // A failed pick shows one message box with the ENOENT number as title and the system's
        // text for it, then restores the folder, the list and the drive box.
        QCOMPARE(m_messages, QStringList({QString::number(ENOENT),
                                          QString::fromLocal8Bit(std::strerror(ENOENT))}));
        QCOMPARE(form.program().downloadFolder, before + u"/"_s);
        QCOMPARE(shownFolder(window), before);
        QCOMPARE(control<QComboBox>(window, "Drive1")->currentText(), driveBefore);
    }
}

void TestForm2::login_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("editedMeanwhile"); // empty: the box is left alone
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("loggedIn");

    // A reply counts as a login only when it holds the account name, in the same letter case,
    // inside a blue font tag; any other reply leaves the logged-out caption.
    QTest::newRow("name shown in blue")
        << "kim"
        << "" << QByteArray("<p>Hello <font color=blue>kim</font></p>") << "kim" << true;
    QTest::newRow("wrong password")
        << "kim"
        << "" << QByteArray("Password is incorrect") << "尚未登入" << false;
    QTest::newRow("name in another letter case")
        << "kim"
        << "" << QByteArray("<font color=blue>Kim</font>") << "尚未登入" << false;
    QTest::newRow("empty reply") << "kim"
                                 << "" << QByteArray() << "尚未登入" << false;
    // With an edit, the name checked is the one in the box when the reply arrives, not the one
    // sent, as the next row confirms.
    QTest::newRow("box edited while the reply was on its way")
        << "kim"
        << "lee" << QByteArray("<font color=blue>lee</font>") << "lee" << true;
    QTest::newRow("reply names the name typed before the edit")
        << "kim"
        << "lee" << QByteArray("<font color=blue>kim</font>") << "尚未登入" << false;
}

void TestForm2::login()
{
    QFETCH(QString, typed);
    QFETCH(QString, editedMeanwhile);
    QFETCH(QByteArray, reply);
    QFETCH(QString, caption);
    QFETCH(bool, loggedIn);

    const TestServer::ProxyScope proxy(m_server);
    Form1 form(m_program);
    Form2 window(&form, form.program());
    // Logged in first, so that a failed login has to turn the label back.
    control<QLineEdit>(window, "Text1")->setText(u"first"_s);
    serveLogin("<font color=blue>first</font>");
    control<QPushButton>(window, "Command3")->click();
    // Command3 is disabled while a login is pending, so waiting for it to be enabled again means
    // the reply has been handled.
    QTRY_VERIFY(control<QPushButton>(window, "Command3")->isEnabled());
    QCOMPARE(control<QLabel>(window, "Label4")->text(), u"first"_s);

    control<QLineEdit>(window, "Text1")->setText(typed);
    control<QLineEdit>(window, "Text2")->setText(u"secret"_s);
    // The 300 ms delay gives the timer below time to change the account box before the reply is
    // read.
    serveLogin(reply, editedMeanwhile.isEmpty() ? 0 : 300);
    // A zero timer fires once the event loop runs, which first happens inside the QTRY_VERIFY wait
    // after the click has sent the request.
    if (!editedMeanwhile.isEmpty())
        QTimer::singleShot(0, &window,
                           [&] { control<QLineEdit>(window, "Text1")->setText(editedMeanwhile); });
    control<QPushButton>(window, "Command3")->click();
    QTRY_VERIFY(control<QPushButton>(window, "Command3")->isEnabled());

    QCOMPARE(control<QLabel>(window, "Label4")->text(), caption);
    // Green after a login, grey when logged out, the same colours windowFrame checks.
    QCOMPARE(textColour(control<QLabel>(window, "Label4")),
             loggedIn ? QColor(0x00, 0xFF, 0x00) : QColor(0x80, 0x80, 0x80));
    // A failed login changes only the caption and shows no message box.
    QCOMPARE(m_messages, QStringList());
    // The last request went to the login address, so the outcome comes from the reply and not from
    // a request that was never sent.
    QCOMPARE(m_server.requests().last().location(), Login);
}

void TestForm2::enterLogsInAndKeepsTheFolder_data()
{
    QTest::addColumn<QString>("box"); // where Enter is pressed
    QTest::addColumn<bool>("logsIn");
    QTest::newRow("in the account box") << "Text1" << true;
    QTest::newRow("in the password box") << "Text2" << true;
    QTest::newRow("in the folder list") << "Dir1" << false;
    QTest::newRow("on the program folder button") << "Command1" << false;
}

// Enter in the window: the login boxes log in; no button is pressed by it, so the chosen
// download folder stays.
void TestForm2::enterLogsInAndKeepsTheFolder()
{
    QFETCH(QString, box);
    QFETCH(bool, logsIn);
    const TestServer::ProxyScope proxy(m_server);
    serveLogin("<font color=blue>kim</font>");
    Form1 form(m_program);
    const QString chosen = folder(u"a/b/c1"_s) + u"/"_s;
    form.program().downloadFolder = chosen;

    ModalWindow settings([&](QWidget *opened) {
        // The guard closes the dialog even when a QVERIFY returns early, so Form2::open returns
        // and the test does not hang.
        const auto closing = qScopeGuard([opened] { opened->close(); });
        auto *window = qobject_cast<Form2 *>(opened);
        QVERIFY(window);
        // No button is default or auto-default, so Return clicks none of them; otherwise Return
        // could press Command1 and change the folder.
        for (const QPushButton *button : window->findChildren<QPushButton *>())
            QVERIFY2(!button->isDefault() && !button->autoDefault(), qPrintable(button->text()));
        control<QLineEdit>(*window, "Text1")->setText(u"kim"_s);
        control<QLineEdit>(*window, "Text2")->setText(u"secret"_s);
        const QHash<QString, QWidget *> places = {
            {u"Text1"_s, control<QLineEdit>(*window, "Text1")},
            {u"Text2"_s, control<QLineEdit>(*window, "Text2")},
            {u"Dir1"_s, control<QListWidget>(*window, "Dir1")},
            {u"Command1"_s, control<QPushButton>(*window, "Command1")}};
        QWidget *target = places.value(box);
        QVERIFY(target);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
        // When no login starts, Command3 is still enabled and this passes at once.
        QTRY_VERIFY(control<QPushButton>(*window, "Command3")->isEnabled());
        QCOMPARE(control<QLabel>(*window, "Label4")->text(), logsIn ? u"kim"_s : u"尚未登入"_s);
    });
    Form2::open(&form, form.program(), {});

    QVERIFY(settings.ran());
    QCOMPARE(form.program().downloadFolder, chosen);
    // Only Return in a login box sends a request; the other rows send none.
    QCOMPARE(m_server.requests().size(), logsIn ? 1 : 0);
}

void TestForm2::reopeningStartsLoggedOut()
{
    const TestServer::ProxyScope proxy(m_server);
    serveLogin("<font color=blue>kim</font>");
    Form1 form(m_program);

    ModalWindow first([](QWidget *opened) {
        auto *window = qobject_cast<Form2 *>(opened);
        QVERIFY(window);
        control<QLineEdit>(*window, "Text1")->setText(u"kim"_s);
        control<QLineEdit>(*window, "Text2")->setText(u"secret"_s);
        control<QPushButton>(*window, "Command3")->click();
        QTRY_VERIFY(control<QPushButton>(*window, "Command3")->isEnabled());
        QCOMPARE(control<QLabel>(*window, "Label4")->text(), u"kim"_s);
        window->close();
    });
    Form2::open(&form, form.program(), {});
    QVERIFY(first.ran());

    // The login from the first opening must not carry over: both boxes are empty and the caption
    // is the grey logged-out one.
    ModalWindow second([](QWidget *opened) {
        auto *window = qobject_cast<Form2 *>(opened);
        QVERIFY(window);
        QCOMPARE(control<QLineEdit>(*window, "Text1")->text(), QString());
        QCOMPARE(control<QLineEdit>(*window, "Text2")->text(), QString());
        QCOMPARE(control<QLabel>(*window, "Label4")->text(), u"尚未登入"_s);
        QCOMPARE(textColour(control<QLabel>(*window, "Label4")), QColor(0x80, 0x80, 0x80));
        window->close();
    });
    Form2::open(&form, form.program(), {});
    QVERIFY(second.ran());
}

void TestForm2::resetDatabase_data()
{
    // Only a valid download with status 200 and a full body replaces the history; each other row
    // breaks one of these three conditions.
    QTest::addColumn<bool>("goodDownload");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("cutOff");
    QTest::newRow("fresh database") << true << 200 << false;
    QTest::newRow("damaged download") << false << 200 << false;
    QTest::newRow("error status") << true << 500 << false;
    QTest::newRow("body cut off") << true << 200 << true;
}

void TestForm2::resetDatabase()
{
    QFETCH(bool, goodDownload);
    QFETCH(int, status);
    QFETCH(bool, cutOff);

    const QString fresh = folder(u"fresh.dat"_s);
    // Removed first so CreateSchema builds a new file instead of meeting one left by an earlier
    // row.
    QFile::remove(fresh);
    QVERIFY(DBFun::CreateSchema(fresh));
    // A good download is the bytes of a freshly built database file; a bad one is plain text.
    const QByteArray served = goodDownload ? readFile(fresh) : QByteArray("no database here");
    TestServer::Reply reply = TestServer::Reply::page(served, status);
    // -1 sends the whole body; otherwise only half is sent, so a 4096-byte file is cut after 2048
    // bytes.
    reply.cutAfter = cutOff ? served.size() / 2 : -1;
    m_server.setReply("pixhaven.maker.test/?PixhavenDB", reply);
    const bool replaced = goodDownload && status == 200 && !cutOff;
    const QByteArray old = "the old history";
    // The old history is written at the program's database path, and the checks below read it back
    // through historyPath.
    QVERIFY(writeFile(ProgramHome::databasePath(m_program), old));

    const TestServer::ProxyScope proxy(m_server);
    Form1 form(m_program);
    Form2 window(&form, form.program());
    // Counts databaseReset emissions: one on success, none on failure.
    QSignalSpy reset(&window, &Form2::databaseReset);
    control<QPushButton>(window, "Command4")->click();

    // Two entries are one message box's title and text; the download may take a while, hence the
    // one-minute wait.
    QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 2, 60 * 1000);
    QCOMPARE(m_messages.first(), u"Pixhaven"_s);
    if (replaced) {
        QCOMPARE(m_messages.last(), u"Done"_s);
        QCOMPARE(reset.size(), 1);
        QCOMPARE(readFile(form.program().historyPath), served);
        // On success the previous history is kept beside the new file with a .bak suffix.
        QCOMPARE(readFile(form.program().historyPath + u".bak"_s), old);
    } else {
        QVERIFY(!m_messages.last().isEmpty());
        QVERIFY(m_messages.last() != u"Done"_s);
        QCOMPARE(reset.size(), 0);
        QCOMPARE(readFile(form.program().historyPath), old);
        // On failure the old history is left as it was and no backup is made.
        QVERIFY(!QFile::exists(form.program().historyPath + u".bak"_s));
    }
    // Both files are removed so later rows and tests start without a history or backup file.
    QFile::remove(form.program().historyPath);
    QFile::remove(form.program().historyPath + u".bak"_s);
}

void TestForm2::homePageLabelOpensBrowser()
{
    // The handler calls openUrl by name through the meta-object, so it must stay a slot; it is
    // unset right after the click.
    QDesktopServices::setUrlHandler(u"http"_s, this, "openUrl");
    Form1 form(m_program);
    Form2 window(&form, form.program());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(control<QLabel>(window, "Label1"), Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(u"http"_s);

    // Clicking Label1 opens its home-page address exactly once.
    QCOMPARE(m_opened, QList<QUrl>({QUrl(u"http://pixhaven.maker.test/"_s)}));
}

void TestForm2::checkNowReportsInMessageBox()
{
    const TestServer::ProxyScope proxy(m_server);
    Form1 form(m_program);
    // The version-check reply is the identity read from the program file itself, so the server
    // reports the running version as current.
    m_server.setReply("pixhaven.maker.test/?VerCheck",
                      TestServer::Reply::page(ProgramFile::readIdentity(m_program).toLatin1()));
    Form2 window(&form, form.program());
    control<QPushButton>(window, "Command2")->click();

    QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 2, 60 * 1000);
    // One message box reports that the version is up to date and needs no update.
    QCOMPARE(m_messages, QStringList({u"Pixhaven"_s, u"您的版本目前為最新的，無需更新"_s}));
    // With no update, the program file keeps the exact bytes written in initTestCase.
    QCOMPARE(readFile(m_program), QByteArray("a program image1234ABCD"));
}

QTEST_MAIN(TestForm2)
#include "tst_form2.moc"

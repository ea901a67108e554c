/*
 * Checks the main window without a site: its title, fixed size and icon, the place and caption of
 * each control, its starting state, and how the account box, the log, the preview and the focus
 * behave. The account box tests type, paste and drop text to show that typing and pasting keep at
 * most twelve allowed characters, while setText is left alone. Focus tests show the window and
 * wait for it to become active, since focus and activation need a real active window. The last
 * tests check the download folder derived from the program path, the identity trailer of the built
 * program, and that closing the window ends a listing's pending request.
 */
#include "Control.h"
#include "ModalWindow.h"
#include "TestHome.h"
#include "app/DownloadQueue.h"
#include "app/Form1.h"
#include "app/Form2.h"
#include "app/ListedAlbums.h"
#include "settings/ProgramFile.h"
#include "settings/ProgramHome.h"
#include "settings/clsCRC.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFontInfo>
#include <QMenu>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

class TestForm1 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void windowFrame();
    void controlPlaces_data();
    void controlPlaces();
    void initialState();
    void buttonsAreFlat();
    void logKeepsNewestHundredLines();
    void accountBoxFilter_data();
    void accountBoxFilter();
    void programTextIsNotCut();
    void enterInAccountBoxPressesOk();
    void accountBoxSelectsAllOnFocus();
    void pasteIsFilteredAsTyping_data();
    void pasteIsFilteredAsTyping();
    void focusRuleOnActivation();
    void keyboardFocusIsNoAlbumClick();
    void previewFollowsFocus();
    void birthdayGreeting_data();
    void birthdayGreeting();
    void downloadFolderInRootFolder();
    void builtProgramCarriesItsIdentity();
    void closingDuringAListingEndsItsRequest();
};

void TestForm1::windowFrame()
{
    Form1 form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Pixhaven v1.6.0.6 - http://pixhaven.maker.test/"));
    QCOMPARE(form.size(), QSize(571, 430));
    // Equal minimum and maximum sizes fix the window at 571 × 430.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    // The program's own icon, in every size that is installed for the desktop.
    const QList<QSize> sizes = form.windowIcon().availableSizes();
    // Each of 48, 128 and 256 must be among the icon's sizes; a missing one is named in the
    // failure.
    for (const int side : {48, 128, 256})
        QVERIFY2(sizes.contains(QSize(side, side)), qPrintable(QString::number(side)));
}

void TestForm1::controlPlaces_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("caption");
    // Places are relative to the parent: Label1 at (8, 20) lies inside Frame1, not at that point
    // of the window.
    QTest::newRow("Frame1") << "Frame1" << QRect(8, 4, 291, 49) << "Step-1";
    QTest::newRow("Label1") << "Label1" << QRect(8, 20, 79, 19) << "請輸入帳號：";
    // Text1's caption is its starting text.
    QTest::newRow("Text1") << "Text1" << QRect(88, 18, 91, 17) << "Kestrel";
    QTest::newRow("Command2") << "Command2" << QRect(184, 16, 49, 23) << "確定";
    QTest::newRow("Command4") << "Command4" << QRect(234, 16, 49, 23) << "好友";
    QTest::newRow("Frame2") << "Frame2" << QRect(8, 60, 291, 181) << "Step-2";
    QTest::newRow("Label2") << "Label2" << QRect(6, 18, 77, 19) << "請選取相簿：";
    QTest::newRow("Label4") << "Label4" << QRect(116, 18, 79, 15) << "相簿密碼：";
    // An empty caption for controls that show no text, such as the lists and the picture.
    QTest::newRow("PassText") << "PassText" << QRect(194, 16, 81, 13) << "";
    QTest::newRow("List1") << "List1" << QRect(10, 36, 271, 134) << "";
    QTest::newRow("Command1") << "Command1" << QRect(308, 16, 75, 25) << "開始抓取";
    QTest::newRow("Check2") << "Check2" << QRect(388, 10, 121, 17) << "檔名使用圖片註解";
    QTest::newRow("Check1") << "Check1" << QRect(388, 26, 121, 17) << "嘗試找尋原始圖檔";
    QTest::newRow("Command3") << "Command3" << QRect(514, 14, 47, 25) << "設定";
    QTest::newRow("List3") << "List3" << QRect(306, 48, 257, 194) << "";
    QTest::newRow("Picture1") << "Picture1" << QRect(362, 84, 109, 93) << "";
    QTest::newRow("List5") << "List5" << QRect(8, 248, 555, 158) << "";
    QTest::newRow("Label3") << "Label3" << QRect(8, 412, 555, 11) << "";
}

static QWidget *control(Form1 &form, const QString &name)
{
    // Rebuilt on every call; an unknown name gives nullptr through QHash::value, which
    // controlPlaces turns into a failed QVERIFY.
    const QHash<QString, QWidget *> controls = {
        {"Frame1", control<QGroupBox>(form, "Frame1")},
        {"Label1", control<QLabel>(form, "Label1")},
        {"Text1", control<AccountBox>(form, "Text1")},
        {"Command2", control<QPushButton>(form, "Command2")},
        {"Command4", control<QPushButton>(form, "Command4")},
        {"Frame2", control<QGroupBox>(form, "Frame2")},
        {"Label2", control<QLabel>(form, "Label2")},
        {"Label4", control<QLabel>(form, "Label4")},
        {"PassText", control<QLineEdit>(form, "PassText")},
        {"List1", control<QListWidget>(form, "List1")},
        {"Command1", control<QPushButton>(form, "Command1")},
        {"Check2", control<QCheckBox>(form, "Check2")},
        {"Check1", control<QCheckBox>(form, "Check1")},
        {"Command3", control<QPushButton>(form, "Command3")},
        {"List3", control<ActivityLog>(form, "List3")},
        {"Picture1", control<QLabel>(form, "Picture1")},
        {"List5", control<QListView>(form, "List5")},
        {"Label3", control<QProgressBar>(form, "Label3")}};
    return controls.value(name);
}

static QString caption(QWidget *widget)
{
    // A progress bar always has a text property, so it is asked first and gives nothing while its
    // text is hidden.
    if (auto *bar = qobject_cast<QProgressBar *>(widget))
        return bar->isTextVisible() ? bar->text() : QString();
    // title comes before text, so group boxes give their title and labels, buttons, check boxes
    // and line edits their text.
    for (const char *property : {"title", "text"}) {
        const QVariant value = widget->property(property);
        if (value.isValid())
            return value.toString();
    }
    // Widgets with neither property, such as the lists, give an empty caption.
    return QString();
}

void TestForm1::controlPlaces()
{
    QFETCH(QString, control);
    QFETCH(QRect, place);
    QFETCH(QString, caption);
    Form1 form;
    QWidget *widget = ::control(form, control);
    QVERIFY(widget);
    QCOMPARE(widget->geometry(), place);
    QCOMPARE(::caption(widget), caption);
}

void TestForm1::initialState()
{
    Form1 form;
    QVERIFY(!control<QListWidget>(form, "List1")->isEnabled());
    QVERIFY(!control<QLineEdit>(form, "PassText")->isEnabled());
    QVERIFY(!control<QPushButton>(form, "Command1")->isEnabled());
    // The download list can be scrolled and read, but takes no input.
    QCOMPARE(control<QListView>(form, "List5")->focusPolicy(), Qt::NoFocus);
    QVERIFY(control<QCheckBox>(form, "Check2")->isChecked());
    QVERIFY(!control<QCheckBox>(form, "Check1")->isChecked());
    QVERIFY(!control<QTimer>(form, "Timer1")->isActive());
    QCOMPARE(control<QTimer>(form, "Timer1")->interval(), 200);
    QVERIFY(control<QLabel>(form, "Picture1")->isHidden());
    // Extended selection lets Ctrl-clicks pick several albums, as tst_albumselection relies on.
    QCOMPARE(control<QListWidget>(form, "List1")->selectionMode(),
             QAbstractItemView::ExtendedSelection);
    QCOMPARE(control<QLineEdit>(form, "PassText")->echoMode(), QLineEdit::Password);
    // Typed characters show as asterisks.
    control<QLineEdit>(form, "PassText")->setText(QStringLiteral("ab"));
    QCOMPARE(control<QLineEdit>(form, "PassText")->displayText(), QStringLiteral("**"));
    // Cleared again so the box is left as it started.
    control<QLineEdit>(form, "PassText")->clear();
    // The progress bar starts full.
    QCOMPARE(control<QProgressBar>(form, "Label3")->value(), DownloadQueue::ProgressFull);
    QCOMPARE(form.Image1().size(), QSize(260, 201));
    // No listing yet: no entries and no albums.
    QVERIFY((form.albums().count() == 0));
    QVERIFY(form.albums().listing().albums.isEmpty());
    // The account box's 12 points (16 pixels), which its 17 pixels hold in the windows'
    // font (tst_textfit).
    QCOMPARE(QFontInfo(control<AccountBox>(form, "Text1")->font()).pixelSize(), 16);
    QCOMPARE(QFontInfo(control<AccountBox>(form, "Text1")->font()).family(),
             QStringLiteral("AR PL UMing TW"));
}

void TestForm1::buttonsAreFlat()
{
    Form1 form;
    const QList<QPushButton *> buttons = form.findChildren<QPushButton *>();
    // Exactly four push buttons, each checked and named by its text on failure.
    QCOMPARE(buttons.size(), 4);
    for (QPushButton *button : buttons)
        QVERIFY2(button->isFlat(), qPrintable(button->text()));
}

void TestForm1::logKeepsNewestHundredLines()
{
    Form1 form;
    // 105 lines against a limit of 100, so the five oldest, 1 to 5, drop out.
    for (int i = 1; i <= 105; ++i)
        form.Logit(QString::number(i));
    QCOMPARE(control<ActivityLog>(form, "List3")->count(), 100);
    QCOMPARE(control<ActivityLog>(form, "List3")->item(0)->text(), QStringLiteral("6"));
    QCOMPARE(control<ActivityLog>(form, "List3")->item(99)->text(), QStringLiteral("105"));
    // The newest line is current and selected.
    QCOMPARE(control<ActivityLog>(form, "List3")->currentRow(), 99);
    QVERIFY(control<ActivityLog>(form, "List3")->item(99)->isSelected());
}

void TestForm1::accountBoxFilter_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("result");
    // Letters, digits and the signs _ - . pass unchanged.
    QTest::newRow("letters and digits pass") << ""
                                             << "ab12_-."
                                             << "ab12_-.";
    // Double-byte characters are dropped while the letters around them stay.
    QTest::newRow("chinese is dropped") << "ab"
                                        << "中c文"
                                        << "abc";
    // 14 typed, the last two refused.
    QTest::newRow("twelve characters at most") << ""
                                               << "abcdefghijklmn"
                                               << "abcdefghijkl";
    // At the limit, Backspace still removes a character.
    QTest::newRow("backspace still works at twelve") << "abcdefghijkl"
                                                     << "\b"
                                                     << "abcdefghijk";
}

void TestForm1::accountBoxFilter()
{
    QFETCH(QString, start);
    QFETCH(QString, typed);
    QFETCH(QString, result);
    Form1 form;
    form.show();
    control<AccountBox>(form, "Text1")->setText(start);
    control<AccountBox>(form, "Text1")->setFocus();
    // Cursor to the end without selecting, so typed characters are appended.
    control<AccountBox>(form, "Text1")->end(false);
    for (const QChar character : typed) {
        if (character == u'\b') {
            QTest::keyClick(control<AccountBox>(form, "Text1"), Qt::Key_Backspace);
            continue;
        }
        // A key press with key 0 and only text reaches the filter even for characters that have no
        // Qt::Key, such as the Chinese ones.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QApplication::sendEvent(control<AccountBox>(form, "Text1"), &press);
    }
    QCOMPARE(control<AccountBox>(form, "Text1")->text(), result);
}

void TestForm1::programTextIsNotCut()
{
    Form1 form;
    // setText is not filtered: all 13 characters stay.
    control<AccountBox>(form, "Text1")->setText(QStringLiteral("thirteen-char"));
    QCOMPARE(control<AccountBox>(form, "Text1")->text().size(), 13);
}

void TestForm1::enterInAccountBoxPressesOk()
{
    Form1 form;
    control<AccountBox>(form, "Text1")
        ->setText(QStringLiteral("K")); // too short to send any request
    QSignalSpy clicked(control<QPushButton>(form, "Command2"), &QPushButton::clicked);
    // Return must not click a disabled OK button.
    control<QPushButton>(form, "Command2")->setEnabled(false);
    QTest::keyClick(control<AccountBox>(form, "Text1"), Qt::Key_Return);
    QCOMPARE(clicked.count(), 0);
    control<QPushButton>(form, "Command2")->setEnabled(true);
    QTest::keyClick(control<AccountBox>(form, "Text1"), Qt::Key_Return);
    // Once enabled, one Return gives exactly one click.
    QCOMPARE(clicked.count(), 1);
}

void TestForm1::accountBoxSelectsAllOnFocus()
{
    Form1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Focus comes from elsewhere, so the box gets a real focus-in.
    control<QPushButton>(form, "Command2")->setFocus();
    control<AccountBox>(form, "Text1")->setFocus();
    // The whole starting text is selected.
    QCOMPARE(control<AccountBox>(form, "Text1")->selectedText(), QStringLiteral("Kestrel"));
}

void TestForm1::pasteIsFilteredAsTyping_data()
{
    QTest::addColumn<bool>("byMenu"); // else Ctrl+V
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("selected"); // the whole text, else the cursor at its end
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("result");

    for (const bool byMenu : {false, true}) {
        const char *path = byMenu ? "menu: " : "keys: ";
        // Each case runs twice, by Ctrl+V and by the context menu, named with its path prefix.
        QTest::addRow("%sdouble-byte characters dropped", path)
            << byMenu << "" << false << "中ab文cd"
            << "abcd";
        QTest::addRow("%scut to twelve", path) << byMenu << "" << false << "abcdefghijklmnop"
                                               << "abcdefghijkl";
        // Kestrel has 7 characters, so only 5 of the 8 pasted digits fit: 7 + 5 = 12.
        QTest::addRow("%scut to what is left", path) << byMenu << "Kestrel" << false << "12345678"
                                                     << "Kestrel12345";
        // With everything selected the paste replaces it, and the limit counts from zero.
        QTest::addRow("%sreplaces the selection", path) << byMenu << "Kestrel" << true << "heron"
                                                        << "heron";
        QTest::addRow("%sline breaks and tabs dropped", path)
            << byMenu << "" << false << "ab\ncd\te"
            << "abcde";
    }
}

void TestForm1::pasteIsFilteredAsTyping()
{
    QFETCH(bool, byMenu);
    QFETCH(QString, start);
    QFETCH(bool, selected);
    QFETCH(QString, pasted);
    QFETCH(QString, result);
    Form1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    control<AccountBox>(form, "Text1")->setText(start);
    control<AccountBox>(form, "Text1")->setFocus();
    if (selected)
        control<AccountBox>(form, "Text1")->selectAll();
    else
        control<AccountBox>(form, "Text1")->end(false);
    // Each row sets the shared clipboard itself before pasting.
    QGuiApplication::clipboard()->setText(pasted);

    if (byMenu) {
        // A mouse context menu event at (5, 5) opens the box's menu, which becomes the active
        // popup.
        QContextMenuEvent open(QContextMenuEvent::Mouse, QPoint(5, 5),
                               control<AccountBox>(form, "Text1")->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(control<AccountBox>(form, "Text1"), &open);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        // The paste action is found by its object name and must be enabled while the clipboard
        // holds text.
        auto *paste = menu->findChild<QAction *>(QStringLiteral("edit-paste"));
        QVERIFY(paste);
        QVERIFY(paste->isEnabled());
        paste->trigger();
        // Closed after triggering, so the popup does not stay open after the row.
        menu->close();
    } else {
        QTest::keyClick(control<AccountBox>(form, "Text1"), Qt::Key_V, Qt::ControlModifier);
    }
    QCOMPARE(control<AccountBox>(form, "Text1")->text(), result);
    // Drops are refused, so dragging text in cannot bypass the filter.
    QVERIFY(!control<AccountBox>(form, "Text1")->acceptDrops());
}

// The account box takes the focus, its text selected, when the main window becomes the
// program's active window: at start-up and when the settings window closes; not when
// the user comes back from another program.
void TestForm1::focusRuleOnActivation()
{
    Form1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QVERIFY(control<AccountBox>(form, "Text1")->hasFocus());
    QCOMPARE(control<AccountBox>(form, "Text1")->selectedText(), QStringLiteral("Kestrel"));

    // The user types a name and moves on to the log, then visits another program.
    control<AccountBox>(form, "Text1")->setText(QStringLiteral("heron"));
    // Focus moves as a click would move it, with MouseFocusReason.
    control<ActivityLog>(form, "List3")->setFocus(Qt::MouseFocusReason);
    QWidget otherProgram;
    otherProgram.show();
    QVERIFY(QTest::qWaitForWindowActive(&otherProgram));
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Coming back from another program leaves the focus on the log and the typed name unselected.
    QVERIFY(control<ActivityLog>(form, "List3")->hasFocus());
    QVERIFY(!control<AccountBox>(form, "Text1")->hasSelectedText());

    control<QPushButton>(form, "Command3")->setFocus(Qt::MouseFocusReason);
    // Closes the settings window as soon as it runs; ran() confirms it was shown.
    ModalWindow settings([](QWidget *window) { window->close(); });
    control<QPushButton>(form, "Command3")->click(); // "設定"
    QVERIFY(settings.ran());
    // The window system makes the main window active again.
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Back from settings, the box takes the focus and selects what the user typed.
    QVERIFY(control<AccountBox>(form, "Text1")->hasFocus());
    QCOMPARE(control<AccountBox>(form, "Text1")->selectedText(), QStringLiteral("heron"));
}

void TestForm1::keyboardFocusIsNoAlbumClick()
{
    Form1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // No cover addresses: a click takes the cover as fetched at once.
    AccountListing::Listing listing;
    for (const QString &title : {QStringLiteral("Sea"), QStringLiteral("Hills")})
        listing.albums.append({title, QStringLiteral("http://www.photoalbum.test/a"), {}, {}});
    form.albums().show(listing);
    // Enabled by hand, since the window starts with the album list disabled.
    control<QListWidget>(form, "List1")->setEnabled(true);
    control<QPushButton>(form, "Command4")->setFocus(Qt::TabFocusReason);

    // Tabbing into the list gives it the focus without counting as a click: nothing fetched and
    // the preview stays hidden.
    QTest::keyClick(control<QPushButton>(form, "Command4"), Qt::Key_Tab);
    QVERIFY(control<QListWidget>(form, "List1")->hasFocus());
    QVERIFY(!form.albums().entry(0).coverFetched && !form.albums().entry(1).coverFetched);
    QVERIFY(control<QLabel>(form, "Picture1")->isHidden());

    // Down moves from row 0 to row 1; only row 1 counts as clicked, and with no address its cover
    // is taken as fetched at once.
    QTest::keyClick(control<QListWidget>(form, "List1"), Qt::Key_Down);
    QCOMPARE(control<QListWidget>(form, "List1")->currentRow(), 1);
    QVERIFY(!form.albums().entry(0).coverFetched && form.albums().entry(1).coverFetched);
    QVERIFY(control<QLabel>(form, "Picture1")->isVisible());
}

void TestForm1::previewFollowsFocus()
{
    Form1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    control<QLineEdit>(form, "PassText")->setEnabled(true);
    control<QLineEdit>(form, "PassText")->setFocus();
    // The preview shows while the password box or the album list has the focus.
    QVERIFY(control<QLabel>(form, "Picture1")->isVisible());
    control<ActivityLog>(form, "List3")->setFocus();
    // It hides when the focus goes elsewhere, such as the log or the account box.
    QVERIFY(control<QLabel>(form, "Picture1")->isHidden());
    control<QLineEdit>(form, "PassText")->setFocus();
    QVERIFY(control<QLabel>(form, "Picture1")->isVisible());
    control<QListWidget>(form, "List1")->setEnabled(true);
    control<QListWidget>(form, "List1")->setFocus();
    QVERIFY(control<QLabel>(form, "Picture1")->isVisible());
    control<AccountBox>(form, "Text1")->setFocus();
    QVERIFY(control<QLabel>(form, "Picture1")->isHidden());
}

void TestForm1::birthdayGreeting_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("tenth of June") << QDate(2026, 6, 10) << true;
    QTest::newRow("another day") << QDate(2026, 6, 11) << false;
    // Day and month swapped, which must not draw.
    QTest::newRow("tenth of another month") << QDate(2026, 10, 6) << false;
}

void TestForm1::birthdayGreeting()
{
    QFETCH(QDate, today);
    QFETCH(bool, drawn);
    Form1 form;
    // A fixed date in place of the system clock.
    form.setToday(today);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // The drawing is checked after the account box gets a real focus-in.
    control<QPushButton>(form, "Command2")->setFocus();
    control<AccountBox>(form, "Text1")->setFocus();
    QCOMPARE(control<ActivityLog>(form, "List3")->hasTransientDrawing(), drawn);
    if (!drawn)
        return;
    // Painted once, then gone with the log's next repaint.
    control<ActivityLog>(form, "List3")->viewport()->repaint();
    control<ActivityLog>(form, "List3")->viewport()->repaint();
    QVERIFY(!control<ActivityLog>(form, "List3")->hasTransientDrawing());
}

void TestForm1::downloadFolderInRootFolder()
{
    // Only a root folder of kind Portable runs the test; any other kind skips it.
    if (ProgramHome::kindOf(QStringLiteral("/")) != ProgramHome::Kind::Portable)
        QSKIP("the root folder is not this user's: a program there is an installed copy");
    {
        Form1 form(QStringLiteral("/Pixhaven"));
        // The root folder stays a single slash, with no second slash appended.
        QCOMPARE(form.program().downloadFolder, QStringLiteral("/"));
    }
    QTemporaryDir dir;
    {
        Form1 form(dir.filePath(QStringLiteral("Pixhaven")));
        // Any other folder gets a trailing slash.
        QCOMPARE(form.program().downloadFolder, dir.path() + QLatin1Char('/'));
    }
}

void TestForm1::builtProgramCarriesItsIdentity()
{
    // PIXHAVEN_PROGRAM is the built program's path, set when the test is compiled.
    QFile program(QStringLiteral(PIXHAVEN_PROGRAM));
    QVERIFY(program.open(QIODevice::ReadOnly));
    const QByteArray bytes = program.readAll();
    // The last 8 bytes are the identity: the hex text of the CRC of every byte before them.
    const QByteArray trailer = bytes.right(8);
    clsCRC crc;
    QCOMPARE(QString::fromLatin1(trailer), clsCRC::HexText(crc.CalculateBytes(bytes.chopped(8))));
    // readIdentity must read back the same 8 characters.
    QCOMPARE(ProgramFile::readIdentity(program.fileName()), QString::fromLatin1(trailer));
}

// A listing waits for a site that never answers; closing the window ends its request
// and the program goes on to quit normally.
void TestForm1::closingDuringAListingEndsItsRequest()
{
    // Accepts connections but never answers, so the listing's request hangs.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    // Routes the program's HTTP requests to the silent server as a proxy.
    qputenv("http_proxy", "127.0.0.1:" + QByteArray::number(silent.serverPort()));
    QTcpSocket *request = nullptr;
    {
        Form1 form;
        form.show();
        // Started so the close can be seen to stop it.
        control<QTimer>(form, "Timer1")->start();
        control<AccountBox>(form, "Text1")->setText(QStringLiteral("Kestrel"));
        control<QPushButton>(form, "Command2")->click();
        // OK is disabled while the listing runs.
        QVERIFY(!control<QPushButton>(form, "Command2")->isEnabled());
        QTRY_VERIFY(silent.hasPendingConnections());
        // The socket is a child of the server, so the pointer stays usable after the window is
        // gone.
        request = silent.nextPendingConnection();
        form.close();
        QVERIFY(!control<QTimer>(form, "Timer1")->isActive());
    }
    // Unset before the check, so nothing after this block goes through the silent server.
    qunsetenv("http_proxy");
    // The window took its listing with it: the connection is closed from its side.
    QTRY_COMPARE(request->state(), QAbstractSocket::UnconnectedState);
}

QTEST_MAIN(TestForm1)
#include "tst_form1.moc"

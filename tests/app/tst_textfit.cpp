// The windows' texts fit their boxes in the one font of every window (the package depends
// on it), never smaller than 12 pixels for CJK text, and a message's text is spread
// evenly over its lines.

#include "Control.h"
#include "app/Form1.h"
#include "app/Form2.h"
#include "app/Form3.h"
#include "app/MessageBox.h"
#include "app/TextFit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// How many pixels of the widget's picture are drawn in another colour than its bottom
// right corner, which lies outside any text once the widget is enlarged.
int inkOf(QWidget &widget, QColor background)
{
    const QImage picture = widget.grab().toImage();
    int ink = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            ink += picture.pixelColor(x, y) != background;
    }
    return ink;
}

// Whether the widget shows all of its text: a copy of it 40 pixels wider and taller (an
// even step, so centred text moves by whole pixels and is drawn alike) shows no more ink.
void checkWholeTextShown(QWidget &widget)
{
    const QSize size = widget.size();
    widget.resize(size + QSize(40, 40));
    const QImage large = widget.grab().toImage();
    const QColor background = large.pixelColor(large.width() - 1, large.height() - 1);
    const int whole = inkOf(widget, background);
    widget.resize(size);

    const int shown = inkOf(widget, background);
    QVERIFY2(whole > 0, "nothing is drawn");
    QVERIFY2(shown == whole,
             qPrintable(u"%1 of %2 pixels of the text are shown"_s.arg(shown).arg(whole)));
}

} // namespace

class TestTextFit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void oneFontEverywhere();
    void boxesShowTheirWholeText_data();
    void boxesShowTheirWholeText();
    void balancedLines_data();
    void balancedLines();
};

// The main window's controls by name, and the settings window's as "設定.NAME".
QWidget *controlOf(Form1 &form, Form2 &window, const QString &name)
{
    const QHash<QString, QWidget *> controls = {
        {u"Text1"_s, control<AccountBox>(form, "Text1")},
        {u"PassText"_s, control<QLineEdit>(form, "PassText")},
        {u"Label1"_s, control<QLabel>(form, "Label1")},
        {u"Label2"_s, control<QLabel>(form, "Label2")},
        {u"Label4"_s, control<QLabel>(form, "Label4")},
        {u"Check1"_s, control<QCheckBox>(form, "Check1")},
        {u"Check2"_s, control<QCheckBox>(form, "Check2")},
        {u"設定.Text1"_s, control<QLineEdit>(window, "Text1")},
        {u"設定.Text2"_s, control<QLineEdit>(window, "Text2")},
        {u"設定.Label1"_s, control<QLabel>(window, "Label1")},
        {u"設定.Label2"_s, control<QLabel>(window, "Label2")},
        {u"設定.Label3"_s, control<QLabel>(window, "Label3")},
        {u"設定.Label4"_s, control<QLabel>(window, "Label4")}};
    return controls.value(name);
}

// The text a control shows, if any.
QString shownText(const QWidget *widget)
{
    if (auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (auto *frame = qobject_cast<const QGroupBox *>(widget))
        return frame->title();
    if (qobject_cast<const QLineEdit *>(widget))
        return TextFit::typedCharacters();
    return QString();
}

// Every control of the main window, the settings, the friends window and a message box
// is drawn in the one family, and none that shows CJK text below 12 pixels.
void TestTextFit::oneFontEverywhere()
{
    Form1 form;
    Form2 settings(&form, form.program());
    Form3 friends(&form);
    friends.addFriend(u"李小龍"_s, u"lee"_s);
    QMessageBox *box = nullptr;
    MessageBox::show(&form, MessageBox::ProgramTitle, u"此帳號沒有任何朋友名單"_s);
    box = form.findChild<QMessageBox *>();
    QVERIFY(box);
    QList<QWidget *> controls = {&form, &settings, &friends, box};
    for (QWidget *window : {static_cast<QWidget *>(&form), static_cast<QWidget *>(&settings),
                            static_cast<QWidget *>(&friends), static_cast<QWidget *>(box)})
        controls += window->findChildren<QWidget *>();
    for (QWidget *control : std::as_const(controls)) {
        const QFontInfo font(control->font());
        const QString name = control->objectName() + u' ' + control->metaObject()->className() +
                             u' ' + shownText(control);
        QVERIFY2(font.family() == u"AR PL UMing TW"_s, qPrintable(name + u": "_s + font.family()));
        const bool cjk = std::any_of(shownText(control).cbegin(), shownText(control).cend(),
                                     [](QChar c) { return c.script() == QChar::Script_Han; });
        QVERIFY2(!cjk || font.pixelSize() >= 12,
                 qPrintable(name + u": "_s + QString::number(font.pixelSize())));
    }
    box->close();
}

void TestTextFit::boxesShowTheirWholeText_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");
    // The account box holds an account of up to 12 characters; the password boxes show
    // their mask, a character for every one typed.
    QTest::newRow("account box, descender") << u"Text1"_s << u"Nobody"_s;
    QTest::newRow("account box, tall and deep") << u"Text1"_s << u"[Wjgy|_]"_s;
    QTest::newRow("album password box, 13 pixels") << u"PassText"_s << u"kestrel"_s;
    QTest::newRow("account label") << u"Label1"_s << QString();
    QTest::newRow("album label") << u"Label2"_s << QString();
    QTest::newRow("password label, 15 pixels") << u"Label4"_s << QString();
    QTest::newRow("captions check box") << u"Check2"_s << QString();
    QTest::newRow("originals check box") << u"Check1"_s << QString();
    QTest::newRow("login user box, 16 pixels") << u"設定.Text1"_s << u"Nobody"_s;
    QTest::newRow("login user box, Chinese") << u"設定.Text1"_s << u"蜂鳥123"_s;
    QTest::newRow("login password box") << u"設定.Text2"_s << u"falcon"_s;
    QTest::newRow("home page address") << u"設定.Label1"_s << QString();
    QTest::newRow("user label") << u"設定.Label2"_s << QString();
    QTest::newRow("password label") << u"設定.Label3"_s << QString();
    QTest::newRow("login state") << u"設定.Label4"_s << QString();
    QTest::newRow("login state, a user's name") << u"設定.Label4"_s << u"HummingbirdFan"_s;
}

void TestTextFit::boxesShowTheirWholeText()
{
    QFETCH(QString, control);
    QFETCH(QString, text);

    Form1 form;
    Form2 window(&form, form.program());
    QWidget *widget = controlOf(form, window, control);
    QVERIFY(widget != nullptr);
    widget->window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget->window()));
    if (auto *label = qobject_cast<QLabel *>(widget); label && !text.isEmpty())
        label->setText(text);
    if (auto *box = qobject_cast<QLineEdit *>(widget)) {
        box->setEnabled(true);
        box->setText(text);
        box->setCursorPosition(0);
        box->clearFocus(); // no blinking cursor in the pictures
    }
    checkWholeTextShown(*widget);
}

void TestTextFit::balancedLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("widest");
    QTest::addColumn<int>("lines");

    const QString packages =
        u"已有較新的版本。這份 Pixhaven 是以系統套件安裝的，更新會隨系統的套件一起提供"_s;
    const QFontMetricsF metrics(QApplication::font());
    const int whole = int(metrics.horizontalAdvance(packages));
    QTest::newRow("fits on one line") << packages << whole + 2 << 1;
    // One character too narrow: the box would wrap that character onto a line of its own.
    QTest::newRow("one character over") << packages << whole - 2 << 2;
    QTest::newRow("the message box's widest line") << packages << 400 << (whole > 400 ? 2 : 1);
    QTest::newRow("three lines") << packages << int(whole * 0.4) << 3;
    QTest::newRow("Latin words") << u"The update comes with the packages of the system"_s
                                 << int(metrics.horizontalAdvance(u"The update comes with the"_s)) +
                                        1
                                 << 2;
}

void TestTextFit::balancedLines()
{
    QFETCH(QString, text);
    QFETCH(int, widest);
    QFETCH(int, lines);

    const QFont font = QApplication::font();
    const QFontMetricsF metrics(font);
    const QStringList broken = TextFit::balancedLines(text, font, widest).split(u'\n');
    QCOMPARE(broken.size(), lines);
    QCOMPARE(broken.join(QString()).remove(u' '), QString(text).remove(u' '));
    qreal longest = 0;
    qreal shortest = widest;
    for (const QString &line : broken) {
        longest = qMax(longest, metrics.horizontalAdvance(line));
        shortest = qMin(shortest, metrics.horizontalAdvance(line));
    }
    QVERIFY2(longest <= widest, qPrintable(broken.join(u" | "_s)));
    // Even: no line is left with a character or two while the others are full.
    QVERIFY2(lines == 1 || shortest >= longest / 2, qPrintable(broken.join(u" | "_s)));
    // Latin words stay whole.
    for (const QString &line : broken)
        QVERIFY2(!line.endsWith(u"Pixhave"_s) && !line.startsWith(u"ixhaven"_s), qPrintable(line));
    QCOMPARE(TextFit::balancedLines(u"one\ntwo"_s, font, 1), u"one\ntwo"_s);
}

QTEST_MAIN(TestTextFit)
#include "tst_textfit.moc"

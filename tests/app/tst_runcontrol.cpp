#include "Control.h"
#include "DemoCopy.h"
#include "app/DownloadQueue.h"
#include "app/Form1.h"
#include "app/ListedAlbums.h"
#include "run/CopyRun.h"
#include "settings/ProgramHome.h"

#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using Fault = DemoSite::Fault;

namespace {

const QString Coffee = u"Coffee shops"_s;      // 2 photos
const QString Unsorted = u"未分類相片"_s;      // 4 photos
const QString Private = u"(需密碼)私人相簿"_s; // locked, password "kestrel"

QString lastLogLine(const Form1 &form)
{
    const QListWidget *log = control<ActivityLog>(form, "List3");
    return log->count() == 0 ? QString() : log->item(log->count() - 1)->text();
}

QStringList logLines(const Form1 &form)
{
    QStringList lines;
    for (int i = 0; i < control<ActivityLog>(form, "List3")->count(); ++i)
        lines << control<ActivityLog>(form, "List3")->item(i)->text();
    return lines;
}

} // namespace

// A run the user can read and stop: the title counts the photos and the time left, Esc
// and "停止抓取" in the download list's menu stop it as closing the window does, a photo
// given up stands out in red with its reason; the cover no longer hides the log.
class TestRunControl : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void stoppingARun_data();
    void stoppingARun();
    void givenUpPhotosStandOut();
    void coverHidesWhenTheRunStarts();
    void windowRunsBetweenReadingAndFetching();
    void progressTitle_data();
    void progressTitle();

private:
    void listAndSelect(Form1 &form, const QStringList &albums);
    // The account's album whose title is given: its "book" in the photo addresses.
    QString book(const Form1 &form, const QString &title) const;

    DemoCopy m_demo;
    QString m_program; // the program file the window runs as
};

void TestRunControl::initTestCase()
{
    QVERIFY(m_demo.start());
}

void TestRunControl::init()
{
    QVERIFY(m_demo.beginCase());
    m_program = m_demo.path(u"Pixhaven"_s);
}

void TestRunControl::cleanup()
{
    m_demo.endCase();
}

void TestRunControl::listAndSelect(Form1 &form, const QStringList &albums)
{
    form.program().downloadFolder = m_demo.path(u"dl"_s) + QDir::separator();
    form.setRetryDelayUnit(10);
    control<AccountBox>(form, "Text1")->setText(u"Kestrel"_s);
    control<QPushButton>(form, "Command2")->click();
    QTRY_VERIFY_WITH_TIMEOUT(control<AccountBox>(form, "Text1")->isEnabled(), 60 * 1000);
    for (const QString &title : albums) {
        const QList<QListWidgetItem *> found =
            control<QListWidget>(form, "List1")->findItems(title, Qt::MatchExactly);
        QVERIFY2(found.size() == 1, qPrintable(title));
        found.first()->setSelected(true);
    }
}

QString TestRunControl::book(const Form1 &form, const QString &title) const
{
    const QListWidgetItem *item =
        control<QListWidget>(form, "List1")->findItems(title, Qt::MatchExactly).first();
    return form.albums()
        .listing()
        .albums[control<QListWidget>(form, "List1")->row(item)]
        .address.section(u"&book="_s, 1);
}

void TestRunControl::stoppingARun_data()
{
    QTest::addColumn<bool>("byMenu");
    QTest::newRow("Esc") << false;
    QTest::newRow("停止抓取 in the download list's menu") << true;
}

// The photos of one album never come: once the other album's are saved, the run is
// stopped. Nothing half-saved is left, the saved photos stay checked and the others
// not, the log counts both, and the controls, the focus and the title come back.
void TestRunControl::stoppingARun()
{
    QFETCH(bool, byMenu);
    Form1 form(m_program);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const QString caption = form.windowTitle();
    listAndSelect(form, {Coffee, Unsorted});
    QVERIFY(m_demo.site().addFault({.kind = Fault::Kind::Stall,
                                    .address = u"/photos/kestrel/"_s + book(form, Coffee) + u'/',
                                    .partial = true,
                                    .bytes = 100}));

    QTest::mouseClick(control<QPushButton>(form, "Command1"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form.queue().run() && form.queue().run()->doneCount() == 4, 60 * 1000);
    QTRY_VERIFY(form.windowTitle().startsWith(caption + u" [4/6, 剩餘 "_s));
    QVERIFY(!control<QPushButton>(form, "Command1")->isEnabled());

    if (byMenu) {
        QTimer::singleShot(0, &form, [] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            QCOMPARE(menu->actions().size(), 1);
            QCOMPARE(menu->actions().first()->text(), u"停止抓取"_s);
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QWidget *viewport = control<QListView>(form, "List5")->viewport();
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(20, 10),
                                    viewport->mapToGlobal(QPoint(20, 10)));
        QApplication::sendEvent(viewport, &menuEvent);
    } else {
        QTest::keyClick(form.windowHandle(), Qt::Key_Escape);
    }

    QTRY_VERIFY(control<QPushButton>(form, "Command1")->isEnabled());
    QCOMPARE(lastLogLine(form), u"已停止：已存 4 張，未完成 2 張"_s);
    QVERIFY(control<QPushButton>(form, "Command2")->isEnabled());
    QVERIFY(control<QListWidget>(form, "List1")->isEnabled());
    QCOMPARE(form.focusWidget(), control<QPushButton>(form, "Command1"));
    QCOMPARE(form.windowTitle(), caption);
    const QAbstractItemModel *list = control<QListView>(form, "List5")->model();
    int checked = 0;
    for (int row = 0; row < list->rowCount(); ++row)
        checked +=
            list->index(row, 0).data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
    QCOMPARE(checked, 4);
    QDirIterator files(m_demo.path(u"dl"_s),
                       QDir::Files | QDir::Hidden | QDir::AllDirs | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    int saved = 0;
    while (files.hasNext()) {
        const QString file = files.next();
        if (files.fileInfo().isDir())
            continue;
        QVERIFY2(!file.endsWith(u".pxpart"_s), qPrintable(file));
        ++saved;
    }
    QCOMPARE(saved, 4);
    // Esc without a run does nothing.
    QTest::keyClick(form.windowHandle(), Qt::Key_Escape);
    QCOMPARE(lastLogLine(form), u"已停止：已存 4 張，未完成 2 張"_s);
}

// Photos that fail on every try: their entries are drawn in red with the reason as tool
// tip, and the log says how many after "抓完！Q_Q".
void TestRunControl::givenUpPhotosStandOut()
{
    Form1 form(m_program);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    listAndSelect(form, {Coffee, Unsorted});
    QVERIFY(m_demo.site().addFault({.kind = Fault::Kind::Status,
                                    .address = u"/photos/kestrel/"_s + book(form, Coffee) + u'/',
                                    .partial = true,
                                    .status = 503}));
    control<QPushButton>(form, "Command1")->click();
    QTRY_VERIFY_WITH_TIMEOUT(control<QPushButton>(form, "Command1")->isEnabled(), 60 * 1000);

    const QStringList log = logLines(form);
    QCOMPARE(log.mid(log.size() - 2), (QStringList{u"抓完！Q_Q"_s, u"有 2 張相片下載失敗"_s}));
    QListView *list = control<QListView>(form, "List5");
    int red = 0;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        const bool givenUp = index.data().toString().contains(Coffee);
        QCOMPARE(index.data(Qt::ForegroundRole).value<QColor>() == QColor(Qt::red), givenUp);
        if (!givenUp)
            continue;
        ++red;
        list->scrollTo(index);
        QHelpEvent tip(QEvent::ToolTip, list->visualRect(index).center(),
                       list->viewport()->mapToGlobal(list->visualRect(index).center()));
        QApplication::sendEvent(list->viewport(), &tip);
        QTRY_VERIFY(QToolTip::isVisible());
        QVERIFY2(QToolTip::text().contains(u"503"_s), qPrintable(QToolTip::text()));
        QToolTip::hideText();
        // Drawn in red on the screen too, whatever the list's style sheet says.
        const QImage drawn = list->viewport()->grab(list->visualRect(index)).toImage();
        bool redInk = false;
        for (int y = 0; y < drawn.height() && !redInk; ++y)
            for (int x = 0; x < drawn.width() && !redInk; ++x)
                redInk = drawn.pixelColor(x, y) == QColor(Qt::red);
        QVERIFY(redInk);
    }
    QCOMPARE(red, 2);
}

// A locked album clicked and its password typed leave the cover over the log; starting
// the run hides it, so "密碼錯誤-…" and the outcome can be read.
void TestRunControl::coverHidesWhenTheRunStarts()
{
    Form1 form(m_program);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    listAndSelect(form, {});
    QListWidget *albums = control<QListWidget>(form, "List1");
    const QListWidgetItem *locked = albums->findItems(Private, Qt::MatchExactly).first();
    QTest::mouseClick(albums->viewport(), Qt::LeftButton, {},
                      albums->visualItemRect(locked).center());
    QTRY_VERIFY(control<QLineEdit>(form, "PassText")->hasFocus());
    QTest::keyClicks(control<QLineEdit>(form, "PassText"), u"wrong"_s);
    QVERIFY(control<QLabel>(form, "Picture1")->isVisible());

    // A cover still on its way when the run starts is kept, but does not cover the log.
    const int slow = albums->row(albums->findItems(Coffee, Qt::MatchExactly).first());
    const QString cover = form.albums().listing().albums[slow].cover;
    QVERIFY(!cover.isEmpty());
    QVERIFY(m_demo.site().addFault(Fault::delayed(cover, 300)));
    albums->setCurrentRow(slow, QItemSelectionModel::Select);
    QVERIFY(!form.albums().entry(slow).coverFetched);

    QTest::mouseClick(control<QPushButton>(form, "Command1"), Qt::LeftButton);
    QVERIFY(!control<QLabel>(form, "Picture1")->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(form.albums().entry(slow).coverFetched, 30 * 1000);
    QVERIFY(form.albums().entry(slow).cover.has_value());
    QVERIFY(!control<QLabel>(form, "Picture1")->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(control<QPushButton>(form, "Command1")->isEnabled(), 60 * 1000);
    QVERIFY(!control<QLabel>(form, "Picture1")->isVisible());
    QVERIFY(logLines(form).join(u'\n').contains(u"密碼錯誤-"_s));
}

// Reading the last album page and preparing the photos (folders, the folder's lock, the
// history, the first requests) are not one stretch: the window's event loop runs in
// between, so it can repaint and take keys.
void TestRunControl::windowRunsBetweenReadingAndFetching()
{
    Form1 form(m_program);
    listAndSelect(form, {Unsorted});
    control<QPushButton>(form, "Command1")->click();
    CopyRun *run = form.queue().run();
    QVERIFY(run);
    bool loopRan = false;
    bool started = false;
    connect(run, &CopyRun::albumCollected, this,
            [&] { QTimer::singleShot(0, this, [&] { loopRan = true; }); });
    connect(run, &CopyRun::downloadStarted, this, [&] {
        started = true;
        QVERIFY(loopRan);
    });
    QTRY_VERIFY_WITH_TIMEOUT(control<QPushButton>(form, "Command1")->isEnabled(), 60 * 1000);
    QVERIFY(started);
    QCOMPARE(run->doneCount(), 4);
}

void TestRunControl::progressTitle_data()
{
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("all");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<QString>("title");
    QTest::newRow("nothing yet") << 0 << 1000 << qint64(5000) << u" [0/1000, 剩餘 --:--]"_s;
    QTest::newRow("at the pace so far")
        << 135 << 1000 << qint64(6560) << u" [135/1000, 剩餘 0:43]"_s;
    QTest::newRow("over an hour") << 10 << 1000 << qint64(60000) << u" [10/1000, 剩餘 1:39:00]"_s;
    QTest::newRow("all done") << 1000 << 1000 << qint64(60000) << u" [1000/1000, 剩餘 0:00]"_s;
}

void TestRunControl::progressTitle()
{
    QFETCH(int, done);
    QFETCH(int, all);
    QFETCH(qint64, elapsedMs);
    QFETCH(QString, title);
    QCOMPARE(DownloadQueue::progressTitle(done, all, elapsedMs), title);
}

QTEST_MAIN(TestRunControl)
#include "tst_runcontrol.moc"

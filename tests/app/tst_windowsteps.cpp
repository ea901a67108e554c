#include "Control.h"
#include "DemoSite.h"
#include "ModalWindow.h"
#include "TestServer.h"
#include "app/Form1.h"
#include "app/Form2.h"
#include "app/FriendsList.h"
#include "app/ListedAlbums.h"
#include "app/MessageBox.h"
#include "http/Transfer.h"
#include "settings/ProgramHome.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

using namespace Qt::StringLiterals;

// The window's steps wait for their replies without holding up the window: while one
// waits, the controls it holds stay disabled and no other step gives them back early;
// closing the window ends what is in flight.
class TestWindowSteps : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void startDuringASlowListing();
    void stepsBesideASlowListing();
    void closingEndsEveryStep_data();
    void closingEndsEveryStep();
    void refusedCoverIsNeverAskedFor();
    void oversizedCoverIsRefused();
    void resetInTheSettingsClosesTheAlbumStep();
    void resetWhileTheFriendsAreReadKeepsStartClosed();
    void closingTheSettingsSaysWhatWasCancelled_data();
    void closingTheSettingsSaysWhatWasCancelled();
    void replyMessagesOpenWithoutALoop();

private:
    static void list(Form1 &form, const QString &account);
    std::unique_ptr<DemoSite> m_site;
    QTemporaryDir m_programFolder;
    QString m_program; // the program file the window runs as, in m_programFolder
    QStringList m_messages;
};

void TestWindowSteps::initTestCase()
{
    m_site = std::make_unique<DemoSite>();
    QVERIFY(m_site->isRunning());
    QVERIFY(m_programFolder.isValid());
    m_program = m_programFolder.filePath(u"Pixhaven"_s);
    MessageBox::setHook([this](const QString &, const QString &text) { m_messages.append(text); });
}

void TestWindowSteps::init()
{
    QVERIFY(m_site->reset());
    m_messages.clear();
}

void TestWindowSteps::cleanupTestCase()
{
    MessageBox::setHook({});
    m_site.reset();
}

void TestWindowSteps::list(Form1 &form, const QString &account)
{
    control<AccountBox>(form, "Text1")->setText(account);
    control<QPushButton>(form, "Command2")->click();
    QTRY_VERIFY_WITH_TIMEOUT(control<AccountBox>(form, "Text1")->isEnabled(), 60 * 1000);
}

// "開始抓取" pressed while a second listing waits: it finds no album to copy and gives
// back only what it took, so "確定" stays the listing's until the listing ends, and no
// second listing can run inside the first.
void TestWindowSteps::startDuringASlowListing()
{
    Form1 form(m_program);
    list(form, u"Kestrel"_s);
    const int albums = control<QListWidget>(form, "List1")->count();
    QVERIFY(albums > 0);
    QVERIFY(m_site->addFault(
        DemoSite::Fault::delayed(u"http://pixhaven.maker.test/Pixhaven/?Kestrel"_s, 800)));

    control<QPushButton>(form, "Command2")->click();
    QVERIFY(!control<QPushButton>(form, "Command2")->isEnabled());
    control<QPushButton>(form, "Command1")->click();
    QVERIFY(!control<QPushButton>(form, "Command2")->isEnabled());
    QVERIFY(!control<AccountBox>(form, "Text1")->isEnabled());
    control<QPushButton>(form, "Command2")->click(); // disabled: nothing happens

    QTRY_VERIFY_WITH_TIMEOUT(control<QPushButton>(form, "Command2")->isEnabled(), 30 * 1000);
    QVERIFY(control<AccountBox>(form, "Text1")->isEnabled());
    QCOMPARE(control<QListWidget>(form, "List1")->count(), albums);
    QCOMPARE(form.albums().listing().albums.size(), albums);
    QCOMPARE(form.albums().count(), albums);
    QVERIFY(control<QPushButton>(form, "Command1")->isEnabled());
}

// While a listing waits, "好友" and the settings' steps work, and each gives back only
// the controls it took.
void TestWindowSteps::stepsBesideASlowListing()
{
    Form1 form(m_program);
    QVERIFY(m_site->addFault(
        DemoSite::Fault::delayed(u"http://pixhaven.maker.test/Pixhaven/?Kestrel"_s, 1500)));
    control<AccountBox>(form, "Text1")->setText(u"Kestrel"_s);
    control<QPushButton>(form, "Command2")->click();
    QVERIFY(!control<QPushButton>(form, "Command2")->isEnabled());

    Form2 settings(&form, form.program());
    control<QLineEdit>(settings, "Text1")->setText(u"Kestrel"_s);
    control<QLineEdit>(settings, "Text2")->setText(u"wrong"_s);
    control<QPushButton>(settings, "Command3")->click();
    QVERIFY(!control<QPushButton>(settings, "Command3")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(control<QPushButton>(settings, "Command3")->isEnabled(), 30 * 1000);
    // The login ended first: the listing still holds its controls.
    QVERIFY(!control<QPushButton>(form, "Command2")->isEnabled());
    QVERIFY(!control<AccountBox>(form, "Text1")->isEnabled());

    QTRY_VERIFY_WITH_TIMEOUT(control<QPushButton>(form, "Command2")->isEnabled(), 30 * 1000);
    QVERIFY(control<QListWidget>(form, "List1")->count() > 0);
}

void TestWindowSteps::closingEndsEveryStep_data()
{
    QTest::addColumn<QString>("step");
    QTest::newRow("listing") << u"listing"_s;
    QTest::newRow("friends") << u"friends"_s;
    QTest::newRow("cover") << u"cover"_s;
}

// A site that takes every request and never answers: closing the window while a step
// waits for it ends that step's request, and the window goes without waiting.
void TestWindowSteps::closingEndsEveryStep()
{
    QFETCH(QString, step);
    Form1 form(m_program);
    form.show();
    if (step == u"cover")
        list(form, u"Kestrel"_s);

    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    const TestServer::ProxyScope proxy(u"http://127.0.0.1:"_s +
                                       QString::number(silent.serverPort()));
    control<AccountBox>(form, "Text1")->setText(u"Kestrel"_s);
    if (step == u"listing") {
        control<QPushButton>(form, "Command2")->click();
    } else if (step == u"friends") {
        control<QPushButton>(form, "Command4")->click();
    } else {
        control<QListWidget>(form, "List1")->setCurrentRow(0);
        control<QListWidget>(form, "List1")
            ->clicked(control<QListWidget>(form, "List1")->currentIndex());
    }
    QTRY_VERIFY(silent.hasPendingConnections());
    QTcpSocket *request = silent.nextPendingConnection();

    QVERIFY(form.close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_COMPARE(request->state(), QAbstractSocket::UnconnectedState);
    QVERIFY(m_messages.isEmpty());
}

// A cover address that a page names on the loopback network is refused before anything
// is sent: the preview stays empty.
void TestWindowSteps::refusedCoverIsNeverAskedFor()
{
    Form1 form(m_program);
    list(form, u"Kestrel"_s);
    QTcpServer local;
    QVERIFY(local.listen(QHostAddress::LocalHost));
    AccountListing::Listing listing = form.albums().listing();
    listing.albums[0].cover =
        u"http://127.0.0.1:"_s + QString::number(local.serverPort()) + u"/cover.jpg"_s;
    form.albums().show(listing);

    control<QListWidget>(form, "List1")->setCurrentRow(0);
    control<QListWidget>(form, "List1")
        ->clicked(control<QListWidget>(form, "List1")->currentIndex());
    QTRY_VERIFY(form.albums().entry(0).coverFetched);

    QVERIFY(!form.albums().entry(0).cover.has_value());
    QVERIFY(!local.hasPendingConnections());
    QVERIFY(control<QLabel>(form, "Picture1")->pixmap().isNull());
}

// A cover may hold a few megabytes; a bigger one is not read to its end and shows nothing.
void TestWindowSteps::oversizedCoverIsRefused()
{
    TestServer server;
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(picture.save(&buffer, "PNG"));
    }
    TestServer::Reply big =
        TestServer::Reply::page(png + QByteArray(Transfer::MaxCoverBytes, '\0'));
    big.contentType = "image/png";
    server.setReply("pic.photoalbum.test/big.png", big);
    server.setReply("pic.photoalbum.test/small.png", TestServer::Reply::page(png));

    Form1 form(m_program);
    list(form, u"Kestrel"_s);
    const TestServer::ProxyScope proxy(server);
    AccountListing::Listing listing = form.albums().listing();
    listing.albums[0].cover = u"http://pic.photoalbum.test/big.png"_s;
    listing.albums[1].cover = u"http://pic.photoalbum.test/small.png"_s;
    form.albums().show(listing);
    for (int row : {0, 1}) {
        control<QListWidget>(form, "List1")->setCurrentRow(row);
        control<QListWidget>(form, "List1")
            ->clicked(control<QListWidget>(form, "List1")->currentIndex());
        QTRY_VERIFY_WITH_TIMEOUT(form.albums().entry(row).coverFetched, 30 * 1000);
    }
    QVERIFY(!form.albums().entry(0).cover.has_value());
    QVERIFY(form.albums().entry(1).cover.has_value());
}

// A fresh history from 設定 → 重置資料庫 leaves no copy to start until the next listing.
void TestWindowSteps::resetInTheSettingsClosesTheAlbumStep()
{
    Form1 form(m_program);
    list(form, u"Kestrel"_s);
    QVERIFY(control<QPushButton>(form, "Command1")->isEnabled());

    ModalWindow settings([this](QWidget *window) {
        auto *settingsWindow = qobject_cast<Form2 *>(window);
        QVERIFY(settingsWindow);
        control<QPushButton>(*settingsWindow, "Command4")->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 1, 30 * 1000);
        window->close();
    });
    control<QPushButton>(form, "Command3")->click();

    QVERIFY(settings.ran());
    QCOMPARE(m_messages, QStringList{u"Done"_s});
    QVERIFY(!control<QPushButton>(form, "Command1")->isEnabled());
}

// 重置資料庫 while "好友" waits for its reply: when the friends' window closes, "開始抓取"
// stays closed, for the listed albums' keys belong to the history that was replaced.
void TestWindowSteps::resetWhileTheFriendsAreReadKeepsStartClosed()
{
    Form1 form(m_program);
    form.show();
    list(form, u"Kestrel"_s);
    QVERIFY(m_site->addFault(
        DemoSite::Fault::delayed(u"http://pixhaven.maker.test/Pixhaven/?Kestrel"_s, 1500)));
    control<QPushButton>(form, "Command4")->click();
    QVERIFY(!control<AccountBox>(form, "Text1")->isEnabled());
    QVERIFY(!control<QPushButton>(form, "Command2")->isEnabled());
    QVERIFY(control<QPushButton>(form, "Command1")->isEnabled());

    ModalWindow settings([this](QWidget *window) {
        control<QPushButton>(*window, "Command4")->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_messages, QStringList{u"Done"_s}, 30 * 1000);
        window->close();
    });
    control<QPushButton>(form, "Command3")->click();
    QVERIFY(settings.ran());
    QVERIFY(!control<QPushButton>(form, "Command1")->isEnabled());

    ModalWindow friends([](QWidget *window) { window->close(); });
    QTRY_VERIFY_WITH_TIMEOUT(friends.ran(), 30 * 1000);
    QTRY_VERIFY(control<AccountBox>(form, "Text1")->isEnabled());
    QVERIFY(control<QPushButton>(form, "Command2")->isEnabled());
    QVERIFY(!control<QPushButton>(form, "Command1")->isEnabled());

    list(form, u"Kestrel"_s);
    QVERIFY(control<QPushButton>(form, "Command1")->isEnabled());
}

void TestWindowSteps::closingTheSettingsSaysWhatWasCancelled_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("said");
    QTest::newRow("reset") << u"http://pixhaven.maker.test/?PixhavenDB"_s
                           << u"關閉設定：已取消重置資料庫，下載紀錄沒有變更"_s;
    QTest::newRow("version check")
        << u"http://pixhaven.maker.test/?VerCheck"_s << u"關閉設定：已取消版本更新，程式沒有變更"_s;
    QTest::newRow("login") << u"http://www.photoalbum.test/lib/login.php"_s
                           << u"關閉設定：已取消登入"_s;
}

// Closing 設定 while one of its steps waits for a reply cancels the step, and the main
// window's log says so; nothing of the step happens afterwards.
void TestWindowSteps::closingTheSettingsSaysWhatWasCancelled()
{
    QFETCH(QString, address);
    QFETCH(QString, said);
    QVERIFY(m_site->addFault(DemoSite::Fault::delayed(address, 0)));
    QFile history(ProgramHome::databasePath(m_program));
    QVERIFY(history.open(QIODevice::WriteOnly));
    QVERIFY(history.write("the history before") > 0);
    history.close();

    Form1 form(m_program);
    ModalWindow settings([&](QWidget *window) {
        auto *settingsWindow = qobject_cast<Form2 *>(window);
        control<QLineEdit>(*settingsWindow, "Text1")->setText(u"Kestrel"_s);
        QPushButton *button =
            address.contains(u"PixhavenDB"_s) ? control<QPushButton>(*settingsWindow, "Command4")
            : address.contains(u"VerCheck"_s) ? control<QPushButton>(*settingsWindow, "Command2")
                                              : control<QPushButton>(*settingsWindow, "Command3");
        button->click();
        QTRY_VERIFY(!m_site->requests().isEmpty());
        window->close();
    });
    control<QPushButton>(form, "Command3")->click();
    QVERIFY(settings.ran());

    const QListWidget *log = control<ActivityLog>(form, "List3");
    QVERIFY(log->count() > 0);
    QCOMPARE(log->item(log->count() - 1)->text(), said);
    m_site->clearFaults();
    QTest::qWait(100);
    QVERIFY(m_messages.isEmpty());
    QVERIFY(history.open(QIODevice::ReadOnly));
    QCOMPARE(history.readAll(), QByteArray("the history before"));
    QVERIFY(history.remove());
}

// The message a reply's handler shows (here: the fresh history is in) opens without a
// loop of its own, over the settings, and the handler is done by then.
void TestWindowSteps::replyMessagesOpenWithoutALoop()
{
    MessageBox::setHook({});
    const auto hookBack = qScopeGuard([this] {
        MessageBox::setHook(
            [this](const QString &, const QString &text) { m_messages.append(text); });
    });
    Form1 form(m_program);
    Form2 settings(&form, form.program());
    settings.show();
    QVERIFY(QTest::qWaitForWindowExposed(&settings));
    control<QPushButton>(settings, "Command4")->click();
    QTRY_VERIFY_WITH_TIMEOUT(settings.findChild<QMessageBox *>(), 30 * 1000);
    auto *box = settings.findChild<QMessageBox *>();
    QTRY_VERIFY(box->isVisible());
    QCOMPARE(QThread::currentThread()->loopLevel(), 0);
    QVERIFY(box->isModal());
    QCOMPARE(box->text(), u"Done"_s);
    QVERIFY(control<QPushButton>(settings, "Command4")->isEnabled()); // the reset's step is over
    box->close();
    QTRY_VERIFY(!settings.findChild<QMessageBox *>());
}

QTEST_MAIN(TestWindowSteps)
#include "tst_windowsteps.moc"

/*
 * Drives the main window against the demo site by clicking album rows, then reads back the preview
 * label, the password box and the per-album entries the window keeps. Each test starts from a
 * fresh window that has listed Kestrel. After that listing the site's request log and faults are
 * reset, so only the test's own requests count. The click helper waits until the clicked album's
 * cover fetch is settled, so tests can count requests right after a click. Site faults delay or
 * fail single cover addresses, and pictureFromBytes checks the decoder alone, with message boxes
 * captured through a hook.
 */
#include "Control.h"
#include "DemoSite.h"
#include "Fetch.h"
#include "app/Form1.h"
#include "app/ListedAlbums.h"
#include "app/MessageBox.h"
#include "app/StreamPic.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

// Clicking albums in the main window after a listing of Kestrel from the demo site: the
// cover preview, fetched once per album and listing, and the password kept per album.
// Kestrel's albums 0 to 3 are open and have covers of their own; albums 4, 5 and 6 are
// locked and share the site's placeholder cover (a GIF).
// What the window adds to each album listed, in list order.
QList<ListedAlbums::Entry> entries(const Form1 &form)
{
    // Copies each entry by index at the moment of the call, so a list taken before a click does
    // not show that click's effects.
    QList<ListedAlbums::Entry> all;
    for (int k = 0; k < form.albums().count(); ++k)
        all << form.albums().entry(k);
    return all;
}

// Qt Test runs initTestCase once, then init, one slot and cleanup for each slot and data row, and
// cleanupTestCase last; the site outlives every window, while the window is rebuilt for each test.
class TestAlbumSelection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void coverFetchedOncePerListing();
    void coverErrorPageStaysEmpty();
    void noCoverAddresses();
    void passwordPerAlbum();
    void onlyLastClickedReceivesTyping();
    void keyboardMoveCountsAsClick();
    void clickDuringCoverFetch();
    void coverOfEarlierListingIsDropped();
    void pictureFromBytes_data();
    void pictureFromBytes();

private:
    // Rows of Kestrel's listing: 0 and 1 are open albums with covers of their own, 4 and 5 are
    // locked and share the placeholder cover.
    static constexpr int OpenAlbum = 0;
    static constexpr int OtherOpenAlbum = 1;
    static constexpr int LockedAlbum = 4;
    static constexpr int OtherLockedAlbum = 5;

    void list(const QString &account);
    void click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    int requestsTo(const QString &address) const;
    QStringList passwords() const;
    QImage preview() const;
    // The picture at the address as the site serves it, fetched apart from the window.
    static QImage served(const QString &address);

    // Started once for the whole run; init resets its state after each listing.
    std::unique_ptr<DemoSite> m_site;
    // Rebuilt by init for each test and destroyed by cleanup.
    std::unique_ptr<Form1> m_form;
    // Stays empty, so the window's program file has no database beside it.
    QTemporaryDir m_programFolder;
    QString m_program; // the program file the window runs as, in m_programFolder
    // Texts of the message boxes raised, gathered by the hook; init clears it, and
    // pictureFromBytes clears it again for each data row.
    QStringList m_messages;
};

void TestAlbumSelection::initTestCase()
{
    m_site = std::make_unique<DemoSite>();
    QVERIFY(m_site->isRunning());
    // No UserDB.dat beside the program: the listing stays away from any database.
    QVERIFY(m_programFolder.isValid());
    m_program = m_programFolder.filePath(QStringLiteral("Pixhaven"));
    // Records each message box's text, so tests can assert which messages appeared and that none
    // did.
    MessageBox::setHook([this](const QString &, const QString &text) { m_messages.append(text); });
}

void TestAlbumSelection::init()
{
    m_messages.clear();
    m_form = std::make_unique<Form1>(m_program);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    list(QStringLiteral("Kestrel"));
    // Kestrel lists 45 albums; the count confirms the listing finished before the test begins.
    QCOMPARE(control<QListWidget>(*m_form, "List1")->count(), 45);
    // Reset after the listing, so the listing's own requests are not counted as the test's.
    QVERIFY(m_site->reset());
}

void TestAlbumSelection::cleanup()
{
    // Cleanup runs after a failed slot too, so no test inherits the window of the one before.
    m_form.reset();
}

void TestAlbumSelection::cleanupTestCase()
{
    // The hook is cleared before the site goes, so nothing after the run writes into this object's
    // m_messages.
    MessageBox::setHook({});
    m_site.reset();
}

void TestAlbumSelection::list(const QString &account)
{
    control<AccountBox>(*m_form, "Text1")->setText(account);
    control<QPushButton>(*m_form, "Command2")->click();
    // The listing disables the account box while it runs and enables it when done; waiting up to
    // 60 seconds for that makes list() return only once the new entries are in.
    QTRY_VERIFY_WITH_TIMEOUT(control<AccountBox>(*m_form, "Text1")->isEnabled(), 60 * 1000);
}

void TestAlbumSelection::click(int row, Qt::KeyboardModifiers modifiers)
{
    QListWidgetItem *item = control<QListWidget>(*m_form, "List1")->item(row);
    // Scrolled first, because a row below the viewport has no visible rectangle to click.
    control<QListWidget>(*m_form, "List1")->scrollToItem(item);
    const QPoint centre = control<QListWidget>(*m_form, "List1")->visualItemRect(item).center();
    // The serial taken before the click lets the wait below end when a new listing replaces the
    // entries, as in coverOfEarlierListingIsDropped, where entry(row) would then belong to the new
    // list.
    const int listing = m_form->albums().serial();
    QTest::mouseClick(control<QListWidget>(*m_form, "List1")->viewport(), Qt::LeftButton, modifiers,
                      centre);
    // The click is handled once its album's cover is in (or a new listing came).
    QTRY_VERIFY_WITH_TIMEOUT(m_form->albums().serial() != listing ||
                                 m_form->albums().entry(row).coverFetched,
                             30 * 1000);
}

QStringList TestAlbumSelection::passwords() const
{
    QStringList typed;
    for (const ListedAlbums::Entry &album : entries(*m_form))
        typed << album.password;
    return typed;
}

int TestAlbumSelection::requestsTo(const QString &address) const
{
    int count = 0;
    // Counts exact address matches only.
    for (const DemoSite::Request &request : m_site->requests())
        count += request.address == address ? 1 : 0;
    return count;
}

QImage TestAlbumSelection::preview() const
{
    // Converted to RGB32 like served(), so comparisons look at pixels and not at the format each
    // decoder chose.
    return control<QLabel>(*m_form, "Picture1")
        ->pixmap()
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage TestAlbumSelection::served(const QString &address)
{
    // Fetched apart from the window, which adds a request to the site's log; tests call it before
    // clearRequests or after their request counts are read.
    return QImage::fromData(fetchBytes(address)).convertToFormat(QImage::Format_RGB32);
}

void TestAlbumSelection::coverFetchedOncePerListing()
{
    Form1 &form = *m_form;
    const QString cover = form.albums().listing().albums[OpenAlbum].cover;
    // Fetched before the log is cleared, so this request is not counted as the window's.
    const QImage picture = served(cover);
    QVERIFY(!picture.isNull());
    QVERIFY(m_site->clearRequests());

    click(OpenAlbum);
    QCOMPARE(requestsTo(cover), 1);
    QVERIFY(form.albums().entry(OpenAlbum).coverFetched);
    QVERIFY(form.albums().entry(OpenAlbum).cover.has_value());
    QCOMPARE(form.albums().entry(OpenAlbum).cover->convertToFormat(QImage::Format_RGB32), picture);
    QVERIFY(control<QLabel>(form, "Picture1")->isVisible());
    // The preview label takes the cover's own size.
    QCOMPARE(control<QLabel>(form, "Picture1")->size(), picture.size());
    QCOMPARE(preview(), picture);

    click(OtherOpenAlbum);
    QVERIFY(preview() != picture);
    // Back on the first album, the stored cover is shown again without a new request, so the count
    // stays 1.
    click(OpenAlbum);
    QCOMPARE(requestsTo(cover), 1);
    QCOMPARE(preview(), picture);

    // A new listing forgets the covers: the next click fetches again.
    list(QStringLiteral("Kestrel"));
    QVERIFY(!form.albums().entry(OpenAlbum).coverFetched);
    QVERIFY(!form.albums().entry(OpenAlbum).cover.has_value());
    click(OpenAlbum);
    // The count goes from 1 to 2: one fetch per album per listing.
    QCOMPARE(requestsTo(cover), 2);
}

void TestAlbumSelection::coverErrorPageStaysEmpty()
{
    Form1 &form = *m_form;
    const QString cover = form.albums().listing().albums[OpenAlbum].cover;
    // The site answers this cover with a 404 page, which turns into no picture and no message.
    QVERIFY(m_site->addFault(DemoSite::Fault::failing(cover, 404)));

    click(OpenAlbum);
    QVERIFY(control<QLabel>(form, "Picture1")->isVisible());
    QVERIFY(control<QLabel>(form, "Picture1")->pixmap().isNull());
    QVERIFY(!form.albums().entry(OpenAlbum).cover.has_value());
    // Fetched but empty: the failure is remembered, so coming back to the album does not ask
    // again.
    QVERIFY(form.albums().entry(OpenAlbum).coverFetched);

    click(OtherOpenAlbum);
    QVERIFY(!control<QLabel>(form, "Picture1")->pixmap().isNull());
    click(OpenAlbum);
    QVERIFY(control<QLabel>(form, "Picture1")->pixmap().isNull());
    // Still one request after returning to the album.
    QCOMPARE(requestsTo(cover), 1);
    QVERIFY(m_messages.isEmpty());
}

void TestAlbumSelection::noCoverAddresses()
{
    Form1 &form = *m_form;
    // Wren's albums carry no cover addresses, so each click settles without asking the site.
    list(QStringLiteral("Wren"));
    QVERIFY(m_site->clearRequests());

    for (int row = 0; row < control<QListWidget>(form, "List1")->count(); ++row) {
        click(row);
        QVERIFY(control<QLabel>(form, "Picture1")->isVisible());
        QVERIFY(control<QLabel>(form, "Picture1")->pixmap().isNull());
    }
    // No request at all across every row.
    QVERIFY(m_site->requests().isEmpty());
    const QList<ListedAlbums::Entry> all = entries(form);
    QVERIFY(std::none_of(all.cbegin(), all.cend(),
                         [](const ListedAlbums::Entry &album) { return album.cover.has_value(); }));
    QVERIFY(m_messages.isEmpty());
}

void TestAlbumSelection::passwordPerAlbum()
{
    Form1 &form = *m_form;
    click(LockedAlbum);
    // A locked album enables the password box and moves the focus into it.
    QVERIFY(control<QLineEdit>(form, "PassText")->isEnabled());
    QVERIFY(control<QLineEdit>(form, "PassText")->hasFocus());
    QVERIFY(control<QLabel>(form, "Picture1")->isVisible());
    QTest::keyClicks(control<QLineEdit>(form, "PassText"), QStringLiteral("one"));

    click(OtherLockedAlbum);
    // Each locked album starts with its own empty password, not the one typed for the previous
    // album.
    QCOMPARE(control<QLineEdit>(form, "PassText")->text(), QString());
    QTest::keyClicks(control<QLineEdit>(form, "PassText"), QStringLiteral("two"));

    click(OpenAlbum);
    // An open album disables the box and shows it empty, while the typed passwords stay in their
    // entries.
    QVERIFY(!control<QLineEdit>(form, "PassText")->isEnabled());
    QCOMPARE(control<QLineEdit>(form, "PassText")->text(), QString());

    click(LockedAlbum);
    QVERIFY(control<QLineEdit>(form, "PassText")->isEnabled());
    QCOMPARE(control<QLineEdit>(form, "PassText")->text(), QStringLiteral("one"));
    click(OtherLockedAlbum);
    QCOMPARE(control<QLineEdit>(form, "PassText")->text(), QStringLiteral("two"));

    // 45 empty strings with the two typed passwords at rows 4 and 5, so no other album picked one
    // up.
    QStringList expected(control<QListWidget>(form, "List1")->count(), QString());
    expected[LockedAlbum] = QStringLiteral("one");
    expected[OtherLockedAlbum] = QStringLiteral("two");
    QCOMPARE(passwords(), expected);
}

void TestAlbumSelection::onlyLastClickedReceivesTyping()
{
    Form1 &form = *m_form;
    click(LockedAlbum);
    // Ctrl-clicks add rows to the selection, ending on row 6, a locked album.
    click(OtherLockedAlbum, Qt::ControlModifier);
    click(OpenAlbum, Qt::ControlModifier);
    click(6, Qt::ControlModifier);
    QCOMPARE(control<QListWidget>(form, "List1")->selectedItems().size(), 4);

    QTest::keyClicks(control<QLineEdit>(form, "PassText"), QStringLiteral("abc"));

    QStringList expected(control<QListWidget>(form, "List1")->count(), QString());
    // Of the four selected rows, only the last one clicked, row 6, gets the typed text.
    expected[6] = QStringLiteral("abc");
    QCOMPARE(passwords(), expected);
}

void TestAlbumSelection::keyboardMoveCountsAsClick()
{
    Form1 &form = *m_form;
    const QString lockedCover = form.albums().listing().albums[LockedAlbum].cover;
    // Row 3 is open, so the password box starts disabled and the list keeps the focus for the
    // arrow key.
    click(LockedAlbum - 1);
    QVERIFY(!control<QLineEdit>(form, "PassText")->isEnabled());
    QVERIFY(control<QListWidget>(form, "List1")->hasFocus());

    QTest::keyClick(control<QListWidget>(form, "List1"), Qt::Key_Down);
    // The arrow key goes straight to the list, not through click(), so the test waits for the
    // fetch itself.
    QTRY_VERIFY_WITH_TIMEOUT(form.albums().entry(LockedAlbum).coverFetched, 30 * 1000);

    QCOMPARE(control<QListWidget>(form, "List1")->currentRow(), LockedAlbum);
    QCOMPARE(requestsTo(lockedCover), 1);
    QVERIFY(form.albums().entry(LockedAlbum).coverFetched);
    // The placeholder cover is a GIF.
    QVERIFY(form.albums().entry(LockedAlbum).cover.has_value());
    // Compared after the request count is read, so this extra fetch by served() is not counted.
    QCOMPARE(preview(), served(lockedCover));
    QVERIFY(control<QLineEdit>(form, "PassText")->isEnabled());
    QVERIFY(control<QLineEdit>(form, "PassText")->hasFocus());
}

void TestAlbumSelection::clickDuringCoverFetch()
{
    Form1 &form = *m_form;
    click(LockedAlbum);
    QTest::keyClicks(control<QLineEdit>(form, "PassText"), QStringLiteral("secret"));
    const QString cover = form.albums().listing().albums[OpenAlbum].cover;
    const QString otherCover = form.albums().listing().albums[OtherOpenAlbum].cover;
    // The open album's cover is held back 300 ms, leaving time for the clicks below before it
    // arrives.
    QVERIFY(m_site->addFault(DemoSite::Fault::delayed(cover, 300)));

    // While the slow cover comes in, the user clicks another open album, then the
    // locked one again.
    bool clickedDuringFetch = false;
    // With a zero delay this runs from the event loop that click(OpenAlbum) spins while it waits,
    // so the nested clicks happen after that click and before its cover arrives.
    QTimer::singleShot(0, &form, [&] {
        clickedDuringFetch = !form.albums().entry(OpenAlbum).coverFetched;
        click(OtherOpenAlbum);
        click(LockedAlbum);
    });
    click(OpenAlbum);
    // Proves the nested clicks ran while the slow fetch was still pending.
    QVERIFY(clickedDuringFetch);
    QTRY_VERIFY_WITH_TIMEOUT(form.albums().entry(OpenAlbum).coverFetched, 30 * 1000);

    // The late cover lands in the album it was fetched for, even though another album is current
    // by now.
    QVERIFY(form.albums().entry(OpenAlbum).cover.has_value());
    QVERIFY(form.albums().entry(OtherOpenAlbum).cover.has_value());
    // Faults are cleared so that served() below gets the cover without the delay.
    QVERIFY(m_site->clearFaults());
    QCOMPARE(form.albums().entry(OpenAlbum).cover->convertToFormat(QImage::Format_RGB32),
             served(cover));
    QCOMPARE(form.albums().entry(OtherOpenAlbum).cover->convertToFormat(QImage::Format_RGB32),
             served(otherCover));
    // The locked album, current now, keeps its password in the box and in its entry.
    QCOMPARE(control<QListWidget>(form, "List1")->currentRow(), LockedAlbum);
    QCOMPARE(control<QLineEdit>(form, "PassText")->text(), QStringLiteral("secret"));
    QVERIFY(control<QLineEdit>(form, "PassText")->isEnabled());
    QCOMPARE(form.albums().entry(LockedAlbum).password, QStringLiteral("secret"));
    // The open album, current while the password was being typed earlier, got none of it.
    QCOMPARE(form.albums().entry(OpenAlbum).password, QString());
}

void TestAlbumSelection::coverOfEarlierListingIsDropped()
{
    Form1 &form = *m_form;
    const QString cover = form.albums().listing().albums[OpenAlbum].cover;
    QVERIFY(m_site->addFault(DemoSite::Fault::delayed(cover, 300)));

    // A new listing (of an account without cover addresses) runs while the cover of
    // the earlier listing's first album is on its way.
    QTimer::singleShot(0, &form, [this] { list(QStringLiteral("Wren")); });
    // This click's wait ends when the Wren listing changes the serial, before the delayed cover
    // arrives.
    click(OpenAlbum);
    QTest::qWait(600); // the slow cover has come and gone

    // Wren lists six albums, so the Kestrel list has been fully replaced.
    QCOMPARE(control<QListWidget>(form, "List1")->count(), 6);
    QCOMPARE(form.albums().count(), 6);
    // Row 0 of the new listing must not pick up the cover fetched for row 0 of the earlier one.
    QVERIFY(!form.albums().entry(0).cover.has_value());
}

void TestAlbumSelection::pictureFromBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QColor>("corner");
    QTest::addColumn<QStringList>("messages");

    // Encodes a 7 × 5 picture filled with one colour, so every pixel, the corner included, has
    // that colour up to the format's loss.
    const auto encoded = [](const char *format) {
        QImage image(7, 5, QImage::Format_RGB32);
        image.fill(QColor(200, 40, 60));
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return buffer.data();
    };
    // Qt writes no GIF: a 3 × 2 picture with a four-colour table, red in the corner.
    const QByteArray gif("GIF89a\x03\x00\x02\x00\xf1\x00\x00\xff\x00\x00\x00\xff\x00\x00\x00\xff"
                         "\xff\xff\xff,\x00\x00\x00\x00\x03\x00\x02\x00\x00\x02\x03\x44\x34\x56"
                         "\x00;",
                         42);

    // A solid fill of (200, 40, 60); JPEG may shift it slightly, which the distance check in
    // pictureFromBytes allows.
    QTest::newRow("JPEG") << encoded("JPG") << QSize(7, 5) << QColor(200, 40, 60) << QStringList();
    // The GIF array is built with an explicit length of 42 because its bytes contain zeros, where
    // reading it as a C string would stop.
    QTest::newRow("GIF") << gif << QSize(3, 2) << QColor(255, 0, 0) << QStringList();
    QTest::newRow("bitmap") << encoded("BMP") << QSize(7, 5) << QColor(200, 40, 60)
                            << QStringList();
    // An HTML page gives no picture and no message; an invalid QSize marks the rows that expect no
    // picture.
    QTest::newRow("error page: nothing, silently")
        << QByteArray("<html><body>404 Not Found</body></html>") << QSize() << QColor()
        << QStringList();
    // Empty input is the one row expected to raise a message.
    QTest::newRow("no bytes: nothing, with a message")
        << QByteArray() << QSize() << QColor()
        << QStringList(QStringLiteral("You must pass a non-empty byte array to this function!"));
}

void TestAlbumSelection::pictureFromBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    QFETCH(QColor, corner);
    QFETCH(QStringList, messages);
    m_messages.clear();

    const std::optional<QImage> picture = StreamPic::PictureFromBytes(bytes);

    // QSize() is invalid, so rows with an invalid size expect no picture and all others expect
    // one.
    QCOMPARE(picture.has_value(), size.isValid());
    // Checked before the early return, so rows without a picture still check their messages.
    QCOMPARE(m_messages, messages);
    if (!picture)
        return;
    QCOMPARE(picture->size(), size);
    const QColor pixel = picture->pixelColor(0, 0);
    // JPEG is lossy: a small distance will do.
    QVERIFY2(qAbs(pixel.red() - corner.red()) + qAbs(pixel.green() - corner.green()) +
                     qAbs(pixel.blue() - corner.blue()) <=
                 24,
             qPrintable(pixel.name()));
}

QTEST_MAIN(TestAlbumSelection)
#include "tst_albumselection.moc"

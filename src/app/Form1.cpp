/*
 * Builds the program's main window and routes its controls to the steps that do the work. The
 * constructor creates the widgets at fixed pixel positions in three groups, names them, fits their
 * texts and makes the silhouette picture. Only then does it connect handlers, since
 * connectHandlers needs List1 and every button to exist. Each handler hands a bundle of controls
 * to AlbumListing, FriendsList, Form2, PhotoCollection or AlbumSelection, and the DownloadQueue
 * shows copy runs. Focus is steered by an event filter on the album list, the log and the password
 * box, and by ownWindowClosed, which brings the focus back to the account box once the window is
 * active.
 */
#include "Form1.h"

#include "AlbumListing.h"
#include "AlbumSelection.h"
#include "DCFun.h"
#include "DownloadListModel.h"
#include "DownloadQueue.h"
#include "Form2.h"
#include "FriendsList.h"
#include "HeldControls.h"
#include "ListedAlbums.h"
#include "PhotoCollection.h"
#include "Silhouette.h"
#include "TextFit.h"
#include "base/AlbumFun.h"
#include "http/Transfer.h"
#include "run/AccountReader.h"
#include "run/CopyRun.h"
#include "settings/ProgramHome.h"
#include "site/DefaultSite.h"
#include "site/SiteAddresses.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QScopedValueRollback>

// The window's resources live in a static library, so they are registered by hand.
static void initResources()
{
    // Q_INIT_RESOURCE may not be used inside a namespace, hence this function at file scope.
    Q_INIT_RESOURCE(resources);
}

namespace {

// The program's icon, drawn in the sizes that are installed for the desktop as well.
QIcon programIcon()
{
    QIcon icon;
    // Each size is a separate PNG, so the icon can pick the one closest to the size asked for.
    for (const char *size : {"48", "128", "256"})
        icon.addFile(QStringLiteral(":/icons/") + QLatin1String(size) + QStringLiteral(".png"));
    return icon;
}

// Flat buttons are styled through :flat, which ButtonStyle sets on every button at start-up.
const char *const WindowStyle = R"(
Form1 { background-color: black; }
QGroupBox { color: white; background-color: black; border: 1px solid #808080; margin-top: 6px; }
QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 7px; padding: 0 1px; }
QLabel { color: white; background: transparent; }
QLineEdit { color: white; background-color: #404040; border: none; lineedit-password-character: 42; }
QLineEdit:disabled { color: #a0a0a0; }
QListWidget, QListView { color: white; background-color: #404040; border: 1px solid #808080; }
QCheckBox { color: white; background-color: black; }
QCheckBox::indicator { width: 11px; height: 11px; border: 1px solid #c0c0c0; background-color: #404040; }
QCheckBox::indicator:checked { image: url(:/check.png); }
QPushButton:flat { color: black; background-color: #d4d0c8; border: 1px solid black; }
QPushButton:flat:pressed { background-color: #a8a49c; }
QPushButton:flat:disabled { color: #808080; }
QPushButton:flat:focus { border: 1px solid white; }
)";

const char *const DownloadListStyle = R"(
QListView, QListView:disabled { color: #00ff00; background-color: black; }
)";

const char *const ProgressStyle = R"(
QProgressBar { background-color: black; border: none; }
QProgressBar::chunk { background-color: #00ff00; }
)";

} // namespace

// No maximize hint is given; together with setFixedSize, the window cannot be resized.
Form1::Form1(const QString &programPath, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_program(ProgramHome::setupOf(programPath)), m_site(std::make_shared<DefaultSite>())
{
    initResources();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Pixhaven v1.6.0.6 - ") + SiteAddresses::makerHomePage());
    setWindowIcon(programIcon());
    setFixedSize(571, 430);
    // A plain QWidget subclass paints its style-sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setFont(TextFit::chineseFont(TextFit::WindowPixels));
    setStyleSheet(QLatin1String(WindowStyle));

    // The order matters: controls must exist before they are named and their texts fitted, and
    // connectHandlers builds m_albums on List1 and wires every control.
    createStepOne();
    createStepTwo();
    createRunControls();
    nameControls();
    TextFit::fitTexts(this);
    // The silhouette is kept for album listings and for the greeting drawing.
    m_image = makeSilhouette();
    connectHandlers();
    startUp();
}

Form1::~Form1() = default;

void Form1::createStepOne()
{
    ui.Frame1 = new QGroupBox(QStringLiteral("Step-1"), this);
    ui.Frame1->setGeometry(8, 4, 291, 49);
    ui.Label1 = new QLabel(QStringLiteral("請輸入帳號："), ui.Frame1);
    ui.Label1->setGeometry(8, 20, 79, 19);
    ui.Label1->setAlignment(Qt::AlignRight | Qt::AlignTop);
    ui.Text1 = new AccountBox(ui.Frame1);
    ui.Text1->setGeometry(88, 18, 91, 17);
    ui.Text1->setFrame(false);
    ui.Text1->setAlignment(Qt::AlignCenter);
    ui.Text1->setFont(TextFit::chineseFont(TextFit::BoxPixels));
    ui.Command2 = new QPushButton(QStringLiteral("確定"), ui.Frame1);
    ui.Command2->setGeometry(184, 16, 49, 23);
    ui.Command4 = new QPushButton(QStringLiteral("好友"), ui.Frame1);
    ui.Command4->setGeometry(234, 16, 49, 23);
}

void Form1::createStepTwo()
{
    ui.Frame2 = new QGroupBox(QStringLiteral("Step-2"), this);
    ui.Frame2->setGeometry(8, 60, 291, 181);
    ui.Label2 = new QLabel(QStringLiteral("請選取相簿："), ui.Frame2);
    ui.Label2->setGeometry(6, 18, 77, 19);
    ui.Label2->setAlignment(Qt::AlignRight | Qt::AlignTop);
    ui.Label4 = new QLabel(QStringLiteral("相簿密碼："), ui.Frame2);
    ui.Label4->setGeometry(116, 18, 79, 15);
    ui.Label4->setAlignment(Qt::AlignRight | Qt::AlignTop);
    ui.PassText = new QLineEdit(ui.Frame2);
    ui.PassText->setGeometry(194, 16, 81, 13);
    ui.PassText->setFrame(false);
    ui.PassText->setAlignment(Qt::AlignCenter);
    ui.PassText->setFont(TextFit::chineseFont(TextFit::BoxPixels));
    // Masked with "*": the window's style sheet names the character (a box's own style
    // sheet would not count below the window's).
    ui.PassText->setEchoMode(QLineEdit::Password);
    ui.PassText->setEnabled(false);
    ui.List1 = new QListWidget(ui.Frame2);
    ui.List1->setGeometry(10, 36, 271, 134);
    // Several albums can be selected at once; the current row is still the one clicked last.
    ui.List1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    HeldControls::close(ui.List1); // until albums are listed
}

void Form1::createRunControls()
{
    ui.Command1 = new QPushButton(QStringLiteral("開始抓取"), this);
    ui.Command1->setGeometry(308, 16, 75, 25);
    HeldControls::close(ui.Command1); // until albums are listed
    ui.Check2 = new QCheckBox(QStringLiteral("檔名使用圖片註解"), this);
    ui.Check2->setGeometry(388, 10, 121, 17);
    ui.Check2->setChecked(true);
    ui.Check1 = new QCheckBox(QStringLiteral("嘗試找尋原始圖檔"), this);
    ui.Check1->setGeometry(388, 26, 121, 17);
    ui.Command3 = new QPushButton(QStringLiteral("設定"), this);
    ui.Command3->setGeometry(514, 14, 47, 25);
    ui.List3 = new ActivityLog(this);
    ui.List3->setGeometry(306, 48, 257, 194);
    ui.Picture1 = new QLabel(this);
    ui.Picture1->setGeometry(362, 84, 109, 93);
    ui.Picture1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ui.Picture1->hide();
    ui.List5 = new QListView(this);
    ui.List5->setGeometry(8, 248, 555, 158);
    ui.List5->setStyleSheet(QLatin1String(DownloadListStyle));
    ui.List5->setUniformItemSizes(true);
    auto *downloadList = new DownloadListModel(this);
    ui.List5->setModel(downloadList);
    ui.Label3 = new QProgressBar(this);
    ui.Label3->setGeometry(8, 412, 555, 11);
    // The bar counts in ProgressFull units and starts full.
    ui.Label3->setRange(0, DownloadQueue::ProgressFull);
    ui.Label3->setTextVisible(false);
    ui.Label3->setStyleSheet(QLatin1String(ProgressStyle));
    ui.Label3->setValue(DownloadQueue::ProgressFull);
    ui.Timer1 = new QTimer(this);
    // Every 200 ms the queue brings the list, the bar and the title up to its run while photos are
    // fetched.
    ui.Timer1->setInterval(200);
    // The bundle's order follows DownloadQueue::Controls: Check2 is useCaptions and Check1 is
    // findOriginals.
    m_queue = new DownloadQueue(
        {ui.Timer1, ui.List5, downloadList, ui.Label3, ui.List3, ui.Check2, ui.Check1}, this);
}

void Form1::nameControls()
{
    // Each control's object name is its member's name.
    const std::pair<QObject *, const char *> controls[] = {
        {ui.Frame1, "Frame1"},     {ui.Label1, "Label1"},     {ui.Text1, "Text1"},
        {ui.Command2, "Command2"}, {ui.Command4, "Command4"}, {ui.Frame2, "Frame2"},
        {ui.Label2, "Label2"},     {ui.Label4, "Label4"},     {ui.PassText, "PassText"},
        {ui.List1, "List1"},       {ui.Command1, "Command1"}, {ui.Check2, "Check2"},
        {ui.Check1, "Check1"},     {ui.Command3, "Command3"}, {ui.List3, "List3"},
        {ui.Picture1, "Picture1"}, {ui.List5, "List5"},       {ui.Label3, "Label3"},
        {ui.Timer1, "Timer1"}};
    for (const auto &[control, name] : controls)
        control->setObjectName(QLatin1String(name));
}

void Form1::connectHandlers()
{
    // m_albums must exist before the handlers below pass it on.
    m_albums = std::make_unique<ListedAlbums>(ui.List1);
    connect(ui.Command2, &QPushButton::clicked, this, &Form1::listAlbums);
    connect(ui.Command4, &QPushButton::clicked, this, &Form1::listFriends);
    connect(ui.Command3, &QPushButton::clicked, this, &Form1::openSettings);
    connect(ui.Command1, &QPushButton::clicked, this, &Form1::startCopy);
    connect(ui.List1, &QListWidget::clicked, this, &Form1::selectAlbum);
    // Both signals lead to selectAlbum; onAlbumListCurrentChanged filters out the cases that
    // clicked() already covers.
    connect(ui.List1, &QListWidget::currentRowChanged, this, &Form1::onAlbumListCurrentChanged);
    connect(ui.PassText, &QLineEdit::textChanged, this, [this] {
        AlbumSelection::onPasswordChange({m_albums.get(), ui.List1, ui.PassText, ui.Picture1});
    });
    connect(ui.Text1, &AccountBox::gotFocus, this, &Form1::onAccountBoxFocus);
    // Enter in the account box lists its albums, as "確定" does.
    connect(ui.Text1, &QLineEdit::returnPressed, ui.Command2, &QPushButton::click);
    // The filters let eventFilter hide or show the cover preview as the focus moves, and handle
    // the focus arriving at the album list on its own.
    ui.List1->installEventFilter(this);
    ui.List3->installEventFilter(this);
    ui.PassText->installEventFilter(this);
}

void Form1::listAlbums()
{
    // The date passed is today(), so a date set in m_today replaces the clock.
    AlbumListing::run({m_site, ui.Text1, ui.Command2, ui.List1, ui.Command1, ui.List3,
                       m_albums.get(), m_program.historyPath},
                      today(), m_image);
}

void Form1::listFriends()
{
    // When the friends list is done, the focus returns to the account box.
    FriendsList::run({m_site, ui.Text1, ui.Command2, [this] { ownWindowClosed(); }});
}

void Form1::openSettings()
{
    Form2::Listeners listeners;
    // A fresh history database leaves nothing to start a copy with until the next
    // listing: the albums' keys belong to the history it replaced.
    listeners.databaseReset = [this] { HeldControls::close(ui.Command1); };
    listeners.stepCancelled = [this](const QString &said) { Logit(said); };
    Form2::open(this, m_program, listeners, m_site);
    // After Form2::open returns, the account box gets the focus back, either now or on the next
    // activation.
    ownWindowClosed();
}

void Form1::startCopy()
{
    // The log shows the run; the cover no longer lies over it, nor does one still on its
    // way.
    ui.Picture1->hide();
    // A cover still on its way when the run starts is kept but not shown.
    m_albums->putPreviewAway();
    PhotoCollection::run({m_albums.get(), ui.List1, ui.Command1, ui.Command2, ui.Check2, ui.Check1,
                          ui.List3, m_queue},
                         m_program.downloadFolder, m_retryDelayUnit);
}

void Form1::selectAlbum()
{
    AlbumSelection::onAlbumClick({m_albums.get(), ui.List1, ui.PassText, ui.Picture1});
}

void Form1::startUp()
{
    // The account box starts with a name filled in.
    ui.Text1->setText(QStringLiteral("Kestrel"));
    ButtonStyle();
    // A history database that cannot be prepared is only logged; the window still starts.
    if (!ProgramHome::prepareHistory(m_program.programPath))
        Logit(QStringLiteral("無法建立下載紀錄資料庫：") + m_program.historyPath);
}

void Form1::Logit(const QString &message)
{
    ui.List3->Logit(message);
}

void Form1::ButtonStyle()
{
    // Every button is made flat, so the window's :flat rules draw them.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setFlat(true);
}

QDate Form1::today() const
{
    // m_today, when set, is used instead of the clock's date.
    return m_today.value_or(QDate::currentDate());
}

void Form1::ownWindowClosed()
{
    // When the window is not active, the focus is moved on its next WindowActivate event instead.
    if (isActiveWindow())
        focusAccountBox();
    else
        m_focusOnActivate = true;
}

bool Form1::event(QEvent *event)
{
    // The flag is cleared first, so a single activation moves the focus only once.
    if (event->type() == QEvent::WindowActivate && m_focusOnActivate) {
        m_focusOnActivate = false;
        focusAccountBox();
    }
    return QWidget::event(event);
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui.List1 && event->type() == QEvent::FocusIn) {
        // The list makes its first album current when the focus arrives by the keyboard;
        // that is no choice of an album.
        const QScopedValueRollback arriving(m_albumListFocusArriving, true);
        // The event goes to the list while the flag is set, called through QObject because the
        // widget's event() is protected; returning true keeps it from being delivered again.
        static_cast<QObject *>(ui.List1)->event(event);
        return true;
    }
    // Leaving the album list or entering the log hides the cover; entering the password box shows
    // it again.
    if (watched == ui.List1 && event->type() == QEvent::FocusOut)
        ui.Picture1->hide();
    else if (watched == ui.List3 && event->type() == QEvent::FocusIn)
        ui.Picture1->hide();
    else if (watched == ui.PassText && event->type() == QEvent::FocusIn)
        ui.Picture1->show();
    return QWidget::eventFilter(watched, event);
}

void Form1::closeEvent(QCloseEvent *event)
{
    // Closing is never refused.
    event->accept();
    ui.Timer1->stop();
    // A copy run is cancelled: its requests end, their temporary files go (but for the
    // parts a later run may continue), the history of the photos saved so far is
    // committed, and the controls it held come back.
    m_queue->cancel();
    // Every other step's request ends with the window: the steps waiting for a reply
    // (a listing, the friends list, a cover) go without a word.
    qDeleteAll(findChildren<AccountReader *>(Qt::FindDirectChildrenOnly));
    // Only the window's direct children are deleted; a request owned by another object stays.
    qDeleteAll(findChildren<Transfer *>(Qt::FindDirectChildrenOnly));
    // Other top-level windows close too, and the event loop ends.
    QApplication::closeAllWindows();
    QApplication::quit();
}

void Form1::onAccountBoxFocus()
{
    // The whole account text is selected, so typing replaces it.
    ui.Text1->setSelection(0, ui.Text1->text().size());
    // On one day of the year a greeting is drawn on the log.
    if (today().toString(QStringLiteral("MMdd")) == QLatin1String("0610"))
        drawBirthdayGreeting();
}

// The account box takes the focus, as if the user had moved it there.
void Form1::focusAccountBox()
{
    // A disabled box cannot take the focus, so nothing happens.
    if (!ui.Text1->isEnabled())
        return;
    // setFocus on a box that already has the focus sends no new focus event, so the handler is
    // called directly.
    if (ui.Text1->hasFocus())
        onAccountBoxFocus();
    else
        ui.Text1->setFocus(Qt::OtherFocusReason);
}

void Form1::onAlbumListCurrentChanged()
{
    // A mouse click reports itself through clicked(); this catches the keyboard moving
    // the current album, but not the focus arriving.
    if (QApplication::mouseButtons() == Qt::NoButton && !m_albumListFocusArriving)
        selectAlbum();
}

void Form1::drawBirthdayGreeting()
{
    const QString font = QStringLiteral("Monotype Corsiva");
    const QString text = QStringLiteral("Birthday");
    // The silhouette goes first, at its own size with blue keyed out; the texts follow on a black
    // key, each later one drawn over the earlier ones.
    DCFun::DrawPictureTransparent(ui.List3, m_image, QColor(0, 0, 255), 0, 0, 0, 0);
    // Three copies of the text, in red, blue and green, at top 110, 125 and 140 and left 0, 60 and
    // 30, overlap into a layered word.
    DCFun::DrawTextTransparent(ui.List3, QColor(255, 0, 0), Qt::black, 36, font, text, 110, 0, 0,
                               0);
    DCFun::DrawTextTransparent(ui.List3, QColor(0, 0, 255), Qt::black, 36, font, text, 125, 60, 0,
                               0);
    DCFun::DrawTextTransparent(ui.List3, QColor(0, 255, 0), Qt::black, 36, font, text, 140, 30, 0,
                               0);
}

#include "Form1.h"

#include "AlbumListing.h"
#include "AlbumSelection.h"
#include "DCFun.h"
#include "DownloadListModel.h"
#include "DownloadQueue.h"
#include "Form2.h"
#include "FriendsList.h"
#include "PhotoCollection.h"
#include "Silhouette.h"
#include "TextFit.h"
#include "base/AlbumFun.h"
#include "db/DBFun.h"
#include "http/SiteAddresses.h"
#include "http/Transfer.h"
#include "run/AccountReader.h"
#include "run/CopyRun.h"
#include "settings/ProgramFile.h"
#include "settings/ProgramHome.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QScopedValueRollback>

// The window's resources live in a static library, so they are registered by hand.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace {

constexpr int MaxLogLines = 100;

// The program's icon, drawn in the sizes that are installed for the desktop as well.
QIcon programIcon()
{
    QIcon icon;
    for (const char *size : {"48", "128", "256"})
        icon.addFile(QStringLiteral(":/icons/") + QLatin1String(size) + QStringLiteral(".png"));
    return icon;
}

const char *const WindowStyle = R"(
Form1 { background-color: black; }
QGroupBox { color: white; background-color: black; border: 1px solid #808080; margin-top: 6px; }
QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 7px; padding: 0 1px; }
QLabel { color: white; background: transparent; }
QLineEdit { color: white; background-color: #404040; border: none; }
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

Form1::Form1(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint)
{
    initResources();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Pixhaven v1.6.0.6 - ") + SiteAddresses::MakerHomePage());
    setWindowIcon(programIcon());
    setFixedSize(571, 430);
    setAttribute(Qt::WA_StyledBackground);
    setFont(TextFit::ChineseFont(9));
    setStyleSheet(QLatin1String(WindowStyle));

    createStepOne();
    createStepTwo();
    createRunControls();
    TextFit::FitTexts(this);
    Image1 = MakeSilhouette();
    connectHandlers();
    startUp();
}

void Form1::createStepOne()
{
    Frame1 = new QGroupBox(QStringLiteral("Step-1"), this);
    Frame1->setGeometry(8, 4, 291, 49);
    Label1 = new QLabel(QStringLiteral("請輸入帳號："), Frame1);
    Label1->setGeometry(8, 20, 79, 19);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignTop);
    Text1 = new AccountBox(Frame1);
    Text1->setGeometry(88, 18, 91, 17);
    Text1->setFrame(false);
    Text1->setAlignment(Qt::AlignCenter);
    Text1->setFont(TextFit::ChineseFont(12));
    Command2 = new QPushButton(QStringLiteral("確定"), Frame1);
    Command2->setGeometry(184, 16, 49, 23);
    Command4 = new QPushButton(QStringLiteral("好友"), Frame1);
    Command4->setGeometry(234, 16, 49, 23);
}

void Form1::createStepTwo()
{
    Frame2 = new QGroupBox(QStringLiteral("Step-2"), this);
    Frame2->setGeometry(8, 60, 291, 181);
    Label2 = new QLabel(QStringLiteral("請選取相簿："), Frame2);
    Label2->setGeometry(6, 18, 77, 19);
    Label2->setAlignment(Qt::AlignRight | Qt::AlignTop);
    Label4 = new QLabel(QStringLiteral("相簿密碼："), Frame2);
    Label4->setGeometry(116, 18, 79, 15);
    Label4->setAlignment(Qt::AlignRight | Qt::AlignTop);
    PassText = new QLineEdit(Frame2);
    PassText->setGeometry(194, 16, 81, 13);
    PassText->setFrame(false);
    PassText->setAlignment(Qt::AlignCenter);
    PassText->setFont(TextFit::ChineseFont(12));
    PassText->setEchoMode(QLineEdit::Password);
    PassText->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    PassText->setEnabled(false);
    List1 = new QListWidget(Frame2);
    List1->setGeometry(10, 36, 271, 134);
    List1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List1->setEnabled(false);
}

void Form1::createRunControls()
{
    Command1 = new QPushButton(QStringLiteral("開始抓取"), this);
    Command1->setGeometry(308, 16, 75, 25);
    Command1->setEnabled(false);
    Check2 = new QCheckBox(QStringLiteral("檔名使用圖片註解"), this);
    Check2->setGeometry(388, 10, 121, 17);
    Check2->setChecked(true);
    Check1 = new QCheckBox(QStringLiteral("嘗試找尋原始圖檔"), this);
    Check1->setGeometry(388, 26, 121, 17);
    Command3 = new QPushButton(QStringLiteral("設定"), this);
    Command3->setGeometry(514, 14, 47, 25);
    List3 = new ActivityLog(this);
    List3->setGeometry(306, 48, 257, 194);
    Picture1 = new QLabel(this);
    Picture1->setGeometry(362, 84, 109, 93);
    Picture1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Picture1->hide();
    List5 = new QListView(this);
    List5->setGeometry(8, 248, 555, 158);
    List5->setStyleSheet(QLatin1String(DownloadListStyle));
    List5->setUniformItemSizes(true);
    List5->setEnabled(false);
    DownloadList = new DownloadListModel(this);
    List5->setModel(DownloadList);
    Label3 = new QProgressBar(this);
    Label3->setGeometry(8, 412, 555, 11);
    Label3->setRange(0, ProgressFull);
    Label3->setTextVisible(false);
    Label3->setStyleSheet(QLatin1String(ProgressStyle));
    SetProgress(ProgressFull);
    Timer1 = new QTimer(this);
    Timer1->setInterval(200);
}

void Form1::connectHandlers()
{
    connect(Command2, &QPushButton::clicked, this, [this] { AlbumListing::Run(*this); });
    connect(Command4, &QPushButton::clicked, this, [this] { FriendsList::Run(*this); });
    connect(Command3, &QPushButton::clicked, this, [this] { Form2::Open(*this); });
    connect(Command1, &QPushButton::clicked, this, [this] { PhotoCollection::Run(*this); });
    connect(List1, &QListWidget::clicked, this, [this] { AlbumSelection::OnAlbumClick(*this); });
    connect(List1, &QListWidget::currentRowChanged, this, &Form1::onAlbumListCurrentChanged);
    connect(PassText, &QLineEdit::textChanged, this,
            [this] { AlbumSelection::OnPasswordChange(*this); });
    Queue = new DownloadQueue(*this);
    connect(Text1, &AccountBox::gotFocus, this, &Form1::onAccountBoxFocus);
    // Enter in the account box lists its albums, as "確定" does.
    connect(Text1, &QLineEdit::returnPressed, Command2, &QPushButton::click);
    List1->installEventFilter(this);
    List3->installEventFilter(this);
    PassText->installEventFilter(this);
}

void Form1::startUp()
{
    ProgramFile::BuildIdentity() = ProgramFile::ReadIdentity(ProgramFile::ProgramPath());
    Text1->setText(QStringLiteral("Kestrel"));
    ButtonStyle();
    ProgramFile::DownloadFolder() = ProgramHome::DefaultDownloadFolder();
    if (!ProgramHome::PrepareHistory())
        Logit(QStringLiteral("無法建立下載紀錄資料庫：") + DBFun::DatabasePath());
}

void Form1::Logit(const QString &message)
{
    if (List3->count() >= MaxLogLines)
        delete List3->takeItem(0);
    List3->addItem(message);
    List3->setCurrentRow(List3->count() - 1);
}

void Form1::ButtonStyle()
{
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setFlat(true);
}

QDate Form1::Today() const
{
    return m_today.value_or(QDate::currentDate());
}

void Form1::SetProgress(int value)
{
    Label3->setValue(qBound(0, value, ProgressFull));
}

void Form1::OwnWindowClosed()
{
    if (isActiveWindow())
        focusAccountBox();
    else
        m_focusOnActivate = true;
}

bool Form1::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate && m_focusOnActivate) {
        m_focusOnActivate = false;
        focusAccountBox();
    }
    return QWidget::event(event);
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == List1 && event->type() == QEvent::FocusIn) {
        // The list makes its first album current when the focus arrives by the keyboard;
        // that is no choice of an album.
        const QScopedValueRollback arriving(m_albumListFocusArriving, true);
        static_cast<QObject *>(List1)->event(event);
        return true;
    }
    if (watched == List1 && event->type() == QEvent::FocusOut)
        Picture1->hide();
    else if (watched == List3 && event->type() == QEvent::FocusIn)
        Picture1->hide();
    else if (watched == PassText && event->type() == QEvent::FocusIn)
        Picture1->show();
    return QWidget::eventFilter(watched, event);
}

void Form1::closeEvent(QCloseEvent *event)
{
    event->accept();
    Timer1->stop();
    // A copy run is cancelled: its requests end, their temporary files go, the history
    // of the photos saved so far is committed, and the controls it held come back.
    if (Run)
        Run->cancel();
    // Every other step's request ends with the window: the steps waiting for a reply
    // (a listing, the friends list, a cover) go without a word.
    qDeleteAll(findChildren<AccountReader *>(Qt::FindDirectChildrenOnly));
    qDeleteAll(findChildren<Transfer *>(Qt::FindDirectChildrenOnly));
    QApplication::closeAllWindows();
    QApplication::quit();
}

void Form1::onAccountBoxFocus()
{
    Text1->setSelection(0, Text1->text().size());
    if (Today().toString(QStringLiteral("MMdd")) == QLatin1String("0610"))
        drawBirthdayGreeting();
}

// The account box takes the focus, as if the user had moved it there.
void Form1::focusAccountBox()
{
    if (!Text1->isEnabled())
        return;
    if (Text1->hasFocus())
        onAccountBoxFocus();
    else
        Text1->setFocus(Qt::OtherFocusReason);
}

void Form1::onAlbumListCurrentChanged()
{
    // A mouse click reports itself through clicked(); this catches the keyboard moving
    // the current album, but not the focus arriving.
    if (QApplication::mouseButtons() == Qt::NoButton && !m_albumListFocusArriving)
        AlbumSelection::OnAlbumClick(*this);
}

void Form1::drawBirthdayGreeting()
{
    const QString font = QStringLiteral("Monotype Corsiva");
    const QString text = QStringLiteral("Birthday");
    DCFun::DrawPictureTransparent(List3, Image1, QColor(0, 0, 255), 0, 0, 0, 0);
    DCFun::DrawTextTransparent(List3, QColor(255, 0, 0), Qt::black, 36, font, text, 110, 0, 0, 0);
    DCFun::DrawTextTransparent(List3, QColor(0, 0, 255), Qt::black, 36, font, text, 125, 60, 0, 0);
    DCFun::DrawTextTransparent(List3, QColor(0, 255, 0), Qt::black, 36, font, text, 140, 30, 0, 0);
}

#include "Form2.h"

#include "FolderChoice.h"
#include "HeldControls.h"
#include "MessageBox.h"
#include "TextFit.h"
#include "base/AlbumFun.h"
#include "db/DBFun.h"
#include "http/Transfer.h"
#include "settings/Updater.h"
#include "site/AlbumSite.h"
#include "site/SiteAddresses.h"

#include <QDesktopServices>
#include <QDir>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QStyle>
#include <QUrl>

#include <memory>
#include <system_error>
#include <utility>

namespace {

const QString NotLoggedIn = QStringLiteral("尚未登入");
constexpr char Green[] = "#00ff00";
constexpr char Grey[] = "#808080";
// The most a fresh history database from the maker's service may hold.
constexpr qint64 MaxDatabaseBytes = qint64(256) << 20;

// What the main window's style sheet, which this window inherits, does not already say.
const char *const WindowStyle = R"(
Form2 { background-color: black; }
QComboBox, QListWidget { color: white; background-color: black; }
QLineEdit { lineedit-password-character: 42; }
)";

QString labelStyle(const char *colour)
{
    return QStringLiteral("color: %1; background-color: black;").arg(QLatin1String(colour));
}

} // namespace

void Form2::open(QWidget *owner, ProgramSetup &program, const Listeners &listeners,
                 std::shared_ptr<const AlbumSite> site)
{
    QString &folder = program.downloadFolder;
    const QString separator = QDir::separator();
    if (!AlbumFun::DirectoryExists(AlbumFun::StripTrailingBackslash(folder) + separator))
        folder = FolderChoice::defaultFolder(program.programPath);
    folder = AlbumFun::StripTrailingBackslash(folder) + separator;

    // The main window owns the window; should it go first, the pointer says so.
    QPointer<Form2> window = new Form2(owner, program, std::move(site));
    if (listeners.databaseReset)
        connect(window, &Form2::databaseReset, owner, listeners.databaseReset);
    if (listeners.stepCancelled)
        connect(window, &Form2::stepCancelled, owner, listeners.stepCancelled);
    window->exec();
    delete window;
}

Form2::Form2(QWidget *owner, ProgramSetup &program, std::shared_ptr<const AlbumSite> site)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint),
      m_program(program), m_site(std::move(site))
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("設定"));
    setFixedSize(367, 297);
    setModal(true);
    setAttribute(Qt::WA_StyledBackground);
    setFont(owner->font());
    setStyleSheet(QLatin1String(WindowStyle));

    createFolderChooser();
    createVersionFrame();
    createLoginFrame();
    Command4 = new QPushButton(QStringLiteral("重置資料庫"), this);
    Command4->setGeometry(196, 208, 163, 27);
    TextFit::fitTexts(this);
    TextFit::fitLabel(Label4, TextFit::typedCharacters()); // it shows the user's name
    connectHandlers();
    nameControls();

    ButtonStyle();
    showFolder(FolderChoice::shownFolder(m_program.downloadFolder));
}

void Form2::nameControls()
{
    const std::pair<QWidget *, const char *> controls[] = {
        {Frame1, "Frame1"},     {Drive1, "Drive1"}, {Dir1, "Dir1"},
        {Command1, "Command1"}, {Frame2, "Frame2"}, {Command2, "Command2"},
        {Label1, "Label1"},     {Frame3, "Frame3"}, {Label2, "Label2"},
        {Text1, "Text1"},       {Label3, "Label3"}, {Text2, "Text2"},
        {Command3, "Command3"}, {Label4, "Label4"}, {Command4, "Command4"}};
    for (const auto &[control, name] : controls)
        control->setObjectName(QLatin1String(name));
}

void Form2::createFolderChooser()
{
    Frame1 = new QGroupBox(QStringLiteral("檔案存放目錄"), this);
    Frame1->setGeometry(12, 10, 177, 245);
    Drive1 = new QComboBox(Frame1);
    Drive1->setGeometry(10, 18, 155, 20);
    Drive1->addItems(FolderChoice::volumeRoots());
    Dir1 = new QListWidget(Frame1);
    Dir1->setGeometry(12, 44, 151, 188);
    Command1 = new QPushButton(QStringLiteral("當前目錄"), this);
    Command1->setGeometry(14, 262, 175, 25);
}

void Form2::createVersionFrame()
{
    Frame2 = new QGroupBox(QStringLiteral("版本更新"), this);
    Frame2->setGeometry(194, 10, 165, 75);
    Command2 = new QPushButton(QStringLiteral("立即檢查"), Frame2);
    Command2->setGeometry(12, 20, 143, 21);
    Label1 = new QLabel(SiteAddresses::makerHomePage(), Frame2);
    Label1->setGeometry(12, 52, 145, 15);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setStyleSheet(labelStyle(Green));
    Label1->setCursor(Qt::PointingHandCursor);
    // The address is wider than the label at the window's font: shrink it until it fits.
    QFont font = this->font();
    for (int pixels = font.pixelSize();
         pixels > 6 && QFontMetrics(font).horizontalAdvance(Label1->text()) > Label1->width();)
        font = TextFit::atPixels(font, --pixels);
    Label1->setFont(font);
}

void Form2::createLoginFrame()
{
    Frame3 = new QGroupBox(QStringLiteral("登入相簿"), this);
    Frame3->setGeometry(194, 92, 165, 109);
    Label2 = new QLabel(QStringLiteral("帳號："), Frame3);
    Label2->setGeometry(8, 16, 49, 15);
    Label2->setAlignment(Qt::AlignRight | Qt::AlignTop);
    Text1 = new QLineEdit(Frame3);
    Text1->setGeometry(58, 14, 91, 16);
    Label3 = new QLabel(QStringLiteral("密碼："), Frame3);
    Label3->setGeometry(8, 36, 49, 15);
    Label3->setAlignment(Qt::AlignRight | Qt::AlignTop);
    Text2 = new QLineEdit(Frame3);
    Text2->setGeometry(58, 34, 91, 17);
    // Masked with "*": the window's style sheet names the character (a box's own style
    // sheet would not count below the window's).
    Text2->setEchoMode(QLineEdit::Password);
    for (QLineEdit *box : {Text1, Text2}) {
        box->setFrame(false);
        box->setAlignment(Qt::AlignCenter);
        box->setFont(TextFit::chineseFont(TextFit::BoxPixels));
    }
    Command3 = new QPushButton(QStringLiteral("登入"), Frame3);
    Command3->setGeometry(12, 60, 145, 21);
    Label4 = new QLabel(Frame3);
    Label4->setGeometry(12, 88, 145, 15);
    Label4->setAlignment(Qt::AlignCenter);
    showLoginState(NotLoggedIn, Grey);
}

void Form2::connectHandlers()
{
    connect(Drive1, &QComboBox::currentIndexChanged, this, &Form2::onDriveChange);
    connect(Dir1, &QListWidget::itemDoubleClicked, this, &Form2::onFolderOpen);
    connect(Command1, &QPushButton::clicked, this, &Form2::onProgramFolder);
    connect(Command2, &QPushButton::clicked, this, &Form2::onCheckNow);
    connect(Command3, &QPushButton::clicked, this, &Form2::onLogin);
    connect(Command4, &QPushButton::clicked, this, &Form2::onResetDatabase);
    // Enter in a login box logs in, as "登入" does.
    connect(Text1, &QLineEdit::returnPressed, Command3, &QPushButton::click);
    connect(Text2, &QLineEdit::returnPressed, Command3, &QPushButton::click);
    Label1->installEventFilter(this);
}

void Form2::ButtonStyle()
{
    // No button is pressed by Enter: a dialog's buttons would take it by default, and
    // "當前目錄" would silently take back the chosen folder.
    for (QPushButton *button : findChildren<QPushButton *>()) {
        button->setFlat(true);
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

bool Form2::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Label1 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        QDesktopServices::openUrl(QUrl(SiteAddresses::makerHomePage()));
    return QDialog::eventFilter(watched, event);
}

// Shows the folder in both lists without choosing it.
void Form2::showFolder(const QString &folder)
{
    m_folder = folder;
    showDrive(folder);
    listFolders(folder);
}

// Puts Drive1 on the volume that holds the folder (a volume mounted since the window
// opened is added). Its change handler is not run: only the user picks a drive.
void Form2::showDrive(const QString &folder)
{
    const QString root = QStorageInfo(folder).rootPath();
    if (root.isEmpty())
        return;
    const QSignalBlocker blocker(Drive1);
    if (Drive1->findText(root) < 0)
        Drive1->addItem(root);
    Drive1->setCurrentIndex(Drive1->findText(root));
}

// The folder's parents from the root down, the folder itself (current), then its
// subfolders; each entry holds its full path.
void Form2::listFolders(const QString &folder)
{
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    const auto add = [this](const QIcon &icon, const QString &name, const QString &path,
                            int depth) {
        auto *item = new QListWidgetItem(icon, QString(2 * depth, u' ') + name, Dir1);
        item->setData(Qt::UserRole, path);
        return item;
    };

    Dir1->clear();
    QString path = QDir::separator();
    QListWidgetItem *current = add(open, path, path, 0);
    int depth = 0;
    for (const QString &part : folder.split(QDir::separator(), Qt::SkipEmptyParts)) {
        path = QDir(path).filePath(part);
        current = add(open, part, path, ++depth);
    }
    const QDir shown(folder);
    for (const QString &child :
         shown.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
        add(closed, child, shown.filePath(child), depth + 1);
    Dir1->setCurrentItem(current);
}

// The folder list moved to another folder: it becomes the download folder.
void Form2::chooseFolder(const QString &folder)
{
    showFolder(folder);
    m_program.downloadFolder = AlbumFun::StripTrailingBackslash(folder) + QDir::separator();
}

void Form2::onDriveChange()
{
    const QString noted = m_folder;
    const QString root = Drive1->currentText();
    std::error_code error;
    if (FolderChoice::canReadFolder(root, &error)) {
        chooseFolder(root);
        return;
    }
    MessageBox::show(this, QString::number(error.value()), QString::fromStdString(error.message()),
                     QMessageBox::Critical);
    chooseFolder(noted);
}

void Form2::onFolderOpen(QListWidgetItem *item)
{
    chooseFolder(item->data(Qt::UserRole).toString());
}

void Form2::onProgramFolder()
{
    chooseFolder(FolderChoice::shownFolder(FolderChoice::defaultFolder(m_program.programPath)));
}

void Form2::done(int result)
{
    if (m_check)
        Q_EMIT stepCancelled(QStringLiteral("關閉設定：已取消版本更新，程式沒有變更"));
    if (m_login)
        Q_EMIT stepCancelled(QStringLiteral("關閉設定：已取消登入"));
    if (m_reset)
        Q_EMIT stepCancelled(QStringLiteral("關閉設定：已取消重置資料庫，下載紀錄沒有變更"));
    // The steps go with the window, their requests with them.
    delete m_check;
    delete m_login;
    delete m_reset;
    QDialog::done(result);
}

void Form2::onCheckNow()
{
    auto held = std::make_shared<HeldControls>(std::initializer_list<QWidget *>{Command2});
    auto *check = new UpdateCheck(m_program, Updater::builtInPublicKey(), this);
    m_check = check;
    connect(check, &UpdateCheck::finished, this,
            [this, check, held](const Updater::Result &result) {
                m_check = nullptr;
                check->deleteLater();
                const bool fine = result.outcome == Updater::Outcome::UpToDate ||
                                  result.outcome == Updater::Outcome::NewerFromPackages ||
                                  result.outcome == Updater::Outcome::Updated;
                MessageBox::show(this, MessageBox::ProgramTitle, result.message,
                                 fine ? QMessageBox::NoIcon : QMessageBox::Warning);
                held->release();
            });
    check->start();
}

// Only "登入" is held: the boxes stay editable, and the name they hold when the reply
// comes is the one looked for.
void Form2::onLogin()
{
    auto held = std::make_shared<HeldControls>(std::initializer_list<QWidget *>{Command3});
    const AlbumSite::Form form = m_site->loginForm(Text1->text(), Text2->text());
    auto *login = Transfer::post(form.address, form.referer, form.body, this);
    m_login = login;
    connect(login, &Transfer::finished, this, [this, login, held] {
        m_login = nullptr;
        login->deleteLater();
        held->release();
        // The name the box holds once the reply is in is the one looked for.
        const QString userName = Text1->text();
        if (m_site->loggedIn(AlbumFun::Utf8ToText(login->result().body), userName))
            showLoginState(userName, Green);
        else
            showLoginState(NotLoggedIn, Grey);
    });
}

void Form2::showLoginState(const QString &caption, const char *colour)
{
    Label4->setText(caption);
    Label4->setStyleSheet(labelStyle(colour));
}

// The maker's service hands out a fresh history database; the old file is replaced only
// by a whole reply that checks out as one.
void Form2::onResetDatabase()
{
    // The focus does not come back to the button: a key would reset again.
    auto held = std::make_shared<HeldControls>(std::initializer_list<QWidget *>{Command4},
                                               HeldControls::FocusBack::No);
    auto *reply =
        Transfer::get(QLatin1String(SiteAddresses::MakerService) + QStringLiteral("/?PixhavenDB"),
                      Transfer::Kind::Page, nullptr, this);
    reply->setBodyLimit(MaxDatabaseBytes);
    m_reset = reply;
    connect(reply, &Transfer::finished, this, [this, reply, held] {
        m_reset = nullptr;
        reply->deleteLater();
        held->release();
        onDatabaseReply(*reply);
    });
}

void Form2::onDatabaseReply(const Transfer &reply)
{
    const Transfer::Result &result = reply.result();
    QString why;
    if (result.status != 0 && (result.status < 200 || result.status > 299))
        why = QStringLiteral("伺服器回應錯誤（%1）").arg(result.status);
    else if (!result.complete)
        why = QStringLiteral("無法下載資料庫");
    if (!why.isEmpty() || !DBFun::ReplaceDatabase(m_program.historyPath, result.body, &why)) {
        MessageBox::show(this, MessageBox::ProgramTitle, why, QMessageBox::Warning);
        return;
    }
    Q_EMIT databaseReset();
    MessageBox::show(this, MessageBox::ProgramTitle, QStringLiteral("Done"));
}

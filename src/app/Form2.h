#pragma once

#include "settings/ProgramSetup.h"
#include "site/DefaultSite.h"

#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <memory>

class Transfer;
class UpdateCheck;

// The settings window: the download folder, the login to the album site, the version
// check with self-update, the reset of the history database and the maker's home page.
// Nothing it sets is stored; the download folder changes at once, without confirmation.
//
// Closing the window while the login, the version check or the reset of the history is
// on its way cancels it (nothing is changed by it), and the main window is told so.
class Form2 : public QDialog {
    Q_OBJECT
public:
    // What the main window hears of the window.
    struct Listeners {
        // A fresh history database has replaced the old one.
        std::function<void()> databaseReset;
        // Closing the window cancelled a step on its way: what to tell the user.
        std::function<void(const QString &)> stepCancelled;
    };

    // Opens the window modally over the main window (the "設定" button). A download
    // folder that no longer exists is first replaced by the default one
    // (ProgramHome::DefaultDownloadFolder: the program's folder for a portable copy).
    // The login goes to `site`.
    static void open(QWidget *owner, ProgramSetup &program, const Listeners &listeners,
                     std::shared_ptr<const AlbumSite> site = std::make_shared<DefaultSite>());

    // The window for `program`, whose download folder it changes; the program outlives it.
    // The login goes to `site`.
    Form2(QWidget *owner, ProgramSetup &program,
          std::shared_ptr<const AlbumSite> site = std::make_shared<DefaultSite>());

    // Gives every command button of the window the flat look.
    void ButtonStyle();

    void done(int result) override;

Q_SIGNALS:
    // A fresh history database has replaced the old one.
    void databaseReset();
    // Closing the window cancelled a step on its way: what to tell the user.
    void stepCancelled(const QString &said);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createFolderChooser();
    void createVersionFrame();
    void createLoginFrame();
    void connectHandlers();
    void nameControls();

    void showFolder(const QString &folder);
    void showDrive(const QString &folder);
    void listFolders(const QString &folder);
    void chooseFolder(const QString &folder);

    void onDriveChange();
    void onFolderOpen(QListWidgetItem *item);
    void onProgramFolder();
    void onCheckNow();
    void onLogin();
    void onResetDatabase();
    void onDatabaseReply(const Transfer &reply);
    void showLoginState(const QString &caption, const char *colour);

    // The controls, named (objectName) as here.
    QGroupBox *Frame1;
    QComboBox *Drive1;     // the mounted volumes
    QListWidget *Dir1;     // the folders of the shown path and its parents, then its children
    QPushButton *Command1; // "當前目錄": back to the default download folder
    QGroupBox *Frame2;
    QPushButton *Command2;
    QLabel *Label1;
    QGroupBox *Frame3;
    QLabel *Label2;
    QLineEdit *Text1;
    QLabel *Label3;
    QLineEdit *Text2;
    QPushButton *Command3;
    QLabel *Label4;
    QPushButton *Command4;

    ProgramSetup &m_program;
    QString m_folder; // the folder that Dir1 shows, without a trailing separator ("/" for the root)
    // The steps on their way; each is cancelled when the window closes.
    QPointer<UpdateCheck> m_check;
    std::shared_ptr<const AlbumSite> m_site;
    QPointer<Transfer> m_login;
    QPointer<Transfer> m_reset;
};

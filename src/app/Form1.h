#pragma once

#include "AccountBox.h"
#include "ActivityLog.h"

#include "settings/ProgramFile.h"
#include "settings/ProgramSetup.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDate>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QListView>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class AlbumSite;
class ListedAlbums;
class DownloadQueue;

// The main window. It lays out the controls of the two user steps, the activity log
// and the download list, and hands each step (listing, selection, collection, friends)
// the few controls it works on and the album model; the steps live in their own units.
// A copy is carried out by a run of the core, which the download queue starts and
// shows.
class Form1 : public QWidget {
    Q_OBJECT
public:
    // The window of the program file at `programPath` (tests name one of their own).
    explicit Form1(const QString &programPath = ProgramFile::programPath(),
                   QWidget *parent = nullptr);
    ~Form1() override;

    // The albums listed, behind the album list.
    ListedAlbums &albums() { return *m_albums; }
    const ListedAlbums &albums() const { return *m_albums; }
    // Shows the copy runs.
    const DownloadQueue &queue() const { return *m_queue; }
    // The program the window runs for: its history, and the download folder that the
    // settings window changes.
    ProgramSetup &program() { return m_program; }
    // The unit of the wait before a retry of the copies started from here, in
    // milliseconds (tests shorten it).
    void setRetryDelayUnit(int milliseconds) { m_retryDelayUnit = milliseconds; }

    // Appends one line to the activity log (at most 100 lines kept) and selects it.
    void Logit(const QString &message);
    // Gives every command button of the window the flat look.
    void ButtonStyle();

    // Today's date as the window sees it (tests may set another).
    QDate today() const;
    void setToday(std::optional<QDate> date) { m_today = date; }

    // The window's embedded picture.
    const QImage &Image1() const { return m_image; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The window's controls, by the names the window gives them; each carries its name as
    // its object name too, by which tests find it.
    struct Controls {
        // Step 1: the account.
        QGroupBox *Frame1;
        QLabel *Label1;
        AccountBox *Text1;
        QPushButton *Command2;
        QPushButton *Command4;
        // Step 2: the albums.
        QGroupBox *Frame2;
        QLabel *Label2;
        QLabel *Label4;
        QLineEdit *PassText;
        QListWidget *List1;
        // The run.
        QPushButton *Command1;
        QCheckBox *Check2;
        QCheckBox *Check1;
        QPushButton *Command3;
        ActivityLog *List3;
        QLabel *Picture1;
        QListView *List5;
        QProgressBar *Label3;
        QTimer *Timer1; // brings the download list and the progress bar up to the run
    };

    void createStepOne();
    void createStepTwo();
    void createRunControls();
    void connectHandlers();
    void nameControls();
    void startUp();
    void listAlbums();
    void listFriends();
    void openSettings();
    void startCopy();
    void selectAlbum();
    void onAccountBoxFocus();
    void focusAccountBox();
    void onAlbumListCurrentChanged();
    void drawBirthdayGreeting();
    // One of the program's own windows (settings, friends) has closed: the account box
    // takes the focus, its text selected, once this window is the active one again.
    // Coming back from another program leaves the focus where it was.
    void ownWindowClosed();

    Controls ui;
    ProgramSetup m_program;
    // The album site the window lists and copies from.
    std::shared_ptr<const AlbumSite> m_site;
    int m_retryDelayUnit = 1000;
    std::unique_ptr<ListedAlbums> m_albums;
    DownloadQueue *m_queue = nullptr;
    QImage m_image;
    std::optional<QDate> m_today;
    bool m_focusOnActivate = true; // at start-up, and after an own window closed
    bool m_albumListFocusArriving = false;
};

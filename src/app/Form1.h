#pragma once

#include "ActivityLog.h"
#include "run/AccountListing.h"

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

#include <optional>

// The account box: it takes no double-byte character from the keyboard and lets no
// more than 12 characters be typed. Pasted text (from the keyboard, the context menu or
// the selection) is filtered and cut the same way; nothing can be dropped on it. A text
// that the program puts in is not cut.
class AccountBox : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int MaxTyped = AccountListing::LongestAccount;
    explicit AccountBox(QWidget *parent = nullptr);

Q_SIGNALS:
    // The box got the focus from the user or the program; not when its window merely
    // became active again, or a menu over it closed.
    void gotFocus();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // What of `text` may go in where the selection is: the characters that can be typed
    // here, cut so that the box holds at most MaxTyped.
    QString admitted(const QString &text) const;
    void pasteFrom(QClipboard::Mode mode);
};

class AccountReader;
class CopyRun;
class DownloadListModel;
class DownloadQueue;

// The main window. It holds the controls of the two user steps, the activity log, the
// download list and the hidden lists that the listing hands to the collection; the
// steps themselves live in their own units, which work on these members. A copy is
// carried out by a run of the core, which the window starts and shows.
class Form1 : public QWidget {
    Q_OBJECT
public:
    explicit Form1(QWidget *parent = nullptr);

    // The progress bar's full width in the window's own unit (1/15 pixel).
    static constexpr int ProgressFull = 8325;
    // How a copy run started from the window fetches: requests in flight, and the unit
    // of the wait before a retry in milliseconds (tests shorten it).
    static inline int RequestsInFlight = 4;
    static inline int RetryDelayUnit = 1000;

    // Appends one line to the activity log (at most 100 lines kept) and selects it.
    void Logit(const QString &message);
    // Gives every command button of the window the flat look.
    void ButtonStyle();

    // Today's date as the window sees it (tests may set another).
    QDate Today() const;
    void SetToday(std::optional<QDate> date) { m_today = date; }

    // One of the program's own windows (settings, friends) has closed: the account box
    // takes the focus, its text selected, once this window is the active one again.
    // Coming back from another program leaves the focus where it was.
    void OwnWindowClosed();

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

    // The copy run started last (it stays shown until the next one), its list model and
    // the unit that shows it.
    CopyRun *Run = nullptr;
    DownloadListModel *DownloadList;
    DownloadQueue *Queue;
    // Reads the account's pages for the listing and the friends list.
    AccountReader *Reader;

    // The listing shown, one album per entry of List1 in the same order, and what the
    // window adds to each of its albums (Albums[i] goes with Listed.albums[i]); both are
    // replaced together by the next listing.
    struct AlbumEntry {
        QString password;            // typed for it
        bool coverFetched = false;   // its cover was asked for in this listing
        std::optional<QImage> cover; // the picture that came; nothing when none did
    };
    AccountListing::Listing Listed;
    QList<AlbumEntry> Albums;
    int ListingSerial = 0; // counts the listings begun

    // The window's embedded picture.
    QImage Image1;

    QString TargetFolder;

    // Sets the progress bar to `value` of ProgressFull.
    void SetProgress(int value);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createStepOne();
    void createStepTwo();
    void createRunControls();
    void connectHandlers();
    void startUp();
    void onAccountBoxFocus();
    void focusAccountBox();
    void onAlbumListCurrentChanged();
    void drawBirthdayGreeting();

    std::optional<QDate> m_today;
    bool m_focusOnActivate = true; // at start-up, and after an own window closed
    bool m_albumListFocusArriving = false;
};

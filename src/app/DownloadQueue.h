#pragma once

#include "run/CopyRun.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <memory>

class ActivityLog;
class DownloadListModel;
class QAction;
class QCheckBox;
class QListView;
class QProgressBar;
class QTimer;

// The window's side of a copy run: the run itself goes on in the core, and this shows
// what it reports. Log lines go to the activity log as they come; the download list's
// check marks, its current entry, the progress bar (photos done of all) and the
// window's title (the photos done of all and the time left) follow the run at each tick
// of the window's timer, which runs while photos are fetched. A photo given up is drawn
// in red, its reason as its tool tip. When the run ran to its end, the user is called.
//
// While a run goes, Esc in the window and "停止抓取" in the download list's menu stop
// it.
class DownloadQueue : public QObject {
    Q_OBJECT
public:
    // The progress bar's full width in the window's own unit (1/15 pixel).
    static constexpr int ProgressFull = 8325;

    // What the queue shows the run on.
    struct Controls {
        QTimer *timer;
        QListView *list; // showing `model`
        DownloadListModel *model;
        QProgressBar *progress;
        ActivityLog *log;
        QCheckBox *useCaptions;   // changes count for the photos not yet named
        QCheckBox *findOriginals; // changes count for the albums not yet read
    };

    DownloadQueue(const Controls &controls, QObject *parent);
    ~DownloadQueue() override;

    // A run of the options, shown from now on; the run shown before goes. The caller
    // starts it.
    CopyRun &start(const CopyOptions &options);
    // The run shown last; nullptr before the first.
    CopyRun *run() const { return m_run.get(); }
    // Ends the run shown, if it goes on: its requests end, its temporary files go (but for
    // the parts a later run may continue), the history of the photos saved so far is
    // committed. The log says how far it came.
    void cancel();

    // Sets the progress bar to `value` of ProgressFull.
    void setProgress(int value);

    // The title's ending while a run goes: " [done/all, 剩餘 m:ss]", the time left
    // reckoned from the pace of the photos so far (--:-- before there is one).
    static QString progressTitle(int done, qsizetype all, qint64 elapsedMs);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onAlbumCollected(int album, int first, int count);
    void onDownloadStarted();
    void onEntryChanged(int index);
    void tick();
    void showProgressTitle();
    void onFinished(CopyRun::Outcome outcome);

    Controls m_controls;
    QAction *m_stop = nullptr;
    std::unique_ptr<CopyRun> m_run;
    QString m_caption; // the window's own title, given back when the run ends
    QElapsedTimer m_downloading;
    int m_firstChanged = -1;
    int m_lastChanged = -1;
    int m_lastDone = -1;
};

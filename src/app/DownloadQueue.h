#pragma once

#include "run/CopyRun.h"

#include <QObject>

#include <memory>

class ActivityLog;
class DownloadListModel;
class QCheckBox;
class QListView;
class QProgressBar;
class QTimer;

// The window's side of a copy run: the run itself goes on in the core, and this shows
// what it reports. Log lines go to the activity log as they come; the download list's
// check marks, its current entry and the progress bar (photos done of all) follow the
// run at each tick of the window's timer, which runs while photos are fetched. When the
// run ran to its end, the user is called.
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
    CopyRun &Start(const CopyOptions &options);
    // The run shown last; nullptr before the first.
    CopyRun *Run() const { return m_run.get(); }
    // Ends the run shown, if it goes on: its requests end, its temporary files go, the
    // history of the photos saved so far is committed.
    void Cancel();

    // Sets the progress bar to `value` of ProgressFull.
    void SetProgress(int value);

private:
    void onAlbumCollected(int album, int first, int count);
    void onEntryChanged(int index);
    void Tick();
    void onFinished(CopyRun::Outcome outcome);

    Controls m_controls;
    std::unique_ptr<CopyRun> m_run;
    int m_firstChanged = -1;
    int m_lastChanged = -1;
    int m_lastDone = -1;
};

#pragma once

#include "run/CopyRun.h"

#include <QObject>

class Form1;

// The window's side of a copy run: the run itself goes on in the core, and this shows
// what it reports. Log lines go to the activity log as they come; the download list's
// check marks, its current entry and the progress bar (photos done of all) follow the
// run at each tick of the window's timer, which runs while photos are fetched. The end
// of the run gives the controls back and, when it ran to its end, calls the user.
class DownloadQueue : public QObject {
    Q_OBJECT
public:
    explicit DownloadQueue(Form1 &form);

    // Shows `run` in the window from now on (it replaces the run shown before).
    void Follow(CopyRun &run);

private:
    void onAlbumCollected(int album, int first, int count);
    void onEntryChanged(int index);
    void Tick();
    void onFinished(CopyRun::Outcome outcome);

    Form1 &m_form;
    int m_firstChanged = -1;
    int m_lastChanged = -1;
    int m_lastDone = -1;
};

#pragma once

#include "CliOptions.h"
#include "RunTally.h"

#include <QObject>
#include <QString>

class CopyRun;
class ProgressLine;

// A copy run as lines on standard error, above the live line when there is one. Every
// problem is told in one line, always (with -q only those that make the exit status
// worse): an album skipped (with the -p that would open it), album pages lost, a photo
// given up with its
// reason, a history that cannot be used, a wait for another run's folder, the failure
// that ended the run. -v adds the albums read, each retry and each file saved.
class RunLines : public QObject {
    Q_OBJECT
public:
    RunLines(const CliOptions &options, const CopyRun &run, const RunTally &tally,
             ProgressLine *progress, QObject *parent = nullptr);

    // The line, above the live line when there is one.
    void print(const QString &line) const;
    // Why the run ended early, said once it has ended so (a write failure, a busy folder,
    // the site gone); nothing for a run that was not ended by a failure.
    void ended(CopyRun::Outcome outcome) const;

private:
    void onAlbumRead(int album, int first, int count) const;
    void onAlbumSkipped(int album, SkipReason why, const QString &cause) const;
    void onAlbumIncomplete(int album, const QString &pages) const;
    void onGivenUp(int index, const QString &reason) const;
    void onRetry(int index, int retry, int retries, int delayMs) const;

    const CliOptions &m_options;
    const CopyRun &m_run;
    const RunTally &m_tally;
    ProgressLine *m_progress;
    QString m_lostReason; // the network's own words for the last request that got nothing
};

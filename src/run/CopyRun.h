#pragma once

#include "CopyEntry.h"
#include "RunProgress.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

// One copy of albums to the disk, carried out without any window: the selected albums'
// pages are read, every photo gets its address and its path, the originals are probed
// for on request, and the photos are fetched with several requests in flight, each
// body streamed to a temporary file that is renamed into place when whole. The photos
// start once every album is read, or (fetchWhileReading) as soon as their own album is. Windows and
// the command line only start a run and show what it reports.

class CopyRun : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Finished,       // every entry done or given up
        NothingToFetch, // the albums held no photo
        WriteFailure,   // a photo's folder could not be made, or the disk is full: ended
                        // once the photos before the failing one were done
        Cancelled,      // cancel() was called
        FolderBusy,     // another run copies into the account folder, and the options
                        // said not to wait for it; or its lock file holds no lock and
                        // cannot be replaced
        ConnectionLost, // ConnectionWatch::Limit requests in a row got nothing: ended as
                        // cancel() ends it, the history of the photos saved committed
    };
    Q_ENUM(Outcome)

    // The highest ceiling a run takes (CopyOptions::maxJobs).
    static constexpr int MostJobs = 32;

    explicit CopyRun(CopyOptions options, QObject *parent = nullptr);
    ~CopyRun() override;

    // Starts reading the albums; the run then goes on by itself from the event loop.
    void start();
    // Starts no new request, cancels those in flight (their temporary files go, but for
    // the parts a later run may continue), commits the history of every photo saved so
    // far and ends the run with Cancelled.
    void cancel();

    // Read anew for every photo named, so a change counts from the next one.
    void setUseCaptions(bool useCaptions);
    // Read once, when every album is read.
    void setFindOriginals(bool findOriginals);

    const QList<CopyEntry> &entries() const;
    int doneCount() const;
    int givenUpCount() const;
    qint64 bytesReceived() const;
    RunProgress progress() const;
    bool isRunning() const;
    // Whether the run looks photos up in a history and records them there.
    bool hasHistory() const;
    // Why the run ended early: for WriteFailure the folder and the system's reason, for
    // FolderBusy the folder that another run copies into, for ConnectionLost the host
    // that could not be reached.
    QString failure() const;

Q_SIGNALS:
    // A line for the activity log.
    void logLine(const QString &line);
    // An album gives no photos: why, and (Unreadable) the cause.
    void albumSkipped(int album, SkipReason reason, const QString &cause);
    // An album was read: its photos are entries [first, first + count).
    void albumCollected(int album, int first, int count);
    // Pages of an album read were lost (after albumCollected): its photos on those pages
    // are missing from the run. `pages` names them, each with why.
    void albumIncomplete(int album, const QString &pages);
    // Every album is read (and probed): the entries are fixed from here on.
    void downloadStarted(int total);
    // The entry's state or bytes changed.
    void entryChanged(int index);
    // The entry failed (CopyEntry::failure says why) and is tried again in `delayMs`: its
    // `retry`-th retry of `retries`.
    void retryScheduled(int index, int retry, int retries, int delayMs);
    // The entry failed on its last try, or was refused: it is not fetched. `reason` says
    // why its last try failed ("HTTP 503", the network's reason); empty when nothing did.
    void photoGivenUp(int index, const QString &reason);
    // A problem that the log tells of and no other signal reports: the history cannot be
    // used or written, the run waits for another one's account folder.
    void warning(const QString &line);
    // The progress changed; emitted at most once per pass of the event loop, and once
    // more before finished().
    void progressed(const RunProgress &progress);
    // The photos that may be in flight at once changed: the site's pace was measured
    // anew, or it asked to be left alone.
    void inFlightLimitChanged(int limit);
    // Before finished(ConnectionLost): the host, and the network's own reason for the
    // last request that got nothing.
    void connectionLost(const QString &host, const QString &reason);
    void finished(CopyRun::Outcome outcome);

private:
    class Private;
    std::unique_ptr<Private> d;
};

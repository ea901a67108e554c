#pragma once

#include <QObject>
#include <QString>

class CopyRun;
class RunTally;
struct RunTotals;

// A copy run as JSON on standard output, one compact object per line, each with an
// "event" member:
//   album          an album was read: number, title, photos
//   album-skipped  an album was not read: number, title, reason ("no-password",
//                  "wrong-password", "unreadable" with its cause)
//   saved          a photo was written: path, address, bytes
//   known          a photo was found in the history, or (--skip-existing) its file on the
//                  disk, and not fetched: path, address
//   retry          a photo failed and is tried again: path, address, reason, retry (1 for
//                  the first), retries (how many it may have), seconds (the wait)
//   given-up       a photo failed on every try: path, address, reason (its last try's
//                  HTTP status or error, when known)
//   planned        (--dry-run) a photo that would be saved: path, address
//   log            a line of the run's log: message
//   end            the command ended (once, after every account): outcome, photos, saved,
//                  known (found of them on the disk), found, givenUp, retries, bytes,
//                  seconds, status
// Paths are full paths; a planned, known or given-up photo's path is the one it was to
// be saved under, before any numbering for a name that is taken.
class JsonEvents : public QObject {
    Q_OBJECT
public:
    JsonEvents(const CopyRun &run, const RunTally &tally, const QString &targetFolder,
               QObject *parent = nullptr);

    void planned(int index) const;
    // The end of the command, after every account.
    static void end(const QString &outcome, const RunTotals &totals, qint64 elapsedMs, int status);

private:
    void photo(const char *event, int index) const;

    const CopyRun &m_run;
    const RunTally &m_tally;
    QString m_targetFolder;
};

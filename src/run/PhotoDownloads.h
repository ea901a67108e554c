#pragma once

#include "CopyEntry.h"
#include "DownloadSchedule.h"
#include "FolderLock.h"
#include "PhotoPlacement.h"
#include "RequestPace.h"
#include "RunProgress.h"
#include "base/QueuedRelay.h"
#include "http/Transfer.h"

#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <map>
#include <memory>

class SinkFile;

// The second phase of a copy run: the photos fetched with several requests in flight,
// each body streamed to a temporary file that is moved into place when whole (a body
// cut off is continued where it stopped, PartialFiles), with the
// same files and history whatever the number in flight:
// - one run at a time copies into an account folder: a second one waits for it (or
//   ends, when told not to wait);
// - an entry whose address is already on its way for another waits for that one, and
//   is then known to the history;
// - a failure that ends the run (a folder that cannot be made, a full disk) lets the
//   entries before the failing one finish; only later ones are cancelled. A photo that
//   found the disk full while later ones were being written tries once more alone.
class PhotoDownloads : public QObject {
    Q_OBJECT
public:
    enum class Ending {
        Finished,     // every entry done or given up
        WriteFailure, // see writeFailure()
        FolderBusy,   // another run copies into the account folder, and waiting was off;
                      // or its lock file holds no lock and cannot be replaced
    };
    Q_ENUM(Ending)

    // `options` and `entries` are the run's own and outlive the downloads; entries are
    // only ever appended, and only until lastEntriesIn().
    PhotoDownloads(const CopyOptions &options, QList<CopyEntry> &entries,
                   QObject *parent = nullptr);
    ~PhotoDownloads() override;

    // Starts with the entries there are; the history looks their addresses up at once.
    void start();
    // Entries were appended: they are started after the ones before them.
    void entriesAdded();
    // No more entries come: the downloads end once every one is done or given up.
    void lastEntriesIn();
    // Starts nothing more, cancels the requests in flight (their entries wait), commits the
    // history and gives the folder back. Their temporary files go, but for the parts of
    // bodies that a later run may continue (PhotoPlacement::giveUp). No signal follows.
    void stop();

    int doneCount() const { return m_done; }
    int givenUpCount() const { return m_givenUp; }
    qint64 bytesReceived() const { return m_bytes; }
    // Fills in the photos' part of the progress: everything but the albums and the count.
    void addProgress(RunProgress &progress) const;
    // What ended the run early: for WriteFailure the folder and the system's reason, for
    // FolderBusy the folder.
    const QString &failure() const { return m_failure; }

Q_SIGNALS:
    void logLine(const QString &line);
    // A line of the log that tells of a problem no other signal reports.
    void warning(const QString &line);
    // A photo's request ended so (not one that was cancelled).
    void answered(const QString &address, const Transfer::Result &result);
    // The entry failed and waits this long for its next try.
    void retrying(int index, int delayMs);
    // The entry failed on its last try.
    void givenUp(int index, const QString &reason);
    // A photo was not asked for: its address, or a redirect, is one the program refuses.
    void refused(const QString &address);
    void entryChanged(int index);
    // The photos that may be in flight at once changed (the site's pace).
    void limitChanged(int limit);
    void finished(PhotoDownloads::Ending ending);

private:
    QString accountFolder() const;
    void begin();
    void lookUpNewEntries();
    void pump();
    int photoSlots() const;
    void startEntry(qsizetype index);
    bool waitsForSameAddress(qsizetype index);
    void onPhotoFetched(qsizetype index);
    void onPhotoHashed(qsizetype index, quint64 ticket);
    struct InFlight;
    void settle(qsizetype index, InFlight &fetched);
    void releaseAddress(qsizetype index);
    void markDone(qsizetype index);
    void noteFailure(qsizetype index, int atLeastMs = 0);
    void refuse(qsizetype index, const QString &address);
    void giveUp(qsizetype index);
    void outOfRoom(qsizetype index, const QString &why);
    void failWriting(qsizetype index, const QString &why);
    void endWhenSettled();
    void cancelFrom(qsizetype index, bool again = false);
    void finish(Ending ending);
    void log(const QString &line) { Q_EMIT logLine(line); }
    void warn(const QString &line)
    {
        log(line);
        Q_EMIT warning(line);
    }
    QString fullPath(const CopyEntry &entry) const;

    // A photo's request, then, once its reply is in, the reply while its bytes are still
    // being hashed (no transfer).
    struct InFlight {
        std::unique_ptr<Transfer> transfer;
        std::unique_ptr<SinkFile> file;
        quint64 ticket = 0; // tells this request from a later one of the same entry
        Transfer::Result result;
    };

    const CopyOptions &m_options;
    QList<CopyEntry> &m_entries;
    bool m_running = false;
    bool m_begun = false;     // the folder is taken and the history open
    bool m_moreToCome = true; // until lastEntriesIn()
    qsizetype m_lookedUp = 0; // entries whose addresses were handed to the history
    PhotoPlacement m_placement;
    DownloadSchedule m_schedule;
    RequestPace m_pace;
    std::unique_ptr<FolderLock> m_folderLock;
    QHash<qsizetype, QString> m_reserved; // entry -> the name it keeps for its retries
    std::map<qsizetype, InFlight> m_inFlight;
    QHash<QString, qsizetype> m_fetching;    // address -> the entry it is in flight for
    QMultiHash<QString, qsizetype> m_behind; // address -> entries waiting for it
    qsizetype m_failedAt = -1;               // the lowest entry that failed writing
    qsizetype m_roomRetry = -1;              // tries again for room while later entries wait
    QString m_failure;
    int m_done = 0;
    int m_givenUp = 0;
    int m_retries = 0;
    QSet<qsizetype> m_retryWaiting; // entries waiting for their next try
    int m_saved = 0;                // photos written, not found in the history
    qint64 m_savedBytes = 0;
    qint64 m_bytes = 0;
    quint64 m_tickets = 0;
    // Last: closed before the files in flight go, whose hashes may still call back.
    QueuedRelay m_relay{this};
};

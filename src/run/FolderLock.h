#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QLockFile;
class QThread;

// The lock that lets one run at a time copy into an account folder: a lock file in the
// folder, held as long as its run is alive, however long that is. The lock file is
// written through to the disk, which takes tens of milliseconds when the disk is busy:
// it is taken on a thread of its own, and the answer comes back through the event loop. A run that
// finds the folder taken waits for it, looking again every half second, or ends at once when told
// not to wait. A lock of a run that is gone is taken over (QLockFile knows its process is
// not running); so is a lock file that is no lock at all (empty, garbled, a link) that no
// process holds, once it is seen so twice in a row. One that cannot be taken over (a
// folder, a link to nothing) ends the run at once, naming it. A folder where no lock can
// be made at all is copied into without one: its writes fail on their own.
class FolderLock : public QObject {
    Q_OBJECT
public:
    FolderLock(const QString &folder, bool wait, QObject *parent = nullptr);
    ~FolderLock() override;

    // Takes the folder, now or once it is free: taken() or busy() follows.
    void take();
    // Gives the folder back, or stops waiting for it: nothing follows.
    void release();

Q_SIGNALS:
    void taken();
    // The folder is another run's and the run does not wait, or its lock file cannot be
    // taken over: why, naming the folder or the file.
    void busy(const QString &why);
    // The folder is another run's and the run waits: a line that says so, with the
    // holder's process id.
    void waiting(const QString &line);
    // A line for the log: a lock file that was no lock was taken over.
    void logLine(const QString &line);

private:
    void tryTaking();
    void onAttempt();
    void takeOverInvalidLock();

    QString m_folder;
    bool m_wait;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QThread> m_attempt; // takes m_lock
    QTimer m_retry;
    bool m_released = false;
    bool m_waiting = false;
    bool m_invalidSeen = false; // the last look found a lock file that holds no lock
};

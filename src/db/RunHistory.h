#pragma once

#include "PendingJournal.h"
#include "base/ContentHash.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The history database for the length of one copy run: one connection for lookups,
// statements prepared once, the tables and indexes checked once at open, and new Photo
// rows added in batched transactions (a batch is due at 100 rows or a second after its
// first row). A due batch is written on a thread of its own, through a connection of its
// own, so that the calling thread never waits for the disk while the run goes on; one
// batch at a time, a batch falling due meanwhile waiting for the one being written. The
// result comes back to the calling thread through its event loop (or at the next batch
// due, or at commit()). The rows wait in memory and are written in one short transaction,
// so the file is locked against other programs only while a batch is written. The file is
// never created, and a file without the tables is never changed.
//
// A photo's row must never be lost once its file is in place, even when the process is
// killed between the rename and the commit. So before a finished file is renamed into
// place the run notes it as pending (a line appended to a journal of its own beside the
// database, handed to the system at once); the next open settles every journal whose
// history is no longer open: a pending photo whose file is there gets its row, and a
// temporary file left behind is removed. Rows that could not be committed (the file
// stayed locked, or a write failed) stay noted and are added by the next open the same
// way. Notes of committed rows leave the journal once none but those is left in it (it
// is then emptied in place), and at the latest when commit() returns.
//
// Another program's lock on the file is waited for at most `lockWaitMs` in all for the
// life of the object; once that time is spent, a statement that meets a lock fails at
// once. A write that fails so makes the history ReadOnly, a lookup that fails so makes
// it Unavailable. Lookups and the commits of this history's own batches take turns, so
// neither ever meets the other's lock: a lookup made while a batch is committed waits for
// that commit, without spending the waiting time.
class RunHistory : public QObject {
    Q_OBJECT
public:
    enum class State {
        ReadWrite,   // lookups and new rows
        ReadOnly,    // lookups only: the file (or its folder) cannot be written, or
                     // another program kept it locked against writing for too long
        Unavailable, // no usable history: missing, not a database, no tables, damaged,
                     // or locked against reading for too long
    };
    Q_ENUM(State)

    // Opens the history at `path`. A file locked by another program is waited for at
    // most `lockWaitMs` in all.
    explicit RunHistory(const QString &path, int lockWaitMs = 2000, QObject *parent = nullptr);
    // Commits what is still pending; a failure then is not signalled, so a run that
    // wants to know calls commit() first.
    ~RunHistory() override;

    // The state it opened in, then the state it fell to (stateChanged says when).
    State state() const;

    // Looks every address up at once, in a few statements, and keeps the answers: isKnown
    // then answers these addresses from memory while no other connection has committed to
    // the file (SQLite's data version tells); after that, an address the preload did not
    // find is looked up again, so rows that another run added count. A failure makes the
    // history Unavailable, as a lookup's does.
    void preload(const QStringList &addresses);

    // Whether the address was recorded before (by an earlier run or earlier in this one,
    // committed or not; in ReadOnly also the photos added in this run). nullopt when the
    // history cannot be read (the state is then Unavailable).
    std::optional<bool> isKnown(const QString &address);

    // Before the rename: `fileName` is where the photo's file is about to be, `tempName`
    // where it is now, `content` what it holds (none when it was not hashed). False when the note
    // could not be written; true without writing anything when new photos are not recorded at all
    // (the file or its folder cannot be written, or the history is Unavailable). Worth calling in
    // every state: a history that fell to ReadOnly because of a lock still takes notes, and the
    // next open then records those photos.
    bool notePending(const QString &address, const QString &albumKey, const QString &fileName,
                     const QString &tempName, const ContentDigest &content = {});
    // After the rename: the row joins the current batch, with the file's content when
    // it was hashed.
    void addPhoto(const QString &address, const QString &albumKey, const QString &fileName,
                  const ContentDigest &content = {});
    // The files of committed rows recorded with this content (the rows of this run's
    // batches not yet committed are not among them). Empty when there are none or the
    // history cannot tell.
    QStringList filesWithContent(const ContentDigest &content);
    // The rename did not happen: the address's notes are dropped.
    void dropPending(const QString &address);

    // The journal that kept parts of photos' bodies are noted in (PendingJournal::Part,
    // takePart): its notes stay when the history closes, and the next history opened on
    // the file takes them over. Null when the history takes no notes.
    PendingJournal *journal() const { return m_journal; }

    // Commits every row added so far before it returns: waits for the batch being written,
    // then writes the rest. False when the rows are not recorded: the state is not
    // ReadWrite (any more).
    bool commit();

Q_SIGNALS:
    // The history fell from the state it opened in (a lock held too long, a failed
    // write or read). Not emitted at open.
    void stateChanged(RunHistory::State state);
    // A batch of `rows` rows is committed: the rows are in the file for every connection.
    void committed(int rows);

private:
    class Private;
    std::unique_ptr<Private> d;
    PendingJournal *m_journal = nullptr; // d's, when it has one
};

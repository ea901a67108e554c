#pragma once

#include "base/ContentHash.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QLockFile>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The photos of an open history whose files are being (or have been) renamed into place
// but whose rows are not committed yet. Each open history keeps its own journal beside
// the database, "<database>-pending-<process>-<n>", one JSON object a line, every line
// handed to the system as it is written so that it survives the process being killed.
// A lock file beside the journal, held while the history is open, tells other processes
// that the journal is still in use. A journal whose lock nobody holds was left by a
// history that ended without committing (its process was killed, or the file stayed
// locked) and is settled by the next history opened on the database.
class PendingJournal {
public:
    // A photo's body cut off in a run that ended, kept for a later run to continue.
    struct Part {
        QByteArray validator; // what identified the body (an ETag or a Last-Modified)
        qint64 bytes = 0;     // the bytes kept
        qint64 total = -1;    // the whole body's length; -1 when it was not announced
    };

    // A photo being renamed into place: fileName and tempName. A kept part: tempName is
    // the file that holds it, fileName is empty.
    struct Note {
        QString address;
        QString albumKey;
        QString fileName;      // where the photo's file is renamed to
        QString tempName;      // where the photo's file is until then
        ContentDigest content; // what the file holds; none when it was not hashed
        std::optional<Part> part;
    };

    explicit PendingJournal(const QString &databasePath);
    // Removes the journal when no note is left in it; otherwise leaves it to be settled.
    ~PendingJournal();

    PendingJournal(const PendingJournal &) = delete;
    PendingJournal &operator=(const PendingJournal &) = delete;

    // Appends the note (the journal is made at the first one). False when it could not
    // be written.
    bool add(const Note &note);
    // Takes out every note of the addresses.
    void remove(const QStringList &addresses);
    // Takes out every note of the address, and gives its kept part's note; nullopt when
    // it has none.
    std::optional<Note> takePart(const QString &address);
    // Whether any note is a kept part's.
    bool holdsParts() const;

    // Hands the notes of every journal that no open history holds to `settle`, one
    // journal at a time, and removes each journal for which `settle` returns true.
    // A torn last line (the process was killed while writing it) is skipped.
    // Kept parts' notes are not handed over: they move into `keeper` (the open history's
    // journal), and a journal whose parts could not all be moved stays.
    static void settleAbandoned(const QString &databasePath, PendingJournal &keeper,
                                const std::function<bool(const QList<Note> &)> &settle);

private:
    bool start();
    void rewrite();

    QString m_path;
    QLockFile m_lock;
    QFile m_file;
    QList<Note> m_notes;
};

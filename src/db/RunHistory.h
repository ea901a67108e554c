#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// The history database for the length of one copy run: one connection, statements
// prepared once, the tables and indexes checked once at open, and new Photo rows added
// in batched transactions (committed every 100 rows or after a second, whichever comes
// first, and when the run ends). The file is never created here.
//
// A photo's row must never be lost once its file is in place, even when the process is
// killed between the rename and the commit. So before a finished file is renamed into
// place the run notes it as pending (a line appended to a small journal beside the
// database, written through to the system at once); the next open settles the journal:
// a pending photo whose file is there gets its row, and a temporary file left behind is
// removed.
class RunHistory : public QObject {
    Q_OBJECT
public:
    enum class State {
        ReadWrite,   // lookups and new rows
        ReadOnly,    // lookups only: the file (or its folder) cannot be written
        Unavailable, // no usable history: missing, locked for too long, damaged, no tables
    };

    // Opens the history at `path`. A file locked by another program is waited for at
    // most `lockWaitMs` in all.
    explicit RunHistory(const QString &path, int lockWaitMs = 2000, QObject *parent = nullptr);
    // Commits what is still pending.
    ~RunHistory() override;

    State state() const;

    // Whether the address was recorded before (by an earlier run or earlier in this one,
    // committed or not). nullopt when the history cannot be read.
    std::optional<bool> isKnown(const QString &address);

    // Before the rename: `fileName` is where the photo's file is about to be, `tempName`
    // where it is now. False when the note could not be written.
    bool notePending(const QString &address, const QString &albumKey, const QString &fileName,
                     const QString &tempName);
    // After the rename: the row joins the current batch.
    void addPhoto(const QString &address, const QString &albumKey, const QString &fileName);
    // The rename did not happen: the note is dropped.
    void dropPending(const QString &address);

    // Commits the current batch now. False when it could not be written.
    bool commit();

private:
    class Private;
    std::unique_ptr<Private> d;
};

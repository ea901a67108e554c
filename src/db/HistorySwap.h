#pragma once

#include <QString>

#include <functional>

// Puts one SQLite database's content into another file in place, through SQLite's own
// backup, so that connections open on that file (in this process or another) go on
// working with the new content: the file is never renamed or removed under them.
namespace HistorySwap {

// What a swap did.
enum class Outcome {
    Swapped,
    Busy,       // another connection held the file locked longer than the wait allowed
    Unreadable, // the file at `live` is there but is no database, or a damaged one
    Failed,     // the file could not be opened, read or written
};

// Copies the database at `source` into `live` (made when absent) under one exclusive
// lock, waiting at most `lockWaitMs` for another connection's lock. When `live` was
// there before and `kept` is not empty, its content is first copied to `kept` under the
// same lock, so no other connection can commit between the copy and the swap; `kept`
// replaces any earlier file there only once the swap is done. `whileLocked`, when given,
// runs between the two (while the lock is held). On any outcome but Swapped, `live` and
// `kept` are as they were and *why says why.
Outcome swap(const QString &source, const QString &live, const QString &kept, int lockWaitMs,
             QString *why, const std::function<void()> &whileLocked = {});

} // namespace HistorySwap

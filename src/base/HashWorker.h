#pragma once

#include "ContentHash.h"

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// One thread that hashes pieces of files for the thread that writes them, so that
// hashing does not hold the thread that receives the photos. Pieces of one file are
// hashed in the order they were handed over. At most QueueBytes wait at a time: a writer
// faster than the hash waits for it instead of piling up memory. The thread starts with
// the first piece and ends with the worker.
class HashWorker {
public:
    static constexpr qint64 QueueBytes = 4 * 1024 * 1024;

    HashWorker() = default;
    ~HashWorker();
    HashWorker(const HashWorker &) = delete;
    HashWorker &operator=(const HashWorker &) = delete;

    // Adds `piece` to `hash` after the pieces handed over for it before. `hash` must stay
    // until finish(hash) has returned.
    void hand(ContentHash &hash, QByteArray piece);
    // Returns once every piece handed over for `hash` has been added to it (and `done` of
    // whenFinished has returned).
    void finish(const ContentHash &hash);
    // Calls `done` on the worker's thread once every piece handed over for `hash` has been
    // added to it; false, without calling it, when none is waiting.
    bool whenFinished(const ContentHash &hash, std::function<void()> done);

private:
    struct Piece {
        ContentHash *hash;
        QByteArray bytes;
    };

    void work();
    bool holds(const ContentHash &hash) const;
    bool queues(const ContentHash &hash) const;
    std::vector<std::function<void()>> takeWaiting(const ContentHash &hash);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Piece> m_queue;
    std::vector<std::pair<const ContentHash *, std::function<void()>>> m_waiting;
    qint64 m_queued = 0;
    const ContentHash *m_hashing = nullptr;
    bool m_stopping = false;
    std::thread m_thread;
};

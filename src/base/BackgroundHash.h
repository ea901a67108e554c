#pragma once

#include "ContentHash.h"
#include "HashWorker.h"

#include <QByteArray>

#include <functional>
#include <memory>

// Hashes the bytes of one file as they pass: the first InlineBytes where they are added,
// so a small file costs no hand-over, and the rest in pieces on a worker's thread.
class BackgroundHash {
public:
    static constexpr qint64 InlineBytes = 64 * 1024;
    static constexpr qint64 PieceBytes = 64 * 1024;

    // Without a worker every byte is hashed where it is added.
    explicit BackgroundHash(std::shared_ptr<HashWorker> worker);
    ~BackgroundHash();
    BackgroundHash(const BackgroundHash &) = delete;
    BackgroundHash &operator=(const BackgroundHash &) = delete;

    void add(const char *data, qint64 length);
    // Forgets every byte added: the hash starts again from none.
    void restart();
    // The digest of every byte added, once the worker has hashed all it was handed.
    ContentDigest digest();
    // Calls `ready` on the worker's thread once digest() would not wait; false, without
    // calling it, when it would not wait now.
    bool whenDigested(std::function<void()> ready);

private:
    void handGathered();
    void finish();

    std::shared_ptr<HashWorker> m_worker;
    // Added to by this thread until the first piece is handed over, then by the worker
    // only, until finish() returns.
    ContentHash m_hash;
    qint64 m_inline = 0; // bytes hashed here, before any piece was handed over
    QByteArray m_gathered;
};

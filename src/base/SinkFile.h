#pragma once

#include "BackgroundHash.h"

#include <QFile>
#include <QString>

#include <memory>
#include <optional>

// A file that a transfer writes into, keeping the system's error number of its first
// failed write, flush or close: a full disk or an exhausted quota then tells itself
// apart from any other failure, whatever the language of the error text.
class SinkFile : public QFile {
public:
    using QFile::QFile;

    // Flushes and closes; false when that failed or an earlier write had.
    bool finish();
    // The error number of the first failure; 0 when nothing failed.
    int systemError() const { return m_errno; }
    // Whether the failure was the disk (or the user's quota on it) running out of room.
    bool outOfRoom() const;
    // The system's own words for the first failure; empty when nothing failed.
    QString reason() const;

    // Every byte written from now on is hashed, after the bytes the file holds already (a
    // part that is continued: read once, here); emptying the file starts the hash again.
    // Without a hash when those bytes cannot be read. The bytes past the first few are
    // hashed on `worker`'s thread; without one, here.
    void hashContent(std::shared_ptr<HashWorker> worker = {});
    bool resize(qint64 size) override;
    // The digest of the bytes written; none when they were not hashed.
    ContentDigest digest() { return m_hash ? m_hash->digest() : ContentDigest(); }
    // Calls `ready` on another thread once digest() would not wait; false, without calling
    // it, when digest() would not wait now.
    bool whenHashed(std::function<void()> ready)
    {
        return m_hash && m_hash->whenDigested(std::move(ready));
    }

protected:
    qint64 writeData(const char *data, qint64 length) override;

private:
    void keepError();

    int m_errno = 0;
    std::optional<BackgroundHash> m_hash;
};

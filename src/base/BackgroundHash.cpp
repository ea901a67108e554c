/*
 * Feeds one ContentHash from two threads in turn: the first InlineBytes are added here, and later
 * bytes are gathered into PieceBytes pieces for a HashWorker. digest, restart and the destructor
 * wait in finish() until the worker holds no piece of m_hash.
 */
#include "BackgroundHash.h"

#include <algorithm>
#include <utility>

BackgroundHash::BackgroundHash(std::shared_ptr<HashWorker> worker) : m_worker(std::move(worker)) {}

BackgroundHash::~BackgroundHash()
{
    // The worker must be done with m_hash before it goes.
    finish();
}

void BackgroundHash::add(const char *data, qint64 length)
{
    if (!m_worker) {
        m_hash.add(data, length);
        return;
    }
    // For example, a first add of 100 KiB hashes 64 KiB here and gathers the other 36 KiB, which
    // are handed over only when the piece fills or digest() asks.
    const qint64 here = std::min(length, InlineBytes - m_inline);
    if (here > 0) {
        m_hash.add(data, here);
        m_inline += here;
        data += here;
        length -= here;
    }
    while (length > 0) {
        if (m_gathered.isEmpty())
            m_gathered.reserve(PieceBytes);
        const qint64 taken = std::min(length, PieceBytes - m_gathered.size());
        m_gathered.append(data, taken);
        data += taken;
        length -= taken;
        if (m_gathered.size() == PieceBytes)
            handGathered();
    }
}

void BackgroundHash::restart()
{
    finish();
    m_hash = ContentHash();
    m_inline = 0;
}

ContentDigest BackgroundHash::digest()
{
    // A partly filled piece must go over first, or its bytes would be left out of the digest.
    handGathered();
    finish();
    return m_hash.digest();
}

bool BackgroundHash::whenDigested(std::function<void()> ready)
{
    if (!m_worker)
        return false;
    handGathered();
    return m_worker->whenFinished(m_hash, std::move(ready));
}

void BackgroundHash::handGathered()
{
    if (!m_gathered.isEmpty())
        m_worker->hand(m_hash, std::exchange(m_gathered, QByteArray()));
}

void BackgroundHash::finish()
{
    m_gathered.clear();
    if (m_worker)
        m_worker->finish(m_hash);
}

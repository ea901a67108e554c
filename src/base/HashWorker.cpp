#include "HashWorker.h"

#include <algorithm>

HashWorker::~HashWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void HashWorker::hand(ContentHash &hash, QByteArray piece)
{
    std::unique_lock lock(m_mutex);
    if (!m_thread.joinable())
        m_thread = std::thread([this] { work(); });
    m_changed.wait(lock, [this] { return m_queued < QueueBytes; });
    m_queued += piece.size();
    m_queue.push_back({&hash, std::move(piece)});
    lock.unlock();
    m_changed.notify_all();
}

void HashWorker::finish(const ContentHash &hash)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return !holds(hash); });
}

bool HashWorker::whenFinished(const ContentHash &hash, std::function<void()> done)
{
    std::lock_guard lock(m_mutex);
    if (!holds(hash))
        return false;
    m_waiting.emplace_back(&hash, std::move(done));
    return true;
}

bool HashWorker::holds(const ContentHash &hash) const
{
    return m_hashing == &hash || queues(hash);
}

bool HashWorker::queues(const ContentHash &hash) const
{
    return std::any_of(m_queue.begin(), m_queue.end(),
                       [&](const Piece &piece) { return piece.hash == &hash; });
}

// The calls waiting for `hash`, taken from the list.
std::vector<std::function<void()>> HashWorker::takeWaiting(const ContentHash &hash)
{
    std::vector<std::function<void()>> taken;
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if (it->first == &hash) {
            taken.push_back(std::move(it->second));
            it = m_waiting.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

void HashWorker::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        // Pieces still waiting when the worker goes belong to files no one waits for.
        if (m_stopping)
            return;
        Piece piece = std::move(m_queue.front());
        m_queue.pop_front();
        m_hashing = piece.hash;
        lock.unlock();
        piece.hash->add(piece.bytes.constData(), piece.bytes.size());
        const qint64 size = piece.bytes.size();
        piece.bytes = QByteArray();
        lock.lock();
        m_queued -= size;
        // Still marked as hashing while the calls run: whoever finishes this hash waits for
        // them. A call asked for while the lock was let go is taken on the next round, so
        // none is left behind once the mark goes.
        while (!queues(*piece.hash)) {
            const auto waiting = takeWaiting(*piece.hash);
            if (waiting.empty())
                break;
            lock.unlock();
            for (const auto &done : waiting)
                done();
            lock.lock();
        }
        m_hashing = nullptr;
        m_changed.notify_all();
    }
}

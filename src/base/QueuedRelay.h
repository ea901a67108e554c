#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

// Lets other threads queue calls to an object on its own thread for as long as the relay
// lives: a call made after the relay went is dropped, never sent to an object that is
// gone. The relay goes before the object's other members when it is its last member.
class QueuedRelay {
public:
    explicit QueuedRelay(QObject *receiver);
    ~QueuedRelay();
    QueuedRelay(const QueuedRelay &) = delete;
    QueuedRelay &operator=(const QueuedRelay &) = delete;

    // What any thread may call: queues `call` to run on the receiver's thread.
    std::function<void()> queued(std::function<void()> call) const;

private:
    struct State {
        std::mutex mutex;
        QObject *receiver = nullptr;
    };
    std::shared_ptr<State> m_state;
};

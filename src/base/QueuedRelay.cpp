/*
 * Each returned call holds the State, not the relay, so it may outlive it. Because the destructor
 * clears receiver under the mutex that the call also locks, no post can begin after the destructor
 * returns.
 */
#include "QueuedRelay.h"

#include <QMetaObject>

QueuedRelay::QueuedRelay(QObject *receiver) : m_state(std::make_shared<State>())
{
    m_state->receiver = receiver;
}

QueuedRelay::~QueuedRelay()
{
    std::lock_guard lock(m_state->mutex);
    m_state->receiver = nullptr;
}

std::function<void()> QueuedRelay::queued(std::function<void()> call) const
{
    return [state = m_state, call = std::move(call)] {
        std::lock_guard lock(state->mutex);
        if (state->receiver)
            QMetaObject::invokeMethod(state->receiver, call, Qt::QueuedConnection);
    };
}

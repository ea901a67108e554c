/*
 * Counts slots in use against a fixed limit of at least one; each give() emits freed.
 */
#include "RequestSlots.h"

RequestSlots::RequestSlots(int limit, QObject *parent) : QObject(parent), m_limit(qMax(1, limit)) {}

bool RequestSlots::take()
{
    if (m_used >= m_limit)
        return false;
    ++m_used;
    return true;
}

void RequestSlots::give()
{
    Q_ASSERT(m_used > 0);
    --m_used;
    Q_EMIT freed();
}

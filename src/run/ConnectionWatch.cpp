/*
 * Counts requests in a row that got neither a status nor a byte.
 */
#include "ConnectionWatch.h"

#include <QUrl>

ConnectionWatch::ConnectionWatch(QObject *parent) : QObject(parent) {}

void ConnectionWatch::note(const QString &address, const Transfer::Result &result)
{
    if (!result.refused.isEmpty())
        return;
    if (result.status != 0 || result.bytes > 0) {
        m_failures = 0;
        return;
    }
    // Equality fires lost once per streak; later empty replies keep counting without firing again.
    if (++m_failures == Limit)
        Q_EMIT lost(QUrl(address).host(), result.error);
}

#pragma once

#include "http/Transfer.h"

#include <QObject>
#include <QString>

// Tells a run that the site has gone away: Limit requests in a row that ended with
// nothing at all (no connection, no status, not a byte). Anything that arrives, an error
// status included, starts the count again.
class ConnectionWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int Limit = 10;

    explicit ConnectionWatch(QObject *parent = nullptr);

    // A request for the address ended so. A refused address was never asked for, and
    // does not count either way.
    void note(const QString &address, const Transfer::Result &result);

Q_SIGNALS:
    // The Limit-th request in a row got nothing: the host of the last one, and the
    // network's own reason for it.
    void lost(const QString &host, const QString &reason);

private:
    int m_failures = 0;
};

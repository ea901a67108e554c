#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class AlbumSite;
class Transfer;

// Looks for the originals of a run's photos: a status request for each photo's
// original address, with several in flight. Whatever order the answers come in, they
// are reported in list order, so the log reads the same at any number in flight.
class OriginalProbes : public QObject {
    Q_OBJECT
public:
    // Each photo's original is where its site says (AlbumSite::originalAddress); the
    // site outlives the probes.
    OriginalProbes(const AlbumSite &site, QStringList addresses, int jobs, int stallMs,
                   QObject *parent = nullptr);

    // Starts the probes; with no address at all, finished() comes at once.
    void start();

Q_SIGNALS:
    // The photo at `index` has an original at `address`; emitted in index order.
    void found(qsizetype index, const QString &address);
    // Every photo has its answer.
    void finished();

private:
    void startProbes();
    void onProbe(qsizetype index, Transfer *probe);
    void reportInOrder();

    const AlbumSite &m_site;
    QStringList m_addresses;
    int m_jobs;
    int m_stallMs;
    qsizetype m_started = 0;
    qsizetype m_reported = 0;
    int m_inFlight = 0;
    QList<int> m_answers; // per photo: 0 not yet answered, 1 found, -1 not found
};

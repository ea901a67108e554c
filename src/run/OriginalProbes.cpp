/*
 * Keeps at most m_jobs status requests in flight and starts the next one as each answer comes.
 * Answers land in m_answers at their own index. reportInOrder walks from m_reported up to the
 * first unanswered entry, so found follows index order. finished comes once all entries are
 * reported and none is in flight.
 */
#include "OriginalProbes.h"

#include "http/Transfer.h"
#include "site/AlbumSite.h"

OriginalProbes::OriginalProbes(const AlbumSite &site, QStringList addresses, int jobs, int stallMs,
                               QObject *parent)
    : QObject(parent), m_site(site), m_addresses(std::move(addresses)), m_jobs(jobs),
      m_stallMs(stallMs), m_answers(m_addresses.size(), 0)
{
}

void OriginalProbes::start()
{
    startProbes();
    // With no addresses nothing starts and no answer ever arrives, so finished is emitted from
    // here.
    if (m_inFlight == 0)
        reportInOrder();
}

void OriginalProbes::startProbes()
{
    while (m_inFlight < m_jobs && m_started < m_addresses.size()) {
        const qsizetype index = m_started++;
        auto *probe = Transfer::get(m_site.originalAddress(m_addresses[index]),
                                    Transfer::Kind::Status, nullptr, this);
        probe->setStallTimeout(m_stallMs);
        ++m_inFlight;
        // The captured index sends each answer to its own slot, whatever order the answers come
        // in.
        connect(probe, &Transfer::finished, this, [this, index, probe] { onProbe(index, probe); });
    }
}

// A probe whose status is anything but 200, none included, leaves the photo as it was.
void OriginalProbes::onProbe(qsizetype index, Transfer *probe)
{
    probe->deleteLater();
    --m_inFlight;
    const bool found = probe->result().complete && probe->result().status == 200;
    m_answers[index] = found ? 1 : -1;
    startProbes();
    reportInOrder();
}

void OriginalProbes::reportInOrder()
{
    // With answers [1, 0, -1], found(0) is emitted and the walk stops at 1; once 1 answers, 1 and
    // 2 are reported together.
    while (m_reported < m_addresses.size() && m_answers[m_reported] != 0) {
        const qsizetype index = m_reported++;
        if (m_answers[index] > 0)
            Q_EMIT found(index, m_site.originalAddress(m_addresses[index]));
    }
    if (m_reported == m_addresses.size() && m_inFlight == 0)
        Q_EMIT finished();
}

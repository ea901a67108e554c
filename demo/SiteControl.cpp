/*
 * Lets a test steer the demo site and inspect what it received. record stamps each request and
 * stores it as JSON, and answer serves that log and accepts fault rules over plain HTTP routes.
 * Request handlers call takeFault with the address being served and get a copy of the first
 * matching rule, stamped with the current generation. wait then sleeps in short slices and gives
 * up once stop is called or clearFaults bumps the generation. One mutex guards the rule list and
 * the request log.
 */
#include "SiteControl.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QThread>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

constexpr int WaitSliceMs = 20;

std::optional<SiteControl::Fault::Kind> kindNamed(const QString &name)
{
    using Kind = SiteControl::Fault::Kind;
    if (name == u"delay")
        return Kind::Delay;
    if (name == u"cut")
        return Kind::Cut;
    if (name == u"stall")
        return Kind::Stall;
    if (name == u"status")
        return Kind::Status;
    return std::nullopt;
}

SiteReply plain(const QByteArray &text, int status = 200)
{
    SiteReply reply = SiteReply::File(text + '\n', "text/plain; charset=utf-8");
    reply.status = status;
    return reply;
}

QJsonObject toJson(const SiteControl::Request &request)
{
    QJsonArray headers;
    for (const auto &[name, value] : request.headers)
        headers.append(QJsonArray{QString::fromLatin1(name), QString::fromLatin1(value)});
    return QJsonObject{
        {u"method"_s, QString::fromLatin1(request.method)},
        {u"target"_s, QString::fromLatin1(request.target)},
        {u"address"_s, request.address},
        {u"headers"_s, headers},
        {u"body"_s, QString::fromLatin1(request.body.toBase64())},
        {u"ms"_s, request.ms},
    };
}

} // namespace

bool SiteControl::Fault::matches(const QString &requestAddress) const
{
    // A spent rule never matches again; a negative count never runs out, since takeFault only
    // lowers positive counts.
    if (times == 0)
        return false;
    return partial ? requestAddress.contains(address) : requestAddress == address;
}

void SiteControl::record(const Request &request)
{
    SiteControl::Request stamped = request;
    // The stamp, in milliseconds since the epoch, replaces any time the caller set.
    stamped.ms = QDateTime::currentMSecsSinceEpoch();
    QMutexLocker locker(&m_mutex);
    m_requests.append(toJson(stamped));
}

std::optional<SiteControl::Fault> SiteControl::takeFault(const QString &address)
{
    QMutexLocker locker(&m_mutex);
    // Rules are tried in the order they were added, and the first match is used even when later
    // ones also match.
    for (Fault &fault : m_faults) {
        if (fault.matches(address)) {
            if (fault.times > 0)
                --fault.times;
            Fault taken = fault;
            // The copy carries the generation current at this moment, so a later clearFaults makes
            // wait on it return false.
            taken.generation = m_generation;
            return taken;
        }
    }
    return std::nullopt;
}

SiteReply SiteControl::answer(const QString &path)
{
    const qsizetype mark = path.indexOf(u'?');
    const QString route = path.left(mark);
    const QString query = mark < 0 ? QString() : path.mid(mark + 1);
    if (route == u"/faults")
        return addFault(query);
    if (route == u"/faults/clear") {
        clearFaults();
        return plain("ok");
    }
    if (route == u"/requests") {
        // The lock is held while the log is serialized, so record cannot change it midway.
        QMutexLocker locker(&m_mutex);
        SiteReply reply = SiteReply::File(QJsonDocument(m_requests).toJson(QJsonDocument::Compact),
                                          "application/json");
        return reply;
    }
    if (route == u"/requests/clear") {
        clearRequests();
        return plain("ok");
    }
    if (route == u"/reset") {
        clearFaults();
        clearRequests();
        return plain("ok");
    }
    return plain("unknown control request", 404);
}

// /faults?address=...|contains=...&kind=delay|cut|stall|status[&ms=][&bytes=][&status=]
// [&retryAfter=][&times=]
SiteReply SiteControl::addFault(const QString &query)
{
    const QUrlQuery items(query);
    const auto value = [&](const QString &key) {
        return items.queryItemValue(key, QUrl::FullyDecoded);
    };
    Fault fault;
    // When both contains and address are given, contains wins:
    // "contains=thumbs&kind=cut&bytes=100&times=2" matches any address holding "thumbs", for two
    // requests.
    fault.partial = items.hasQueryItem(u"contains"_s);
    fault.address = value(fault.partial ? u"contains"_s : u"address"_s);
    const std::optional<Fault::Kind> kind = kindNamed(value(u"kind"_s));
    if (fault.address.isEmpty() || !kind)
        return plain("a fault needs an address (or contains) and a kind", 400);
    fault.kind = *kind;
    // Absent parameters keep the Fault defaults, and a non-numeric value becomes 0.
    if (items.hasQueryItem(u"ms"_s))
        fault.milliseconds = value(u"ms"_s).toInt();
    if (items.hasQueryItem(u"bytes"_s))
        fault.bytes = value(u"bytes"_s).toLongLong();
    if (items.hasQueryItem(u"status"_s))
        fault.status = value(u"status"_s).toInt();
    if (items.hasQueryItem(u"retryAfter"_s))
        fault.retryAfter = value(u"retryAfter"_s).toInt();
    if (items.hasQueryItem(u"times"_s))
        fault.times = value(u"times"_s).toInt();
    QMutexLocker locker(&m_mutex);
    m_faults.append(fault);
    return plain("ok");
}

void SiteControl::clearFaults()
{
    QMutexLocker locker(&m_mutex);
    m_faults.clear();
    ++m_generation;
}

void SiteControl::clearRequests()
{
    QMutexLocker locker(&m_mutex);
    m_requests = QJsonArray();
}

bool SiteControl::wait(const Fault &fault, int milliseconds) const
{
    const int generation = fault.generation;
    QElapsedTimer timer;
    timer.start();
    // A limit of zero or less waits until a stop or a clear. Otherwise, true means the full time
    // passed and false means the wait was cut short.
    while (milliseconds <= 0 || timer.elapsed() < milliseconds) {
        if (m_stopping || m_generation != generation)
            return false;
        // Sleeping in 20 ms slices bounds how long a stop or clear takes to be noticed.
        QThread::msleep(WaitSliceMs);
    }
    return true;
}

void SiteControl::stop()
{
    m_stopping = true;
}

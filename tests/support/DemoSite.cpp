/*
 * Drives the pixhaven-demo-site process for end-to-end tests. The constructor starts it on port 0,
 * reads its address from the first output line, and points http_proxy at it; the destructor stops
 * it and restores the variable. Every other call goes through control(), which sends a raw
 * HTTP/1.1 GET for the control host over a fresh QTcpSocket to the same port. It blocks until the
 * server closes the connection. requests() parses the JSON log that control returns, and addFault
 * encodes each Fault field as a query parameter.
 */
#include "DemoSite.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <csignal>
#include <sys/prctl.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int StartTimeoutMs = 30000;
constexpr int ControlTimeoutMs = 30000;
constexpr int StopTimeoutMs = 30000;
// The host name of control requests; the site tells them apart from album traffic by it.
const QString ControlHost = u"control.demo.test"_s;

QString kindName(DemoSite::Fault::Kind kind)
{
    switch (kind) {
    case DemoSite::Fault::Kind::Delay:
        return u"delay"_s;
    case DemoSite::Fault::Kind::Cut:
        return u"cut"_s;
    case DemoSite::Fault::Kind::Stall:
        return u"stall"_s;
    case DemoSite::Fault::Kind::Status:
        return u"status"_s;
    }
    // Reached only for a value outside the enum; the site then gets an empty kind.
    return QString();
}

DemoSite::Request requestFromJson(const QJsonObject &object)
{
    DemoSite::Request request;
    // Missing fields give empty values or zero.
    request.method = object.value(u"method"_s).toString().toLatin1();
    request.target = object.value(u"target"_s).toString().toLatin1();
    request.address = object.value(u"address"_s).toString();
    for (const QJsonValue &pair : object.value(u"headers"_s).toArray()) {
        const QJsonArray nameAndValue = pair.toArray();
        // Each header is a two-element JSON array [name, value].
        request.headers.append(
            {nameAndValue.at(0).toString().toLatin1(), nameAndValue.at(1).toString().toLatin1()});
    }
    // The body travels as base64 so that binary bytes survive JSON.
    request.body = QByteArray::fromBase64(object.value(u"body"_s).toString().toLatin1());
    // JSON numbers are doubles, so the time is read as one and truncated.
    request.ms = qint64(object.value(u"ms"_s).toDouble());
    return request;
}

// Reads the whole reply of a connection that the server closes after answering.
QByteArray readToEnd(QTcpSocket &socket)
{
    QByteArray reply;
    const QDeadlineTimer deadline(ControlTimeoutMs);
    // A failed wait does not end the loop; only a closed connection or the deadline does. The last
    // readAll takes bytes that came with the close.
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        if (socket.waitForReadyRead(int(deadline.remainingTime())))
            reply += socket.readAll();
    }
    return reply + socket.readAll();
}

} // namespace

QByteArray DemoSite::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        // The first header with a matching name wins.
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return QByteArray();
}

DemoSite::Fault DemoSite::Fault::delayed(const QString &address, int milliseconds)
{
    // Designated initializers leave the other fields at their defaults, for example times -1,
    // which spoils every request.
    return {.kind = Kind::Delay, .address = address, .milliseconds = milliseconds};
}

DemoSite::Fault DemoSite::Fault::cutOff(const QString &address, qint64 bytes)
{
    return {.kind = Kind::Cut, .address = address, .bytes = bytes};
}

DemoSite::Fault DemoSite::Fault::stalled(const QString &address, qint64 bytes, int milliseconds)
{
    return {.kind = Kind::Stall, .address = address, .milliseconds = milliseconds, .bytes = bytes};
}

DemoSite::Fault DemoSite::Fault::failing(const QString &address, int status)
{
    return {.kind = Kind::Status, .address = address, .status = status};
}

DemoSite::DemoSite(const QStringList &extraArguments)
{
    // The site's standard error goes to the test's; standard output stays readable for the address
    // line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that crashes must not leave the site running (and holding its output).
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Port 0 lets the site choose a free port, which it reports on its first line.
    m_process.start(QStringLiteral(PIXHAVEN_DEMO_SITE),
                    QStringList{u"--port"_s, u"0"_s} + extraArguments);
    const QDeadlineTimer deadline(StartTimeoutMs);
    // Waits for a whole line, the deadline, or the site's exit, whichever comes first.
    while (!m_process.canReadLine() && !deadline.hasExpired() &&
           m_process.state() != QProcess::NotRunning)
        m_process.waitForReadyRead(int(deadline.remainingTime()));
    const QString line = QString::fromLatin1(m_process.readLine()).trimmed();
    // Otherwise m_address stays empty: isRunning is false, control returns at once, and the
    // destructor leaves http_proxy alone.
    if (!line.startsWith(u"http://127.0.0.1:"_s))
        return;
    m_address = line;
    // Whether the variable was set at all is kept, so the destructor can unset it instead of
    // setting it empty.
    m_proxyWasSet = qEnvironmentVariableIsSet("http_proxy");
    m_previousProxy = qgetenv("http_proxy");
    qputenv("http_proxy", m_address.toLatin1());
}

DemoSite::~DemoSite()
{
    if (m_process.state() != QProcess::NotRunning)
        stop();
    if (m_address.isEmpty())
        return;
    if (m_proxyWasSet)
        qputenv("http_proxy", m_previousProxy);
    else
        qunsetenv("http_proxy");
}

bool DemoSite::isRunning() const
{
    return !m_address.isEmpty() && m_process.state() == QProcess::Running;
}

quint16 DemoSite::port() const
{
    return quint16(m_address.section(u':', -1).toUInt());
}

QList<DemoSite::Request> DemoSite::requests() const
{
    bool ok = false;
    // ok is not checked: a failed request gives an empty body, which parses to an empty array and
    // so an empty list.
    const QByteArray json = control(u"/requests"_s, &ok);
    QList<Request> requests;
    for (const QJsonValue &value : QJsonDocument::fromJson(json).array())
        requests.append(requestFromJson(value.toObject()));
    return requests;
}

bool DemoSite::waitForRequests(const QString &text, int count) const
{
    // Polls every 20 ms, fetching the whole log each time, until enough matches arrive or a minute
    // passes.
    const QDeadlineTimer deadline(60 * 1000);
    while (!deadline.hasExpired()) {
        const QList<Request> received = requests();
        const auto seen =
            std::count_if(received.cbegin(), received.cend(),
                          [&text](const Request &r) { return r.address.contains(text); });
        if (seen >= count)
            return true;
        QThread::msleep(20);
    }
    return false;
}

bool DemoSite::clearRequests()
{
    bool ok = false;
    control(u"/requests/clear"_s, &ok);
    return ok;
}

bool DemoSite::addFault(const Fault &fault)
{
    // partial sends the key "contains" instead of "address"; every field is sent, defaults
    // included.
    const QList<std::pair<QString, QString>> fields = {
        {fault.partial ? u"contains"_s : u"address"_s, fault.address},
        {u"kind"_s, kindName(fault.kind)},
        {u"ms"_s, QString::number(fault.milliseconds)},
        {u"bytes"_s, QString::number(fault.bytes)},
        {u"status"_s, QString::number(fault.status)},
        {u"retryAfter"_s, QString::number(fault.retryAfter)},
        {u"times"_s, QString::number(fault.times)},
    };
    QStringList query;
    for (const auto &[key, value] : fields)
        query.append(key + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value)));
    bool ok = false;
    control(u"/faults?"_s + query.join(u'&'), &ok);
    return ok;
}

bool DemoSite::clearFaults()
{
    bool ok = false;
    control(u"/faults/clear"_s, &ok);
    return ok;
}

bool DemoSite::reset()
{
    bool ok = false;
    control(u"/reset"_s, &ok);
    return ok;
}

bool DemoSite::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return false;
    m_process.terminate();
    // If the site has not ended 30 s after SIGTERM, it is killed and the result is false.
    if (!m_process.waitForFinished(StopTimeoutMs)) {
        m_process.kill();
        m_process.waitForFinished();
        return false;
    }
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

QByteArray DemoSite::control(const QString &pathAndQuery, bool *ok) const
{
    *ok = false;
    if (m_address.isEmpty())
        return QByteArray();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port());
    if (!socket.waitForConnected(ControlTimeoutMs))
        return QByteArray();
    // The absolute URL in the request line makes this a proxy request. "Connection: close" lets
    // readToEnd finish when the server closes.
    socket.write("GET http://" + ControlHost.toLatin1() + pathAndQuery.toLatin1() +
                 " HTTP/1.1\r\nHost: " + ControlHost.toLatin1() + "\r\nConnection: close\r\n\r\n");
    const QByteArray reply = readToEnd(socket);
    const qsizetype headerEnd = reply.indexOf("\r\n\r\n");
    *ok = reply.startsWith("HTTP/1.1 200 ") && headerEnd >= 0;
    return headerEnd < 0 ? QByteArray() : reply.mid(headerEnd + 4);
}

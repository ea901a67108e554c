#include "TestServer.h"

#include <httplib.h>

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

QByteArray toBytes(const std::string &text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toStd(const QByteArray &bytes)
{
    return bytes.toStdString();
}

// Host and path of the request: from an absolute target ("http://host/path") when the
// request came to a proxy, else from the Host header and the target.
std::pair<QByteArray, QByteArray> splitTarget(const QByteArray &target,
                                              const QByteArray &hostHeader)
{
    static const QByteArray Scheme = "http://";
    if (!target.startsWith(Scheme))
        return {hostHeader, target};
    const qsizetype slash = target.indexOf('/', Scheme.size());
    if (slash < 0)
        return {target.mid(Scheme.size()), "/"};
    return {target.mid(Scheme.size(), slash - Scheme.size()), target.mid(slash)};
}

// cpp-httplib compresses text replies for a client that accepts gzip, which would
// change the bytes and pieces on the wire. The header is kept from it under this name
// and recorded under its own.
const std::string HiddenAcceptEncoding = "X-TestServer-Accept-Encoding";

httplib::Server::HandlerResponse hideAcceptEncoding(const httplib::Request &request,
                                                    httplib::Response &)
{
    // The request is the server's own, mutable object, handed on as const.
    auto &headers = const_cast<httplib::Request &>(request).headers;
    auto [first, last] = headers.equal_range("Accept-Encoding");
    std::vector<std::string> values;
    for (auto it = first; it != last; ++it)
        values.push_back(it->second);
    headers.erase(first, last);
    for (const std::string &value : values)
        headers.emplace(HiddenAcceptEncoding, value);
    return httplib::Server::HandlerResponse::Unhandled;
}

} // namespace

QByteArray TestServer::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

TestServer::Reply TestServer::Reply::page(const QByteArray &body, int status)
{
    Reply reply;
    reply.body = body;
    reply.status = status;
    return reply;
}

TestServer::Reply TestServer::Reply::redirect(const QByteArray &location, int status)
{
    Reply reply;
    reply.status = status;
    reply.headers.append({"Location", location});
    return reply;
}

struct TestServer::State {
    httplib::Server server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    std::condition_variable stopping;
    bool stopped = false;
    std::map<QByteArray, Reply> replies;
    Handler handler;
    QList<Request> requests;

    // Waits the given time, or until the server stops; Forever waits for the stop.
    // False when the server is stopping.
    bool wait(int milliseconds)
    {
        std::unique_lock lock(mutex);
        if (milliseconds == Forever)
            stopping.wait(lock, [this] { return stopped; });
        else
            stopping.wait_for(lock, std::chrono::milliseconds(milliseconds),
                              [this] { return stopped; });
        return !stopped;
    }

    Reply record(const httplib::Request &incoming)
    {
        Request request;
        request.method = toBytes(incoming.method);
        request.target = toBytes(incoming.target);
        for (const auto &[name, value] : incoming.headers) {
            const QByteArray recorded =
                name == HiddenAcceptEncoding ? QByteArray("Accept-Encoding") : toBytes(name);
            request.headers.append({recorded, toBytes(value)});
        }
        request.body = toBytes(incoming.body);
        std::tie(request.host, request.path) = splitTarget(request.target, request.header("Host"));

        Handler answer;
        {
            std::lock_guard lock(mutex);
            requests.append(request);
            const auto known = replies.find(request.location());
            if (known != replies.end())
                return known->second;
            answer = handler;
        }
        return answer ? answer(request) : Reply::page("not found", 404);
    }

    void serve(const httplib::Request &incoming, httplib::Response &response)
    {
        // The library would answer a Range itself, cutting the body and the status: a
        // reply here goes out as the test made it. (The request is the library's own
        // object, handed over as const.)
        const_cast<httplib::Request &>(incoming).ranges.clear();
        const Reply reply = record(incoming);
        if (reply.delayMs != 0 && !wait(reply.delayMs))
            return;
        response.status = reply.status;
        for (const auto &[name, value] : reply.headers)
            response.set_header(toStd(name), toStd(value));
        const std::string type = toStd(reply.contentType);
        if (reply.chunkSize > 0)
            response.set_chunked_content_provider(type, chunkedProvider(reply));
        else if (reply.cutAfter >= 0 || reply.stallAfter >= 0)
            response.set_content_provider(static_cast<size_t>(reply.body.size()), type,
                                          faultyProvider(reply));
        else
            response.set_content(toStd(reply.body), type);
    }

    // Where the body stops short: the cut or the stall, or its end.
    static qsizetype faultOffset(const Reply &reply)
    {
        if (reply.cutAfter >= 0)
            return std::min(reply.cutAfter, reply.body.size());
        if (reply.stallAfter >= 0)
            return std::min(reply.stallAfter, reply.body.size());
        return reply.body.size();
    }

    // Sends the next piece of the body from the offset. False ends the connection: at
    // the cut, at the stall once the server stops, or when the client went away.
    bool sendPiece(const Reply &reply, size_t offset, httplib::DataSink &sink)
    {
        const auto at = static_cast<qsizetype>(offset);
        const qsizetype faultAt = faultOffset(reply);
        if (at >= faultAt && faultAt < reply.body.size()) {
            if (reply.stallAfter >= 0)
                wait(Forever);
            return false;
        }
        if (at > 0 && reply.chunkDelayMs > 0 && !wait(reply.chunkDelayMs))
            return false;
        const qsizetype size = reply.chunkSize > 0 ? reply.chunkSize : faultAt - at;
        const qsizetype length = std::min(size, faultAt - at);
        return sink.write(reply.body.constData() + at, static_cast<size_t>(length));
    }

    httplib::ContentProvider faultyProvider(const Reply &reply)
    {
        return [this, reply](size_t offset, size_t, httplib::DataSink &sink) {
            return sendPiece(reply, offset, sink);
        };
    }

    httplib::ContentProviderWithoutLength chunkedProvider(const Reply &reply)
    {
        return [this, reply](size_t offset, httplib::DataSink &sink) {
            if (static_cast<qsizetype>(offset) >= reply.body.size()) {
                sink.done();
                return true;
            }
            return sendPiece(reply, offset, sink);
        };
    }
};

TestServer::TestServer() : m_state(std::make_unique<State>())
{
    State &state = *m_state;
    state.server.new_task_queue = [] { return new httplib::ThreadPool(16); };
    state.server.set_keep_alive_max_count(1);
    const auto serve = [&state](const httplib::Request &request, httplib::Response &response) {
        state.serve(request, response);
    };
    state.server.set_pre_routing_handler(hideAcceptEncoding);
    state.server.Get(".*", serve);
    state.server.Post(".*", serve);
    state.port = state.server.bind_to_any_port("127.0.0.1");
    if (state.port <= 0)
        qFatal("TestServer: cannot listen on 127.0.0.1");
    state.thread = std::thread([&state] { state.server.listen_after_bind(); });
}

TestServer::~TestServer()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopped = true;
    }
    m_state->stopping.notify_all();
    m_state->server.stop();
    m_state->thread.join();
}

quint16 TestServer::port() const
{
    return static_cast<quint16>(m_state->port);
}

QString TestServer::origin() const
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(m_state->port);
}

void TestServer::setReply(const QByteArray &location, const Reply &reply)
{
    std::lock_guard lock(m_state->mutex);
    m_state->replies[location] = reply;
}

void TestServer::setHandler(Handler handler)
{
    std::lock_guard lock(m_state->mutex);
    m_state->handler = std::move(handler);
}

void TestServer::reset()
{
    std::lock_guard lock(m_state->mutex);
    m_state->replies.clear();
    m_state->handler = nullptr;
    m_state->requests.clear();
}

QList<TestServer::Request> TestServer::requests() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->requests;
}

TestServer::ProxyScope::ProxyScope(const TestServer &server) : ProxyScope(server.origin()) {}

TestServer::ProxyScope::ProxyScope(const QString &proxy)
    : m_previous(qgetenv("http_proxy")), m_wasSet(qEnvironmentVariableIsSet("http_proxy"))
{
    qputenv("http_proxy", proxy.toLatin1());
}

TestServer::ProxyScope::~ProxyScope()
{
    if (m_wasSet)
        qputenv("http_proxy", m_previous);
    else
        qunsetenv("http_proxy");
}

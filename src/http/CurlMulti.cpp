#include "CurlMulti.h"

#include "CurlLibrary.h"
#include "CurlReply.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <poll.h>

namespace {

// CURL_CSELECT_ERR when the socket has an error pending; a notifier only says that
// something happened. poll() looks without taking the error, which libcurl reads itself.
int pendingError(curl_socket_t socket)
{
    pollfd probe{socket, 0, 0};
    return ::poll(&probe, 1, 0) > 0 && (probe.revents & (POLLERR | POLLNVAL)) ? CURL_CSELECT_ERR
                                                                              : 0;
}

} // namespace

CurlMulti *CurlMulti::instance()
{
    static QPointer<CurlMulti> multi;
    if (!CurlLibrary::isReady())
        qFatal("A request was made before libcurl was made ready (CurlLibrary in main)");
    if (!multi && QCoreApplication::instance())
        multi = new CurlMulti(QCoreApplication::instance());
    return multi;
}

CurlMulti::CurlMulti(QObject *parent) : QObject(parent), m_multi(curl_multi_init())
{
    // Without these no request could ever run.
    if (!m_multi ||
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket) != CURLM_OK ||
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this) != CURLM_OK ||
        curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer) != CURLM_OK ||
        curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this) != CURLM_OK)
        qFatal("libcurl could not make its multi handle ready");
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

// The replies, its children, go first: each takes its handle out of the multi handle.
CurlMulti::~CurlMulti()
{
    qDeleteAll(findChildren<CurlReply *>(Qt::FindDirectChildrenOnly));
    for (CURL *easy : std::as_const(m_spare))
        curl_easy_cleanup(easy);
    curl_multi_cleanup(m_multi);
    curl_slist_free_all(m_resolved);
}

void CurlMulti::resolveAs(const QByteArray &entry)
{
    m_resolved = curl_slist_append(m_resolved, entry.constData());
}

CURL *CurlMulti::takeHandle()
{
    return m_spare.isEmpty() ? curl_easy_init() : m_spare.takeLast();
}

// A few handles are kept, as many as usually run at once: making one costs more than the
// rest of a small photo's request.
void CurlMulti::giveBack(CURL *easy)
{
    constexpr qsizetype KeptHandles = 16;
    if (m_spare.size() >= KeptHandles) {
        curl_easy_cleanup(easy);
        return;
    }
    curl_easy_reset(easy);
    m_spare.append(easy);
}

QString CurlMulti::add(CurlReply *reply)
{
    const CURLMcode code = curl_multi_add_handle(m_multi, reply->handle());
    return code == CURLM_OK ? QString() : QString::fromUtf8(curl_multi_strerror(code));
}

// libcurl takes a handle that is not in the multi handle as already removed.
void CurlMulti::remove(CurlReply *reply)
{
    m_news.removeOne(reply);
    curl_multi_remove_handle(m_multi, reply->handle());
}

void CurlMulti::tell(CurlReply *reply)
{
    if (!m_news.contains(reply))
        m_news.append(reply);
    if (m_acting || m_deliveryQueued)
        return;
    m_deliveryQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_deliveryQueued = false;
            deliver();
        },
        Qt::QueuedConnection);
}

int CurlMulti::onSocket(CURL *, curl_socket_t socket, int what, void *self, void *)
{
    static_cast<CurlMulti *>(self)->watch(socket, what);
    return 0;
}

int CurlMulti::onTimer(CURLM *, long milliseconds, void *self)
{
    QTimer &timer = static_cast<CurlMulti *>(self)->m_timer;
    if (milliseconds < 0)
        timer.stop();
    else
        timer.start(int(qMin<long>(milliseconds, 24L * 3600 * 1000)));
    return 0;
}

// A socket that libcurl no longer watches (an idle connection kept for the next request
// too) keeps its notifiers, disabled: they are enabled again when libcurl watches that
// socket again, or the next socket the system gives the same number. A disabled notifier
// watches nothing, so it never stands in the way of another one for that number.
void CurlMulti::watch(curl_socket_t socket, int what)
{
    Watch &watch = m_sockets[socket];
    enable(watch.read, socket, true, what & CURL_POLL_IN);
    enable(watch.write, socket, false, what & CURL_POLL_OUT);
}

void CurlMulti::enable(QSocketNotifier *&notifier, curl_socket_t socket, bool readable, bool wanted)
{
    if (!notifier && wanted) {
        notifier = new QSocketNotifier(
            socket, readable ? QSocketNotifier::Read : QSocketNotifier::Write, this);
        const int events = readable ? CURL_CSELECT_IN : CURL_CSELECT_OUT;
        connect(notifier, &QSocketNotifier::activated, this,
                [this, socket, events] { act(socket, events | pendingError(socket)); });
    }
    if (notifier)
        notifier->setEnabled(wanted);
}

// Only the event loop calls this, and nothing that libcurl calls back reaches the event
// loop, so libcurl is never entered twice; a listener's own event loop may call it while
// news is delivered, when libcurl is not at work. A socket libcurl no longer knows (its
// connection was closed meanwhile) is no failure of the transfers.
void CurlMulti::act(curl_socket_t socket, int events)
{
    Q_ASSERT(!m_acting);
    m_acting = true;
    int running = 0;
    const CURLMcode code = curl_multi_socket_action(m_multi, socket, events, &running);
    if (code != CURLM_OK && code != CURLM_BAD_SOCKET)
        failRunning(QString::fromUtf8(curl_multi_strerror(code)));
    collectEnded();
    m_acting = false;
    deliver();
}

void CurlMulti::failRunning(const QString &why)
{
    for (CurlReply *reply : findChildren<CurlReply *>(Qt::FindDirectChildrenOnly))
        reply->fail(why);
}

// A handle that is done leaves the multi handle before its reply hears of it, so the
// reply may follow a redirect with it or go.
void CurlMulti::collectEnded()
{
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL *easy = message->easy_handle;
        const CURLcode code = message->data.result;
        CurlReply *reply = nullptr;
        curl_multi_remove_handle(m_multi, easy);
        if (curl_easy_getinfo(easy, CURLINFO_PRIVATE, &reply) == CURLE_OK && reply)
            reply->ended(code);
    }
}

// A listener may end any reply, or start one, while it hears its news. One that runs an
// event loop of its own meanwhile may be delivered to from inside it: the others' news
// goes out there, its own reply's waits until it has returned (CurlReply::deliverNews).
void CurlMulti::deliver()
{
    while (!m_news.isEmpty())
        m_news.takeFirst()->deliverNews();
}

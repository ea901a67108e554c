#include "CurlMulti.h"

#include "CurlReply.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

CurlMulti *CurlMulti::Instance()
{
    static QPointer<CurlMulti> multi;
    if (!multi && QCoreApplication::instance())
        multi = new CurlMulti(QCoreApplication::instance());
    return multi;
}

CurlMulti::CurlMulti(QObject *parent) : QObject(parent)
{
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    Q_UNUSED(ready);
    m_multi = curl_multi_init();
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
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

void CurlMulti::add(CurlReply *reply)
{
    curl_multi_add_handle(m_multi, reply->handle());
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
    if (m_working || m_deliveryQueued)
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
                [this, socket, events] { act(socket, events); });
    }
    if (notifier)
        notifier->setEnabled(wanted);
}

void CurlMulti::act(curl_socket_t socket, int events)
{
    m_working = true;
    int running = 0;
    curl_multi_socket_action(m_multi, socket, events, &running);
    collectEnded();
    deliver();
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
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &reply);
        curl_multi_remove_handle(m_multi, easy);
        reply->ended(code);
    }
}

// A listener may end any reply, or start one, while it hears its news.
void CurlMulti::deliver()
{
    m_working = true;
    while (!m_news.isEmpty())
        m_news.takeFirst()->deliverNews();
    m_working = false;
}

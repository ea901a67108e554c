/*
 * Runs one HTTP request and gathers its Result. A page body is kept in memory, a file is streamed
 * to a sink with its first bytes kept as head, and a status-only request keeps just the status.
 * begin checks the address, and later each redirect, before anything goes out. It then arms a
 * single-shot stall timer, restarted by every signal of the reply, and a repeating period timer
 * for the low-speed rule. Every ending but abort() goes through end(), which m_ended lets run
 * once; end drops the reply and emits finished. abort() and the destructor drop the reply without
 * emitting it.
 */
#include "Transfer.h"

#include "http/AddressCheck.h"
#include "http/HttpFun.h"

#include <QIODevice>
#include <QNetworkReply>

namespace {

constexpr qsizetype HeadBytes = 16;

} // namespace

Transfer *Transfer::Get(const QString &address, Kind kind, QIODevice *sink, QObject *parent)
{
    auto *transfer = new Transfer(kind, sink, parent);
    // The lambda holds address by reference; begin calls it before Get returns, while the
    // reference is still valid.
    transfer->begin(address, [&address] { return HttpFun::StartGet(address); });
    return transfer;
}

Transfer *Transfer::PostAlbumPassword(const QString &address, const QString &password,
                                      QObject *parent)
{
    auto *transfer = new Transfer(Kind::Page, nullptr, parent);
    transfer->begin(address, [&] { return HttpFun::StartAlbumPasswordPost(address, password); });
    return transfer;
}

Transfer::Transfer(Kind kind, QIODevice *sink, QObject *parent)
    : QObject(parent), m_kind(kind), m_sink(sink)
{
}

// Starts the request unless its address is refused: a request is on its way as soon as
// it is started, so the address is looked at first.
void Transfer::begin(const QString &address, const std::function<QNetworkReply *()> &start)
{
    const QUrl url = HttpFun::RequestUrlOf(address);
    if (url.isValid() && AddressCheck::IsRefusedAddress(url)) {
        refuse(url);
        return;
    }
    m_reply = start();
    if (!m_reply) {
        // The end is queued so finished comes only after the caller has connected to the new
        // Transfer.
        QMetaObject::invokeMethod(this, &Transfer::end, Qt::QueuedConnection);
        return;
    }
    m_stall.setSingleShot(true);
    m_stall.setInterval(HttpFun::StallTimeout());
    m_period.setInterval(HttpFun::StallTimeout());
    connect(&m_stall, &QTimer::timeout, this, [this] {
        m_result.error = QStringLiteral("逾時，收不到資料");
        fail();
    });
    connect(&m_period, &QTimer::timeout, this, &Transfer::onPeriod);
    connect(m_reply, &QNetworkReply::readyRead, this, &Transfer::onReadyRead);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &Transfer::onMetaData);
    connect(m_reply, &QNetworkReply::redirected, this, &Transfer::onRedirected);
    connect(m_reply, &QNetworkReply::finished, this, &Transfer::onFinished);
    m_stall.start();
    m_period.start();
}

Transfer::~Transfer()
{
    abort();
}

void Transfer::abort()
{
    m_ended = true;
    dropReply();
}

// Deleting a reply ends its request; it may be inside one of its own signals.
void Transfer::dropReply()
{
    m_stall.stop();
    m_period.stop();
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
    }
}

void Transfer::onMetaData()
{
    m_stall.start();
    // A Status transfer ends as soon as its headers give a non-redirect status and reads no body;
    // a zero status waits for more.
    if (m_kind != Kind::Status || HttpFun::IsRedirect(*m_reply))
        return;
    m_result.status = HttpFun::StatusCode(*m_reply);
    if (m_result.status == 0)
        return;
    m_result.complete = true;
    end();
}

void Transfer::onRedirected(const QUrl &target)
{
    if (AddressCheck::IsRefusedAddress(target)) {
        refuse(target);
        return;
    }
    m_stall.start();
    m_reply->redirectAllowed();
}

void Transfer::refuse(const QUrl &address)
{
    m_result.refused = address.toString();
    dropReply();
    // Failing is queued for the same reason as in begin: refuse may run before the caller has
    // connected, or inside the reply's own redirected signal.
    QMetaObject::invokeMethod(this, &Transfer::fail, Qt::QueuedConnection);
}

void Transfer::onReadyRead()
{
    m_stall.start();
    if (m_kind == Kind::Status)
        return;
    // take emits received, whose listener may abort; then m_ended is already set and no fail
    // follows.
    if (!take(m_reply->readAll()) && !m_ended)
        fail();
}

// Keeps or writes what arrived; false past the size limit or when the sink fails.
bool Transfer::take(const QByteArray &bytes)
{
    m_result.bytes += bytes.size();
    m_bytesInPeriod += bytes.size();
    bool kept = true;
    if (m_kind == Kind::Page) {
        m_result.body += bytes;
        kept = m_result.bytes <= MaxPageBytes;
    } else {
        // The head fills across chunks up to 16 bytes: chunks of 10 and 10 keep 10, then 6.
        if (m_result.head.size() < HeadBytes)
            m_result.head += bytes.left(HeadBytes - m_result.head.size());
        // A sink that writes fewer bytes than given counts as a failure, like passing
        // MaxFileBytes.
        kept = m_result.bytes <= MaxFileBytes && m_sink->write(bytes) == bytes.size();
    }
    // Last: a listener may abort the transfer.
    if (kept && !bytes.isEmpty())
        Q_EMIT received(m_result.bytes);
    return kept;
}

void Transfer::onFinished()
{
    if (m_ended)
        return;
    m_result.status = HttpFun::StatusCode(*m_reply);
    if (m_reply->error() != QNetworkReply::NoError)
        m_result.error = m_reply->errorString();
    m_result.contentType = m_reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    const bool taken = m_kind == Kind::Status || take(m_reply->readAll());
    // A listener of received may have aborted during take.
    if (m_ended)
        return;
    // Complete needs every byte kept and the reply to have ended whole; a failed take gives an
    // incomplete result.
    m_result.complete = taken && HttpFun::EndedWhole(*m_reply);
    end();
}

// The low-speed rule: a period in which fewer than MinimumBytes arrived ends the request.
void Transfer::onPeriod()
{
    if (m_bytesInPeriod < MinimumBytes) {
        m_result.error = QStringLiteral("速度過慢");
        fail();
    }
    // The count restarts each period, so only bytes arriving within one period count toward
    // MinimumBytes.
    m_bytesInPeriod = 0;
}

void Transfer::fail()
{
    m_result.complete = false;
    end();
}

void Transfer::end()
{
    if (m_ended)
        return;
    // abort first sets m_ended and drops the reply, so a second queued end() or fail() does
    // nothing.
    abort();
    Q_EMIT finished();
}

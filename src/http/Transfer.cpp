#include "Transfer.h"

#include "BodyRange.h"
#include "CurlReply.h"
#include "HttpFun.h"
#include "RateLimit.h"
#include "RetryAfter.h"

#include <QFileDevice>
#include <QIODevice>

Transfer *Transfer::get(const QString &address, Kind kind, QIODevice *sink, QObject *parent)
{
    auto *transfer = new Transfer(kind, sink, parent);
    const HttpFun::Target target = HttpFun::TargetOf(address);
    transfer->begin(address, [&target, kind] {
        return kind == Kind::File ? HttpFun::StartDownload(target) : HttpFun::StartGet(target);
    });
    return transfer;
}

Transfer *Transfer::getRest(const QString &address, QFileDevice *sink, const Continuation &rest,
                            QObject *parent)
{
    auto *transfer = new Transfer(Kind::File, sink, parent);
    transfer->m_rest = rest;
    const HttpFun::Target target = HttpFun::TargetOf(address);
    transfer->begin(address,
                    [&] { return HttpFun::StartDownload(target, rest.from, rest.validator); });
    return transfer;
}

Transfer *Transfer::getAs(const QString &address, const QString &userAgent, QObject *parent)
{
    auto *transfer = new Transfer(Kind::Page, nullptr, parent);
    const HttpFun::Target target = HttpFun::TargetOf(address);
    transfer->begin(address, [&] { return HttpFun::StartGet(target, userAgent); });
    return transfer;
}

Transfer *Transfer::post(const QString &address, const QString &referer, const QByteArray &body,
                         QObject *parent)
{
    auto *transfer = new Transfer(Kind::Page, nullptr, parent);
    transfer->begin(address, [&] { return HttpFun::StartPost(address, referer, body); });
    return transfer;
}

QString Transfer::Result::failure() const
{
    if (!complete)
        return error.isEmpty() ? QStringLiteral("回應不完整") : error;
    if (status < 200 || status > 299)
        return QStringLiteral("伺服器回應 %1").arg(status);
    return QString();
}

Transfer::Transfer(Kind kind, QIODevice *sink, QObject *parent)
    : QObject(parent), m_kind(kind), m_sink(sink),
      m_limit(kind == Kind::File ? MaxFileBytes : MaxPageBytes)
{
}

void Transfer::begin(const QString &address, const std::function<CurlReply *()> &start)
{
    m_address = address;
    m_reply = start();
    if (!m_reply) {
        m_result.error = QStringLiteral("網址無效：") + address;
        QMetaObject::invokeMethod(this, &Transfer::end, Qt::QueuedConnection);
        return;
    }
    // The network reads no further ahead than this of what was taken: a body arriving
    // faster than the disk takes it waits in the socket, not in memory.
    m_reply->setReadBufferSize(ReadBufferBytes);
    m_stall.setSingleShot(true);
    m_period.setInterval(m_stallMs);
    connect(&m_stall, &QTimer::timeout, this, &Transfer::onStallDue);
    connect(&m_period, &QTimer::timeout, this, &Transfer::onPeriod);
    connect(m_reply, &QNetworkReply::readyRead, this, &Transfer::onReadyRead);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &Transfer::onMetaData);
    // A redirect is something heard.
    connect(m_reply, &QNetworkReply::redirected, this, [this] { m_heard.restart(); });
    connect(m_reply, &QNetworkReply::finished, this, &Transfer::onFinished);
    m_heard.start();
    m_stall.start(m_stallMs);
    m_period.start();
}

void Transfer::setStallTimeout(int milliseconds)
{
    m_stallMs = milliseconds;
    // A timer that runs already starts again with the new time (a request that ended at
    // once has none running).
    m_period.setInterval(m_stallMs);
    if (m_stall.isActive())
        m_stall.start(m_stallMs);
}

// The stall time-out counts from the last thing heard. Its timer is not started again
// for every piece that arrives: when it comes due, it looks at how long it has been.
void Transfer::onStallDue()
{
    const qint64 quiet = m_heard.elapsed();
    if (quiet < m_stallMs) {
        m_stall.start(int(m_stallMs - quiet));
        return;
    }
    fail(QStringLiteral("超過 %1 秒沒有收到資料").arg(m_stallMs / 1000));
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
    m_resume.stop();
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
    }
}

void Transfer::setRateLimit(RateLimit *limit)
{
    m_rate = limit;
    if (!m_reply || !limit)
        return;
    // Bytes not read stay in the socket: the server is slowed down, not our memory.
    m_reply->setReadBufferSize(64 * 1024);
    m_resume.setSingleShot(true);
    connect(&m_resume, &QTimer::timeout, this,
            [this] { m_finishPending ? onFinished() : onReadyRead(); });
}

QByteArray Transfer::readAllowed()
{
    if (!m_rate)
        return m_reply->read(m_reply->bytesAvailable());
    const QByteArray bytes = m_reply->read(m_rate->take(m_reply->bytesAvailable()));
    if (m_reply->bytesAvailable() > 0)
        m_resume.start(m_rate->waitMs());
    return bytes;
}

void Transfer::onMetaData()
{
    m_heard.restart();
    m_result.length = m_reply->announcedLength();
    const int status = HttpFun::StatusCode(*m_reply);
    if (m_kind == Kind::File && !takePart(status))
        return;
    if (m_kind != Kind::Status && m_result.length > m_limit) {
        tooLarge();
        return;
    }
    if (m_result.length >= 0 && status >= 200 && status < 300 &&
        m_endLengths.contains(m_result.length)) {
        m_result.status = status;
        m_result.complete = m_result.lengthMatched = true;
        end();
        return;
    }
    if (m_kind != Kind::Status)
        return;
    m_result.status = HttpFun::StatusCode(*m_reply);
    if (m_result.status == 0)
        return;
    m_result.complete = true;
    end();
}

// A file's reply before any of its body is taken: the rest of the body it continues, or
// a whole body. False when it failed.
bool Transfer::takePart(int status)
{
    if (status == 206) {
        const std::optional<BodyRange::Span> span =
            BodyRange::parse(m_reply->rawHeader("Content-Range"));
        const bool fits = m_rest && span && span->first == m_rest->from &&
                          span->last + 1 == span->total &&
                          (m_rest->total < 0 || m_rest->total == span->total) &&
                          (m_result.length < 0 || m_result.length == span->total - span->first);
        if (!fits) {
            fail(QStringLiteral("伺服器回應的不是所要的部分"));
            return false;
        }
        m_result.continued = m_result.bytes = m_rest->from;
        m_result.length = span->total;
        m_result.head = m_rest->head;
        m_result.validator = m_rest->validator;
        return true;
    }
    const bool success = status >= 200 && status < 300;
    // A reply that names a part and is no 206 carries no whole body either.
    if (m_rest && success && !m_reply->rawHeader("Content-Range").isEmpty()) {
        fail(QStringLiteral("伺服器回應的不是所要的部分"));
        return false;
    }
    if (success)
        m_result.validator = BodyRange::validatorOf(*m_reply);
    // Anything but the rest starts the body anew.
    if (m_rest && m_rest->from > 0) {
        auto *file = static_cast<QFileDevice *>(m_sink);
        if (!file->resize(0)) {
            fail(QStringLiteral("無法寫入檔案"));
            return false;
        }
    }
    return true;
}

void Transfer::onReadyRead()
{
    m_heard.restart();
    if (m_kind == Kind::Status)
        return;
    if (!take(readAllowed()) && !m_ended)
        fail(takeError());
}

// Keeps or writes what arrived; false past the size limit or when the sink fails.
bool Transfer::take(const QByteArray &bytes)
{
    m_result.bytes += bytes.size();
    m_bytesInPeriod += bytes.size();
    bool kept = true;
    if (m_kind == Kind::Page) {
        m_result.body += bytes;
        kept = m_result.bytes <= m_limit;
    } else {
        if (m_result.head.size() < HeadBytes)
            m_result.head += bytes.left(HeadBytes - m_result.head.size());
        kept = m_result.bytes <= m_limit && m_sink->write(bytes) == bytes.size();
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
    m_finishPending = false;
    if (!m_reply->refused().isEmpty()) {
        m_result.refused = m_reply->refused();
        fail(m_reply->errorString());
        return;
    }
    if (m_rate && m_kind != Kind::Status) {
        m_heard.restart();
        if (!take(readAllowed())) {
            if (!m_ended)
                fail(takeError());
            return;
        }
        if (m_ended || m_reply->bytesAvailable() > 0) {
            m_finishPending = !m_ended;
            return;
        }
    }
    m_result.status = HttpFun::StatusCode(*m_reply);
    if (m_result.status == 429 || m_result.status == 503)
        m_result.retryAfterMs =
            RetryAfter::milliseconds(m_reply->rawHeader("Retry-After")).value_or(-1);
    m_result.contentType = m_reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    const bool taken = m_kind == Kind::Status || take(m_reply->read(m_reply->bytesAvailable()));
    if (m_ended)
        return;
    m_result.complete = taken && HttpFun::EndedWhole(*m_reply);
    if (!taken)
        m_result.error = takeError();
    else if (!m_result.complete)
        m_result.error = m_reply->errorString();
    end();
}

// The low-speed rule: a period in which fewer than MinimumBytes arrived ends the request.
void Transfer::onPeriod()
{
    if (m_bytesInPeriod < MinimumBytes)
        fail(QStringLiteral("%1 秒內收到的資料不到 %2 位元組")
                 .arg(m_period.interval() / 1000)
                 .arg(MinimumBytes));
    m_bytesInPeriod = 0;
}

QString Transfer::limitError() const
{
    return QStringLiteral("回應超過 %1 位元組").arg(m_limit);
}

// Why take() refused: the body grew past the limit, or the file would not take it.
QString Transfer::takeError() const
{
    return m_result.bytes > m_limit ? limitError() : QStringLiteral("無法寫入檔案");
}

void Transfer::tooLarge()
{
    fail(limitError());
}

void Transfer::fail(const QString &why)
{
    m_result.complete = false;
    m_result.error = why;
    end();
}

void Transfer::end()
{
    if (m_ended)
        return;
    abort();
    Q_EMIT finished();
}

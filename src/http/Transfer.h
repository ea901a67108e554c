#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class CurlReply;
class QFileDevice;
class QIODevice;
class RateLimit;

// One HTTP request, driven by its reply's signals: nothing waits for it. Every request
// of the program is one of these, so the same rules hold for all of them. The body is
// kept in memory (pages, covers, downloads), written to a device as it arrives
// (photos), or not read at all (a probe ends as soon as the final status is in). A
// body, announced or received, past its limit fails the request, and so does one that
// receives nothing for the stall time-out, or fewer than MinimumBytes in any such
// period. A request for an address the program refuses (AddressCheck), or a redirect
// or a connection to one, ends, refused, before anything is sent there. A reply whose
// Content-Length cannot be trusted fails. A body sent compressed is taken decoded, and
// its limit counts the decoded bytes. A file's reply that carries only part of a body
// (206) is taken only as the rest of a body that was cut off (getRest), never as a
// whole one. Deleting a transfer ends its request.
class Transfer : public QObject {
    Q_OBJECT
public:
    enum class Kind {
        Page,   // the body is kept, up to MaxPageBytes unless another limit is set
        File,   // the body goes to the sink, up to MaxFileBytes
        Status, // only the final status is wanted
    };

    static constexpr qint64 MaxPageBytes = qint64(32) << 20;
    static constexpr qint64 MaxCoverBytes = qint64(4) << 20;
    static constexpr qint64 MaxFileBytes = qint64(1) << 30;
    static constexpr qint64 MinimumBytes = 1024;
    // The first bytes of a file's body kept in its result (head), to tell its kind.
    static constexpr qsizetype HeadBytes = 16;
    // The most bytes of a reply held in memory before they are taken: enough to keep a
    // fast connection busy, small beside any photo.
    static constexpr qint64 ReadBufferBytes = qint64(1) << 20;
    // How long a request may receive nothing before it fails, unless set otherwise.
    static constexpr int DefaultStallMs = 60 * 1000;

    struct Result {
        int status = 0;        // the final status; 0 when none arrived
        bool complete = false; // the whole body arrived (or, for Status, the status did)
        QByteArray body;       // Page: the bytes
        QByteArray head;       // File: the first bytes, to tell what kind of file it is
        QByteArray contentType;
        qint64 bytes = 0;           // bytes of the body received (with those it continues)
        QString refused;            // the refused address that ended it; empty when none
        QString error;              // why it failed, when it did: the system's reason or a rule's
        int retryAfterMs = -1;      // 429 or 503: the wait its Retry-After asks for; -1: none
        qint64 length = -1;         // the final reply's Content-Length (the whole body's, when
                                    // it continues one); -1 when not given or when the body
                                    // came compressed
        bool lengthMatched = false; // ended at the headers: a length asked for (endIfLengthIn)
        QByteArray validator;       // File: what identifies the body (BodyRange::ValidatorOf)
                                    // of a 200, or of the body a 206 continued; empty when none
        qint64 continued = 0;       // File: the bytes that were in the sink before this reply
                                    // (a 206 that continued them); 0 when it started anew

        // Why this is no whole reply with a success status (cut off, refused, past a
        // rule, or an error status); empty when it is one.
        QString failure() const;
    };

    // A GET of the address; a File transfer writes into `sink`. An address that names no
    // usable host ends at once, as a failure.
    static Transfer *get(const QString &address, Kind kind, QIODevice *sink = nullptr,
                         QObject *parent = nullptr);
    // A body cut off before, to be taken up: the sink holds its first `from` bytes, which
    // began with `head`; `validator` is what identified it, `total` its whole length (-1
    // when that was not announced).
    struct Continuation {
        qint64 from = 0;
        QByteArray validator;
        qint64 total = -1;
        QByteArray head;
    };
    // A File GET of the rest of a body (Range, If-Range on its validator), written at the
    // end of `sink`. A 206 of exactly that rest is appended; a whole body (200: the
    // validator no longer holds, or the server sends no parts) or any other reply
    // empties the sink first, as a Get would have written it; a 206 of any other part,
    // or a success that names a part (Content-Range) and is no 206, fails.
    static Transfer *getRest(const QString &address, QFileDevice *sink, const Continuation &rest,
                             QObject *parent = nullptr);
    // A Page GET sent with another User-Agent than the usual one.
    static Transfer *getAs(const QString &address, const QString &userAgent,
                           QObject *parent = nullptr);
    // A form posted: its url-encoded body to the address, with the Referer given; the
    // reply is a Page.
    static Transfer *post(const QString &address, const QString &referer, const QByteArray &body,
                          QObject *parent = nullptr);
    ~Transfer() override;

    // The most bytes the body may hold; set before control returns to the event loop.
    void setBodyLimit(qint64 bytes) { m_limit = bytes; }
    // How long the request may receive nothing (and the period in which it must receive
    // MinimumBytes); set before control returns to the event loop.
    void setStallTimeout(int milliseconds);
    // The result holds the whole reply with a status (or, for Status, the status).
    bool succeeded() const { return m_result.complete; }

    const Result &result() const { return m_result; }
    // The address asked for.
    const QString &address() const { return m_address; }
    // Reads the body no faster than the limit allows (shared with other transfers).
    void setRateLimit(RateLimit *limit);
    // Ends the transfer, complete and without its body, as soon as a success reply
    // announces one of these lengths.
    void endIfLengthIn(const QList<qint64> &lengths) { m_endLengths = lengths; }
    // Ends the request without a result; finished() is not emitted.
    void abort();

Q_SIGNALS:
    void received(qint64 bytes);
    // Emitted once, from the event loop.
    void finished();

private:
    Transfer(Kind kind, QIODevice *sink, QObject *parent);
    void begin(const QString &address, const std::function<CurlReply *()> &start);
    void onReadyRead();
    void onMetaData();
    bool takePart(int status);
    void onFinished();
    QByteArray readAllowed();
    void onStallDue();
    void onPeriod();
    void fail(const QString &why);
    void tooLarge();
    QString limitError() const;
    QString takeError() const;
    void end();
    void dropReply();
    bool take(const QByteArray &bytes);

    QString m_address;
    CurlReply *m_reply = nullptr;
    Kind m_kind;
    QIODevice *m_sink;
    qint64 m_limit;
    Result m_result;
    QTimer m_stall;
    QElapsedTimer m_heard; // since the last thing that arrived
    int m_stallMs = DefaultStallMs;
    QTimer m_period;
    qint64 m_bytesInPeriod = 0;
    RateLimit *m_rate = nullptr;
    QList<qint64> m_endLengths;
    std::optional<Continuation> m_rest; // getRest: the body it takes up
    QTimer m_resume;                    // reads again once the rate limit allows
    bool m_finishPending = false;       // finished while the limit held bytes back
    bool m_ended = false;
};

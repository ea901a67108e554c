#pragma once

#include "ResponseHead.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QUrl>

#include <curl/curl.h>

#include <optional>

class CurlMulti;

// One HTTP request made with libcurl (CurlMulti), seen through the network reply's
// interface: its signals metaDataChanged once the final headers are in, readyRead,
// redirected at each hop and finished; the body read no further ahead than the read
// buffer size (none: no limit), the rest waiting in the socket.
//
// Every request of the program is one of these, so one set of rules holds for all:
// - the address of every hop is put to the address rule before anything is sent there
//   (AddressCheck::IsRefusedAddress), and every connection made without a proxy is put
//   to it once the name is resolved, on the address it connects to
//   (AddressCheck::IsRefusedConnection); a refusal ends the reply (refused());
// - the proxy of ProxyChoice, asked again at each hop; the cookies of CurlMulti's store,
//   sent and kept at each hop; nothing from a cache;
// - redirects followed by RedirectRule;
// - a response whose Content-Length is no plain number, or two that disagree, ends the
//   reply as failed before its body is taken;
// - a compressed body is decoded, whether it was asked for or not.
class CurlReply : public QNetworkReply {
    Q_OBJECT
public:
    // What is asked for.
    struct Outgoing {
        QNetworkRequest request;        // the address and the headers sent
        std::optional<QByteArray> form; // a form posted (POST); none: a GET
        bool compressed = false;        // a compressed body is asked for (pages)
    };

    CurlReply(const Outgoing &outgoing, CurlMulti &multi);
    ~CurlReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    void setReadBufferSize(qint64 size) override;

    // The address whose refusal ended the reply, with the address it was found at when
    // a connection was refused; empty when none was.
    const QString &refused() const { return m_refused; }
    // The length the final response announced for its body; -1 when none, or when the
    // body comes encoded (what arrives is then longer).
    qint64 announcedLength() const { return m_length; }

    CURL *handle() const { return m_easy; }
    // From CurlMulti: the handle is done (and out of the multi handle) with this code.
    void ended(CURLcode code);
    // From CurlMulti: the reply ends at once, failed for this reason, unless it has.
    void fail(const QString &why);
    // From CurlMulti: what happened since the last news, told to the listeners.
    void deliverNews();

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    enum News { MetaData = 1, Data = 2, Redirect = 4, Finished = 8 };

    static size_t onHeader(char *data, size_t size, size_t count, void *self);
    static size_t onBody(char *data, size_t size, size_t count, void *self);
    static curl_socket_t onOpenSocket(void *self, curlsocktype purpose, curl_sockaddr *address);
    bool takeHeader(QByteArrayView line);
    bool headersEnded(int status);
    void keepCookies();
    QUrl redirectTarget(int status) const;
    void start();
    void sendHeaders();
    void useProxy();
    void useCookies();
    void follow();
    void refuse(const QString &what);
    void finish(NetworkError error, const QString &why);
    void tell(int news);
    qint64 held() const { return m_body.size() - m_taken; }
    bool full() const;
    void resumeIfRoom();
    // Sets an option of the handle; the first one libcurl refuses fails the request.
    template <typename Value> void set(CURLoption option, Value value)
    {
        const CURLcode code = curl_easy_setopt(m_easy, option, value);
        if (code != CURLE_OK && m_setupFailure.isEmpty())
            m_setupFailure = QString::fromUtf8(curl_easy_strerror(code));
    }

    CurlMulti &m_multi;
    CURL *m_easy;
    std::optional<QByteArray> m_form;
    curl_slist *m_headersOut = nullptr;
    char m_error[CURL_ERROR_SIZE] = {};
    QString m_setupFailure; // why libcurl refused an option; empty when it took them all
    ResponseHead m_head;
    qint64 m_length = -1;
    QString m_malformed; // what is wrong with the response's head; empty when nothing
    QString m_refused;
    QString m_refusedConnection; // the address of a connection refused in this hop
    bool m_proxied = false;      // this hop goes through a proxy
    bool m_sentCookies = false;  // this hop carries cookies
    QByteArray m_body;
    qsizetype m_taken = 0; // of m_body, read already
    bool m_paused = false;
    QUrl m_redirect; // the response is a redirect to here: its body is dropped
    int m_redirectStatus = 0;
    int m_redirects = 0;
    int m_news = 0;
    bool m_inListener = false; // its news is being told: more waits until that returns
};

#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QUrl>

#include <curl/curl.h>

class CurlMulti;
class QNetworkAccessManager;

// A GET made with libcurl (CurlMulti) that behaves as the network manager's own reply
// does, for files that come many at a time: far less work per request, no thread.
//
// It takes the request's address and headers, the manager's proxy (asked again for each
// address) and cookie jar (cookies sent, and those set kept), and asks for nothing from
// a cache. Redirects (301, 302, 303, 305, 307 and 308 with a Location) are not followed
// until the listener allows each (redirected, then redirectAllowed), 50 at most. Its
// signals: metaDataChanged once the final headers are in, readyRead, redirected and
// finished. The body read no further ahead than the read buffer size (none: no limit);
// the rest waits in the socket.
class CurlReply : public QNetworkReply {
    Q_OBJECT
public:
    CurlReply(const QNetworkRequest &request, QNetworkAccessManager &manager, CurlMulti &multi);
    ~CurlReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    void setReadBufferSize(qint64 size) override;

    CURL *handle() const { return m_easy; }
    // From CurlMulti: the handle is done (and out of the multi handle) with this code.
    void ended(CURLcode code);
    // From CurlMulti: what happened since the last news, told to the listeners.
    void deliverNews();

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    enum News { MetaData = 1, Data = 2, Redirect = 4, Finished = 8 };

    static size_t onHeader(char *data, size_t size, size_t count, void *self);
    static size_t onBody(char *data, size_t size, size_t count, void *self);
    void takeHeader(QByteArrayView line);
    void headersEnded(int status);
    void keepCookies();
    QUrl redirectTarget(int status) const;
    void start();
    void useProxy();
    void useCookies();
    void follow();
    void tell(int news);
    qint64 held() const { return m_body.size() - m_taken; }
    bool full() const;
    void resumeIfRoom();

    CurlMulti &m_multi;
    QNetworkAccessManager &m_manager;
    CURL *m_easy;
    curl_slist *m_headersOut = nullptr;
    char m_error[CURL_ERROR_SIZE] = {};
    QList<QPair<QByteArray, QByteArray>> m_headersIn;
    QByteArray m_body;
    qsizetype m_taken = 0; // of m_body, read already
    bool m_paused = false;
    QUrl m_redirect; // the response is a redirect to here: its body is dropped
    int m_redirects = 0;
    int m_news = 0;
};

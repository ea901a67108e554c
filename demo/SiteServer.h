#pragma once

#include "MakerService.h"
#include "SiteControl.h"
#include "SiteReply.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// The demo site's HTTP server on 127.0.0.1. Used as an HTTP proxy it receives requests
// in absolute form ("GET http://www.photoalbum.test/album/... HTTP/1.1"); plain requests
// ("GET /album/... HTTP/1.1") are answered for the host their Host header names. Every
// request goes to the album site's main host, its picture servers, the maker's service
// or the control host by host name; each is logged and may meet a fault switch.
class SiteServer {
public:
    // `latency` holds every reply (but the control host's) that long before its headers,
    // as a distant server would. `busyAbove` > 0 answers 429 at once to a request that
    // arrives while that many others are being served, as a site that bears no more would.
    explicit SiteServer(MakerService maker,
                        std::chrono::milliseconds latency = std::chrono::milliseconds(0),
                        int busyAbove = 0);
    ~SiteServer();

    // Binds 127.0.0.1:port (0: a free port); the port bound, or -1.
    int bind(int port);
    // Serves until Stop(); false when serving could not start.
    bool run();
    // Ends every wait of a fault and stops serving; any thread may call it.
    void stop();

private:
    struct Target;

    void handle(const httplib::Request &request, httplib::Response &response);
    SiteReply answer(const httplib::Request &request, const Target &target) const;
    SiteReply answerMainHost(const httplib::Request &request, const QString &path) const;
    SiteReply answerAlbum(const httplib::Request &request, const QString &query) const;
    SiteReply answerPhotoPage(const httplib::Request &request, const QString &query) const;
    SiteReply answerAlbumList(const httplib::Request &request, const QString &rest) const;
    SiteReply answerLogin(const httplib::Request &request) const;
    SiteReply answerPictureServer(const QString &address) const;
    void deliver(const SiteReply &reply, const Target &target, httplib::Response &response);

    std::unique_ptr<httplib::Server> m_server;
    MakerService m_maker;
    SiteControl m_control;
    std::chrono::milliseconds m_latency;
    int m_busyAbove;
    std::atomic<int> m_serving{0}; // requests being served now, the control host's aside
    int m_listener = -1;           // the listening socket, once made
    std::atomic<bool> m_ended{false};
};

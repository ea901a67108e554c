#pragma once

#include <QByteArray>
#include <QList>

#include <functional>
#include <utility>

// What the demo site answers to one request, before the fault switches have their say.
struct SiteReply {
    int status = 200;
    QByteArray contentType = "text/html; charset=utf-8";
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers; // Set-Cookie and the like
    // Set: the body is `streamedSize` bytes that this gives out in order, piece by piece,
    // and `body` is unused.
    std::function<QByteArray()> nextPiece;
    qint64 streamedSize = 0;

    static SiteReply page(const QByteArray &body, int status = 200)
    {
        SiteReply reply;
        reply.status = status;
        reply.body = body;
        return reply;
    }
    static SiteReply File(const QByteArray &body, const QByteArray &contentType)
    {
        SiteReply reply;
        reply.contentType = contentType;
        reply.body = body;
        return reply;
    }
};

#pragma once

#include "DemoWorld.h"

#include <QByteArray>
#include <QString>

#include <memory>

// The bytes of the picture servers' files. Each file is made from its address alone
// (so it is the same on every run and differs from every other file), on first use,
// and then kept in memory. Any thread may ask; pictures are drawn on the main thread,
// except the padded pictures of the measurement account, made on the asking thread.
namespace DemoImages {

class Random;

// A padded picture made piece by piece, so that one of any size goes out without ever
// being held whole.
class PaddedJpeg {
public:
    PaddedJpeg(const DemoWorld::Asset &asset, quint64 seed);
    ~PaddedJpeg();
    PaddedJpeg(const PaddedJpeg &) = delete;
    PaddedJpeg &operator=(const PaddedJpeg &) = delete;

    // The size of the whole file.
    qint64 size() const { return m_size; }
    // The next piece (at most 64 KB); empty once the whole file was given out.
    QByteArray next();

private:
    std::unique_ptr<Random> m_random;
    QByteArray m_picture;
    QByteArray m_pending;
    qint64 m_missing = 0;
    qint64 m_size = 0;
    bool m_done = false;
};

// Padded pictures above this size are never kept: each request makes its own, piece
// by piece (Stream).
inline constexpr int StreamedFrom = 64 << 20;

QByteArray bytes(const QString &address, const DemoWorld::Asset &asset);

bool isStreamed(const DemoWorld::Asset &asset);
std::unique_ptr<PaddedJpeg> stream(const QString &address, const DemoWorld::Asset &asset);

QByteArray contentType(const DemoWorld::Asset &asset);

} // namespace DemoImages

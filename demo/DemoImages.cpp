/*
 * Makes the bytes of the demo servers' files, each from a seed hashed from its address (or from
 * the address it is made as), so a file comes out the same on every run. bytes() looks first in a
 * process-wide map guarded by a mutex. Padded measurement pictures are made on the asking thread,
 * and other files through MainThread::run. PaddedJpeg gives out a small real JPEG's start marker,
 * then comment segments of random bytes, then the rest of that JPEG, one piece per next() call;
 * paddedJpeg joins the pieces, and stream() hands one out for sizes above StreamedFrom.
 */
#include "DemoImages.h"

#include "GifWriter.h"
#include "MainThread.h"

#include <QBuffer>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QtEndian>

#include <utility>

namespace DemoImages {

using DemoWorld::Asset;

// A small, fast generator whose sequence is fixed by its seed on every platform.
class Random {
public:
    explicit Random(quint64 seed) : m_state(seed) {}
    // Each call moves the state on by a fixed odd step and scrambles the result with shifts and
    // multiplies, so the whole sequence follows from the seed alone.
    quint64 next()
    {
        quint64 value = (m_state += 0x9e3779b97f4a7c15ULL);
        value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
        value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
        return value ^ (value >> 31);
    }
    // The limit must be above zero; below(256) gives 0..255.
    int below(int limit) { return int(next() % quint64(limit)); }
    QColor colour(int alpha = 255) { return QColor(below(256), below(256), below(256), alpha); }

private:
    quint64 m_state;
};

namespace {

quint64 seedOf(const QString &address)
{
    // Folds each UTF-8 byte of the address into a 64-bit value by xor, then multiply, so an
    // address always yields the same seed.
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char byte : address.toUtf8()) {
        hash ^= quint8(byte);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// Grain on every channel of every pixel, as a camera sensor would leave it; it is what
// gives the JPEG files the size of real photos.
void addGrain(QImage &image, int strength, Random &random)
{
    if (strength <= 0)
        return;
    for (int y = 0; y < image.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // One random value serves a whole pixel. Bits 0-15, 16-31 and 32-47 pick the red,
            // green and blue offsets.
            const quint64 bits = qToLittleEndian(random.next());
            const auto shift = [&](int value, int part) {
                // The offset modulo 2 * strength + 1 is moved down by strength. With strength 8,
                // each channel shifts by -8..+8 and is then clamped to 0..255.
                const int offset = int((bits >> (part * 16)) % quint64(2 * strength + 1));
                return qBound(0, value + offset - strength, 255);
            };
            line[x] =
                qRgb(shift(qRed(line[x]), 0), shift(qGreen(line[x]), 1), shift(qBlue(line[x]), 2));
        }
    }
}

QImage drawPicture(const Asset &asset, quint64 seed)
{
    // The order of the draws (two gradient colours, then colour, size, x and y for each of ten
    // shapes, then the grain) fixes the picture for a seed. Reordering them changes every file.
    Random random(seed);
    QImage image(asset.width, asset.height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, asset.width, asset.height);
    gradient.setColorAt(0, random.colour());
    gradient.setColorAt(1, random.colour());
    painter.fillRect(image.rect(), gradient);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int shape = 0; shape < 10; ++shape) {
        painter.setBrush(random.colour(110));
        // The diameter runs from width / 8 to width / 8 + width / 3 - 1, so 100..365 for an
        // 800-wide picture. qMax keeps below's limit above zero for very narrow pictures.
        const int size = asset.width / 8 + random.below(qMax(1, asset.width / 3));
        // The circle is centred on a random point, so shapes may run past the edges.
        painter.drawEllipse(random.below(asset.width) - size / 2,
                            random.below(asset.height) - size / 2, size, size);
    }
    // Only pictures at least 60 high carry the label. The font is a sixteenth of the height, at
    // least 10 px, so 37 px at 600 high.
    if (asset.height >= 60) {
        QFont font;
        font.setPixelSize(qMax(10, asset.height / 16));
        painter.setFont(font);
        painter.setPen(Qt::white);
        const int margin = asset.height / 20;
        painter.drawText(image.rect().adjusted(margin, margin, -margin, -margin),
                         Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap, asset.label);
    }
    painter.end();
    // The painter is ended first, so the grain is laid over the finished shapes and label.
    addGrain(image, asset.noise, random);
    return image;
}

QByteArray jpegBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(88);
    writer.write(image);
    return bytes;
}

// A small plain picture (a gradient between two colours of its own), cheap to make on any
// thread: no painter, no fonts.
QImage plainPicture(const Asset &asset, Random &random)
{
    QImage image(asset.width, asset.height, QImage::Format_RGB32);
    const QColor from = random.colour();
    const QColor to = random.colour();
    const auto mix = [](int a, int b, int step, int steps) { return a + (b - a) * step / steps; };
    for (int y = 0; y < image.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The colour follows the diagonal: step goes from 0 at the top left to width + height
            // - 2 at the bottom right (110 for 64 by 48). qMax keeps a 1 by 1 picture from
            // dividing by zero.
            const int step = x + y;
            const int steps = qMax(1, image.width() + image.height() - 2);
            line[x] = qRgb(mix(from.red(), to.red(), step, steps),
                           mix(from.green(), to.green(), step, steps),
                           mix(from.blue(), to.blue(), step, steps));
        }
    }
    return image;
}

constexpr int SegmentHeader = 4; // the marker and the two length bytes
// A segment's two length bytes count themselves and hold at most 0xffff, so a payload is at most
// 65533 bytes.
constexpr int LargestPayload = 0xffff - 2;

} // namespace

// The picture with comment segments (0xFFFE, skipped by every reader) of random bytes
// after its start marker, up to the asset's size, made piece by piece in order. The
// last few bytes may stay short.
PaddedJpeg::PaddedJpeg(const Asset &asset, quint64 seed) : m_random(std::make_unique<Random>(seed))
{
    m_picture = jpegBytes(plainPicture(asset, *m_random));
    // Zero or negative when the plain JPEG already reaches paddedSize; then no segment is made.
    m_missing = asset.paddedSize - m_picture.size();
    m_size = m_picture.size();
    // Walks the same segments next() will make, to know the total in advance. For 70000 missing
    // bytes: a 65537-byte segment, then one of 4463, then nothing. A remainder of 4 or less is
    // never written, which is why the size may fall short.
    for (qint64 missing = m_missing; missing > SegmentHeader;) {
        const qint64 segment =
            SegmentHeader + qMin<qint64>(LargestPayload, missing - SegmentHeader);
        m_size += segment;
        missing -= segment;
    }
    // The first piece must start with the JPEG's two-byte start marker, so the segments come right
    // after it.
    m_pending = m_picture.left(2);
}

PaddedJpeg::~PaddedJpeg() = default;

QByteArray PaddedJpeg::next()
{
    // The start marker waits in m_pending and goes out with the first segment, or with the rest of
    // the picture if there is no padding.
    QByteArray piece = std::exchange(m_pending, QByteArray());
    if (m_missing > SegmentHeader) {
        const int payload = int(qMin<qint64>(LargestPayload, m_missing - SegmentHeader));
        const int length = payload + 2;
        piece.reserve(piece.size() + SegmentHeader + payload);
        piece.append("\xff\xfe", 2);
        // Big-endian length covering the two length bytes and the payload, not the marker.
        piece.append(char(length >> 8));
        piece.append(char(length & 0xff));
        // Eight payload bytes per random value, the last value cut short: a 65533-byte payload
        // takes 8192 values, the last giving 5 bytes.
        for (int i = 0; i < payload; i += 8) {
            const quint64 bits = qToLittleEndian(m_random->next());
            piece.append(reinterpret_cast<const char *>(&bits), qMin(8, payload - i));
        }
        m_missing -= SegmentHeader + payload;
    } else if (!m_done) {
        piece += m_picture.mid(2);
        m_done = true;
    }
    return piece;
}

namespace {

QByteArray paddedJpeg(const Asset &asset, quint64 seed)
{
    // Same seed and same steps as a streamed copy, so the joined bytes equal what stream() gives
    // piece by piece.
    PaddedJpeg padded(asset, seed);
    QByteArray bytes;
    bytes.reserve(qsizetype(padded.size()));
    for (QByteArray piece = padded.next(); !piece.isEmpty(); piece = padded.next())
        bytes += piece;
    return bytes;
}

// Media files: a real header and then noise, 150 to 300 KB.
QByteArray mediaBytes(const Asset &asset, quint64 seed)
{
    Random random(seed);
    // 153600 to 307199 bytes.
    const int size = 150 * 1024 + random.below(150 * 1024);
    // Video starts with a 13-byte FLV header, music with a 10-byte ID3 header; the rest is random.
    QByteArray bytes = asset.kind == Asset::Kind::Video
                           ? QByteArray("FLV\x01\x05\x00\x00\x00\x09\x00\x00\x00\x00", 13)
                           : QByteArray("ID3\x03\x00\x00\x00\x00\x00\x00", 10);
    while (bytes.size() < size) {
        // The music header is 10 bytes, so a fixed 4-byte frame header lands at offset 10. The
        // next lands at 428, and so on every 418 bytes.
        if (asset.kind == Asset::Kind::Music && bytes.size() % 418 == 10)
            bytes.append("\xff\xfb\x90\x64", 4);
        else
            bytes.append(char(random.below(256)));
    }
    return bytes;
}

QByteArray make(const QString &address, const Asset &asset)
{
    // An asset copied under a second address carries madeAs, so both addresses give the same
    // bytes.
    const quint64 seed = seedOf(asset.madeAs.isEmpty() ? address : asset.madeAs);
    switch (asset.kind) {
    case Asset::Kind::Jpeg:
        return jpegBytes(drawPicture(asset, seed));
    case Asset::Kind::Gif:
        return GifWriter::encode(drawPicture(asset, seed));
    case Asset::Kind::Video:
    case Asset::Kind::Music:
        return mediaBytes(asset, seed);
    }
    return QByteArray();
}

struct Cache {
    QMutex mutex;
    QHash<QString, QByteArray> files;
};

Cache &cache()
{
    // A function-local static, built once on first use even with several threads asking.
    static Cache instance;
    return instance;
}

QByteArray cached(const QString &address)
{
    QMutexLocker locker(&cache().mutex);
    return cache().files.value(address);
}

} // namespace

QByteArray bytes(const QString &address, const Asset &asset)
{
    // An empty cached value counts as absent.
    QByteArray bytes = cached(address);
    if (!bytes.isEmpty())
        return bytes;
    if (asset.paddedSize > 0) {
        // Cheap enough that two requests for the same new file may both make it.
        bytes = paddedJpeg(asset, seedOf(address));
        QMutexLocker locker(&cache().mutex);
        cache().files.insert(address, bytes);
        return bytes;
    }
    // Requests for the same file may queue up meanwhile; the first one makes it.
    MainThread::run([&] {
        bytes = cached(address);
        if (!bytes.isEmpty())
            return;
        bytes = make(address, asset);
        QMutexLocker locker(&cache().mutex);
        cache().files.insert(address, bytes);
    });
    return bytes;
}

bool isStreamed(const Asset &asset)
{
    // 64 << 20 is 67108864 bytes: the 1000000000-byte benchmark photo is streamed, the
    // 1000000-byte one is not.
    return asset.paddedSize > StreamedFrom;
}

std::unique_ptr<PaddedJpeg> stream(const QString &address, const Asset &asset)
{
    // Each caller gets its own generator, so concurrent downloads of one address never share
    // state.
    return std::make_unique<PaddedJpeg>(asset, seedOf(address));
}

QByteArray contentType(const Asset &asset)
{
    switch (asset.kind) {
    case Asset::Kind::Jpeg:
        return "image/jpeg";
    case Asset::Kind::Gif:
        return "image/gif";
    case Asset::Kind::Video:
        return "video/x-flv";
    case Asset::Kind::Music:
        return "audio/mpeg";
    }
    return "application/octet-stream";
}

} // namespace DemoImages

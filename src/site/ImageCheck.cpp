/*
 * Each test compares a fixed prefix of the bytes with a known signature, so short input simply
 * fails it. An empty array therefore passes no test.
 */
#include "ImageCheck.h"

namespace ImageCheck {

namespace {

bool isJpeg(const QByteArray &bytes)
{
    return bytes.startsWith("\xFF\xD8\xFF");
}

bool isPng(const QByteArray &bytes)
{
    return bytes.startsWith("\x89PNG\r\n\x1A\n");
}

bool isGif(const QByteArray &bytes)
{
    return bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a");
}

// "BM", the file size, then four reserved bytes that are zero.
bool isBmp(const QByteArray &bytes)
{
    // The size check makes sure all four reserved bytes at offsets 6 to 9 exist before they are
    // compared with zeros.
    return bytes.size() >= 10 && bytes.startsWith("BM") && bytes.mid(6, 4) == QByteArray(4, '\0');
}

// A RIFF container of the WebP kind.
bool isWebp(const QByteArray &bytes)
{
    return bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP";
}

// Both byte orders: "II*\0" and "MM\0*".
bool isTiff(const QByteArray &bytes)
{
    return bytes.startsWith(QByteArray("II*\0", 4)) || bytes.startsWith(QByteArray("MM\0*", 4));
}

} // namespace

bool isImageBytes(const QByteArray &firstBytes)
{
    return isJpeg(firstBytes) || isPng(firstBytes) || isGif(firstBytes) || isBmp(firstBytes) ||
           isTiff(firstBytes) || isWebp(firstBytes);
}

bool isMediaBytes(const QByteArray &firstBytes)
{
    const auto starts = [&firstBytes](const char *magic) {
        return firstBytes.startsWith(QByteArray(magic));
    };
    // This is MPEG audio frame sync: 0xFF followed by a byte with its top three bits set. 0xFF
    // 0xFB passes, while a JPEG's 0xFF 0xD8 fails because 0xD8 & 0xE0 is 0xC0.
    const bool frameSync = firstBytes.size() >= 2 && quint8(firstBytes[0]) == 0xFF &&
                           (quint8(firstBytes[1]) & 0xE0) == 0xE0;
    // Bytes 4 to 7 hold the first box's type; the size in bytes 0 to 3 is not checked.
    const bool isoMedia = firstBytes.mid(4, 4) == "ftyp" || firstBytes.mid(4, 4) == "moov";
    const bool flash = starts("FWS") || starts("CWS") || starts("ZWS");
    // Any RIFF container passes here, so a WebP file counts as media too.
    return starts("FLV") || flash || starts("ID3") || frameSync || isoMedia || starts("RIFF") ||
           starts("OggS") || starts("\x1A\x45\xDF\xA3") || starts("\x30\x26\xB2\x75");
}

bool isPictureOrMedia(const QByteArray &firstBytes)
{
    return isImageBytes(firstBytes) || isMediaBytes(firstBytes);
}

} // namespace ImageCheck

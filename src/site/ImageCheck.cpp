#include "ImageCheck.h"

namespace ImageCheck {

namespace {

bool IsJpeg(const QByteArray &bytes)
{
    return bytes.startsWith("\xFF\xD8\xFF");
}

bool IsPng(const QByteArray &bytes)
{
    return bytes.startsWith("\x89PNG\r\n\x1A\n");
}

bool IsGif(const QByteArray &bytes)
{
    return bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a");
}

// "BM", the file size, then four reserved bytes that are zero.
bool IsBmp(const QByteArray &bytes)
{
    return bytes.size() >= 10 && bytes.startsWith("BM") && bytes.mid(6, 4) == QByteArray(4, '\0');
}

// A RIFF container of the WebP kind.
bool IsWebp(const QByteArray &bytes)
{
    return bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP";
}

// A page or other markup: "<" first, after a UTF-8 byte-order mark and blanks.
bool IsMarkup(const QByteArray &bytes)
{
    QByteArrayView rest(bytes);
    if (rest.startsWith("\xEF\xBB\xBF"))
        rest = rest.sliced(3);
    return rest.trimmed().startsWith('<');
}

// "image/" and a subtype, the parameters after ";" left out, letter case ignored.
bool NamesImageType(const QByteArray &contentType)
{
    const qsizetype parameters = contentType.indexOf(';');
    const QByteArray type =
        (parameters < 0 ? contentType : contentType.left(parameters)).trimmed().toLower();
    return type.startsWith("image/") && type.size() > 6;
}

} // namespace

bool IsImageBytes(const QByteArray &firstBytes)
{
    return IsJpeg(firstBytes) || IsPng(firstBytes) || IsGif(firstBytes) || IsBmp(firstBytes) ||
           IsWebp(firstBytes);
}

bool IsMediaBytes(const QByteArray &firstBytes)
{
    const auto starts = [&firstBytes](const char *magic) {
        return firstBytes.startsWith(QByteArray(magic));
    };
    const bool frameSync = firstBytes.size() >= 2 && quint8(firstBytes[0]) == 0xFF &&
                           (quint8(firstBytes[1]) & 0xE0) == 0xE0;
    const bool isoMedia = firstBytes.mid(4, 4) == "ftyp" || firstBytes.mid(4, 4) == "moov";
    return starts("FLV") || starts("ID3") || frameSync || isoMedia || starts("RIFF") ||
           starts("OggS") || starts("\x1A\x45\xDF\xA3") || starts("\x30\x26\xB2\x75");
}

bool IsPhotoReply(const QByteArray &firstBytes, const QByteArray &contentType)
{
    if (IsImageBytes(firstBytes))
        return true;
    if (firstBytes.isEmpty() || IsMarkup(firstBytes))
        return false;
    return NamesImageType(contentType);
}

} // namespace ImageCheck

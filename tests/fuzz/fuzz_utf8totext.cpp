// Utf8ToText on any bytes: the text before the first zero byte, always valid UTF-16,
// and the bytes back exactly when they were valid UTF-8.
#include "FuzzSupport.h"
#include "base/AlbumFun.h"

#include <QStringDecoder>

using FuzzSupport::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = FuzzSupport::bytes(data, size);
    const QString text = AlbumFun::Utf8ToText(bytes);
    require(!text.contains(QChar(0)), "nothing from the zero byte on");
    require(text.isValidUtf16(), "valid UTF-16");
    const qsizetype zero = bytes.indexOf('\0');
    const QByteArray before = zero < 0 ? bytes : bytes.left(zero);
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = strict.decode(before);
    if (!strict.hasError())
        require(text.toUtf8() == before, "valid UTF-8 comes back byte for byte");
    return 0;
}

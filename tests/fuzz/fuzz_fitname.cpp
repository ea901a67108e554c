// PhotoNaming::fitName on any name and reserve (the first byte): the longest start of
// the name, whole characters only, that fits the file system's name length.
#include "FuzzSupport.h"
#include "site/PhotoNaming.h"

#include <QFile>

using FuzzSupport::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int reserved = data[0];
    const QString name = QString::fromUtf8(FuzzSupport::bytes(data + 1, size - 1));
    const QString fitted = PhotoNaming::fitName(name, reserved);
    const auto bytes = [](const QString &text) { return QFile::encodeName(text).size(); };
    require(name.startsWith(fitted), "a start of the name", fitted);
    require(fitted.isEmpty() || bytes(fitted) + reserved <= PhotoNaming::MaxNameBytes, "it fits",
            fitted);
    require(fitted.isEmpty() || !fitted.back().isHighSurrogate(), "no half character", fitted);
    if (bytes(name) + reserved <= PhotoNaming::MaxNameBytes)
        require(fitted == name, "a name that fits is kept", fitted);
    // Nothing longer would have fitted.
    if (fitted.size() < name.size()) {
        const qsizetype next = fitted.size() + (name[fitted.size()].isHighSurrogate() ? 2 : 1);
        require(bytes(name.left(next)) + reserved > PhotoNaming::MaxNameBytes,
                "the longest start that fits", fitted);
    }
    return 0;
}

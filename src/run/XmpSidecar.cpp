#include "XmpSidecar.h"

#include "base/AlbumFun.h"
#include "base/SinkFile.h"
#include "site/PhotoNaming.h"

#include <exiv2/error.hpp>
#include <exiv2/properties.hpp>
#include <exiv2/value.hpp>
#include <exiv2/xmp_exiv2.hpp>

#include <exception>
#include <optional>
#include <string>

namespace XmpSidecar {

namespace {

// libexiv2 keeps its namespaces for the whole process: the program's own is added
// once, before the first sidecar.
void registerNamespace()
{
    static const bool registered = [] {
        Exiv2::XmpProperties::registerNs(Namespace, Prefix);
        return true;
    }();
    Q_UNUSED(registered);
}

std::string key(const char *name)
{
    return std::string("Xmp.") + name;
}

// The values are set as they are, never parsed: a caption that begins with "lang=" or
// "type=" stays the caption.
void addLanguageAlternative(Exiv2::XmpData &xmp, const char *name, const QString &text)
{
    if (text.isEmpty())
        return;
    Exiv2::LangAltValue value;
    value.value_["x-default"] = text.toStdString();
    xmp.add(Exiv2::XmpKey(key(name)), &value);
}

void addText(Exiv2::XmpData &xmp, const char *name, const QString &text)
{
    if (text.isEmpty())
        return;
    Exiv2::XmpTextValue value;
    value.value_ = text.toStdString();
    xmp.add(Exiv2::XmpKey(key(name)), &value);
}

void addBag(Exiv2::XmpData &xmp, const char *name, const QString &item)
{
    if (item.isEmpty())
        return;
    Exiv2::XmpArrayValue value(Exiv2::xmpBag);
    value.read(item.toStdString());
    xmp.add(Exiv2::XmpKey(key(name)), &value);
}

// An XML declaration and the packet without its wrapper, as sidecars are kept; nullopt
// when the library could not make it, with *why saying so.
std::optional<QByteArray> sidecarText(const Fields &fields, QString *why)
{
    try {
        registerNamespace();
        Exiv2::XmpData xmp;
        addLanguageAlternative(xmp, "dc.title", fields.title);
        addLanguageAlternative(xmp, "dc.description", fields.description);
        addText(xmp, "dc.source", fields.source);
        addBag(xmp, "dc.relation", fields.relation);
        addText(xmp, "pixhaven.Account", fields.account);
        addText(xmp, "pixhaven.Album", fields.album);
        addText(xmp, "xmp.MetadataDate", fields.written.toUTC().toString(Qt::ISODate));
        std::string packet;
        if (Exiv2::XmpParser::encode(packet, xmp,
                                     Exiv2::XmpParser::omitPacketWrapper |
                                         Exiv2::XmpParser::useCompactFormat) != 0) {
            *why = QStringLiteral("無法產生 XMP 內容");
            return std::nullopt;
        }
        return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") +
               QByteArray::fromStdString(packet);
    } catch (const std::exception &error) {
        *why = QString::fromLocal8Bit(error.what());
        return std::nullopt;
    }
}

bool isTaken(const QString &path)
{
    return AlbumFun::FileExists(path) || AlbumFun::DirectoryExists(path);
}

} // namespace

QString pathFor(const QString &filePath)
{
    return filePath + QStringLiteral(".xmp");
}

Outcome write(const QString &filePath, const Fields &fields, QString *why)
{
    const QString sidecar = pathFor(filePath);
    if (isTaken(sidecar))
        return Outcome::Present;
    const std::optional<QByteArray> text = sidecarText(fields, why);
    if (!text)
        return Outcome::Failed;
    // The suffix of every unfinished file of a run: a leftover one goes with the rest.
    SinkFile file(sidecar + PhotoNaming::TemporarySuffix);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *why = file.errorString();
        return Outcome::Failed;
    }
    if (file.write(*text) != text->size() || !file.finish()) {
        *why = file.reason();
        file.remove();
        return Outcome::Failed;
    }
    if (AlbumFun::MoveToFreeName(file.fileName(), sidecar))
        return Outcome::Written;
    file.remove();
    if (isTaken(sidecar))
        return Outcome::Present;
    *why = QStringLiteral("無法改名為 %1").arg(sidecar);
    return Outcome::Failed;
}

} // namespace XmpSidecar

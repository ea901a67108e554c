/*
 * Reads XMP properties in two independent ways. One uses libexiv2 in-process, turning language
 * alternatives into their x-default text. The other runs exiftool and flattens its JSON output to
 * strings.
 */
#include "XmpRead.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <exiv2/image.hpp>
#include <exiv2/value.hpp>
#include <exiv2/xmp_exiv2.hpp>

#include <exception>

QMap<QString, QString> readXmp(const QString &path)
{
    QMap<QString, QString> properties;
    // Any exiv2 exception, such as one for an unreadable file, yields an empty map rather than a
    // partial one.
    try {
        const auto image = Exiv2::ImageFactory::open(path.toStdString());
        image->readMetadata();
        for (const Exiv2::Xmpdatum &datum : image->xmpData()) {
            const std::string text =
                datum.typeId() == Exiv2::langAlt
                    ? static_cast<const Exiv2::LangAltValue &>(datum.value()).toString("x-default")
                    : datum.toString();
            properties.insert(QString::fromStdString(datum.key()), QString::fromStdString(text));
        }
    } catch (const std::exception &) {
        return {};
    }
    return properties;
}

std::optional<QMap<QString, QString>> readXmpWithExiftool(const QString &path)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    if (program.isEmpty())
        return std::nullopt;
    QProcess exiftool;
    // -G1 puts the group before each tag name, -XMP:all limits the output to XMP tags, and -json
    // gives one object per file.
    exiftool.start(program,
                   {QStringLiteral("-json"), QStringLiteral("-G1"), QStringLiteral("-charset"),
                    QStringLiteral("UTF8"), QStringLiteral("-XMP:all"), path});
    QMap<QString, QString> properties;
    // A run longer than 60 seconds, or a nonzero exit, gives an empty map rather than nullopt.
    if (!exiftool.waitForFinished(60000) || exiftool.exitCode() != 0)
        return properties;
    const QJsonObject read =
        QJsonDocument::fromJson(exiftool.readAllStandardOutput()).array().first().toObject();
    for (auto it = read.constBegin(); it != read.constEnd(); ++it)
        properties.insert(it.key(), it.value().toVariant().toString());
    return properties;
}

#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// The configuration file of pixhaven-cli: defaults for options, one "name = value" a
// line ("output = ~/albums"), blank lines and lines that begin with "#" left out. A
// leading "~/" in a value stands for the home folder.
namespace ConfigFile {

// The options a configuration file may hold. An option that takes no value on the
// command line is switched on by "true" and left off by "false" ("write-xmp = true").
inline const QStringList Keys = {
    QStringLiteral("output"),        QStringLiteral("jobs"),
    QStringLiteral("max-jobs"),      QStringLiteral("history"),
    QStringLiteral("password-file"), QStringLiteral("proxy"),
    QStringLiteral("limit-rate"),    QStringLiteral("sleep"),
    QStringLiteral("retries"),       QStringLiteral("timeout"),
    QStringLiteral("write-xmp"),     QStringLiteral("link-duplicates"),
};

// The values of the file at `path`. A file that is not there gives no values unless
// `required` (the user named it); nullopt with *error saying what is wrong when it cannot
// be read or a line names no known option.
std::optional<QHash<QString, QString>> read(const QString &path, bool required,
                                            const QStringList &keys, QString *error);

// Whether the text names a proxy: "http://host[:port]", "socks5://host[:port]" or
// "host:port". A bare word is taken for a mistake, not for a proxy on port 1080.
bool isProxyAddress(const QString &text);

} // namespace ConfigFile

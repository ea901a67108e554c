/*
 * Reads the option-defaults file line by line through BoundedFile and keeps only known keys with
 * trimmed values; it also tells whether a text names an http or socks5 proxy.
 */
#include "ConfigFile.h"

#include "BoundedFile.h"

#include <QDir>
#include <QFile>
#include <QUrl>

namespace ConfigFile {

std::optional<QHash<QString, QString>> read(const QString &path, bool required,
                                            const QStringList &keys, QString *error)
{
    // A missing optional file gives an empty map rather than an error. A required one falls
    // through, so readLines reports it.
    if (!QFile::exists(path) && !required)
        return QHash<QString, QString>();
    const std::optional<QStringList> lines =
        BoundedFile::readLines(path, QStringLiteral("設定檔"), BoundedFile::MaxConfigBytes, error);
    if (!lines)
        return std::nullopt;
    QHash<QString, QString> values;
    int number = 0;
    for (const QString &raw : *lines) {
        ++number;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        const QString key = line.left(equals).trimmed();
        // A line without '=' gives equals -1 and one starting with '=' gives 0. Both of these, and
        // an unknown key, stop the whole read. A later line with the same key replaces the earlier
        // value.
        if (equals <= 0 || !keys.contains(key)) {
            *error = QStringLiteral("設定檔 %1 第 %2 行不是「選項 = 值」（可用的選項：%3）")
                         .arg(path)
                         .arg(number)
                         .arg(keys.join(u'、'));
            return std::nullopt;
        }
        QString value = line.mid(equals + 1).trimmed();
        // "~/albums" becomes the home path followed by "/albums"; only a leading "~/" is expanded.
        if (value.startsWith(u"~/"))
            value = QDir::homePath() + value.mid(1);
        values.insert(key, value);
    }
    return values;
}

bool isProxyAddress(const QString &text)
{
    const bool withScheme = text.contains(u"://");
    // Without a scheme the text is parsed as http and a port is then required: "proxy:3128"
    // passes, "proxy" does not. A path longer than "/" is refused either way.
    const QUrl url(withScheme ? text : QStringLiteral("http://") + text);
    return url.isValid() && !url.host().isEmpty() && (withScheme || url.port() > 0) &&
           (url.scheme() == u"http" || url.scheme() == u"socks5") && url.path().size() <= 1;
}

} // namespace ConfigFile

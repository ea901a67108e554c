#include "InputFile.h"

#include <QFile>
#include <QProcess>

namespace InputFile {

std::optional<QList<Line>> Read(const QString &path, int shortestAccount, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("無法讀取輸入檔 %1：%2").arg(path, file.errorString());
        return std::nullopt;
    }
    QList<Line> lines;
    int number = 0;
    for (const QString &raw : QString::fromUtf8(file.readAll()).split(u'\n')) {
        ++number;
        const QString text = raw.trimmed();
        if (text.isEmpty() || text.startsWith(u'#'))
            continue;
        const QStringList words = QProcess::splitCommand(text);
        const qsizetype quotes = text.count(u'"');
        if (words.isEmpty() || quotes % 2 != 0 || words.first().size() < shortestAccount) {
            *error = QStringLiteral("輸入檔 %1 第 %2 行不是「帳號 [相簿 ...]」（帳號至少 %3 "
                                    "個字元，引號要成對）")
                         .arg(path)
                         .arg(number)
                         .arg(shortestAccount);
            return std::nullopt;
        }
        lines.append({words.first(), words.mid(1)});
    }
    if (lines.isEmpty()) {
        *error = QStringLiteral("輸入檔 %1 沒有任何帳號").arg(path);
        return std::nullopt;
    }
    return lines;
}

} // namespace InputFile

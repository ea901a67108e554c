/*
 * Turns the lines that BoundedFile reads into accounts with their album lists. Each line is
 * trimmed and skipped when it is blank or starts with "#"; otherwise it is split as a shell would
 * split it, and its first word is checked as an account. The first bad line ends the read, with
 * its file and line in *error.
 */
#include "InputFile.h"

#include "BoundedFile.h"
#include "CliOptions.h"

#include <QProcess>

namespace InputFile {

std::optional<QList<Line>> read(const QString &path, QString *error)
{
    const std::optional<QStringList> text =
        BoundedFile::readLines(path, QStringLiteral("輸入檔"), BoundedFile::MaxInputBytes, error);
    if (!text)
        return std::nullopt;
    QList<Line> lines;
    int number = 0;
    for (const QString &raw : *text) {
        // Counts every line, blank and comment lines too, so the message names the line as an
        // editor numbers it.
        ++number;
        const QString where = QStringLiteral("輸入檔 %1 第 %2 行").arg(path).arg(number);
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList words = QProcess::splitCommand(line);
        // A line with an odd number of quote marks is refused whatever splitCommand made of it, so
        // an unclosed quote cannot quietly swallow the rest of the line.
        if (words.isEmpty() || line.count(u'"') % 2 != 0) {
            *error = where + QStringLiteral("不是「帳號 [相簿 ...]」（引號要成對）");
            return std::nullopt;
        }
        if (const QString problem = CliArguments::accountProblem(words.first());
            !problem.isEmpty()) {
            *error = where + QStringLiteral("：") + problem;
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

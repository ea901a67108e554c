/*
 * Writes text as UTF-8 to standard output or standard error, flushing after each write. It also
 * asks the terminal on standard error whether it is one and how wide it is, and says how many
 * columns a character takes.
 */
#include "Console.h"

#include <QChar>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

#include <sys/ioctl.h>
#include <unistd.h>

namespace Console {

namespace {

void write(FILE *stream, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    // Flushing each write lets a pipe or a terminal see every line as soon as it is written, not
    // when the buffer fills.
    std::fflush(stream);
}

} // namespace

void out(const QString &line)
{
    write(stdout, (line + u'\n').toUtf8());
}

void outRaw(const QString &text)
{
    write(stdout, text.toUtf8());
}

void outJson(const QJsonObject &object)
{
    write(stdout, QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
}

void error(const QString &line)
{
    write(stderr, (QStringLiteral("pixhaven-cli：") + line + u'\n').toUtf8());
}

void note(const QString &line)
{
    write(stderr, (line + u'\n').toUtf8());
}

void noteRaw(const QString &text)
{
    write(stderr, text.toUtf8());
}

bool errIsTerminal()
{
    return isatty(STDERR_FILENO) == 1;
}

int terminalColumns()
{
    winsize size{};
    // A failed ioctl, as when standard error is not a terminal, or a reported width of zero falls
    // back to 80 columns.
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

int charColumns(QChar character)
{
    const char16_t c = character.unicode();
    // Only characters in these ranges count as wide; for example '相' takes 2 columns and 'a' takes
    // 1.
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6);
    return wide ? 2 : 1;
}

} // namespace Console

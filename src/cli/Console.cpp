#include "Console.h"

#include <QChar>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

#include <sys/ioctl.h>
#include <unistd.h>

namespace Console {

namespace {

void Write(FILE *stream, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

void Out(const QString &line)
{
    Write(stdout, (line + u'\n').toUtf8());
}

void OutRaw(const QString &text)
{
    Write(stdout, text.toUtf8());
}

void OutJson(const QJsonObject &object)
{
    Write(stdout, QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
}

void Error(const QString &line)
{
    Write(stderr, (QStringLiteral("pixhaven-cli：") + line + u'\n').toUtf8());
}

void Note(const QString &line)
{
    Write(stderr, (line + u'\n').toUtf8());
}

void NoteRaw(const QString &text)
{
    Write(stderr, text.toUtf8());
}

bool ErrIsTerminal()
{
    return isatty(STDERR_FILENO) == 1;
}

int TerminalColumns()
{
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

int CharColumns(QChar character)
{
    const char16_t c = character.unicode();
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6);
    return wide ? 2 : 1;
}

} // namespace Console

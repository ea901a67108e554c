#include "Console.h"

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

bool OutIsTerminal()
{
    return isatty(STDOUT_FILENO) == 1;
}

int TerminalColumns()
{
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

} // namespace Console

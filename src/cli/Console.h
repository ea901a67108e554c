#pragma once

#include <QString>

class QJsonObject;

// The command line's two outputs: results on standard output, complaints on standard
// error, each line written in UTF-8 and flushed at once so that a pipe sees it as it
// happens.
namespace Console {

// The text and a line break on standard output.
void Out(const QString &line);
// The text as it is (no line break) on standard output.
void OutRaw(const QString &text);
// The object as one line of compact JSON on standard output.
void OutJson(const QJsonObject &object);
// "pixhaven-cli：" + the text and a line break on standard error.
void Error(const QString &line);

// Whether standard output is a terminal.
bool OutIsTerminal();
// The terminal's width in columns; 80 when it cannot be told.
int TerminalColumns();

} // namespace Console

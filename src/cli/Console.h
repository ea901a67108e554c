#pragma once

#include <QString>

class QJsonObject;

// The command line's two outputs: results (listings, JSON) on standard output,
// progress, messages and complaints on standard error, each line written in UTF-8 and flushed at
// once so that a pipe sees it as it happens.
namespace Console {

// The text and a line break on standard output.
void out(const QString &line);
// The text as it is (no line break) on standard output.
void outRaw(const QString &text);
// The object as one line of compact JSON on standard output.
void outJson(const QJsonObject &object);
// "pixhaven-cli：" + the text and a line break on standard error.
void error(const QString &line);
// The text and a line break on standard error: progress and messages that are not
// errors.
void note(const QString &line);
// The text as it is on standard error.
void noteRaw(const QString &text);

// Whether standard error (where progress goes) is a terminal.
bool errIsTerminal();
// The width in columns of the terminal on standard error; 80 when it cannot be told.
int terminalColumns();
// Columns the character takes on a terminal: two for the wide East Asian ranges.
int charColumns(QChar character);

} // namespace Console

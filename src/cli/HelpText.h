#pragma once

#include "Command.h"
#include "OptionTable.h"

#include <QList>
#include <QString>

// The texts of --help and --version.
namespace HelpText {

// The help's list of options: each option's spelling, its value and its description in a
// column of their own.
QString optionLines(const QList<OptionTable::Option> &options);

// The tool's help: its commands, its own options and its exit statuses.
QString tool(const CommandList &commands);

// The version and the build identity of the running program file.
QString version();

} // namespace HelpText

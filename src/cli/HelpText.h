#pragma once

#include "CliOptions.h"

#include <QString>

// The texts of --help and --version.
namespace HelpText {

// The tool's help (Command::None) or one command's.
QString For(CliOptions::Command command);

// The version and the build identity of the running program file.
QString Version();

} // namespace HelpText

#pragma once

#include "CliOptions.h"
#include "ExitStatus.h"

// `pixhaven-cli albums`: the account's albums as listed, one line each: the number (1 for
// the first listed) and the title as listed, the lock mark included; with --json one
// object a line (number, title without the lock mark, locked, address, cover). The
// history is not touched.
namespace AlbumsCommand {
// Lists the albums; `finish` is called with the exit status once they are printed.
void Run(const CliOptions &options, const ExitStatus::Finish &finish);
} // namespace AlbumsCommand

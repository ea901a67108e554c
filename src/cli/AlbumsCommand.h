#pragma once

#include "CliOptions.h"

// `pixhaven-cli albums`: the account's albums as listed, one line each: the number (1 for
// the first listed) and the title as listed, the lock mark included; with --json one
// object a line (number, title without the lock mark, locked, address, cover). The
// history is not touched.
namespace AlbumsCommand {
int Run(const CliOptions &options);
} // namespace AlbumsCommand

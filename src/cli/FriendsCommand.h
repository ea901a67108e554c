#pragma once

#include "CliOptions.h"
#include "ExitStatus.h"

// `pixhaven-cli friends`: the friends that the account's album list offers, one a line:
// the friend's account and the name shown for it; with --json one object a line
// (account, name).
namespace FriendsCommand {
// Lists the friends; `finish` is called with the exit status once they are printed.
void Run(const CliOptions &options, const ExitStatus::Finish &finish);
} // namespace FriendsCommand

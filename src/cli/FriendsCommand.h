#pragma once

#include "CliOptions.h"

// `pixhaven-cli friends`: the friends that the account's album list offers, one a line:
// the friend's account and the name shown for it; with --json one object a line
// (account, name).
namespace FriendsCommand {
int Run(const CliOptions &options);
} // namespace FriendsCommand

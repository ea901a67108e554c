#pragma once

#include <functional>

// What pixhaven-cli tells the shell.
namespace ExitStatus {
inline constexpr int Done = 0;          // every photo saved or already in the history
inline constexpr int NotAllSaved = 1;   // photos given up, or an album refused its password
inline constexpr int Usage = 2;         // bad arguments or input
inline constexpr int NotListed = 3;     // the account could not be listed, or the login failed
inline constexpr int CannotWrite = 4;   // a folder or file could not be written
inline constexpr int Interrupted = 130; // ended by Ctrl+C

// Called once when a command has ended, with its exit status.
using Finish = std::function<void(int status)>;
} // namespace ExitStatus

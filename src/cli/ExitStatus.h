#pragma once

#include <functional>

// What pixhaven-cli tells the shell.
namespace ExitStatus {
inline constexpr int Done = 0;        // every photo saved or already in the history
inline constexpr int NotAllSaved = 1; // photos given up, an album without its password or
                                      // refusing it; verify: files missing or damaged
inline constexpr int Usage = 2;       // bad arguments or input
inline constexpr int NotListed = 3;   // the site could not be reached, the account is not
                                      // there or has no albums, or the login failed
inline constexpr int CannotWrite = 4; // a folder, file or the history could not be written
// Ended by a signal, as the first Ctrl+C: 128 + its number (SIGHUP 129, SIGINT 130,
// SIGTERM 143).
inline constexpr int SignalBase = 128;
inline constexpr int Interrupted = 130;

// Called once when a command has ended, with its exit status.
using Finish = std::function<void(int status)>;
} // namespace ExitStatus

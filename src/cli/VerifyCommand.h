#pragma once

#include "CliOptions.h"

// `pixhaven-cli verify`: every row of the history (or of the accounts named) checked
// against the disk: the file is there, it is not empty, and it begins as an image or a
// media file. What is missing or damaged is listed on standard output (or as JSON), the
// summary on standard error. --repair forgets those rows, so that the next copy fetches
// the photos again, and moves each damaged file aside into a ".damaged" folder beside
// it. The exit status: 0 when every file is whole, 1 otherwise, 2 when the history
// cannot be read, 4 when it cannot be repaired.
namespace VerifyCommand {

int Run(const CliOptions &options);

} // namespace VerifyCommand

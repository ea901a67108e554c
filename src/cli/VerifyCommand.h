#pragma once

#include "CliOptions.h"

// `pixhaven-cli verify`: every row of the history (or of the accounts named) checked
// against the disk: the file is there, it is not empty, it begins as an image or a
// media file, and, when the history recorded its content, it still holds exactly that
// (else it is "changed"). Rows without a recorded content are counted as unhashed;
// --rehash records the content of those whose files pass. What is missing, damaged or
// changed is listed on standard output (or as JSON), the summary on standard error.
// --repair forgets those rows, so that the next copy fetches the photos again, and moves
// each damaged or changed file aside into a ".damaged" folder beside it. The exit status:
// 0 when every file is whole, 1 otherwise, 2 when the history cannot be read, 4 when it
// cannot be repaired or rehashed.
namespace VerifyCommand {

int Run(const CliOptions &options);

} // namespace VerifyCommand

#pragma once

#include "Command.h"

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
class VerifyCommand : public Command {
public:
    VerifyCommand();
    QList<OptionTable::Option> options() const override;
    bool takeArguments(const QStringList &arguments, CliOptions &options,
                       QString *error) const override;
    // Checks the history at once; `finish` is called before it returns.
    void run(const CliOptions &options, const ExitStatus::Finish &finish) override;

protected:
    QString usage() const override;
};

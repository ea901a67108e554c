#pragma once

#include "Command.h"

// `pixhaven-cli verify`: every row of the history (or of the accounts named) checked
// against the disk: the file is there, it is not empty, and it begins as an image or a
// media file. What is missing or damaged is listed on standard output (or as JSON), the
// summary on standard error. --repair forgets those rows, so that the next copy fetches
// the photos again, and moves each damaged file aside into a ".damaged" folder beside
// it. The exit status: 0 when every file is whole, 1 otherwise, 2 when the history
// cannot be read, 4 when it cannot be repaired.
class VerifyCommand : public Command {
public:
    QString name() const override;
    QString arguments() const override;
    QString summary() const override;
    QList<OptionTable::Option> options() const override;
    bool takeArguments(const QStringList &arguments, CliOptions &options,
                       QString *error) const override;
    // Checks the history at once; `finish` is called before it returns.
    void run(const CliOptions &options, const ExitStatus::Finish &finish) override;

protected:
    QString usage() const override;
};

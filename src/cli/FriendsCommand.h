#pragma once

#include "Command.h"

// `pixhaven-cli friends`: the friends that the account's album list offers, one a line:
// the friend's account and the name shown for it; with --json one object a line
// (account, name).
class FriendsCommand : public Command {
public:
    FriendsCommand();
    QList<OptionTable::Option> options() const override;
    bool takeArguments(const QStringList &arguments, CliOptions &options,
                       QString *error) const override;
    // Lists the friends; `finish` is called with the exit status once they are printed.
    void run(const CliOptions &options, const ExitStatus::Finish &finish) override;

protected:
    QString usage() const override;
};

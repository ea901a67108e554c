#pragma once

#include "Command.h"

// `pixhaven-cli albums`: the account's albums as listed, one line each: the number (1 for
// the first listed) and the title as listed, the lock mark included; with --json one
// object a line (number, title without the lock mark, locked, address, cover). The
// history is not touched.
class AlbumsCommand : public Command {
public:
    AlbumsCommand();
    QList<OptionTable::Option> options() const override;
    bool takeArguments(const QStringList &arguments, CliOptions &options,
                       QString *error) const override;
    // Lists the albums; `finish` is called with the exit status once they are printed.
    void run(const CliOptions &options, const ExitStatus::Finish &finish) override;

protected:
    QString usage() const override;
};

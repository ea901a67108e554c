#pragma once

#include "Command.h"

#include <memory>

class CopyBatch;

// `pixhaven-cli copy`: the albums of one account, or of each line of --input-file,
// copied to the disk (CopyBatch).
class CopyCommand : public Command {
public:
    CopyCommand();
    ~CopyCommand() override;

    QList<OptionTable::Option> options() const override;
    bool takeArguments(const QStringList &arguments, CliOptions &options,
                       QString *error) const override;
    // Starts the copy; `finish` is called with the exit status once it has ended, from
    // the event loop. The options are read while it runs.
    void run(const CliOptions &options, const ExitStatus::Finish &finish) override;

protected:
    QString usage() const override;
    QString usageEnd() const override;

private:
    std::unique_ptr<CopyBatch> m_batch;
};

#pragma once

#include "CliOptions.h"
#include "ExitStatus.h"
#include "OptionTable.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// One command of pixhaven-cli: its name, its options, its help and its run. main keeps
// the list of them; a new command is a class of its own and one line of that list.
class Command {
public:
    virtual ~Command() = default;

    // The name typed on the command line ("copy").
    QString name() const { return m_name; }
    // How the tool's help names it: its arguments after the name ("帳號 [相簿 ...]"), and
    // what it does in one line.
    QString arguments() const { return m_arguments; }
    QString summary() const { return m_summary; }
    // Its options, in the order its help lists them.
    virtual QList<OptionTable::Option> options() const = 0;
    // Takes the arguments that are no options into `options`; false with *error saying
    // what is wrong in one line.
    virtual bool takeArguments(const QStringList &arguments, CliOptions &options,
                               QString *error) const = 0;
    // Runs the command; `finish` is called once with its exit status, from the event loop
    // or at once.
    virtual void run(const CliOptions &options, const ExitStatus::Finish &finish) = 0;

    // Its --help: what it does, its options, and what more there is to say.
    QString help() const;

protected:
    Command(QString name, QString arguments, QString summary);

    // The help's text before the options and after them.
    virtual QString usage() const = 0;
    virtual QString usageEnd() const { return QString(); }

    // The account of a command that takes one and no more.
    bool takeOneAccount(const QStringList &arguments, CliOptions &options, QString *error) const;

private:
    QString m_name;
    QString m_arguments;
    QString m_summary;
};

// Every command of the tool, in the order its help lists them.
using CommandList = std::vector<std::unique_ptr<Command>>;

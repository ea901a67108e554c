/*
 * Shared behaviour of every command: help() joins the command's own usage text, its option lines
 * and its closing text, and takeOneAccount fills CliOptions for commands that take one account.
 */
#include "Command.h"

#include "HelpText.h"

#include <utility>

Command::Command(QString name, QString arguments, QString summary)
    : m_name(std::move(name)), m_arguments(std::move(arguments)), m_summary(std::move(summary))
{
}

QString Command::help() const
{
    return usage() + HelpText::optionLines(options()) + usageEnd();
}

bool Command::takeOneAccount(const QStringList &arguments, CliOptions &options,
                             QString *error) const
{
    // Too many arguments is checked before none, so the error can name the first extra one.
    if (arguments.size() > 1) {
        *error = QStringLiteral("%1 指令只接受一個帳號，多了：%2").arg(name(), arguments[1]);
        return false;
    }
    if (arguments.isEmpty()) {
        *error = QStringLiteral("請指定帳號");
        return false;
    }
    // The account is stored before it is checked, and the result is true only when accountProblem
    // returns an empty message.
    options.account = arguments.first();
    *error = CliArguments::accountProblem(options.account);
    return error->isEmpty();
}

// pixhaven-cli: the albums of an account copied from a terminal, without the window.
#include "AlbumsCommand.h"
#include "CliOptions.h"
#include "Command.h"
#include "Console.h"
#include "CopyCommand.h"
#include "ExitStatus.h"
#include "FriendsCommand.h"
#include "HelpText.h"
#include "InterruptWatch.h"
#include "SiteLogin.h"
#include "VerifyCommand.h"

#include "http/CurlLibrary.h"

#include <QCoreApplication>
#include <QTimer>

#include <optional>

namespace {

// Every command, in the order the tool's help lists them.
CommandList allCommands()
{
    CommandList commands;
    commands.push_back(std::make_unique<AlbumsCommand>());
    commands.push_back(std::make_unique<FriendsCommand>());
    commands.push_back(std::make_unique<CopyCommand>());
    commands.push_back(std::make_unique<VerifyCommand>());
    return commands;
}

// --proxy stands in for http_proxy, which every request reads.
void applyNetworkOptions(const CliOptions &options)
{
    if (!options.proxy.isEmpty())
        qputenv("http_proxy", options.proxy.toUtf8());
}

// What the login came to: the exit status when the command ends there.
std::optional<int> loginStatus(const CliOptions &options, SiteLogin::Result result)
{
    switch (result) {
    case SiteLogin::Result::LoggedIn:
        return std::nullopt;
    case SiteLogin::Result::NoPassword:
        Console::error(QStringLiteral("登入需要密碼：請設定 %1 環境變數，或在終端機上執行")
                           .arg(QLatin1String(SiteLogin::PasswordVariable)));
        return ExitStatus::Usage;
    case SiteLogin::Result::Refused:
        break;
    }
    Console::error(QStringLiteral("無法以 %1 登入相簿網站").arg(options.login));
    return ExitStatus::NotListed;
}

// Logs in first when --login asks for it, then runs the command; the event loop ends
// with the command's exit status.
void run(const CliOptions &options)
{
    const ExitStatus::Finish finish = [](int status) { QCoreApplication::exit(status); };
    applyNetworkOptions(options);
    if (options.login.isEmpty()) {
        options.command->run(options, finish);
        return;
    }
    SiteLogin::logIn(options.login, options.stallMs(),
                     [&options, finish](SiteLogin::Result result) {
                         if (const std::optional<int> status = loginStatus(options, result))
                             finish(*status);
                         else
                             options.command->run(options, finish);
                     });
}

} // namespace

int main(int argc, char **argv)
{
    const CurlLibrary curl;
    QCoreApplication app(argc, argv);
    InterruptWatch::install();
    const CommandList commands = allCommands();
    CliOptions options;
    QString error;
    if (!CliArguments::parse(app.arguments(), commands, options, &error)) {
        const QString command = options.command ? options.command->name() + u' ' : QString();
        Console::error(error + QStringLiteral("（用法見 pixhaven-cli %1--help）").arg(command));
        return ExitStatus::Usage;
    }
    if (options.help) {
        Console::outRaw(options.command ? options.command->help() : HelpText::tool(commands));
        return ExitStatus::Done;
    }
    if (options.version) {
        Console::out(HelpText::version());
        return ExitStatus::Done;
    }
    // Without a command, Parse has refused the arguments or one of the two above answered.
    // Started once the event loop runs, so that the command can end it.
    QTimer::singleShot(0, &app, [&options] { run(options); });
    return app.exec();
}

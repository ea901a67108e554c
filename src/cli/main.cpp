// pixhaven-cli: the albums of an account copied from a terminal, without the window.
#include "AlbumsCommand.h"
#include "CliOptions.h"
#include "Console.h"
#include "CopyCommand.h"
#include "ExitStatus.h"
#include "FriendsCommand.h"
#include "HelpText.h"
#include "InterruptWatch.h"
#include "SiteLogin.h"
#include "VerifyCommand.h"

#include "http/HttpFun.h"

#include <QCoreApplication>
#include <QTimer>

#include <optional>

namespace {

// --proxy stands in for http_proxy, which every request reads; --timeout is the stall
// time-out of every request.
void ApplyNetworkOptions(const CliOptions &options)
{
    if (!options.proxy.isEmpty())
        qputenv("http_proxy", options.proxy.toUtf8());
    HttpFun::SetStallTimeout(options.timeoutSeconds * 1000);
}

// Logs in first when --login asks for it; the exit status when that fails.
std::optional<int> LogIn(const CliOptions &options)
{
    if (options.login.isEmpty())
        return std::nullopt;
    switch (SiteLogin::LogIn(options.login)) {
    case SiteLogin::Result::LoggedIn:
        return std::nullopt;
    case SiteLogin::Result::NoPassword:
        Console::Error(QStringLiteral("登入需要密碼：請設定 %1 環境變數，或在終端機上執行")
                           .arg(QLatin1String(SiteLogin::PasswordVariable)));
        return ExitStatus::Usage;
    case SiteLogin::Result::Refused:
        break;
    }
    Console::Error(QStringLiteral("無法以 %1 登入相簿網站").arg(options.login));
    return ExitStatus::NotListed;
}

// A copy runs from the event loop and ends it with its status.
int Copy(QCoreApplication &app, const CliOptions &options)
{
    CopyCommand command(options);
    QObject::connect(&command, &CopyCommand::finished, &app,
                     [](int status) { QCoreApplication::exit(status); });
    QTimer::singleShot(0, &command, &CopyCommand::start);
    return app.exec();
}

int RunCommand(QCoreApplication &app, const CliOptions &options)
{
    ApplyNetworkOptions(options);
    if (options.command == CliOptions::Command::Verify)
        return VerifyCommand::Run(options);
    if (const std::optional<int> status = LogIn(options))
        return *status;
    switch (options.command) {
    case CliOptions::Command::Albums:
        return AlbumsCommand::Run(options);
    case CliOptions::Command::Friends:
        return FriendsCommand::Run(options);
    case CliOptions::Command::Copy:
        return Copy(app, options);
    case CliOptions::Command::Verify:
    case CliOptions::Command::None:
        break;
    }
    return ExitStatus::Usage;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    InterruptWatch::Install();
    CliOptions options;
    QString error;
    if (!CliArguments::Parse(app.arguments(), options, &error)) {
        const QString command = CliArguments::CommandName(options.command);
        Console::Error(error + QStringLiteral("（用法見 pixhaven-cli %1--help）")
                                   .arg(command.isEmpty() ? QString() : command + u' '));
        return ExitStatus::Usage;
    }
    if (options.help) {
        Console::OutRaw(HelpText::For(options.command));
        return ExitStatus::Done;
    }
    if (options.version) {
        Console::Out(HelpText::Version());
        return ExitStatus::Done;
    }
    return RunCommand(app, options);
}

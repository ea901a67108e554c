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

#include <QCoreApplication>

#include <optional>

namespace {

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

int RunCommand(const CliOptions &options)
{
    if (const std::optional<int> status = LogIn(options))
        return *status;
    switch (options.command) {
    case CliOptions::Command::Albums:
        return AlbumsCommand::Run(options);
    case CliOptions::Command::Friends:
        return FriendsCommand::Run(options);
    case CliOptions::Command::Copy:
        return CopyCommand(options).run();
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
        Console::Error(error + QStringLiteral("（用法見 pixhaven-cli --help）"));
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
    return RunCommand(options);
}

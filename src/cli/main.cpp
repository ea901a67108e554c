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

#include "http/CurlLibrary.h"
#include "http/HttpFun.h"

#include <QCoreApplication>
#include <QTimer>

#include <memory>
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

// What the login came to: the exit status when the command ends there.
std::optional<int> LoginStatus(const CliOptions &options, SiteLogin::Result result)
{
    switch (result) {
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

void StartCommand(const CliOptions &options, std::unique_ptr<CopyCommand> &copy,
                  const ExitStatus::Finish &finish)
{
    switch (options.command) {
    case CliOptions::Command::Albums:
        AlbumsCommand::Run(options, finish);
        return;
    case CliOptions::Command::Friends:
        FriendsCommand::Run(options, finish);
        return;
    case CliOptions::Command::Copy:
        copy = std::make_unique<CopyCommand>(options);
        copy->start(finish);
        return;
    case CliOptions::Command::Verify:
        finish(VerifyCommand::Run(options));
        return;
    case CliOptions::Command::None:
        break;
    }
    finish(ExitStatus::Usage);
}

// Logs in first when --login asks for it, then runs the command; the event loop ends
// with the command's exit status.
void Run(const CliOptions &options, std::unique_ptr<CopyCommand> &copy)
{
    const ExitStatus::Finish finish = [](int status) { QCoreApplication::exit(status); };
    ApplyNetworkOptions(options);
    if (options.login.isEmpty()) {
        StartCommand(options, copy, finish);
        return;
    }
    SiteLogin::LogIn(options.login, [&options, &copy, finish](SiteLogin::Result result) {
        if (const std::optional<int> status = LoginStatus(options, result))
            finish(*status);
        else
            StartCommand(options, copy, finish);
    });
}

} // namespace

int main(int argc, char **argv)
{
    const CurlLibrary curl;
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
    std::unique_ptr<CopyCommand> copy;
    // Started once the event loop runs, so that the command can end it.
    QTimer::singleShot(0, &app, [&options, &copy] { Run(options, copy); });
    return app.exec();
}

#include "CliOptions.h"

#include "run/AccountListing.h"

#include <optional>

namespace CliArguments {

namespace {

using Command = CliOptions::Command;

enum class Id {
    Help,
    Version,
    Output,
    Password,
    PasswordFile,
    Jobs,
    Originals,
    NoCaptions,
    History,
    NoHistory,
    Login,
    DryRun,
    WriteIndex,
    Quiet,
    Json,
};

// Where an option may stand: before any command, or after one of the commands.
enum Place : unsigned {
    BeforeCommand = 1,
    AfterAlbums = 2,
    AfterFriends = 4,
    AfterCopy = 8,
    AfterListing = AfterAlbums | AfterFriends,
    Anywhere = BeforeCommand | AfterListing | AfterCopy,
};

struct Option {
    Id id;
    char letter; // 0: no short name
    const char *name;
    bool takesValue;
    unsigned places;
};

const Option Options[] = {
    {Id::Help, 0, "help", false, Anywhere},
    {Id::Version, 0, "version", false, BeforeCommand},
    {Id::Output, 'o', "output", true, AfterCopy},
    {Id::Password, 'p', "password", true, AfterCopy},
    {Id::PasswordFile, 0, "password-file", true, AfterCopy},
    {Id::Jobs, 'j', "jobs", true, AfterCopy},
    {Id::Originals, 0, "originals", false, AfterCopy},
    {Id::NoCaptions, 0, "no-captions", false, AfterCopy},
    {Id::History, 0, "history", true, AfterCopy},
    {Id::NoHistory, 0, "no-history", false, AfterCopy},
    {Id::Login, 0, "login", true, AfterListing | AfterCopy},
    {Id::DryRun, 0, "dry-run", false, AfterCopy},
    {Id::WriteIndex, 0, "write-index", false, AfterCopy},
    {Id::Quiet, 'q', nullptr, false, AfterCopy},
    {Id::Json, 0, "json", false, AfterListing | AfterCopy},
};

const Option *FindLong(QStringView name)
{
    for (const Option &option : Options) {
        if (option.name && name == QLatin1String(option.name))
            return &option;
    }
    return nullptr;
}

const Option *FindShort(QChar letter)
{
    for (const Option &option : Options) {
        if (option.letter && letter == QLatin1Char(option.letter))
            return &option;
    }
    return nullptr;
}

// The option as the user would look it up: "--output" or "-q".
QString Spelling(const Option &option)
{
    return option.name ? QStringLiteral("--") + QLatin1String(option.name)
                       : QStringLiteral("-") + QLatin1Char(option.letter);
}

unsigned PlaceOf(Command command)
{
    switch (command) {
    case Command::None:
        break;
    case Command::Albums:
        return AfterAlbums;
    case Command::Friends:
        return AfterFriends;
    case Command::Copy:
        return AfterCopy;
    }
    return BeforeCommand;
}

std::optional<Command> CommandNamed(const QString &name)
{
    for (Command command : {Command::Albums, Command::Friends, Command::Copy}) {
        if (name == CommandName(command))
            return command;
    }
    return std::nullopt;
}

class Parser {
public:
    Parser(const QStringList &arguments, CliOptions &options)
        : m_arguments(arguments), m_options(options)
    {
    }

    bool run(QString *error);

private:
    bool readArgument(const QString &argument);
    bool readLong(const QString &argument);
    bool readShort(const QString &argument);
    bool take(const Option &option, std::optional<QString> inlineValue);
    bool apply(const Option &option, const QString &value);
    bool readPositional(const QString &argument);
    bool checkComplete();
    bool fail(const QString &message)
    {
        m_error = message;
        return false;
    }

    const QStringList &m_arguments;
    CliOptions &m_options;
    qsizetype m_next = 1;
    bool m_optionsEnded = false;
    bool m_accountGiven = false;
    QString m_error;
};

bool Parser::run(QString *error)
{
    while (m_next < m_arguments.size()) {
        if (!readArgument(m_arguments[m_next++])) {
            *error = m_error;
            return false;
        }
    }
    if (m_options.help || m_options.version || checkComplete())
        return true;
    *error = m_error;
    return false;
}

bool Parser::readArgument(const QString &argument)
{
    if (m_optionsEnded || argument == u"-" || !argument.startsWith(u'-'))
        return readPositional(argument);
    if (argument == u"--") {
        m_optionsEnded = true;
        return true;
    }
    return argument.startsWith(u"--") ? readLong(argument) : readShort(argument);
}

bool Parser::readLong(const QString &argument)
{
    const qsizetype equals = argument.indexOf(u'=');
    const QString name = argument.mid(2, equals < 0 ? -1 : equals - 2);
    const Option *option = FindLong(name);
    if (!option)
        return fail(QStringLiteral("沒有 --%1 這個選項").arg(name));
    if (equals < 0)
        return take(*option, std::nullopt);
    return take(*option, argument.mid(equals + 1));
}

bool Parser::readShort(const QString &argument)
{
    const Option *option = FindShort(argument[1]);
    if (!option)
        return fail(QStringLiteral("沒有 %1 這個選項").arg(argument.left(2)));
    if (argument.size() == 2)
        return take(*option, std::nullopt);
    if (!option->takesValue)
        return fail(QStringLiteral("選項 %1 不接受值：%2").arg(Spelling(*option), argument));
    return take(*option, argument.mid(2));
}

bool Parser::take(const Option &option, std::optional<QString> inlineValue)
{
    const unsigned place = PlaceOf(m_options.command);
    if (!(option.places & place)) {
        if (m_options.command == Command::None)
            return fail(QStringLiteral("選項 %1 要寫在指令之後").arg(Spelling(option)));
        return fail(QStringLiteral("%1 指令沒有 %2 這個選項")
                        .arg(CommandName(m_options.command), Spelling(option)));
    }
    if (!option.takesValue) {
        if (inlineValue)
            return fail(QStringLiteral("選項 %1 不接受值").arg(Spelling(option)));
        return apply(option, QString());
    }
    if (!inlineValue) {
        if (m_next >= m_arguments.size())
            return fail(QStringLiteral("選項 %1 後面要有一個值").arg(Spelling(option)));
        inlineValue = m_arguments[m_next++];
    }
    if (inlineValue->isEmpty())
        return fail(QStringLiteral("選項 %1 的值是空的").arg(Spelling(option)));
    return apply(option, *inlineValue);
}

bool Parser::apply(const Option &option, const QString &value)
{
    switch (option.id) {
    case Id::Help:
        m_options.help = true;
        break;
    case Id::Version:
        m_options.version = true;
        break;
    case Id::Output:
        m_options.output = value;
        break;
    case Id::Password:
        m_options.passwords.append(value);
        break;
    case Id::PasswordFile:
        m_options.passwordFile = value;
        break;
    case Id::Jobs: {
        bool number = false;
        m_options.jobs = value.toInt(&number);
        if (!number || m_options.jobs < FewestJobs || m_options.jobs > MostJobs)
            return fail(QStringLiteral("--jobs 要是 %1 到 %2 的整數：%3")
                            .arg(FewestJobs)
                            .arg(MostJobs)
                            .arg(value));
        break;
    }
    case Id::Originals:
        m_options.originals = true;
        break;
    case Id::NoCaptions:
        m_options.noCaptions = true;
        break;
    case Id::History:
        m_options.history = value;
        break;
    case Id::NoHistory:
        m_options.noHistory = true;
        break;
    case Id::Login:
        m_options.login = value;
        break;
    case Id::DryRun:
        m_options.dryRun = true;
        break;
    case Id::WriteIndex:
        m_options.writeIndex = true;
        break;
    case Id::Quiet:
        m_options.quiet = true;
        break;
    case Id::Json:
        m_options.json = true;
        break;
    }
    return true;
}

bool Parser::readPositional(const QString &argument)
{
    if (m_options.command == Command::None) {
        const std::optional<Command> command = CommandNamed(argument);
        if (!command)
            return fail(QStringLiteral("沒有 %1 這個指令（可用的指令：albums、friends、copy）")
                            .arg(argument));
        m_options.command = *command;
    } else if (!m_accountGiven) {
        m_options.account = argument;
        m_accountGiven = true;
    } else if (m_options.command == Command::Copy) {
        m_options.albums.append(argument);
    } else {
        return fail(QStringLiteral("%1 指令只接受一個帳號，多了：%2")
                        .arg(CommandName(m_options.command), argument));
    }
    return true;
}

bool Parser::checkComplete()
{
    if (m_options.command == Command::None)
        return fail(QStringLiteral("請指定指令：albums、friends 或 copy"));
    if (!m_accountGiven)
        return fail(QStringLiteral("請指定帳號"));
    if (!AccountListing::IsListable(m_options.account))
        return fail(QStringLiteral("帳號要有 %1 到 %2 個字元：%3")
                        .arg(AccountListing::ShortestAccount)
                        .arg(AccountListing::LongestAccount)
                        .arg(m_options.account));
    if (m_options.noHistory && !m_options.history.isEmpty())
        return fail(QStringLiteral("--history 與 --no-history 不能同時使用"));
    return true;
}

} // namespace

bool Parse(const QStringList &arguments, CliOptions &options, QString *error)
{
    return Parser(arguments, options).run(error);
}

QString CommandName(CliOptions::Command command)
{
    switch (command) {
    case Command::None:
        break;
    case Command::Albums:
        return QStringLiteral("albums");
    case Command::Friends:
        return QStringLiteral("friends");
    case Command::Copy:
        return QStringLiteral("copy");
    }
    return QString();
}

} // namespace CliArguments

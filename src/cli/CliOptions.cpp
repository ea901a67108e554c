/*
 * Turns the program's arguments into a CliOptions. parse takes the command from the second
 * argument, then builds a Reader for that command, or for the tool itself. The Reader runs its
 * steps in order: the Qt parser over the remaining arguments, then the configuration file narrowed
 * to the command's own option names, then the values and their checks, and last the positional
 * arguments handed to the command. A failing step stops the chain and leaves its message in
 * m_error, which run copies out. A value on the command line takes precedence over one from the
 * configuration.
 */
#include "CliOptions.h"

#include "Command.h"
#include "ConfigFile.h"
#include "OptionTable.h"

#include <QCommandLineParser>
#include <QDir>

#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace CliArguments {

namespace {

using OptionTable::longName;

// Returns nullptr when no command has the name; parse then reports it along with the available
// names.
Command *commandNamed(const CommandList &commands, const QString &name)
{
    for (const std::unique_ptr<Command> &command : commands) {
        if (command->name() == name)
            return command.get();
    }
    return nullptr;
}

// The commands' names joined by "、", or with `last` before the last one when given.
QString commandNames(const CommandList &commands, const QString &last = QString())
{
    QStringList names;
    for (const std::unique_ptr<Command> &command : commands)
        names.append(command->name());
    if (last.isEmpty() || names.size() < 2)
        return names.join(u"、");
    // With names "a", "b", "c" and last " 或 ", this gives "a、b 或 c"; with two names it gives "a 或
    // b".
    return names.first(names.size() - 1).join(u"、") + last + names.last();
}

QString spelled(const QString &name)
{
    // A one-letter name is a short option, so "q" is written "-q" and "json" is written "--json".
    return (name.size() == 1 ? u"-"_s : u"--"_s) + name;
}

// The declaration among `options` that has the name; nullptr when none has it.
const OptionTable::Option *declared(const QList<OptionTable::Option> &options, const QString &name)
{
    for (const OptionTable::Option &option : options) {
        if (option.names.contains(name))
            return &option;
    }
    return nullptr;
}

// Rates as "500k", "1M" or bytes; k and M are 1024 and 1024 * 1024.
std::optional<qint64> parseRate(QString text)
{
    qint64 unit = 1;
    // The suffix is matched in either case. "500k" is 500 * 1024 = 512000 bytes, "1.5M" is
    // 1572864, and a bare "2048" stays as bytes.
    if (text.endsWith(u'k', Qt::CaseInsensitive))
        unit = 1024;
    else if (text.endsWith(u'm', Qt::CaseInsensitive))
        unit = 1024 * 1024;
    if (unit > 1)
        text.chop(1);
    bool number = false;
    const double value = text.toDouble(&number);
    // Rejects text that is not a number, infinities, results below one byte a second (so "0" and
    // "0.5" fail), and numbers above 1e9 before the unit is applied.
    if (!number || !std::isfinite(value) || value * double(unit) < 1 || value > 1e9)
        return std::nullopt;
    return qint64(value * double(unit));
}

std::optional<int> parseInt(const QString &text, int lowest, int highest)
{
    bool number = false;
    const int value = text.toInt(&number);
    if (!number || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

// A number of requests in flight, or "auto" (0).
std::optional<int> parseJobs(const QString &text)
{
    // "auto" becomes 0, which CliOptions reads as a measured number of jobs; any other text must
    // be an integer from FewestJobs to MostJobs.
    if (text == u"auto")
        return 0;
    return parseInt(text, FewestJobs, MostJobs);
}

std::optional<int> parseSecondsAsMs(const QString &text)
{
    bool number = false;
    const double seconds = text.toDouble(&number);
    if (!number || !std::isfinite(seconds) || seconds < 0 || seconds > 3600)
        return std::nullopt;
    // Rounded to the nearest millisecond, so "0.25" gives 250 and "0.0004" gives 0.
    return int(std::lround(seconds * 1000));
}

// One command's options, from the command line first, else from the configuration.
class Reader {
public:
    // m_declared is filled before the body runs because it is declared ahead of m_parser and
    // m_defined. Each declared option is registered with the parser, and its long name is recorded
    // for given.
    Reader(Command *command, const CommandList &commands, CliOptions &options)
        : m_command(command), m_commands(commands), m_options(options),
          m_declared(command ? command->options() : OptionTable::toolOptions())
    {
        for (const OptionTable::Option &option : m_declared) {
            m_parser.addOption(
                QCommandLineOption(option.names, option.description, option.valueName));
            m_defined.append(longName(option));
        }
    }

    bool run(const QStringList &arguments, QString *error);

private:
    bool parse(const QStringList &arguments);
    bool failValue();
    bool failUnknown(const QString &name);
    bool readConfig();
    bool readValues();
    bool readPositional();
    bool fail(const QString &message)
    {
        m_error = message;
        return false;
    }
    // On the command line; an option the command does not have never is.
    bool given(const QString &name) const
    {
        // Checking m_defined first means the parser is only asked about names this command
        // declared.
        return m_defined.contains(name) && m_parser.isSet(name);
    }
    bool isSet(const QString &name) const { return given(name) || m_config.contains(name); }
    QString value(const QString &name) const
    {
        return given(name) ? m_parser.value(name) : m_config.value(name);
    }
    // The value read by `parse`; false with a message naming the option when it does not
    // parse.
    template <typename T, typename Parse>
    bool number(const QString &name, T &target, Parse parse, const QString &expected)
    {
        // An option set in neither place leaves target at its CliOptions default.
        if (!isSet(name))
            return true;
        const auto parsed = parse(value(name));
        if (!parsed)
            return fail(QStringLiteral("--%1 要是%2：%3").arg(name, expected, value(name)));
        target = *parsed;
        return true;
    }
    // An option without a value: on the command line, or "true" in the configuration.
    bool switched(const QString &name, bool &target)
    {
        // Given on the command line, the switch is true, and absent from both places it is false.
        // Only otherwise is the configuration's text used, and it must be exactly "true" or
        // "false".
        if (given(name) || !m_config.contains(name)) {
            target = given(name);
            return true;
        }
        const QString text = m_config.value(name);
        if (text != u"true" && text != u"false")
            return fail(QStringLiteral("設定檔的 %1 要是 true 或 false：%2").arg(name, text));
        target = text == u"true";
        return true;
    }

    Command *m_command; // none: the tool itself
    const CommandList &m_commands;
    CliOptions &m_options;
    QList<OptionTable::Option> m_declared; // the options of the command
    QCommandLineParser m_parser;
    QStringList m_defined; // the long names of the command's options
    QHash<QString, QString> m_config;
    QString m_error;
};

bool Reader::run(const QStringList &arguments, QString *error)
{
    // With --help or --version, the configuration, values and positional arguments are not read,
    // so an unreadable configuration file or a missing account does not block them.
    const bool read = parse(arguments) && (m_options.help || m_options.version ||
                                           (readConfig() && readValues() && readPositional()));
    if (!read)
        *error = m_error;
    return read;
}

bool Reader::parse(const QStringList &arguments)
{
    if (m_parser.parse(arguments)) {
        m_options.help = given(u"help"_s);
        m_options.version = given(u"version"_s);
        for (const OptionTable::Option &option : m_declared) {
            // An option that takes a value but was given an empty one, such as "--output=", is
            // rejected here rather than treated later as unset.
            if (!option.valueName.isEmpty() && given(longName(option)) &&
                m_parser.value(longName(option)).isEmpty())
                return fail(QStringLiteral("選項 --%1 的值是空的").arg(longName(option)));
        }
        return true;
    }
    const QStringList unknown = m_parser.unknownOptionNames();
    // When there are no unknown names, the failure was a missing or unwanted value, and failValue
    // works out which.
    return unknown.isEmpty() ? failValue() : failUnknown(unknown.first());
}

// A value missing, or given to an option that takes none. The parser's message quotes
// the option as it was typed; whether the option takes a value tells which it was.
bool Reader::failValue()
{
    // The quoted part of the parser's message is the option as typed, such as "--jobs" or "-j";
    // its leading dashes are stripped to find its declaration.
    const QString spelled = m_parser.errorText().section(u'\'', 1, 1);
    const QString name = spelled.mid(spelled.startsWith(u"--") ? 2 : 1);
    const OptionTable::Option *option = declared(m_declared, name);
    if (option && !option->valueName.isEmpty())
        return fail(QStringLiteral("選項 %1 後面要有一個值").arg(spelled));
    return fail(QStringLiteral("選項 %1 不接受值").arg(spelled));
}

// An option this command does not have: another command's, or none at all.
bool Reader::failUnknown(const QString &name)
{
    // Every command's options are searched. A match means the option belongs after a command when
    // none was named, or else that this command lacks it.
    for (const std::unique_ptr<Command> &command : m_commands) {
        if (!declared(command->options(), name))
            continue;
        if (!m_command)
            return fail(QStringLiteral("選項 %1 要寫在指令之後").arg(spelled(name)));
        return fail(
            QStringLiteral("%1 指令沒有 %2 這個選項").arg(m_command->name(), spelled(name)));
    }
    return fail(QStringLiteral("沒有 %1 這個選項").arg(spelled(name)));
}

bool Reader::readConfig()
{
    // The tool itself reads no configuration, and --no-config skips it for a command.
    if (!m_command || given(u"no-config"_s))
        return true;
    const bool named = given(u"config"_s);
    const QString path = named ? m_parser.value(u"config"_s) : defaultConfigPath();
    // The file may hold options of other commands: this command takes its own.
    QStringList keys;
    for (const OptionTable::Option &option : m_declared)
        keys.append(longName(option));
    const std::optional<QHash<QString, QString>> config =
        ConfigFile::read(path, named, ConfigFile::Keys, &m_error);
    if (!config)
        return false;
    for (auto entry = config->cbegin(); entry != config->cend(); ++entry) {
        // Keys of other commands are dropped without complaint, so one file can serve every
        // command.
        if (keys.contains(entry.key()))
            m_config.insert(entry.key(), entry.value());
    }
    // The command line wins: --no-history there leaves out a history the file names.
    if (given(u"no-history"_s))
        m_config.remove(u"history"_s);
    return true;
}

bool Reader::readValues()
{
    // These switches come only from the command line; write-xmp and link-duplicates below also
    // accept the configuration through switched.
    const auto has = [this](const char *name) { return given(QLatin1String(name)); };
    m_options.output = value(u"output"_s);
    if (given(u"password"_s))
        m_options.passwords = m_parser.values(u"password"_s);
    m_options.passwordFile = value(u"password-file"_s);
    m_options.history = value(u"history"_s);
    m_options.inputFile = value(u"input-file"_s);
    m_options.login = value(u"login"_s);
    m_options.proxy = value(u"proxy"_s);
    m_options.originals = has("originals");
    m_options.noCaptions = has("no-captions");
    m_options.noHistory = has("no-history");
    m_options.skipExisting = has("skip-existing");
    m_options.refetchMissing = has("refetch-missing");
    m_options.noWait = has("no-wait");
    m_options.dryRun = has("dry-run");
    m_options.writeIndex = has("write-index");
    m_options.repair = has("repair");
    m_options.rehash = has("rehash");
    m_options.quiet = has("quiet");
    m_options.verbose = has("verbose");
    m_options.json = has("json");
    const auto maxJobs = [](const QString &text) { return parseInt(text, 1, MostMaxJobs); };
    const auto retries = [](const QString &text) { return parseInt(text, 0, 20); };
    const auto timeout = [](const QString &text) { return parseInt(text, 1, 3600); };
    // The values are checked in this order, and the first bad one stops the rest, with a message
    // naming the option and repeating the value.
    if (!switched(u"write-xmp"_s, m_options.writeXmp) ||
        !switched(u"link-duplicates"_s, m_options.linkDuplicates) ||
        !number(u"jobs"_s, m_options.jobs, parseJobs, u" 1 到 16 的整數或 auto"_s) ||
        !number(u"max-jobs"_s, m_options.maxJobs, maxJobs, u" 1 到 32 的整數"_s) ||
        !number(u"retries"_s, m_options.retries, retries, u" 0 到 20 的整數"_s) ||
        !number(u"timeout"_s, m_options.timeoutSeconds, timeout, u" 1 到 3600 的整數秒數"_s) ||
        !number(u"sleep"_s, m_options.sleepMs, parseSecondsAsMs, u" 0 到 3600 的秒數"_s) ||
        !number(u"limit-rate"_s, m_options.limitRate, parseRate,
                u"每秒的位元組數，可加 k 或 M（如 500k、1M）"_s))
        return false;
    // readConfig already dropped a configured history when --no-history was given, so this fails
    // only when both come from the command line.
    if (m_options.noHistory && !m_options.history.isEmpty())
        return fail(QStringLiteral("--history 與 --no-history 不能同時使用"));
    if (m_options.quiet && m_options.verbose)
        return fail(QStringLiteral("-q 與 -v 不能同時使用"));
    if (!m_options.proxy.isEmpty() && !ConfigFile::isProxyAddress(m_options.proxy))
        return fail(
            QStringLiteral("--proxy 要是 http://主機:埠 這樣的網址：%1").arg(m_options.proxy));
    return true;
}

bool Reader::readPositional()
{
    const QStringList positional = m_parser.positionalArguments();
    // A login name must pass the same rules as an account name before any command gets its
    // arguments.
    if (!m_options.login.isEmpty()) {
        if (const QString problem = accountProblem(m_options.login); !problem.isEmpty())
            return fail(problem);
    }
    // Without a command, a positional argument means the command name came after an option, as in
    // "pixhaven-cli -q copy", because parse takes a command only from the second argument.
    if (!m_command) {
        if (positional.isEmpty())
            return fail(QStringLiteral("請指定指令：") + commandNames(m_commands, u" 或 "_s));
        return fail(QStringLiteral("指令要寫在選項之前：%1").arg(positional.first()));
    }
    // Every account is checked before anything is asked of the site.
    QString error;
    // The command's own error text becomes the Reader's message.
    return m_command->takeArguments(positional, m_options, &error) || fail(error);
}

} // namespace

bool parse(const QStringList &arguments, const CommandList &commands, CliOptions &options,
           QString *error)
{
    // Only the program's name, or nothing, was given.
    if (arguments.size() < 2) {
        *error = QStringLiteral("請指定指令：") + commandNames(commands, u" 或 "_s);
        return false;
    }
    QStringList rest = arguments;
    const QString first = arguments[1];
    if (!first.startsWith(u'-')) {
        options.command = commandNamed(commands, first);
        if (!options.command) {
            *error = QStringLiteral("沒有 %1 這個指令（可用的指令：%2）")
                         .arg(first, commandNames(commands));
            return false;
        }
        // The command name is removed so the parser sees the program name followed only by options
        // and arguments, because QCommandLineParser skips the first element as the program name.
        rest.removeAt(1);
    }
    return Reader(options.command, commands, options).run(rest, error);
}

QString accountProblem(const QString &account)
{
    // The lower bound counts UTF-16 units, while the upper bound below counts UTF-8 bytes.
    if (account.size() < ShortestAccount)
        return QStringLiteral("帳號至少要有 %1 個字元：%2").arg(ShortestAccount).arg(account);
    // A long name is not repeated whole.
    const QString shown = account.size() > 40 ? account.left(40) + u'…' : account;
    if (const qsizetype bytes = account.toUtf8().size(); bytes > LongestAccountBytes)
        return QStringLiteral("帳號名稱超過 %1 位元組（%2 位元組）：%3")
            .arg(LongestAccountBytes)
            .arg(bytes)
            .arg(shown);
    for (qsizetype i = 0; i < account.size(); ++i) {
        // The position is counted from 1 and the code point is written as four hex digits, so a
        // tab at the start gives position 1 and U+0009.
        if (account[i].category() == QChar::Other_Control)
            return QStringLiteral("帳號名稱的第 %1 個字元是控制字元（U+%2）")
                .arg(i + 1)
                .arg(account[i].unicode(), 4, 16, QLatin1Char('0'));
    }
    return QString();
}

QString defaultConfigPath()
{
    // An empty XDG_CONFIG_HOME is treated the same as an unset one.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + u"/.config"_s;
    return base + u"/pixhaven/pixhaven-cli.conf"_s;
}

} // namespace CliArguments

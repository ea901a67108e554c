#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The options of pixhaven-cli: how one is declared, and those that several commands share,
// declared once here. Each command lists its options (Command::options); its parser and
// its help are both made from that list.
namespace OptionTable {

struct Option {
    QStringList names;   // the short name (one letter) first when there is one
    QString valueName;   // empty: the option takes no value
    QString description; // one or more lines of help
};

// An option from its names, the name of its value ("" when it takes none) and its help.
Option declare(QStringList names, const char *valueName, const char *description);

// The options of the tool itself, before any command: -h and -V.
QList<Option> toolOptions();
// --login, --timeout and --proxy: how a command that reads the site reaches it.
Option login();
Option timeout();
Option proxy();
// -q: errors only.
Option quiet();
// --json, --config, --no-config, -h and -V, which every command ends with.
QList<Option> commonOptions();

// The option's long name, the one a value is looked up by.
QString longName(const Option &option);
// "-o, --output" or "--history": how the help and the messages spell the option.
QString spelling(const Option &option);

} // namespace OptionTable

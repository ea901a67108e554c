#pragma once

#include "CliOptions.h"

#include <QList>
#include <QString>
#include <QStringList>

// Every option of pixhaven-cli, declared once: the parsers of the commands and their
// help are both made from this table.
namespace OptionTable {

// Which commands take an option.
enum Commands : unsigned {
    NoCommand = 1,
    Albums = 2,
    Friends = 4,
    Copy = 8,
    Verify = 16,
    Listings = Albums | Friends,
    Commands_ = Albums | Friends | Copy | Verify,
    Everywhere = NoCommand | Commands_,
};

struct Option {
    QStringList names;   // the short name (one letter) first when there is one
    QString valueName;   // empty: the option takes no value
    QString description; // one or more lines of help
    unsigned commands = 0;
};

const QList<Option> &All();

unsigned CommandBit(CliOptions::Command command);

// The options of the command, in the order of the table.
QList<Option> Of(CliOptions::Command command);

// "-o, --output" or "--history": how the help and the messages spell the option.
QString Spelling(const Option &option);

} // namespace OptionTable

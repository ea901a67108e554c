#pragma once

#include <QString>
#include <QStringList>

// What the command line asked for:
//   pixhaven-cli [--help | --version]
//   pixhaven-cli albums ACCOUNT [--json] [--login USER]
//   pixhaven-cli friends ACCOUNT [--json] [--login USER]
//   pixhaven-cli copy ACCOUNT [ALBUM ...] [options]
// Options may stand before, between or after the arguments of their command; "--" ends
// the options. A value follows its option as the next argument, after "=" (long names)
// or right after the letter (short names).
struct CliOptions {
    enum class Command { None, Albums, Friends, Copy };

    Command command = Command::None;
    bool help = false;
    bool version = false;

    QString account;
    QStringList albums; // copy: as named, by number or by title; empty means every album

    QString output;          // empty: the current folder
    QStringList passwords;   // "ALBUM=PASSWORD" as given, in order
    QString passwordFile;    // lines of the same form
    int jobs = 4;            // requests in flight
    bool originals = false;  // probe for the original images
    bool noCaptions = false; // name files after their addresses, not their captions
    QString history;         // empty: the history the window uses
    bool noHistory = false;
    QString login; // log in to the album site as this user first
    bool dryRun = false;
    bool writeIndex = false;
    bool quiet = false;
    bool json = false;
};

namespace CliArguments {

inline constexpr int FewestJobs = 1;
inline constexpr int MostJobs = 16;

// Reads the arguments (the program's name first). False on a usage error, with *error
// saying what is wrong in one line.
bool Parse(const QStringList &arguments, CliOptions &options, QString *error);

// The command's name as typed ("albums", "friends", "copy"); empty for None.
QString CommandName(CliOptions::Command command);

} // namespace CliArguments

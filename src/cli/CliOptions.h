#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class Command;

// What the command line asked for:
//   pixhaven-cli [-h | -V]
//   pixhaven-cli albums ACCOUNT [options]
//   pixhaven-cli friends ACCOUNT [options]
//   pixhaven-cli copy ACCOUNT [ALBUM ...] [options]   (or copy --input-file FILE)
//   pixhaven-cli verify [ACCOUNT ...] [options]
// Each command has its own options (Command::options); they may stand before, between or after
// its arguments, short ones combined ("-qj2"), and "--" ends them. Values the command
// line leaves out come from the configuration file.
struct CliOptions {
    Command *command = nullptr; // none: the tool itself (--help, --version)
    bool help = false;
    bool version = false;

    QString account;      // albums, friends, copy
    QStringList albums;   // copy: as named, by number or by title; empty means every album
    QStringList accounts; // verify: the accounts checked; empty means all

    QString output;          // empty: the current folder
    QStringList passwords;   // "ALBUM=PASSWORD" as given, in order
    QString passwordFile;    // lines of the same form
    int jobs = 0;            // requests in flight, pages and photos; 0: auto (measured)
    int maxJobs = 16;        // the most in flight with auto
    bool originals = false;  // probe for the original images
    bool noCaptions = false; // name files after their addresses, not their captions
    QString history;         // empty: the history the window uses
    bool noHistory = false;
    bool skipExisting = false;
    bool noWait = false;
    bool refetchMissing = false;
    QString inputFile; // copy: accounts and albums, one account a line
    QString login;     // log in to the album site as this user first
    bool dryRun = false;
    bool writeIndex = false;
    bool writeXmp = false;       // an XMP sidecar beside every photo
    bool linkDuplicates = false; // a photo already in the account folder becomes a hard link
    qint64 limitRate = 0;        // bytes a second over the run; 0: no limit
    int sleepMs = 0;             // the wait before each request
    int retries = 4;             // tries after the first before a photo is given up
    int timeoutSeconds = 60;     // a request that receives nothing this long fails
    QString proxy;               // empty: http_proxy
    bool repair = false;         // verify: forget the rows of missing, damaged or changed files
    bool rehash = false;         // verify: record the contents of whole files that have none
    bool quiet = false;          // errors only
    bool verbose = false;        // every saved file too
    bool json = false;

    // The stall time-out of every request, from --timeout.
    int stallMs() const { return timeoutSeconds * 1000; }
};

namespace CliArguments {

inline constexpr int FewestJobs = 1;
inline constexpr int MostJobs = 16;
inline constexpr int MostMaxJobs = 32;
inline constexpr int ShortestAccount = 2;
// Far above any real account name, far below what would make an unusable address.
inline constexpr int LongestAccountBytes = 256;

// Why the text cannot be an account name: fewer than ShortestAccount characters, more
// than LongestAccountBytes bytes in UTF-8, or a control character in it. Empty when it
// can be one.
QString accountProblem(const QString &account);

// Reads the arguments (the program's name first, then one of `commands` by its name)
// and, unless told otherwise, the configuration file. False on a usage error, with
// *error saying what is wrong in one line.
bool parse(const QStringList &arguments, const std::vector<std::unique_ptr<Command>> &commands,
           CliOptions &options, QString *error);

// The configuration file read when --config does not name one:
// $XDG_CONFIG_HOME/pixhaven/pixhaven-cli.conf (~/.config when the variable is unset).
QString defaultConfigPath();

} // namespace CliArguments

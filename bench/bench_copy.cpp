// The copy engine's run of one album with no window at all. Runs against whatever
// http_proxy names (bench/run starts the demo site): the account's album list is read,
// then the N-th album is copied into a temporary folder with a fresh history database,
// and one line is printed:
//
//   elapsed=<s> download=<s> photos=<n> given_up=<n> saved=<n> bytes=<n> outcome=<name>
//   vmhwm_kb=<kB>
//
// elapsed covers the whole run (album pages read, names decided, photos fetched),
// download the part from the moment the entries are fixed; photos counts the entries
// done, saved the files written. vmhwm_kb is the process's peak memory at the end.
//
//   bench_copy ACCOUNT N [--jobs J] [--no-history] [--log]
//     N: the N-th album of the account's list; J: requests in flight (default 4);
//     --log: the run's log lines on standard error.

#include "BenchFigures.h"

#include "db/DBFun.h"
#include "http/CurlLibrary.h"
#include "run/AccountReader.h"
#include "run/CopyRun.h"
#include "settings/ProgramHome.h"
#include "site/DefaultSite.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaEnum>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "bench_copy: %s\n", qPrintable(why));
    std::exit(1);
}

// The N-th album of the account's list, with its history key when `withHistory`.
CopyAlbum listedAlbum(const QString &account, int n, const QString &history)
{
    AccountReader reader(std::make_shared<DefaultSite>());
    AccountListing::Listing listing;
    QEventLoop loop;
    QObject::connect(&reader, &AccountReader::listed, [&](const AccountListing::Listing &read) {
        listing = read;
        loop.quit();
    });
    reader.listAlbums(account, QString());
    loop.exec();
    if (n > listing.albums.size())
        fail(account + u" lists fewer albums than that"_s);
    const AccountListing::Album &listed = listing.albums[n - 1];
    CopyAlbum album{.title = listed.title, .address = listed.address, .password = {}, .key = {}};
    if (history.isEmpty())
        return album;
    const std::optional<int> accountKey = DBFun::RegisterAccount(history, account);
    const int book = QUrlQuery(QUrl(album.address)).queryItemValue(u"book"_s).toInt();
    const std::optional<QStringList> keys =
        accountKey
            ? DBFun::RegisterAlbums(history, *accountKey, {{.number = book, .title = album.title}})
            : std::nullopt;
    if (!keys || keys->size() != 1 || keys->first().isEmpty())
        fail(u"cannot register the album in the history database"_s);
    album.key = keys->first();
    return album;
}

QString outcomeName(CopyRun::Outcome outcome)
{
    return QString::fromLatin1(QMetaEnum::fromType<CopyRun::Outcome>().valueToKey(int(outcome)));
}

} // namespace

int main(int argc, char *argv[])
{
    const CurlLibrary curl;
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(u"account"_s, u"the account"_s);
    parser.addPositionalArgument(u"n"_s, u"the N-th album of its list"_s);
    const QCommandLineOption jobs(u"jobs"_s, u"requests in flight"_s, u"J"_s, u"4"_s);
    const QCommandLineOption noHistory(u"no-history"_s, u"copy without a history"_s);
    const QCommandLineOption log(u"log"_s, u"the run's log lines on standard error"_s);
    parser.addOptions({jobs, noHistory, log});
    parser.process(application);
    const QStringList positional = parser.positionalArguments();
    const int n = positional.value(1).toInt();
    if (positional.size() != 2 || n < 1 || parser.value(jobs).toInt() < 1)
        fail(u"usage: bench_copy ACCOUNT N [--jobs J] [--no-history] [--log]"_s);
    const QString account = positional[0];
    const bool withHistory = !parser.isSet(noHistory);

    QTemporaryDir folder;
    const QString history =
        withHistory ? ProgramHome::databasePath(folder.filePath(u"Pixhaven"_s)) : QString();
    if (withHistory && !DBFun::CreateSchema(history))
        fail(u"cannot make the history database"_s);

    CopyOptions options;
    options.site = std::make_shared<DefaultSite>();
    options.account = account;
    options.targetFolder = folder.filePath(u"photos"_s);
    options.albums = {listedAlbum(account, n, history)};
    options.jobs = parser.value(jobs).toInt();
    options.historyPath = history;
    if (!QDir().mkpath(options.targetFolder))
        fail(u"cannot make the target folder"_s);

    CopyRun run(options);
    if (parser.isSet(log))
        QObject::connect(&run, &CopyRun::logLine, [](const QString &line) {
            std::fprintf(stderr, "%s\n", qPrintable(line));
        });
    QElapsedTimer clock;
    double downloadFrom = 0;
    double elapsed = 0;
    CopyRun::Outcome outcome = CopyRun::Outcome::Cancelled;
    QObject::connect(&run, &CopyRun::downloadStarted,
                     [&] { downloadFrom = double(clock.nsecsElapsed()) / 1e9; });
    QObject::connect(&run, &CopyRun::finished, &application, [&](CopyRun::Outcome end) {
        elapsed = double(clock.nsecsElapsed()) / 1e9;
        outcome = end;
        QCoreApplication::quit();
    });
    // Started from the event loop, so that a run that ends at once still ends it.
    QTimer::singleShot(0, &run, [&] {
        clock.start();
        run.start();
    });
    application.exec();

    std::printf("elapsed=%.3f download=%.3f photos=%d given_up=%d saved=%d bytes=%lld "
                "outcome=%s vmhwm_kb=%lld\n",
                elapsed, downloadFrom > 0 ? elapsed - downloadFrom : 0.0, run.doneCount(),
                run.givenUpCount(), filesUnder(options.targetFolder), run.bytesReceived(),
                qPrintable(outcomeName(outcome)), peakMemoryKb());
    return outcome == CopyRun::Outcome::Finished ? 0 : 1;
}

// How long the history takes inside a copy run (RunHistory: one connection for the run,
// statements prepared once): a photo lookup, found and not found, with 1,000 and with
// 1,000,000 Photo rows, a preload of a run's addresses, and a photo recorded (added,
// committed in batches of 100 rows, with and without its pending note).
//
// The named peer is Python's sqlite3 doing the same on an open connection to the same
// file: the same indexed lookup, the same lookups of 500 addresses a statement, and the
// same inserts in transactions of 100 rows.

#include "PhotoRows.h"
#include "PythonPeer.h"
#include "db/DBFun.h"
#include "db/RunHistory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Every figure is the median of this many timed passes: the machine is shared.
constexpr int Passes = 7;
constexpr int Lookups = 20000;
constexpr int AddedRows = 1000;
// Where the addresses of each kind of row begin, past the filled rows.
constexpr qint64 Misses = 1'000'000'000;
constexpr qint64 Batched = 2'000'000'000;
constexpr qint64 Added = 3'000'000'000;
constexpr qint64 Noted = 4'000'000'000;
constexpr qint64 PeerAdded = 5'000'000'000;

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

template <typename Pass> double median(Pass pass)
{
    std::vector<double> figures;
    for (int i = 0; i < Passes; ++i)
        figures.push_back(pass(i));
    std::sort(figures.begin(), figures.end());
    return figures[Passes / 2];
}

// The addresses of one pass of lookups: found ones spread over the whole table, and
// addresses that are not in it. No found row is looked up twice while the table has
// rows enough, as in a run, where every photo is looked up once.
QStringList lookupPass(qint64 rows, int pass, bool known)
{
    QStringList addresses;
    for (qint64 i = qint64(pass) * Lookups; i < qint64(pass + 1) * Lookups; ++i)
        addresses.append(photoAddress(known ? i * 7919 % rows : rows + Misses + i));
    return addresses;
}

// The addresses of one pass of a preload: as many found as not, past the lookups' passes.
QStringList preloadPass(qint64 rows, int pass)
{
    const int number = Passes + 1 + pass;
    return lookupPass(rows, number, true).mid(0, Lookups / 2) +
           lookupPass(rows, number, false).mid(0, Lookups / 2);
}

// Microseconds per address of one preload pass; the answers are checked afterwards.
double timePreload(RunHistory &history, qint64 rows, int pass)
{
    const QStringList addresses = preloadPass(rows, pass);
    QElapsedTimer timer;
    timer.start();
    history.preload(addresses);
    const double figure = timer.nsecsElapsed() / 1000.0 / addresses.size();
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        if (history.isKnown(addresses[i]) != std::optional<bool>(i < addresses.size() / 2))
            fail("a preload gave a wrong answer");
    }
    return figure;
}

// Microseconds per lookup in one pass, all found or all not.
double timeLookups(RunHistory &history, const QStringList &addresses, bool known)
{
    QElapsedTimer timer;
    timer.start();
    for (const QString &address : addresses) {
        const std::optional<bool> found = history.isKnown(address);
        if (!found || *found != known)
            fail("a lookup gave a wrong answer");
    }
    return timer.nsecsElapsed() / 1000.0 / addresses.size();
}

// A history of `rows` photos open as in a run, a batch waiting to be committed.
struct OpenHistory {
    OpenHistory(const QString &folder, qint64 rows) : folder(folder), rows(rows)
    {
        QDir().mkpath(folder);
        path = QDir(folder).filePath(QStringLiteral("UserDB.dat"));
        if (!DBFun::CreateSchema(path) || !fillPhotos(path, rows))
            fail("could not build the history");
        history = std::make_unique<RunHistory>(path);
        if (history->state() != RunHistory::State::ReadWrite)
            fail("the history did not open for writing");
        for (qint64 i = 0; i < 50; ++i)
            history->addPhoto(photoAddress(rows + Batched + i), QStringLiteral("7"), QString());
    }
    QString folder;
    qint64 rows;
    QString path;
    std::unique_ptr<RunHistory> history;
};

struct LookupFigures {
    double small;
    double large;
    double growth; // the median of each pass's large against small
};

// The two histories' lookups, pass by pass in turn, so that the load of the machine
// weighs on both alike; one pass each first that is not timed.
LookupFigures compareLookups(OpenHistory &small, OpenHistory &large, bool known)
{
    std::vector<double> smalls;
    std::vector<double> larges;
    std::vector<double> growths;
    for (int pass = 0; pass <= Passes; ++pass) {
        const double smallFigure =
            timeLookups(*small.history, lookupPass(small.rows, pass, known), known);
        const double largeFigure =
            timeLookups(*large.history, lookupPass(large.rows, pass, known), known);
        if (pass == 0)
            continue;
        smalls.push_back(smallFigure);
        larges.push_back(largeFigure);
        growths.push_back(largeFigure / smallFigure);
    }
    const auto median = [](std::vector<double> &figures) {
        std::sort(figures.begin(), figures.end());
        return figures[figures.size() / 2];
    };
    return {median(smalls), median(larges), median(growths)};
}

// Microseconds per photo recorded: added (after its note when `note`), the batches
// committed as they fill.
double microsecondsPerRow(RunHistory &history, const QString &folder, qint64 first, bool note)
{
    QElapsedTimer timer;
    timer.start();
    for (qint64 row = first; row < first + AddedRows; ++row) {
        const QString address = photoAddress(row);
        const QString file = QDir(folder).filePath(QStringLiteral("%1.jpg").arg(row));
        if (note && !history.notePending(address, QStringLiteral("7"), file, file + ".part"))
            fail("a note could not be written");
        history.addPhoto(address, QStringLiteral("7"), file);
    }
    if (!history.commit())
        fail("the rows could not be committed");
    return timer.nsecsElapsed() / 1000.0 / AddedRows;
}

struct Rows {
    double preload;
    double peerPreload;
    double add;
    double noteAndAdd;
    double peerHit;
    double peerMiss;
    double peerAdd;
};

Rows measureRows(OpenHistory &open)
{
    Rows figures{};
    figures.preload = median([&](int pass) { return timePreload(*open.history, open.rows, pass); });
    figures.add = median([&](int pass) {
        return microsecondsPerRow(*open.history, open.folder, open.rows + Added + pass * AddedRows,
                                  false);
    });
    figures.noteAndAdd = median([&](int pass) {
        return microsecondsPerRow(*open.history, open.folder, open.rows + Noted + pass * AddedRows,
                                  true);
    });
    open.history.reset();
    const QList<double> lookups =
        runPythonPeer({QStringLiteral("lookup"), open.path, QString::number(open.rows),
                       QString::number(Lookups), QString::number(Passes)});
    figures.peerHit = lookups.value(0);
    figures.peerMiss = lookups.value(1);
    figures.peerPreload =
        runPythonPeer({QStringLiteral("preload"), open.path, QString::number(open.rows),
                       QString::number(Lookups), QString::number(Passes)})
            .value(0);
    figures.peerAdd =
        runPythonPeer({QStringLiteral("insert"), open.path, QString::number(open.rows + PeerAdded),
                       QString::number(AddedRows), QString::number(Passes)})
            .value(0);
    return figures;
}

void print(qint64 rows, double hit, double miss, const Rows &f)
{
    std::printf("%10lld %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f | %8.2f %8.2f %8.2f %8.2f\n", rows, hit,
                miss, f.peerHit, f.peerMiss, hit / f.peerHit, miss / f.peerMiss, f.add,
                f.noteAndAdd, f.peerAdd, f.add / f.peerAdd);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir dir;
    OpenHistory small(dir.filePath(QStringLiteral("thousand")), 1000);
    OpenHistory large(dir.filePath(QStringLiteral("million")), 1000000);
    const LookupFigures hits = compareLookups(small, large, true);
    const LookupFigures misses = compareLookups(small, large, false);
    const Rows smallRows = measureRows(small);
    const Rows largeRows = measureRows(large);

    std::printf("History inside a run (RunHistory), microseconds; peer: Python sqlite3 on an "
                "open connection to the same file\n");
    std::printf("%10s %8s %8s %8s %8s %8s %8s | %8s %8s %8s %8s\n", "rows", "hit", "miss",
                "peer hit", "peer mis", "hit/peer", "mis/peer", "add", "note+add", "peer add",
                "add/peer");
    print(small.rows, hits.small, misses.small, smallRows);
    print(large.rows, hits.large, misses.large, largeRows);
    std::printf("1,000,000 rows against 1,000 rows: hit %.2f, miss %.2f (goal: at most 1.2; "
                "every lookup under 20 us)\n",
                hits.growth, misses.growth);
    std::printf("Preload of a run's addresses (as many found as not), microseconds per address: "
                "1,000 rows %.2f (peer %.2f, %.2f), 1,000,000 rows %.2f (peer %.2f, %.2f)\n",
                smallRows.preload, smallRows.peerPreload, smallRows.preload / smallRows.peerPreload,
                largeRows.preload, largeRows.peerPreload,
                largeRows.preload / largeRows.peerPreload);
    return 0;
}

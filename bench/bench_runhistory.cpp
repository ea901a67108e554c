// How long the history takes inside a copy run (RunHistory: one connection for the run,
// statements prepared once): a photo lookup, found and not found, with 1,000 and with
// 1,000,000 Photo rows, and a photo recorded (added, committed in batches of 100 rows,
// with and without its pending note).
//
// The named peer is Python's sqlite3 doing the same on an open connection to the same
// file: the same indexed lookup, and the same inserts in transactions of 100 rows.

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

[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

template <typename Pass> double Median(Pass pass)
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
QStringList LookupPass(qint64 rows, int pass, bool known)
{
    QStringList addresses;
    for (qint64 i = qint64(pass) * Lookups; i < qint64(pass + 1) * Lookups; ++i)
        addresses.append(PhotoAddress(known ? i * 7919 % rows : rows + Misses + i));
    return addresses;
}

// Microseconds per lookup, all found or all not, after one pass that is not timed.
double MicrosecondsPerLookup(RunHistory &history, qint64 rows, bool known)
{
    const auto pass = [&](int number) {
        const QStringList addresses = LookupPass(rows, number, known);
        QElapsedTimer timer;
        timer.start();
        for (const QString &address : addresses) {
            const std::optional<bool> found = history.isKnown(address);
            if (!found || *found != known)
                Fail("a lookup gave a wrong answer");
        }
        return timer.nsecsElapsed() / 1000.0 / addresses.size();
    };
    pass(0);
    return Median([&](int number) { return pass(number + 1); });
}

// Microseconds per photo recorded: added (after its note when `note`), the batches
// committed as they fill.
double MicrosecondsPerRow(RunHistory &history, const QString &folder, qint64 first, bool note)
{
    QElapsedTimer timer;
    timer.start();
    for (qint64 row = first; row < first + AddedRows; ++row) {
        const QString address = PhotoAddress(row);
        const QString file = QDir(folder).filePath(QStringLiteral("%1.jpg").arg(row));
        if (note && !history.notePending(address, QStringLiteral("7"), file, file + ".part"))
            Fail("a note could not be written");
        history.addPhoto(address, QStringLiteral("7"), file);
    }
    if (!history.commit())
        Fail("the rows could not be committed");
    return timer.nsecsElapsed() / 1000.0 / AddedRows;
}

struct Figures {
    double hit;
    double miss;
    double add;
    double noteAndAdd;
    double peerHit;
    double peerMiss;
    double peerAdd;
};

Figures Measure(const QString &folder, qint64 rows)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("UserDB.dat"));
    if (!DBFun::CreateSchema(path) || !FillPhotos(path, rows))
        Fail("could not build the history");

    Figures figures{};
    {
        RunHistory history(path);
        if (history.state() != RunHistory::State::ReadWrite)
            Fail("the history did not open for writing");
        // Inside a run: a batch is waiting to be committed.
        for (qint64 i = 0; i < 50; ++i)
            history.addPhoto(PhotoAddress(rows + Batched + i), QStringLiteral("7"), QString());
        figures.hit = MicrosecondsPerLookup(history, rows, true);
        figures.miss = MicrosecondsPerLookup(history, rows, false);
        figures.add = Median([&](int pass) {
            return MicrosecondsPerRow(history, folder, rows + Added + pass * AddedRows, false);
        });
        figures.noteAndAdd = Median([&](int pass) {
            return MicrosecondsPerRow(history, folder, rows + Noted + pass * AddedRows, true);
        });
    }
    const QList<double> lookups =
        RunPythonPeer({QStringLiteral("lookup"), path, QString::number(rows),
                       QString::number(Lookups), QString::number(Passes)});
    figures.peerHit = lookups.value(0);
    figures.peerMiss = lookups.value(1);
    figures.peerAdd =
        RunPythonPeer({QStringLiteral("insert"), path, QString::number(rows + PeerAdded),
                       QString::number(AddedRows), QString::number(Passes)})
            .value(0);
    return figures;
}

void Print(qint64 rows, const Figures &f)
{
    std::printf("%10lld %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f | %8.2f %8.2f %8.2f %8.2f\n", rows,
                f.hit, f.miss, f.peerHit, f.peerMiss, f.hit / f.peerHit, f.miss / f.peerMiss, f.add,
                f.noteAndAdd, f.peerAdd, f.add / f.peerAdd);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir dir;
    const Figures small = Measure(dir.filePath(QStringLiteral("thousand")), 1000);
    const Figures large = Measure(dir.filePath(QStringLiteral("million")), 1000000);

    std::printf("History inside a run (RunHistory), microseconds; peer: Python sqlite3 on an "
                "open connection to the same file\n");
    std::printf("%10s %8s %8s %8s %8s %8s %8s | %8s %8s %8s %8s\n", "rows", "hit", "miss",
                "peer hit", "peer mis", "hit/peer", "mis/peer", "add", "note+add", "peer add",
                "add/peer");
    Print(1000, small);
    Print(1000000, large);
    std::printf("1,000,000 rows against 1,000 rows: hit %.2f, miss %.2f (goal: at most 1.2; "
                "every lookup under 20 us)\n",
                large.hit / small.hit, large.miss / small.miss);
    return 0;
}

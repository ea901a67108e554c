// How long an album listing of 100,000 albums takes to register them in the history
// (DBFun::RegisterAlbums: one transaction, statements prepared once): the first listing
// adds every album, the next finds them all, and one more renames them all.
//
// The named peer is Python's sqlite3 doing the same finds, adds and renames in one
// transaction on the same file, for an account of its own.

#include "PythonPeer.h"
#include "db/DBFun.h"
#include "settings/ProgramHome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int Albums = 100000;

// Microseconds per album of one listing of the account's albums.
double microsecondsPerAlbum(const QString &history, int account, bool renamed)
{
    QList<DBFun::ListedAlbum> listed;
    for (int number = 1; number <= Albums; ++number) {
        listed.append({number, QStringLiteral("Album %1%2")
                                   .arg(number)
                                   .arg(renamed ? QStringLiteral(" renamed") : QString())});
    }
    QElapsedTimer timer;
    timer.start();
    const std::optional<QStringList> keys = DBFun::RegisterAlbums(history, account, listed);
    const double figure = timer.nsecsElapsed() / 1000.0 / Albums;
    if (!keys || keys->size() != Albums || keys->contains(QString())) {
        std::fprintf(stderr, "the albums were not registered\n");
        std::exit(1);
    }
    return figure;
}

double peerMicrosecondsPerAlbum(const QString &history, int account, bool renamed)
{
    return runPythonPeer({QStringLiteral("albums"), history, QString::number(account),
                          QString::number(Albums), QString::number(renamed ? 1 : 0)})
        .value(0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir dir;
    const QString history = ProgramHome::databasePath(dir.filePath(QStringLiteral("Pixhaven")));
    if (!DBFun::CreateSchema(history))
        return 1;

    struct Step {
        const char *name;
        bool renamed;
    };
    const Step steps[] = {{"first listing", false}, {"listed again", false}, {"renamed", true}};
    std::printf("Registering a listing of %d albums (RegisterAlbums); peer: Python sqlite3, "
                "one transaction\n",
                Albums);
    std::printf("%14s %10s %10s %10s %10s\n", "", "us/album", "seconds", "peer us", "ratio");
    for (const Step &step : steps) {
        const double ours = microsecondsPerAlbum(history, 1, step.renamed);
        const double peer = peerMicrosecondsPerAlbum(history, 2, step.renamed);
        std::printf("%14s %10.2f %10.2f %10.2f %10.2f\n", step.name, ours, ours * Albums / 1e6,
                    peer, ours / peer);
    }
    return 0;
}

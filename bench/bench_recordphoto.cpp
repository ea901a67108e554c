// How long the download step's photo lookup (DBFun::IsPhotoKnown: a connection of its
// own, the lookup, the close) takes with 1,000 and with 1,000,000 Photo rows.
//
// The named peer is the same lookup without the index on Photo(URL): the same call on a
// copy of the file whose index of that name covers FileName instead, so the lookup
// scans the table (the program sees the name and adds nothing).

#include "PhotoRows.h"
#include "db/DBFun.h"
#include "settings/ProgramFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// Microseconds per lookup, over at least a second and at least ten lookups; half the
// addresses are in the table (spread over it), half are not.
double MicrosecondsPerLookup(qint64 rows)
{
    QElapsedTimer timer;
    timer.start();
    qint64 lookups = 0;
    while (lookups < 10 || timer.elapsed() < 1000) {
        const qint64 row = (lookups * 7919) % rows;
        const QString address = lookups % 2 ? PhotoAddress(row) : PhotoAddress(rows + lookups);
        const std::optional<bool> known = DBFun::IsPhotoKnown(address);
        if (!known || *known != (lookups % 2 == 1)) {
            std::fprintf(stderr, "lookup of %s gave a wrong answer\n", qPrintable(address));
            std::exit(1);
        }
        ++lookups;
    }
    return timer.nsecsElapsed() / 1000.0 / lookups;
}

struct Sizes {
    double indexed;
    double peer;
};

Sizes Measure(const QString &folder, qint64 rows)
{
    const QString indexedProgram = folder + QStringLiteral("/indexed/Pixhaven");
    const QString peerProgram = folder + QStringLiteral("/peer/Pixhaven");
    QDir().mkpath(folder + QStringLiteral("/indexed"));
    QDir().mkpath(folder + QStringLiteral("/peer"));

    ProgramFile::SetProgramPath(indexedProgram);
    const QString indexedFile = DBFun::DatabasePath();
    ProgramFile::SetProgramPath(peerProgram);
    const QString peerFile = DBFun::DatabasePath();
    if (!DBFun::CreateSchema(indexedFile) || !FillPhotos(indexedFile, rows) ||
        !QFile::copy(indexedFile, peerFile) ||
        !RunStatements(peerFile, {QStringLiteral("DROP INDEX Photo_URL"),
                                  QStringLiteral("CREATE INDEX Photo_URL ON Photo (FileName)")})) {
        std::fprintf(stderr, "could not build the databases of %lld rows\n", rows);
        std::exit(1);
    }

    Sizes result;
    ProgramFile::SetProgramPath(indexedProgram);
    result.indexed = MicrosecondsPerLookup(rows);
    ProgramFile::SetProgramPath(peerProgram);
    result.peer = MicrosecondsPerLookup(rows);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir dir;
    const Sizes small = Measure(dir.filePath(QStringLiteral("thousand")), 1000);
    const Sizes large = Measure(dir.filePath(QStringLiteral("million")), 1000000);

    std::printf("Photo lookup (IsPhotoKnown), microseconds per lookup; peer: no index on "
                "Photo(URL)\n");
    std::printf("%12s %12s %12s %14s\n", "rows", "indexed", "peer", "peer/indexed");
    std::printf("%12d %12.1f %12.1f %14.2f\n", 1000, small.indexed, small.peer,
                small.peer / small.indexed);
    std::printf("%12d %12.1f %12.1f %14.2f\n", 1000000, large.indexed, large.peer,
                large.peer / large.indexed);
    std::printf("1,000,000 rows against 1,000 rows: indexed %.2f, peer %.2f\n",
                large.indexed / small.indexed, large.peer / small.peer);
    return 0;
}

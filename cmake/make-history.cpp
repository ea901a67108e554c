// Lays the empty history database beside the programs of a build, as a distribution of
// the program ships it: the three tables, no rows. A file already there is kept as it
// is, history and all.
#include "db/DBFun.h"

#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: pixhaven-make-history UserDB.dat\n");
        return 2;
    }
    if (!DBFun::CreateEmptyHistory(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "pixhaven-make-history: cannot make %s\n", argv[1]);
        return 1;
    }
    return 0;
}

/*
 * Runs the Python peer script as a child process and waits without a time limit. It ends the
 * benchmark on a crash or a nonzero exit, and otherwise reads standard output as numbers separated
 * by spaces.
 */
#include "PythonPeer.h"

#include <QProcess>

#include <cstdio>
#include <cstdlib>

QList<double> runPythonPeer(const QStringList &arguments)
{
    QProcess python;
    python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    python.start(QStringLiteral("python3"),
                 QStringList{QStringLiteral(PIXHAVEN_BENCH_DIR "/history_peer.py")} + arguments);
    if (!python.waitForFinished(-1) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0) {
        std::fprintf(stderr, "the Python peer failed: %s\n", qPrintable(arguments.join(u' ')));
        std::exit(1);
    }
    QList<double> numbers;
    // simplified folds newlines and repeated spaces, so "1.5\n 2" gives 1.5 and 2. A field that is
    // not a number becomes 0.
    for (const QByteArray &field : python.readAllStandardOutput().simplified().split(' '))
        numbers.append(field.toDouble());
    return numbers;
}

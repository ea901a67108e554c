#pragma once

#include <QList>
#include <QStringList>

// Runs history_peer.py (beside the benchmarks) with the arguments and returns the numbers
// it printed; exits the benchmark with a message when it fails.
QList<double> runPythonPeer(const QStringList &arguments);

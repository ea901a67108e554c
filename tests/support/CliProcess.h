#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

// pixhaven-cli run as a child process, as the command-line tests run it.

// What one run of the command line left.
struct CliOutcome {
    int status = -1; // the exit status; -1 when it did not exit by itself
    QByteArray out;
    QByteArray err;

    QStringList lines() const;
    // Progress and messages: standard error.
    QStringList errLines() const;
    QList<QJsonObject> objects() const;
    // The JSON objects whose "event" is `name`.
    QList<QJsonObject> events(const QString &name) const;
};

// The program copied into `folder`/bin, with no history beside it: the build lays an
// empty one beside the built program, which the tests leave to the user. Empty when the
// copy could not be made.
QString copyOfProgram(const QString &program, const QString &folder);

// Runs `program` in `folder` and waits for it (three minutes at most): without a
// controlling terminal, as under a scheduler, so nothing is asked for;
// PIXHAVEN_PASSWORD left out of this process's environment, `environment`
// ("NAME=value") added.
CliOutcome runCli(const QString &program, const QStringList &arguments, const QString &folder,
                  const QStringList &environment = {});

// Waits for a process started otherwise (three minutes at most, then kills it).
CliOutcome finishCli(QProcess &process);

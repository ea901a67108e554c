/*
 * Runs pixhaven-cli as a child process and keeps what it left. runCli sets up the environment,
 * working folder and session, starts the program, and hands it to finishCli. finishCli waits,
 * kills the program on timeout, and fills a CliOutcome with the status and both outputs.
 * CliOutcome's methods split those bytes into lines or into one JSON object per line.
 */
#include "CliProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <unistd.h>

using namespace Qt::StringLiterals;

QStringList CliOutcome::lines() const
{
    // Empty lines are skipped, so a trailing newline adds no empty entry.
    return QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
}

QStringList CliOutcome::errLines() const
{
    return QString::fromUtf8(err).split(u'\n', Qt::SkipEmptyParts);
}

QList<QJsonObject> CliOutcome::objects() const
{
    QList<QJsonObject> objects;
    for (const QByteArray &line : out.split('\n')) {
        // Each non-empty line is read as one JSON object; a line that is not an object gives an
        // empty QJsonObject instead of being skipped.
        if (!line.isEmpty())
            objects << QJsonDocument::fromJson(line).object();
    }
    return objects;
}

QList<QJsonObject> CliOutcome::events(const QString &name) const
{
    QList<QJsonObject> found;
    for (const QJsonObject &object : objects()) {
        if (object[u"event"_s].toString() == name)
            found << object;
    }
    return found;
}

QString copyOfProgram(const QString &program, const QString &folder)
{
    const QString copy = folder + QStringLiteral("/bin/pixhaven-cli");
    // The bin folder is made first; QFile::copy fails when the copy already exists, and then the
    // result is empty.
    if (!QDir().mkpath(folder + QStringLiteral("/bin")) || !QFile::copy(program, copy))
        return QString();
    return copy;
}

CliOutcome runCli(const QString &program, const QStringList &arguments, const QString &folder,
                  const QStringList &environment)
{
    QProcess process;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    // It is removed before the test's entries are added, so a test can still set it through
    // `environment`.
    variables.remove(u"PIXHAVEN_PASSWORD"_s);
    for (const QString &variable : environment)
        variables.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    process.setProcessEnvironment(variables);
    process.setWorkingDirectory(folder);
    // setsid in the child gives it a new session without a controlling terminal.
    process.setChildProcessModifier([] { setsid(); });
    process.start(program, arguments);
    return finishCli(process);
}

CliOutcome finishCli(QProcess &process)
{
    if (!process.waitForFinished(180 * 1000))
        process.kill();
    CliOutcome outcome;
    // A crash or a kill gives -1, whatever exit code is reported.
    outcome.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    return outcome;
}

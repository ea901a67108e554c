// A copy run in a process of its own, for tests that kill it at any moment.
//   copy_child OUTPUT HISTORY JOBS ACCOUNT [TITLE ADDRESS KEY]...
// HISTORY "-" copies without one. Exits 0 when the run ends.
#include "http/CurlLibrary.h"
#include "run/CopyRun.h"
#include "site/DefaultSite.h"

#include <QCoreApplication>
#include <QStringList>

int main(int argc, char *argv[])
{
    const CurlLibrary curl;
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 5 || (arguments.size() - 5) % 3 != 0)
        return 2;
    CopyOptions options;
    options.site = std::make_shared<DefaultSite>();
    options.targetFolder = arguments[1];
    options.historyPath = arguments[2] == u"-" ? QString() : arguments[2];
    options.jobs = arguments[3].toInt();
    options.account = arguments[4];
    options.retryDelayUnit = 10;
    for (qsizetype i = 5; i < arguments.size(); i += 3)
        options.albums.append({arguments[i], arguments[i + 1], QString(), arguments[i + 2]});
    CopyRun run(options);
    // The exit code is the run's outcome (0: finished).
    QObject::connect(&run, &CopyRun::finished, &app,
                     [&app](CopyRun::Outcome outcome) { app.exit(int(outcome)); });
    run.start();
    return app.exec();
}

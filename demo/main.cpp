// pixhaven-demo-site: the album site and the maker's web service, generated, on loopback.
//
//   pixhaven-demo-site [--port N] [--latency MS] [--busy-above N] [--update-file PATH]
//                      [--sign-key PATH]
//   pixhaven-demo-site --make-keys SECRET_PATH PUBLIC_PATH
//
// Prints "http://127.0.0.1:PORT" as the first line of its output once it listens; point
// the program's http_proxy at that address. Stops cleanly on SIGINT and SIGTERM.

#include "DemoWorld.h"
#include "MakerService.h"
#include "SiteServer.h"
#include "UpdateSigning.h"

#include <QDir>
#include <QGuiApplication>
#include <QStringList>

#include <sodium.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

struct Options {
    int port = 0;
    int latencyMs = 0;
    int busyAbove = 0;
    QString updateFile;
    QString signKey;
    QStringList makeKeys; // secret path, public path
};

const char Usage[] =
    "usage: pixhaven-demo-site [--port N] [--latency MS] [--busy-above N] [--update-file PATH] "
    "[--sign-key PATH]\n       pixhaven-demo-site --make-keys SECRET_PATH PUBLIC_PATH\n"
    "       pixhaven-demo-site --help\n";

[[noreturn]] void usage(const QString &problem)
{
    std::fprintf(stderr, "%s\n%s", qPrintable(problem), Usage);
    std::exit(2);
}

[[noreturn]] void help()
{
    std::printf("%s\nThe demo album site and maker's service, an HTTP proxy on 127.0.0.1:\n"
                "  --port N             listen on port N (0, the default: a free port)\n"
                "  --latency MS         hold every reply MS milliseconds\n"
                "  --busy-above N       answer 429 while N other requests are served\n"
                "  --update-file PATH   the program file served as the current build\n"
                "  --sign-key PATH      the secret key that signs the update\n"
                "  --make-keys S P      write a new key pair and exit\n"
                "  -h, --help           show this help and exit\n"
                "The first line printed is the address; see demo/README.md.\n",
                Usage);
    std::exit(0);
}

Options parse(const QStringList &arguments)
{
    Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        const auto value = [&]() -> QString {
            if (i + 1 >= arguments.size())
                usage(argument + u" needs a value"_s);
            return arguments[++i];
        };
        if (argument == u"--help" || argument == u"-h") {
            help();
        } else if (argument == u"--port") {
            bool number = false;
            options.port = value().toInt(&number);
            if (!number || options.port < 0 || options.port > 65535)
                usage(u"--port needs a port number"_s);
        } else if (argument == u"--latency") {
            bool number = false;
            options.latencyMs = value().toInt(&number);
            if (!number || options.latencyMs < 0)
                usage(u"--latency needs a number of milliseconds"_s);
        } else if (argument == u"--busy-above") {
            bool number = false;
            options.busyAbove = value().toInt(&number);
            if (!number || options.busyAbove < 0)
                usage(u"--busy-above needs a number of requests"_s);
        } else if (argument == u"--update-file") {
            options.updateFile = value();
        } else if (argument == u"--sign-key") {
            options.signKey = value();
        } else if (argument == u"--make-keys") {
            options.makeKeys = {value(), value()};
        } else {
            usage(u"unknown argument "_s + argument);
        }
    }
    return options;
}

// The update served by default: a Pixhaven built beside the site, or in the build
// tree's src folder next to demo.
QStringList updateFiles(const Options &options)
{
    if (!options.updateFile.isEmpty())
        return {options.updateFile};
    const QDir folder(QCoreApplication::applicationDirPath());
    return {folder.filePath(u"Pixhaven"_s), QDir::cleanPath(folder.filePath(u"../src/Pixhaven"_s))};
}

int makeKeys(const QStringList &paths)
{
    QString why;
    if (!UpdateSigning::makeKeys(paths[0], paths[1], &why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Every thread started from here on leaves SIGINT and SIGTERM to the one that waits.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Pictures are drawn with fonts, which need a GUI application but no screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const Options options = parse(QCoreApplication::arguments());
    if (!options.makeKeys.isEmpty())
        return makeKeys(options.makeKeys);
    if (sodium_init() < 0) {
        std::fprintf(stderr, "libsodium cannot start\n");
        return 1;
    }

    std::optional<QByteArray> secretKey;
    if (!options.signKey.isEmpty()) {
        QString why;
        secretKey = UpdateSigning::readSecretKey(options.signKey, &why);
        if (!secretKey)
            usage(why);
    }

    DemoWorld::World::instance(); // built once, before any request needs it
    SiteServer server(MakerService(updateFiles(options), secretKey),
                      std::chrono::milliseconds(options.latencyMs), options.busyAbove);
    const int port = server.bind(options.port);
    if (port < 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", options.port);
        return 1;
    }
    std::printf("http://127.0.0.1:%d\n", port);
    std::fflush(stdout);

    std::thread serving([&] {
        server.run();
        QMetaObject::invokeMethod(&application, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    std::thread signalWaiter([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.stop();
    });
    const int status = application.exec();
    serving.join();
    // When serving ended by itself, the waiter still waits: wake it.
    pthread_kill(signalWaiter.native_handle(), SIGTERM);
    signalWaiter.join();
    return status;
}

// The main window's copy of one album, made as a person makes it: the account typed,
// "確定", the album picked in the list, "開始抓取", and the wait for "抓完！Q_Q" at the end
// of the log. Runs against whatever http_proxy names (bench/run starts the demo site) with
// a fresh history database in a temporary program folder, and prints one line:
//
//   elapsed=<s> download=<s> photos=<n> saved=<n> vmhwm_kb=<kB> max_lateness_ms=<ms>
//
// elapsed runs from the press of "開始抓取" to the last log line, download from the log's
// "開始抓取相片...(n)" (photos is that n); saved counts the files written. The lateness is
// that of a probe timer due every 5 ms while the run lasts: the longest the window's event
// loop was kept from running. vmhwm_kb is the process's peak memory at the end.
//
//   bench_window ACCOUNT N [--no-history]     (N: the N-th album of the account's list)

#include "BenchFigures.h"

#include "app/Form1.h"
#include "db/DBFun.h"
#include "http/CurlLibrary.h"
#include "settings/ProgramHome.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr int ProbeIntervalMs = 5;
constexpr int StepTimeoutMs = 60 * 1000;
constexpr int RunTimeoutMs = 15 * 60 * 1000;

[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "bench_window: %s\n", qPrintable(why));
    std::exit(1);
}

// Runs the event loop until the test holds (checked every few milliseconds).
void waitUntil(const std::function<bool()> &done, const QString &what)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > StepTimeoutMs)
            fail(u"gave up waiting for "_s + what);
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

QString lastLogLine(const Form1 &form)
{
    const QAbstractItemModel *log = form.findChild<ActivityLog *>(u"List3"_s)->model();
    const int rows = log->rowCount();
    return rows == 0 ? QString() : log->index(rows - 1, 0).data().toString();
}

// Measures how late a timer due every few milliseconds fires: the longest stretch in
// which the event loop did not run.
class LatenessProbe {
public:
    LatenessProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(ProbeIntervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double sinceLast = double(m_sinceLast.nsecsElapsed()) / 1e6;
            m_maxLateness = qMax(m_maxLateness, sinceLast - ProbeIntervalMs);
            m_sinceLast.restart();
        });
    }
    void start()
    {
        m_sinceLast.start();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    double maxLatenessMs() const { return m_maxLateness; }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    double m_maxLateness = 0;
};

struct Run {
    double elapsed = 0;
    double download = 0;
    int photos = 0;
};

// Presses "開始抓取" and follows the log until the run's last line.
Run copyAndWatch(Form1 &form)
{
    const QRegularExpression started(u"^開始抓取相片\\.\\.\\.\\((\\d+)\\)$"_s);
    const QString finished = u"抓完！Q_Q"_s;
    Run run;
    QElapsedTimer clock;
    QEventLoop loop;
    double downloadFrom = -1;
    bool ended = false;
    const auto follow = [&] {
        const QString line = lastLogLine(form);
        const QRegularExpressionMatch match = started.match(line);
        if (match.hasMatch() && downloadFrom < 0) {
            downloadFrom = double(clock.nsecsElapsed()) / 1e9;
            run.photos = match.captured(1).toInt();
        }
        if (line == finished && !ended) {
            ended = true;
            run.elapsed = double(clock.nsecsElapsed()) / 1e9;
            loop.quit();
        }
    };
    QObject::connect(form.findChild<ActivityLog *>(u"List3"_s)->model(),
                     &QAbstractItemModel::rowsInserted, &loop, follow);
    QObject::connect(form.findChild<ActivityLog *>(u"List3"_s)->model(),
                     &QAbstractItemModel::dataChanged, &loop, follow);
    QTimer::singleShot(RunTimeoutMs, &loop, [] { fail(u"the run did not end"_s); });

    clock.start();
    form.findChild<QPushButton *>(u"Command1"_s)->click();
    if (!ended)
        loop.exec();
    run.download = downloadFrom < 0 ? 0 : run.elapsed - downloadFrom;
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    const CurlLibrary curl;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const bool withHistory = !arguments.contains(u"--no-history"_s);
    const QStringList positional = arguments.mid(1).filter(QRegularExpression(u"^[^-]"_s));
    const int album = positional.value(1).toInt();
    if (positional.size() != 2 || album < 1)
        fail(u"usage: bench_window ACCOUNT N [--no-history]"_s);
    const QString account = positional[0];

    QTemporaryDir folder;
    const QString program = folder.filePath(u"Pixhaven"_s);
    if (withHistory && !DBFun::CreateSchema(ProgramHome::databasePath(program)))
        fail(u"cannot make the history database"_s);

    Form1 form(program);
    form.show();
    form.findChild<AccountBox *>(u"Text1"_s)->setText(account);
    form.findChild<QPushButton *>(u"Command2"_s)->click();
    waitUntil(
        [&] {
            return form.findChild<QPushButton *>(u"Command2"_s)->isEnabled() &&
                   form.findChild<QListWidget *>(u"List1"_s)->count() > 0;
        },
        u"the album list"_s);
    if (album > form.findChild<QListWidget *>(u"List1"_s)->count())
        fail(account + u" lists fewer albums than that"_s);
    form.findChild<QListWidget *>(u"List1"_s)->setCurrentRow(album - 1);
    waitUntil(
        [&] { return form.findChild<QListWidget *>(u"List1"_s)->item(album - 1)->isSelected(); },
        u"the selection"_s);

    LatenessProbe probe;
    probe.start();
    const Run run = copyAndWatch(form);
    probe.stop();

    std::printf("elapsed=%.3f download=%.3f photos=%d saved=%d vmhwm_kb=%lld "
                "max_lateness_ms=%.1f\n",
                run.elapsed, run.download, run.photos,
                filesUnder(form.program().downloadFolder + account), peakMemoryKb(),
                probe.maxLatenessMs());
    return 0;
}

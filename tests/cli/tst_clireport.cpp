#include "CliProcess.h"
#include "DemoSite.h"
#include "Fetch.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

using namespace Qt::StringLiterals;
using Fault = DemoSite::Fault;

namespace {

const QString Program = QStringLiteral(PIXHAVEN_CLI);
const QString AlbumTen = u"http://www.photoalbum.test/album/album.php?id=Kestrel&book=10"_s;
const QString FirstOfTen = u"http://s4.pic.photoalbum.test/photos/kestrel/10/ab.jpg"_s;

// What a run prepares before the command: nothing, a history of album 10 (with one of
// its files deleted), or another run's lock on the account folder.
enum class Before { Nothing, History, HistoryFileGone, OtherRun };

// The help's exit statuses: status -> its text, continuation lines joined.
QMap<int, QString> ListedStatuses(const QString &help)
{
    QMap<int, QString> statuses;
    const QString section = help.section(u"結束狀態："_s, 1).section(u"\n\n"_s, 0, 0);
    static const QRegularExpression first(u"^  (\\d+) +(.*)$"_s);
    int last = -1;
    for (const QString &line : section.split(u'\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = first.match(line);
        if (match.hasMatch()) {
            last = match.captured(1).toInt();
            statuses[last] = match.captured(2);
        } else if (last >= 0) {
            statuses[last] += line.trimmed();
        }
    }
    return statuses;
}

} // namespace

Q_DECLARE_METATYPE(Before)
Q_DECLARE_METATYPE(std::optional<DemoSite::Fault>)

// What pixhaven-cli tells while it copies, how it ends when the site goes away, and
// whether its help tells the truth about its exit statuses.
class TestCliReport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void listedExitStatuses_data();
    void listedExitStatuses();
    void retriesAreTold_data();
    void retriesAreTold();
    void liveLine_data();
    void liveLine();
    void siteGoneEndsTheRun_data();
    void siteGoneEndsTheRun();
    void helpOfEachCommand();

private:
    CliOutcome cli(const QStringList &arguments, const QStringList &environment = {}) const
    {
        return RunCli(Program, arguments, m_dir->path(), environment);
    }
    // The command run on a terminal (script(1)): what the terminal showed.
    CliOutcome onTerminal(const QString &arguments) const;
    void prepare(Before before);
    bool waitForRequest(const DemoSite &site, const QString &address) const;
    QString path(const QString &relative) const { return m_dir->filePath(relative); }

    std::unique_ptr<DemoSite> m_site;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QLockFile> m_otherRun;
};

void TestCliReport::initTestCase()
{
    m_site = std::make_unique<DemoSite>();
    QVERIFY(m_site->isRunning());
}

void TestCliReport::init()
{
    m_otherRun.reset();
    QVERIFY(m_site->reset());
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

CliOutcome TestCliReport::onTerminal(const QString &arguments) const
{
    const QString script = QStandardPaths::findExecutable(u"script"_s);
    if (script.isEmpty())
        return {};
    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    process.start(script, {u"-qec"_s, u"'"_s + Program + u"' "_s + arguments, u"/dev/null"_s});
    return FinishCli(process);
}

void TestCliReport::prepare(Before before)
{
    switch (before) {
    case Before::Nothing:
        return;
    case Before::OtherRun:
        QVERIFY(QDir().mkpath(path(u"out/Kestrel"_s)));
        m_otherRun = std::make_unique<QLockFile>(path(u"out/Kestrel/.pixhaven.lock"_s));
        QVERIFY(m_otherRun->tryLock(0));
        return;
    case Before::History:
    case Before::HistoryFileGone:
        break;
    }
    const CliOutcome copied =
        cli({u"copy"_s, u"Kestrel"_s, u"10"_s, u"-o"_s, u"out"_s, u"--history"_s, u"h.db"_s});
    QCOMPARE(copied.status, 0);
    if (before == Before::HistoryFileGone)
        QVERIFY(QFile::remove(path(u"out/Kestrel/GIF 與短檔名/ab.jpg"_s)));
    QVERIFY(m_site->clearRequests());
}

bool TestCliReport::waitForRequest(const DemoSite &site, const QString &address) const
{
    QDeadlineTimer deadline(60 * 1000);
    while (!deadline.hasExpired()) {
        for (const DemoSite::Request &request : site.requests()) {
            if (request.address == address)
                return true;
        }
        QThread::msleep(20);
    }
    return false;
}

// Every status the help lists is run, each for the causes its line names: a line that
// promises a status the program does not give fails here, and so does a status given
// that the help leaves out.
void TestCliReport::listedExitStatuses_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("cause"); // words of the help's line for the status
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<Before>("before");
    QTest::addColumn<std::optional<Fault>>("fault");
    QTest::addColumn<int>("signal"); // sent once the run has asked for photos; 0: none

    const QStringList copyTen = {u"copy"_s, u"Kestrel"_s, u"10"_s, u"-o"_s, u"out"_s};
    const QStringList none;
    const std::optional<Fault> noFault;
    const auto row = [](int status, const char *cause) -> QTestData & {
        return QTest::addRow("%d %s", status, cause) << status << QString::fromUtf8(cause);
    };
    row(0, "每張相片都已存好") << copyTen << none << Before::Nothing << noFault << 0;
    row(0, "沒有密碼的需密碼相簿略過不算") << QStringList{u"copy"_s, u"Kestrel"_s, u"--dry-run"_s}
                                           << none << Before::Nothing << noFault << 0;
    row(0, "verify：每個檔案都完好") << QStringList{u"verify"_s, u"--history"_s, u"h.db"_s} << none
                                     << Before::History << noFault << 0;
    row(1, "有相片下載失敗") << copyTen + QStringList{u"--retries"_s, u"0"_s} << none
                             << Before::Nothing << std::optional(Fault::failing(FirstOfTen, 500))
                             << 0;
    row(1, "有相簿無法讀取") << copyTen << none << Before::Nothing
                             << std::optional(Fault::failing(AlbumTen, 500)) << 0;
    row(1, "指名或給了密碼的需密碼相簿打不開")
        << QStringList{u"copy"_s, u"Kestrel"_s, u"5"_s, u"-o"_s, u"out"_s} << none
        << Before::Nothing << noFault << 0;
    row(1, "verify：有檔案缺少或損壞") << QStringList{u"verify"_s, u"--history"_s, u"h.db"_s}
                                       << none << Before::HistoryFileGone << noFault << 0;
    row(2, "引數有誤") << copyTen + QStringList{u"--fast"_s} << none << Before::Nothing << noFault
                       << 0;
    row(2, "引數有誤") << QStringList{u"albums"_s, u"Kestrel"_s, u"--proxy"_s, u"notaurl"_s} << none
                       << Before::Nothing << noFault << 0;
    row(2, "密碼檔") << copyTen + QStringList{u"--password-file"_s, u"missing"_s} << none
                     << Before::Nothing << noFault << 0;
    row(2, "verify：下載紀錄無法讀取") << QStringList{u"verify"_s, u"--history"_s, u"none.db"_s}
                                       << none << Before::Nothing << noFault << 0;
    row(3, "網站連不上") << QStringList{u"albums"_s, u"Kestrel"_s}
                         << QStringList{u"http_proxy=http://127.0.0.1:1"_s} << Before::Nothing
                         << noFault << 0;
    row(3, "帳號不存在") << QStringList{u"friends"_s, u"Albatross"_s} << none << Before::Nothing
                         << noFault << 0;
    row(3, "沒有相簿或好友名單") << QStringList{u"friends"_s, u"Wren"_s} << none << Before::Nothing
                                 << noFault << 0;
    row(3, "登入失敗") << QStringList{u"albums"_s, u"Kestrel"_s, u"--login"_s, u"Kestrel"_s}
                       << QStringList{u"PIXHAVEN_PASSWORD=hawk"_s} << Before::Nothing << noFault
                       << 0;
    row(3, "verify：下載紀錄中沒有所列帳號的相片")
        << QStringList{u"verify"_s, u"Albatross"_s, u"--history"_s, u"h.db"_s} << none
        << Before::History << noFault << 0;
    row(4, "下載資料夾、檔案或下載紀錄無法寫入")
        << QStringList{u"copy"_s, u"Kestrel"_s, u"10"_s, u"-o"_s, u"/proc/out"_s} << none
        << Before::Nothing << noFault << 0;
    row(4, "--no-wait") << copyTen + QStringList{u"--no-wait"_s} << none << Before::OtherRun
                        << noFault << 0;
    const std::optional<Fault> hanging = Fault::delayed(FirstOfTen, 0);
    row(129, "SIGHUP") << copyTen << none << Before::Nothing << hanging << int(SIGHUP);
    row(130, "Ctrl+C") << copyTen << none << Before::Nothing << hanging << int(SIGINT);
    row(143, "SIGTERM") << copyTen << none << Before::Nothing << hanging << int(SIGTERM);
}

void TestCliReport::listedExitStatuses()
{
    QFETCH(int, status);
    QFETCH(QString, cause);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(Before, before);
    QFETCH(std::optional<Fault>, fault);
    QFETCH(int, signal);

    const QMap<int, QString> listed = ListedStatuses(QString::fromUtf8(cli({u"--help"_s}).out));
    QVERIFY2(listed.value(status).contains(cause), qPrintable(listed.value(status)));
    // Every status listed has a row of its own.
    QCOMPARE(listed.keys(), (QList<int>{0, 1, 2, 3, 4, 129, 130, 143}));

    prepare(before);
    if (QTest::currentTestFailed())
        return;
    if (fault)
        QVERIFY(m_site->addFault(*fault));
    CliOutcome outcome;
    if (signal == 0) {
        outcome = cli(arguments, environment);
    } else {
        QProcess process;
        process.setWorkingDirectory(m_dir->path());
        process.start(Program, arguments);
        QVERIFY(waitForRequest(*m_site, FirstOfTen));
        ::kill(pid_t(process.processId()), signal);
        outcome = FinishCli(process);
    }
    QVERIFY2(outcome.status == status,
             qPrintable(QString::number(outcome.status) + u'\n' + QString::fromUtf8(outcome.err)));
}

// Each retry is told with -v (why, which one of how many, how long until it), counted
// in the summary and in JSON; without -v only the count is.
void TestCliReport::retriesAreTold_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("retryLines");

    QTest::newRow("-v") << u"-v"_s << 2;
    QTest::newRow("plain") << u"-j2"_s << 0;
    QTest::newRow("--json") << u"--json"_s << 0;
}

void TestCliReport::retriesAreTold()
{
    QFETCH(QString, option);
    QFETCH(int, retryLines);
    Fault busy = Fault::failing(FirstOfTen, 503);
    busy.retryAfter = 3;
    busy.times = 2;
    QVERIFY(m_site->addFault(busy));

    const CliOutcome outcome = cli({u"copy"_s, u"Kestrel"_s, u"10"_s, u"-o"_s, u"out"_s, option});
    QCOMPARE(outcome.status, 0);
    QStringList retries;
    for (const QString &line : outcome.errLines()) {
        if (line.startsWith(u"重試 "_s))
            retries << line;
    }
    QCOMPARE(retries.size(), retryLines);
    for (int i = 0; i < retryLines; ++i)
        QCOMPARE(retries[i],
                 u"重試 %1/4：HTTP 503，3 秒後（Kestrel/GIF 與短檔名/ab.jpg）"_s.arg(i + 1));
    if (option == u"--json"_s) {
        const QList<QJsonObject> events = outcome.events(u"retry"_s);
        QCOMPARE(events.size(), 2);
        QCOMPARE(events[1][u"retry"_s].toInt(), 2);
        QCOMPARE(events[1][u"seconds"_s].toDouble(), 3.0);
        QCOMPARE(events[1][u"reason"_s].toString(), u"HTTP 503"_s);
        QCOMPARE(outcome.events(u"end"_s).first()[u"retries"_s].toInt(), 2);
    } else {
        QVERIFY2(outcome.errLines().last().contains(u"，重試 2 次"_s), outcome.err.constData());
    }
}

// On a terminal the live line counts the albums read while they are read, and gives the
// percent and the time left from the size a photo's reply announced: a photo halfway
// through is half a photo done. Album lines are -v's; a skipped album is one line.
void TestCliReport::liveLine_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("shown");    // on the terminal
    QTest::addColumn<QStringList>("notShown"); // never

    const QString stalled = u"copy Kestrel 10 -o out -j1"_s;
    QTest::newRow("albums counted")
        << u"copy Kestrel 1 6 -o out"_s << 1
        << QStringList{u"相簿 0/2"_s, u"相簿「Secret Garden」需要密碼，已略過"_s}
        << QStringList{u"清單抓取完成"_s, u"未輸入密碼-"_s, u"相簿 1「"_s};
    QTest::newRow("album lines with -v")
        << u"copy Kestrel 1 -o out -v"_s << 0 << QStringList{u"相簿 1「春天的花」：12 張相片"_s}
        << QStringList{u"清單抓取完成"_s};
    QTest::newRow("a photo halfway") << stalled << 0 << QStringList{u"相簿 0/1"_s} << QStringList{};
}

void TestCliReport::liveLine()
{
    QFETCH(QString, arguments);
    QFETCH(int, status);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, notShown);
    if (QStandardPaths::findExecutable(u"script"_s).isEmpty())
        QSKIP("script(1) is not installed: no terminal to run on");
    // The album's second photo stops halfway for a while, its size announced, once.
    const qint64 size = FetchBytes(FirstOfTen).size();
    Fault halfway = Fault::stalled(FirstOfTen, size / 2, 1500);
    halfway.times = 1;
    QVERIFY(m_site->addFault(halfway));

    const CliOutcome outcome = onTerminal(arguments);
    QCOMPARE(outcome.status, status);
    const QString terminal = QString::fromUtf8(outcome.out);
    for (const QString &text : shown)
        QVERIFY2(terminal.contains(text), qPrintable(text + u'\n' + terminal));
    for (const QString &text : notShown)
        QVERIFY2(!terminal.contains(text), qPrintable(text + u'\n' + terminal));
    if (arguments.contains(u"-j1"_s)) {
        // One photo done and one half done; with a size to reckon with, the time left is
        // told.
        const int percent = int((1 + double(size / 2) / double(size)) / 6 * 100);
        const QRegularExpression halfway(u"相片 1/6  %1%  [^\r]*剩餘 \\d+:\\d\\d"_s.arg(percent));
        QVERIFY2(terminal.contains(halfway), qPrintable(terminal));
    }
}

// The site goes away in the middle of a run: after 10 requests in a row get nothing the
// run ends with one line in Chinese (the network's own words only with -v) and status
// 3, the photos saved recorded; the next run fetches only the rest.
void TestCliReport::siteGoneEndsTheRun_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("plain") << u"-j1"_s;
    QTest::newRow("-v") << u"-v"_s;
}

void TestCliReport::siteGoneEndsTheRun()
{
    QFETCH(QString, option);
    const QList<QJsonObject> planned =
        cli({u"copy"_s, u"Kestrel"_s, u"1"_s, u"--dry-run"_s, u"--json"_s}).events(u"planned"_s);
    QCOMPARE(planned.size(), 12);
    const QString fifth = planned[4][u"address"_s].toString();
    const QStringList arguments = {u"copy"_s, u"Kestrel"_s, u"1"_s,         u"-o"_s,  u"out"_s,
                                   u"-j1"_s,  option,       u"--history"_s, u"h.db"_s};
    CliOutcome gone;
    {
        DemoSite site;
        QVERIFY(site.isRunning());
        QVERIFY(site.addFault(Fault::delayed(fifth, 0)));
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"http_proxy"_s, site.address());
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(m_dir->path());
        process.start(Program, arguments);
        QVERIFY(waitForRequest(site, fifth));
        QVERIFY(site.stop());
        gone = FinishCli(process);
    }
    QCOMPARE(gone.status, 3);
    const QStringList errors = gone.errLines().filter(u"pixhaven-cli："_s);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(u"連續 10 個請求都連不上 "_s), gone.err.constData());
    QVERIFY(errors.first().contains(u"再執行一次即可接續"_s));
    QVERIFY(gone.errLines().last().startsWith(u"作業終止。共 12 張相片：新存 4 張"_s));
    const bool verbose = option == u"-v"_s;
    QCOMPARE(gone.errLines().filter(u"連線錯誤："_s).size(), verbose ? 1 : 0);
    if (!verbose) // nothing but the made history, the error and the summary
        QVERIFY2(gone.errLines().size() == 3, gone.err.constData());

    const CliOutcome again = cli(arguments + QStringList{u"--json"_s});
    QCOMPARE(again.status, 0);
    const QJsonObject end = again.events(u"end"_s).first();
    QCOMPARE(end[u"known"_s].toInt(), 4);
    QCOMPARE(end[u"saved"_s].toInt(), 8);
}

// Each command's help describes its own options.
void TestCliReport::helpOfEachCommand()
{
    const QString verify = QString::fromUtf8(cli({u"verify"_s, u"--help"_s}).out);
    const QString history = verify.section(u"--history"_s, 1).section(u'\n', 0, 0);
    QVERIFY2(history.contains(u"要檢查的下載紀錄"_s), qPrintable(history));
    QVERIFY(!verify.contains(u"copy 在"_s));
    QVERIFY(!verify.contains(u"重試"_s));
    const QString copy = QString::fromUtf8(cli({u"copy"_s, u"--help"_s}).out);
    for (const char *limit : {"最多 16 MB", "最多 1 MB", "每行最多 16 KB"})
        QVERIFY2(copy.contains(QString::fromUtf8(limit)), limit);
}

QTEST_GUILESS_MAIN(TestCliReport)
#include "tst_clireport.moc"

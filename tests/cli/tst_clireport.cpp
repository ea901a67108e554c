#include "CliProcess.h"
#include "DemoSite.h"
#include "Fetch.h"
#include "TestFiles.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using Fault = DemoSite::Fault;

namespace {

// As the build made it; every test runs a copy of its own (copyOfProgram).
const QString BuiltProgram = QStringLiteral(PIXHAVEN_CLI);
const QString AlbumTen = u"http://www.photoalbum.test/album/album.php?id=Kestrel&book=10"_s;
const QString FirstOfTen = u"http://s4.pic.photoalbum.test/photos/kestrel/10/ab.jpg"_s;

} // namespace

Q_DECLARE_METATYPE(std::optional<DemoSite::Fault>)

// What pixhaven-cli tells while it copies, and how it ends when the site goes away.
class TestCliReport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void retriesAreTold_data();
    void retriesAreTold();
    void liveLine_data();
    void liveLine();
    void siteGoneEndsTheRun_data();
    void siteGoneEndsTheRun();

private:
    CliOutcome cli(const QStringList &arguments, const QStringList &environment = {}) const
    {
        return runCli(m_program, arguments, m_dir->path(), environment);
    }
    // The command run on a terminal (script(1)): what the terminal showed.
    CliOutcome onTerminal(const QString &arguments) const;
    QString path(const QString &relative) const { return m_dir->filePath(relative); }

    std::unique_ptr<DemoSite> m_site;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_program;
};

void TestCliReport::initTestCase()
{
    m_site = std::make_unique<DemoSite>();
    QVERIFY(m_site->isRunning());
}

void TestCliReport::init()
{
    QVERIFY(m_site->reset());
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_program = copyOfProgram(BuiltProgram, m_dir->path());
    QVERIFY(!m_program.isEmpty());
}

CliOutcome TestCliReport::onTerminal(const QString &arguments) const
{
    const QString script = QStandardPaths::findExecutable(u"script"_s);
    if (script.isEmpty())
        return {};
    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    process.start(script, {u"-qec"_s, u"'"_s + m_program + u"' "_s + arguments, u"/dev/null"_s});
    return finishCli(process);
}

// Each retry is told with -v (why, which one of how many, how long until it), counted
// in the summary and in JSON; without -v only the count is. -v also tells the number in
// flight as the busy answers change it.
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
    // The busy site is asked one photo at a time, and -v says so.
    QCOMPARE(outcome.errLines().contains(u"同時請求數：1"_s), option == u"-v"_s);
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
    // Album 10's page comes late: the photos of 1 are on their way meanwhile.
    QTest::newRow("albums counted")
        << u"copy Kestrel 1 6 10 -o out"_s << 1
        << QStringList{u"相簿 0/3"_s, u"相簿 2/3  相片 "_s,
                       u"相簿「Secret Garden」需要密碼，已略過"_s}
        << QStringList{u"清單抓取完成"_s, u"未輸入密碼-"_s, u"相簿 1「"_s};
    QTest::newRow("album lines with -v")
        << u"copy Kestrel 1 -o out -v"_s << 0 << QStringList{u"相簿 1「春天的花」：12 張相片"_s}
        << QStringList{u"清單抓取完成"_s};
    QTest::newRow("a photo halfway")
        << stalled << 0 << QStringList{u"相簿 0/1"_s, u"同時 1"_s} << QStringList{};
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
    const qint64 size = fetchBytes(FirstOfTen).size();
    Fault halfway = Fault::stalled(FirstOfTen, size / 2, 1500);
    halfway.times = 1;
    QVERIFY(m_site->addFault(halfway));
    QVERIFY(m_site->addFault(Fault::delayed(AlbumTen, 1000)));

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
        process.start(m_program, arguments);
        QVERIFY(site.waitForRequests(fifth));
        QVERIFY(site.stop());
        gone = finishCli(process);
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

QTEST_GUILESS_MAIN(TestCliReport)
#include "tst_clireport.moc"

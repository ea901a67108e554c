/*
 * Checks that pixhaven-cli's help tells the truth. listedStatuses turns the help's exit-status
 * section into a map from status to text, and listedExitStatuses checks each row's cause against
 * that map before running the command. Each row is set up first: prepare makes a history or holds
 * another run's lock, a fault is added to the shared DemoSite, and for some rows a signal is sent
 * once the first photo is requested. init resets the site, a fresh temporary folder and the
 * program's copy before every test, and it releases any lock left from the test before.
 * helpOfEachCommand reads the verify and copy help.
 */
#include "CliProcess.h"
#include "DemoSite.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

using namespace Qt::StringLiterals;
using Fault = DemoSite::Fault;

namespace {

// As the build made it; every test runs a copy of its own (copyOfProgram).
const QString BuiltProgram = QStringLiteral(PIXHAVEN_CLI);
const QString AlbumTen = u"http://www.photoalbum.test/album/album.php?id=Kestrel&book=10"_s;
// Album 10's first photo: the signal rows wait for a request to it, and several rows fail it or
// hold it.
const QString FirstOfTen = u"http://s4.pic.photoalbum.test/photos/kestrel/10/ab.jpg"_s;

// What a run prepares before the command: nothing, a history of album 10 (with one of
// its files deleted), or another run's lock on the account folder.
enum class Before { Nothing, History, HistoryFileGone, OtherRun };

// The help's exit statuses: status -> its text, continuation lines joined.
QMap<int, QString> listedStatuses(const QString &help)
{
    QMap<int, QString> statuses;
    // The text after the heading, up to the first blank line. When the heading is missing, field 1
    // does not exist, so the section is empty and the map is empty.
    const QString section = help.section(u"結束狀態："_s, 1).section(u"\n\n"_s, 0, 0);
    // A status line is two spaces, the number, spaces, then its text. For example, "  3  網站連不上"
    // gives 3 -> "網站連不上".
    static const QRegularExpression first(u"^  (\\d+) +(.*)$"_s);
    // Starts at -1 so that indented lines coming before any status line are ignored.
    int last = -1;
    for (const QString &line : section.split(u'\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = first.match(line);
        if (match.hasMatch()) {
            last = match.captured(1).toInt();
            statuses[last] = match.captured(2);
        } else if (last >= 0) {
            // A wrapped line is trimmed and joined with no separator, so a cause split across two
            // help lines still matches. For example, "有相片下載失敗、" followed by "有相簿無法讀取" becomes one
            // string.
            statuses[last] += line.trimmed();
        }
    }
    return statuses;
}

} // namespace

// Lets the enum be a data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(Before)
Q_DECLARE_METATYPE(std::optional<DemoSite::Fault>)

// Whether pixhaven-cli's help tells the truth: its exit statuses, its options.
class TestCliStatus : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void listedExitStatuses_data();
    void listedExitStatuses();
    void helpOfEachCommand();

private:
    CliOutcome cli(const QStringList &arguments, const QStringList &environment = {}) const
    {
        return runCli(m_program, arguments, m_dir->path(), environment);
    }
    // QVERIFY failures in here return only from prepare, so the caller checks currentTestFailed.
    void prepare(Before before);
    QString path(const QString &relative) const { return m_dir->filePath(relative); }

    std::unique_ptr<DemoSite> m_site;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_program;
    // Held for the whole OtherRun row so that the run under test finds the account folder locked.
    std::unique_ptr<QLockFile> m_otherRun;
};

void TestCliStatus::initTestCase()
{
    m_site = std::make_unique<DemoSite>();
    QVERIFY(m_site->isRunning());
}

void TestCliStatus::init()
{
    // Released first, while its file still exists, because the temporary folder that holds it is
    // replaced below.
    m_otherRun.reset();
    QVERIFY(m_site->reset());
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_program = copyOfProgram(BuiltProgram, m_dir->path());
    QVERIFY(!m_program.isEmpty());
}

void TestCliStatus::prepare(Before before)
{
    switch (before) {
    case Before::Nothing:
        return;
    case Before::OtherRun:
        QVERIFY(QDir().mkpath(path(u"out/Kestrel"_s)));
        m_otherRun = std::make_unique<QLockFile>(path(u"out/Kestrel/.pixhaven.lock"_s));
        // tryLock(0) does not wait, so a lock that is already taken fails at once.
        QVERIFY(m_otherRun->tryLock(0));
        return;
    case Before::History:
    case Before::HistoryFileGone:
        break;
    }
    // A real copy of album 10 into out, with h.db as its history, which the verify rows then
    // check.
    const CliOutcome copied =
        cli({u"copy"_s, u"Kestrel"_s, u"10"_s, u"-o"_s, u"out"_s, u"--history"_s, u"h.db"_s});
    QCOMPARE(copied.status, 0);
    if (before == Before::HistoryFileGone)
        QVERIFY(QFile::remove(path(u"out/Kestrel/GIF 與短檔名/ab.jpg"_s)));
    // Clears the requests logged so far, so that only the requests of the command under test are
    // recorded.
    QVERIFY(m_site->clearRequests());
}

// Every status the help lists is run, each for the causes its line names: a line that
// promises a status the program does not give fails here, and so does a status given
// that the help leaves out.
void TestCliStatus::listedExitStatuses_data()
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
    // Names the row "<status> <cause>" and fills the first two columns. It returns the row so the
    // remaining columns can be chained on.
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
    // The proxy is port 1 on the loopback address, which this row expects the run to fail to
    // reach, giving status 3.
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
    // A folder under /proc cannot be created, so the output folder is not writable.
    row(4, "下載資料夾、檔案或下載紀錄無法寫入")
        << QStringList{u"copy"_s, u"Kestrel"_s, u"10"_s, u"-o"_s, u"/proc/out"_s} << none
        << Before::Nothing << noFault << 0;
    // Fails at once because prepare holds the account folder's lock and --no-wait does not wait
    // for it.
    row(4, "--no-wait") << copyTen + QStringList{u"--no-wait"_s} << none << Before::OtherRun
                        << noFault << 0;
    // The site holds the first photo, so the run is still busy when the signal arrives.
    const std::optional<Fault> hanging = Fault::delayed(FirstOfTen, 0);
    // The status is 128 plus the signal number: SIGHUP is 1 -> 129, SIGINT is 2 -> 130, SIGTERM is
    // 15 -> 143.
    row(129, "SIGHUP") << copyTen << none << Before::Nothing << hanging << int(SIGHUP);
    row(130, "Ctrl+C") << copyTen << none << Before::Nothing << hanging << int(SIGINT);
    row(143, "SIGTERM") << copyTen << none << Before::Nothing << hanging << int(SIGTERM);
}

void TestCliStatus::listedExitStatuses()
{
    QFETCH(int, status);
    QFETCH(QString, cause);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(Before, before);
    QFETCH(std::optional<Fault>, fault);
    QFETCH(int, signal);

    // The help is read again for each row, and the row's cause must appear in the text listed for
    // its status.
    const QMap<int, QString> listed = listedStatuses(QString::fromUtf8(cli({u"--help"_s}).out));
    QVERIFY2(listed.value(status).contains(cause), qPrintable(listed.value(status)));
    // Every status listed has a row of its own.
    QCOMPARE(listed.keys(), (QList<int>{0, 1, 2, 3, 4, 129, 130, 143}));

    prepare(before);
    if (QTest::currentTestFailed())
        return;
    if (fault)
        QVERIFY(m_site->addFault(*fault));
    CliOutcome outcome;
    // Only the plain path passes the environment column. Every signal row has an empty
    // environment.
    if (signal == 0) {
        outcome = cli(arguments, environment);
    } else {
        QProcess process;
        process.setWorkingDirectory(m_dir->path());
        process.start(m_program, arguments);
        // The signal is sent only after the photo has been asked for, so it lands in the middle of
        // the copy.
        QVERIFY(m_site->waitForRequests(FirstOfTen));
        ::kill(pid_t(process.processId()), signal);
        outcome = finishCli(process);
    }
    QVERIFY2(outcome.status == status,
             qPrintable(QString::number(outcome.status) + u'\n' + QString::fromUtf8(outcome.err)));
}

// Each command's help describes its own options.
void TestCliStatus::helpOfEachCommand()
{
    const QString verify = QString::fromUtf8(cli({u"verify"_s, u"--help"_s}).out);
    // The rest of the --history line, which must describe the history that verify checks.
    const QString history = verify.section(u"--history"_s, 1).section(u'\n', 0, 0);
    QVERIFY2(history.contains(u"要檢查的下載紀錄"_s), qPrintable(history));
    // Text that belongs to copy's help must not appear in verify's help.
    QVERIFY(!verify.contains(u"copy 在"_s));
    QVERIFY(!verify.contains(u"重試"_s));
    const QString copy = QString::fromUtf8(cli({u"copy"_s, u"--help"_s}).out);
    // Each limit must appear in the copy help exactly as written here.
    for (const char *limit : {"最多 16 MB", "最多 1 MB", "每行最多 16 KB"})
        QVERIFY2(copy.contains(QString::fromUtf8(limit)), limit);
}

QTEST_GUILESS_MAIN(TestCliStatus)
#include "tst_clistatus.moc"

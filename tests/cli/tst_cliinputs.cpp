#include "CliProcess.h"
#include "DemoSite.h"
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// As the build made it; every test runs a copy of its own (CopyOfProgram).
const QString BuiltProgram = QStringLiteral(PIXHAVEN_CLI);

// `lines` comment lines, each "# " and 'x's up to `width` bytes with its line break.
QByteArray commentLines(qint64 lines, int width)
{
    const QByteArray line = "# " + QByteArray(width - 3, 'x') + '\n';
    return line.repeated(lines);
}

} // namespace

// What pixhaven-cli takes from files and from account names: bounded, checked before
// anything is made on the disk or asked of the site.
class TestCliInputs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void filesWithinBounds_data();
    void filesWithinBounds();
    void accountNames_data();
    void accountNames();

private:
    CliOutcome cli(const QStringList &arguments, const QStringList &environment = {}) const
    {
        return runCli(m_program, arguments, m_dir->path(), environment);
    }
    QString path(const QString &relative) const { return m_dir->filePath(relative); }

    std::unique_ptr<DemoSite> m_site;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_program;
};

void TestCliInputs::initTestCase()
{
    m_site = std::make_unique<DemoSite>();
    QVERIFY(m_site->isRunning());
}

void TestCliInputs::init()
{
    QVERIFY(m_site->reset());
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_program = copyOfProgram(BuiltProgram, m_dir->path());
    QVERIFY(!m_program.isEmpty());
}

// A file past its limit, a NUL byte or an over-long line is a usage error that names the
// file and the line; /dev/zero is refused as soon as the limit is read, not read whole.
// Nothing is made before: no output folder, no history, no request.
void TestCliInputs::filesWithinBounds_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("file"); // written as "f" when not empty
    QTest::addColumn<QString>("message");

    const QStringList copy = {u"copy"_s, u"Kestrel"_s, u"10"_s, u"-o"_s, u"new/out"_s};
    const QStringList config = copy + QStringList{u"--config"_s, u"f"_s};
    const QStringList input = {u"copy"_s, u"--input-file"_s, u"f"_s, u"-o"_s, u"new/out"_s};
    const QStringList passwords = copy + QStringList{u"--password-file"_s, u"f"_s};
    const QByteArray longLine = commentLines(1, 16 * 1024 + 2);

    QTest::newRow("configuration: NUL byte")
        << config << QByteArray("jobs = 2\n# ok\noutput = a\0b\n", 27)
        << u"設定檔 f 第 3 行含有 NUL 位元組"_s;
    QTest::newRow("configuration: line too long")
        << config << "jobs = 2\n" + longLine << u"設定檔 f 第 2 行超過每行 16 KB 的上限"_s;
    QTest::newRow("configuration: file too large")
        << config << commentLines(1024, 1024) + "jobs = 2\n"
        << u"設定檔 f 超過 1 MB 的上限"_s;
    QTest::newRow("configuration: /dev/zero")
        << copy + QStringList{u"--config"_s, u"/dev/zero"_s} << QByteArray()
        << u"設定檔 /dev/zero 超過 1 MB 的上限"_s;
    QTest::newRow("input file: NUL byte") << input << QByteArray("Kestrel 10\nKest\0rel\n", 20)
                                          << u"輸入檔 f 第 2 行含有 NUL 位元組"_s;
    QTest::newRow("input file: line too long")
        << input << "Kestrel 10 " + longLine << u"輸入檔 f 第 1 行超過每行 16 KB 的上限"_s;
    QTest::newRow("input file: file too large")
        << input << commentLines(16 * 1024, 1024) + "Kestrel 10\n"
        << u"輸入檔 f 超過 16 MB 的上限"_s;
    QTest::newRow("input file: /dev/zero")
        << QStringList{u"copy"_s, u"--input-file"_s, u"/dev/zero"_s, u"-o"_s, u"new/out"_s}
        << QByteArray() << u"輸入檔 /dev/zero 超過 16 MB 的上限"_s;
    QTest::newRow("password file: NUL byte")
        << passwords << QByteArray("5=kes\0trel\n", 11) << u"密碼檔 f 第 1 行含有 NUL 位元組"_s;
    QTest::newRow("password file: file too large")
        << passwords << "5=kestrel\n" + QByteArray(1024 * 1024, 'x')
        << u"密碼檔 f 超過 1 MB 的上限"_s;
    QTest::newRow("password file: /dev/zero")
        << copy + QStringList{u"--password-file"_s, u"/dev/zero"_s} << QByteArray()
        << u"密碼檔 /dev/zero 超過 1 MB 的上限"_s;
    // The folder waits for every password source, not only for the options.
    QTest::newRow("password file missing") << copy + QStringList{u"--password-file"_s, u"missing"_s}
                                           << QByteArray() << u"無法讀取密碼檔 missing"_s;
    QTest::newRow("password without =") << copy + QStringList{u"-p"_s, u"kestrel"_s} << QByteArray()
                                        << u"第 1 個 --password 的值"_s;
}

void TestCliInputs::filesWithinBounds()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    if (!file.isEmpty())
        QVERIFY(writeFile(path(u"f"_s), file));

    const CliOutcome outcome = cli(arguments + QStringList{u"--history"_s, u"new/UserDB.dat"_s});
    QCOMPARE(outcome.status, 2);
    QCOMPARE(outcome.errLines().size(), 1);
    QVERIFY2(outcome.errLines().first().contains(message), outcome.err.constData());
    QVERIFY(!QFileInfo::exists(path(u"new"_s)));
    QVERIFY(m_site->requests().isEmpty());
}

// An account name of hundreds of bytes or with a control character is refused before
// any request, wherever it is given; the command line has no cap of characters below
// that.
void TestCliInputs::accountNames_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("inputFile");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    const QString tooLong = QString(257, u'K');
    // 86 characters of three bytes each: 258 bytes.
    const QString tooManyBytes = QString(86, u'隼');
    QTest::newRow("257 bytes") << QStringList{u"albums"_s, tooLong} << QByteArray() << 2
                               << u"帳號名稱超過 256 位元組（257 位元組）"_s;
    QTest::newRow("counted in bytes, not characters")
        << QStringList{u"copy"_s, tooManyBytes, u"-o"_s, u"out"_s} << QByteArray() << 2
        << u"帳號名稱超過 256 位元組（258 位元組）"_s;
    QTest::newRow("escape sequence") << QStringList{u"friends"_s, u"Kes\x1b[2Jtrel"_s}
                                     << QByteArray() << 2 << u"第 4 個字元是控制字元（U+001b）"_s;
    QTest::newRow("DEL") << QStringList{u"copy"_s, u"Kes\x7ftrel"_s, u"-o"_s, u"out"_s}
                         << QByteArray() << 2 << u"控制字元（U+007f）"_s;
    QTest::newRow("verify") << QStringList{u"verify"_s, u"Kes\ttrel"_s} << QByteArray() << 2
                            << u"控制字元（U+0009）"_s;
    QTest::newRow("--login") << QStringList{u"albums"_s, u"Kestrel"_s, u"--login"_s, u"Kes\rtrel"_s}
                             << QByteArray() << 2 << u"控制字元（U+000d）"_s;
    QTest::newRow("input file") << QStringList{u"copy"_s, u"--input-file"_s, u"accounts"_s, u"-o"_s,
                                               u"out"_s}
                                << "Kestrel 10\n" + tooLong.toUtf8() + '\n'
                                << 2 << u"輸入檔 accounts 第 2 行：帳號名稱超過 256 位元組"_s;
    // At the limit the name is asked for, and the site does not know it.
    QTest::newRow("256 bytes") << QStringList{u"albums"_s, QString(256, u'K')} << QByteArray() << 3
                               << u"查無此帳號"_s;
}

void TestCliInputs::accountNames()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, inputFile);
    QFETCH(int, status);
    QFETCH(QString, message);
    if (!inputFile.isEmpty())
        QVERIFY(writeFile(path(u"accounts"_s), inputFile));

    const CliOutcome outcome = cli(arguments, {u"PIXHAVEN_PASSWORD=falcon"_s});
    QCOMPARE(outcome.status, status);
    QVERIFY2(QString::fromUtf8(outcome.err).contains(message), outcome.err.constData());
    QCOMPARE(m_site->requests().isEmpty(), status == 2);
    QVERIFY(!QFileInfo::exists(path(u"out"_s)));
}

QTEST_GUILESS_MAIN(TestCliInputs)
#include "tst_cliinputs.moc"

/*
 * Tests the update check end to end against a local test server. The check asks for the newest
 * build's identity, downloads the build and its detached libsodium signature, and replaces the
 * program file. In each row, checkNow serves a version reply, a download and a signature, each
 * built correct or damaged in one chosen way. It then runs the check through runCheck and asserts
 * the outcome, the program file's contents and which locations were requested. Separate tests
 * cover a write that fails under a file-size limit, the demo site's signed build, the key the
 * build was configured with, and parsing of public keys and build identities. Each row starts from
 * the old program image that init writes.
 */
#include "DemoSite.h"
#include "TestServer.h"
#include "settings/ProgramHome.h"
#include "settings/Updater.h"
#include "settings/clsCRC.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sodium.h>

#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using Updater::Outcome;

namespace {

// The whole check, waited for.
Updater::Result runCheck(const ProgramSetup &program, const std::optional<QByteArray> &key)
{
    // The lambda is connected before start(), so the result is captured even if finished is
    // emitted right away. The spy's wait runs the event loop. If the wait runs out, the default
    // CheckFailed result with an empty message is returned.
    UpdateCheck run(program, key);
    Updater::Result result{Updater::Outcome::CheckFailed, QString()};
    QObject::connect(&run, &UpdateCheck::finished,
                     [&result](const Updater::Result &ended) { result = ended; });
    QSignalSpy finished(&run, &UpdateCheck::finished);
    run.start();
    if (!finished.wait(120 * 1000))
        qWarning("the update check did not end within two minutes");
    return result;
}

// The locations the test server answers on. requested() compares recorded requests against them.
const QByteArray VerCheck = "pixhaven.maker.test/?VerCheck";
const QByteArray Download = "pixhaven.maker.test/?Pixhaven";
const QByteArray Signature = "pixhaven.maker.test/?PixhavenSig";

struct KeyPair {
    // Both buffers are sized by the libsodium constants before the constructor fills them.
    // sodium_init must already have run.
    QByteArray publicKey{crypto_sign_PUBLICKEYBYTES, '\0'};
    QByteArray secretKey{crypto_sign_SECRETKEYBYTES, '\0'};

    KeyPair()
    {
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey.data()),
                            reinterpret_cast<unsigned char *>(secretKey.data()));
    }

    QByteArray sign(const QByteArray &bytes) const
    {
        QByteArray signature(crypto_sign_BYTES, '\0');
        // Makes a detached signature of crypto_sign_BYTES. nullptr means the signature length is
        // not reported back.
        crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(bytes.constData()),
                             static_cast<unsigned long long>(bytes.size()),
                             reinterpret_cast<const unsigned char *>(secretKey.constData()));
        return signature;
    }
};

// The CRC-32 of the image as HexText prints it: capital letters without leading zeros. A value
// whose top hex digit is zero therefore gives fewer than 8 characters.
QString identityOf(const QByteArray &image)
{
    clsCRC crc;
    return clsCRC::HexText(crc.CalculateBytes(image));
}

// A build as the maker's service serves it: an image of a few kilobytes; grown byte by
// byte until its identity has fewer than 8 characters when `shortIdentity` is set.
QByteArray makeImage(const QByteArray &seed, bool shortIdentity)
{
    QByteArray image;
    // Appends the seed and a counter until the image has at least 20000 bytes.
    for (int n = 0; image.size() < 20000; ++n)
        image += seed + QByteArray::number(n);
    // Each 'x' changes the CRC. A value with a zero top hex digit turns up about once in sixteen
    // tries.
    while (shortIdentity && identityOf(image).size() == 8)
        image += 'x';
    return image;
}

enum class Check {
    RunningBuild,
    NewBuild,
    Empty,
    // Each value names one shape of the version-check reply built in checkNow.
    NewBuildAndLineBreak,
    NewBuildAndOneDigit,
    NotHexadecimal,
    Megabyte,
};
enum class Served { AsBuilt, OneByteChanged, TrailerOnly };
enum class Signed { Good, OneBitChanged, OtherKey, Missing, OneByteMore };

// The key file is trimmed because parsePublicKey rejects a trailing line break.
std::optional<QByteArray> readKeyFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return Updater::parsePublicKey(file.readAll().trimmed());
}

} // namespace

Q_DECLARE_METATYPE(Check)
Q_DECLARE_METATYPE(Served)
Q_DECLARE_METATYPE(Signed)
Q_DECLARE_METATYPE(Outcome)

class TestUpdater : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void checkNow_data();
    void checkNow();
    void unwritableFileLeavesProgram();
    void demoSiteSignedBuildIsInstalled();
    void builtInKeyIsTheConfiguredOne();
    void parsePublicKey_data();
    void parsePublicKey();
    void isBuildIdentity_data();
    void isBuildIdentity();

private:
    QByteArray programFile() const;
    QStringList leftovers() const;
    void serve(const QByteArray &location, const QByteArray &body, int status = 200);
    bool requested(const QByteArray &location) const;

    TestServer m_server;
    QTemporaryDir m_folder;
    QString m_program;
    ProgramSetup m_setup; // the running build, as the window hands it to the check
    QByteArray m_oldProgram;
    KeyPair m_keys;
    KeyPair m_otherKeys;
};

void TestUpdater::initTestCase()
{
    QVERIFY(sodium_init() >= 0);
    // The members were built before sodium_init ran, so both key pairs are made again now that
    // libsodium is ready.
    m_keys = KeyPair();
    m_otherKeys = KeyPair();
    QVERIFY(m_folder.isValid());
    m_program = m_folder.filePath(u"Pixhaven"_s);
    // The last 8 bytes form the running build's identity, which setupOf reads back, as init
    // checks.
    m_oldProgram = makeImage("old build ", false) + "0BADF00D";
}

void TestUpdater::init()
{
    // Each row starts with a fresh server and the old program rewritten, since a successful update
    // replaces the file.
    m_server.reset();
    QFile program(m_program);
    QVERIFY(program.open(QIODevice::WriteOnly | QIODevice::Truncate));
    program.write(m_oldProgram);
    program.close();
    // Owner read, write and execute, so the updated file can be checked for keeping the execute
    // bit.
    QVERIFY(program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                   QFileDevice::ExeOwner));
    m_setup = ProgramHome::setupOf(m_program);
    QCOMPARE(m_setup.identity, u"0BADF00D"_s);
}

QByteArray TestUpdater::programFile() const
{
    QFile program(m_program);
    return program.open(QIODevice::ReadOnly) ? program.readAll() : QByteArray();
}

QStringList TestUpdater::leftovers() const
{
    // Files whose names start with "_@", hidden ones included. Every test expects none.
    return QDir(m_folder.path()).entryList({u"_@*"_s}, QDir::Files | QDir::Hidden);
}

void TestUpdater::serve(const QByteArray &location, const QByteArray &body, int status)
{
    m_server.setReply(location, TestServer::Reply::page(body, status));
}

bool TestUpdater::requested(const QByteArray &location) const
{
    for (const TestServer::Request &request : m_server.requests()) {
        if (request.location() == location)
            return true;
    }
    return false;
}

void TestUpdater::checkNow_data()
{
    QTest::addColumn<Check>("check");
    QTest::addColumn<bool>("shortIdentity");
    QTest::addColumn<Served>("served");
    QTest::addColumn<Signed>("signature");
    QTest::addColumn<bool>("keyPresent");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<bool>("fetchesUpdate");
    // Empty means any non-empty text is accepted.
    QTest::addColumn<QString>("message"); // empty: any text saying why

    const QString newest = u"您的版本目前為最新的，無需更新"_s;
    const QString done = u"更新完成，請重新啟動 Pixhaven 即可使用新版本"_s;
    QTest::newRow("running build is the newest: nothing downloaded")
        << Check::RunningBuild << false << Served::AsBuilt << Signed::Good << true
        << Outcome::UpToDate << false << newest;
    QTest::newRow("newer signed build is installed")
        << Check::NewBuild << false << Served::AsBuilt << Signed::Good << true << Outcome::Updated
        << true << done;
    // The identity is one the new build really has, but it is shorter than 8 characters, so the
    // reply is rejected before anything is downloaded.
    QTest::newRow("identity of fewer than 8 characters: nothing downloaded")
        << Check::NewBuild << true << Served::AsBuilt << Signed::Good << true
        << Outcome::BadCheckReply << false << QString();
    // An empty reply is a failed check, not a badly formed one.
    QTest::newRow("empty check reply: nothing downloaded")
        << Check::Empty << false << Served::AsBuilt << Signed::Good << true << Outcome::CheckFailed
        << false << QString();
    QTest::newRow("line break after the identity: nothing downloaded")
        << Check::NewBuildAndLineBreak << false << Served::AsBuilt << Signed::Good << true
        << Outcome::BadCheckReply << false << QString();
    QTest::newRow("nine digits: nothing downloaded")
        << Check::NewBuildAndOneDigit << false << Served::AsBuilt << Signed::Good << true
        << Outcome::BadCheckReply << false << QString();
    QTest::newRow("eight characters, not all hexadecimal: nothing downloaded")
        << Check::NotHexadecimal << false << Served::AsBuilt << Signed::Good << true
        << Outcome::BadCheckReply << false << QString();
    QTest::newRow("a megabyte for a reply is not read: nothing downloaded")
        << Check::Megabyte << false << Served::AsBuilt << Signed::Good << true
        << Outcome::CheckFailed << false << QString();
    // The download goes ahead, but the image no longer matches the identity the check announced.
    QTest::newRow("one byte of the image changed")
        << Check::NewBuild << false << Served::OneByteChanged << Signed::Good << true
        << Outcome::CrcMismatch << true << QString();
    // Only the 8 trailer bytes arrive, with no image before them.
    QTest::newRow("download too short to hold a build")
        << Check::NewBuild << false << Served::TrailerOnly << Signed::Good << true
        << Outcome::DownloadFailed << true << QString();
    QTest::newRow("signature with one bit changed")
        << Check::NewBuild << false << Served::AsBuilt << Signed::OneBitChanged << true
        << Outcome::BadSignature << true << QString();
    QTest::newRow("signature made with another key")
        << Check::NewBuild << false << Served::AsBuilt << Signed::OtherKey << true
        << Outcome::BadSignature << true << QString();
    QTest::newRow("no signature served")
        << Check::NewBuild << false << Served::AsBuilt << Signed::Missing << true
        << Outcome::BadSignature << true << QString();
    QTest::newRow("signature with a byte more")
        << Check::NewBuild << false << Served::AsBuilt << Signed::OneByteMore << true
        << Outcome::BadSignature << true << QString();
    QTest::newRow("no key to verify with: nothing downloaded")
        << Check::NewBuild << false << Served::AsBuilt << Signed::Good << false
        << Outcome::NoPublicKey << false << QString();
}

void TestUpdater::checkNow()
{
    QFETCH(Check, check);
    QFETCH(bool, shortIdentity);
    QFETCH(Served, served);
    QFETCH(Signed, signature);
    QFETCH(bool, keyPresent);
    QFETCH(Outcome, outcome);
    QFETCH(bool, fetchesUpdate);
    QFETCH(QString, message);

    const QByteArray image = makeImage("new build ", shortIdentity);
    const QByteArray identity = identityOf(image).toLatin1();
    // Confirms that makeImage produced the identity length this row assumes.
    QCOMPARE(identity.size() < 8, shortIdentity);

    const auto reply = [&]() -> QByteArray {
        switch (check) {
        case Check::RunningBuild:
            return m_setup.identity.toLatin1();
        case Check::NewBuild:
            return identity;
        case Check::NewBuildAndLineBreak:
            return identity + "\r\n";
        case Check::NewBuildAndOneDigit:
            return identity + "0";
        case Check::NotHexadecimal:
            // Eight characters, but G is not a hex digit.
            return "0BADF00G";
        case Check::Megabyte:
            // One megabyte of '0' characters.
            return QByteArray(1024 * 1024, '0');
        case Check::Empty:
            break;
        }
        return {};
    };
    serve(VerCheck, reply());

    // The updater drops these 8 trailing bytes and writes the image followed by its identity, as
    // the Updated check below shows.
    QByteArray download = image + "ZZZZZZZZ"; // the 8 bytes after the image are dropped
    if (served == Served::OneByteChanged)
        download[100] = char(download[100] ^ 0x01);
    else if (served == Served::TrailerOnly)
        download = "ZZZZZZZZ";
    serve(Download, download);

    // Only the image is signed, never the trailer.
    QByteArray signatureBytes =
        signature == Signed::OtherKey ? m_otherKeys.sign(image) : m_keys.sign(image);
    if (signature == Signed::OneBitChanged)
        signatureBytes[10] = char(signatureBytes[10] ^ 0x04);
    if (signature == Signed::OneByteMore)
        signatureBytes += '\0';
    if (signature == Signed::Missing)
        serve(Signature, "not found", 404);
    else
        serve(Signature, signatureBytes);

    // Without a key, the check stops with NoPublicKey before it fetches the download.
    const std::optional<QByteArray> key =
        keyPresent ? std::optional(m_keys.publicKey) : std::nullopt;
    // While this object lives, the check's requests reach m_server, which records them for the
    // assertions below.
    const TestServer::ProxyScope proxy(m_server);
    const Updater::Result result = runCheck(m_setup, key);

    QCOMPARE(result.outcome, outcome);
    if (message.isEmpty())
        QVERIFY(!result.message.isEmpty());
    else
        QCOMPARE(result.message, message);

    if (outcome == Outcome::Updated) {
        // The new file is the image followed by its identity, and the execute bit survives the
        // replacement.
        QCOMPARE(programFile(), image + identity);
        QVERIFY(QFileInfo(m_program).permissions() & QFileDevice::ExeOwner);
    } else {
        QCOMPARE(programFile(), m_oldProgram);
    }
    // No temporary file is left in any row, failures included.
    QCOMPARE(leftovers(), QStringList());
    QCOMPARE(requested(Download), fetchesUpdate);

    const QList<TestServer::Request> requests = m_server.requests();
    QVERIFY(!requests.isEmpty());
    // Whatever the outcome, the first request is always the version check, and it carries the
    // program's User-Agent.
    QCOMPARE(requests.first().location(), VerCheck);
    QCOMPARE(requests.first().header("User-Agent"), QByteArray("Pixhaven v1.6.0.6"));
}

void TestUpdater::unwritableFileLeavesProgram()
{
    const QByteArray image = makeImage("new build ", false);
    serve(VerCheck, identityOf(image).toLatin1());
    serve(Download, image + "ZZZZZZZZ");
    serve(Signature, m_keys.sign(image));

    // A full disk, as far as this process can tell: no file may grow past half the image.
    // Exceeding the limit raises a signal that would end the process; it is ignored.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    // Only the soft limit is lowered, to half the image, so writing the new build fails partway
    // through.
    limited.rlim_cur = static_cast<rlim_t>(image.size() / 2);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);

    const TestServer::ProxyScope proxy(m_server);
    const Updater::Result result = runCheck(m_setup, m_keys.publicKey);
    // The limit is restored before any assertion, so a failed comparison cannot leave it in force
    // for later tests.
    setrlimit(RLIMIT_FSIZE, &previous);

    QCOMPARE(result.outcome, Outcome::WriteFailed);
    QVERIFY(!result.message.isEmpty());
    QCOMPARE(programFile(), m_oldProgram);
    QCOMPARE(leftovers(), QStringList());
}

// The arrangement that ./run makes: keys made by the demo site, the public one built
// into the program, the site serving a newer build signed with the secret one.
void TestUpdater::demoSiteSignedBuildIsInstalled()
{
    const QString secretKey = m_folder.filePath(u"maker.key"_s);
    const QString publicKey = m_folder.filePath(u"maker.pub"_s);
    QProcess makeKeys;
    // PIXHAVEN_DEMO_SITE is the demo site program. --make-keys writes the secret key file and the
    // public key file.
    makeKeys.start(QStringLiteral(PIXHAVEN_DEMO_SITE), {u"--make-keys"_s, secretKey, publicKey});
    QVERIFY(makeKeys.waitForFinished());
    QCOMPARE(makeKeys.exitCode(), 0);
    const std::optional<QByteArray> key = readKeyFile(publicKey);
    QVERIFY(key);

    const QByteArray image = makeImage("demo build ", false);
    const QByteArray identity = identityOf(image).toLatin1();
    const QString newer = m_folder.filePath(u"newer"_s);
    QFile newerFile(newer);
    QVERIFY(newerFile.open(QIODevice::WriteOnly));
    // The served file already ends with the identity, just as a build stored by the maker's
    // service would.
    newerFile.write(image + identity);
    newerFile.close();

    // The site serves the newer file and signs it with the secret key from the file above.
    DemoSite site({u"--update-file"_s, newer, u"--sign-key"_s, secretKey});
    QVERIFY(site.isRunning());
    const Updater::Result result = runCheck(m_setup, key);

    QCOMPARE(result.outcome, Outcome::Updated);
    QCOMPARE(programFile(), image + identity);
}

// The key the build was configured with is the one the updater uses; a build configured
// without one refuses the update the service offers, and fetches nothing.
void TestUpdater::builtInKeyIsTheConfiguredOne()
{
    // Hex text set when the build was configured. When it is empty, the build has no key.
    const QByteArray configured = PIXHAVEN_CONFIGURED_UPDATE_KEY;
    const std::optional<QByteArray> builtIn = Updater::builtInPublicKey();
    QCOMPARE(builtIn.has_value(), !configured.isEmpty());
    if (builtIn) {
        // With a configured key, the check is only that it decodes to the built-in one. The
        // refusal path below runs only for builds without a key.
        QCOMPARE(*builtIn, QByteArray::fromHex(configured));
        return;
    }
    const QByteArray image = makeImage("new build ", false);
    serve(VerCheck, identityOf(image).toLatin1());
    serve(Download, image + "ZZZZZZZZ");
    serve(Signature, m_keys.sign(image));
    const TestServer::ProxyScope proxy(m_server);
    const Updater::Result result = runCheck(m_setup, Updater::builtInPublicKey());
    QCOMPARE(result.outcome, Outcome::NoPublicKey);
    QVERIFY(!result.message.isEmpty());
    // Even with a valid update on offer, nothing is downloaded without a key.
    QVERIFY(!requested(Download));
    QCOMPARE(programFile(), m_oldProgram);
}

void TestUpdater::parsePublicKey_data()
{
    const QByteArray key =
        QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("key"); // empty: no key read

    // Accepted text is exactly 64 hex digits in either case, with nothing around them.
    QTest::newRow("64 digits") << key.toHex() << key;
    QTest::newRow("capital digits") << key.toHex().toUpper() << key;
    QTest::newRow("63 digits") << key.toHex().chopped(1) << QByteArray();
    QTest::newRow("65 digits") << key.toHex() + "0" << QByteArray();
    QTest::newRow("not hexadecimal") << key.toHex().replace('a', 'g') << QByteArray();
    QTest::newRow("line break after") << key.toHex() + "\n" << QByteArray();
    // A blank plus 63 digits still makes 64 characters, so a length check alone would not reject
    // it.
    QTest::newRow("blank before the digits") << " " + key.toHex().chopped(1) << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestUpdater::parsePublicKey()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, key);

    const std::optional<QByteArray> parsed = Updater::parsePublicKey(text);
    QCOMPARE(parsed.has_value(), !key.isEmpty());
    if (parsed)
        QCOMPARE(*parsed, key);
}

void TestUpdater::isBuildIdentity_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("identity");

    // An identity is exactly 8 ASCII hex digits in either case. A full-width digit is rejected
    // even though Unicode counts it as a digit.
    QTest::newRow("stamped identity") << u"0BADF00D"_s << true;
    QTest::newRow("small letters") << u"0badf00d"_s << true;
    QTest::newRow("seven digits") << u"BADF00D"_s << false;
    QTest::newRow("nine digits") << u"0BADF00D0"_s << false;
    QTest::newRow("line break after") << u"0BADF00D\n"_s << false;
    QTest::newRow("a letter past F") << u"0BADF00G"_s << false;
    QTest::newRow("full-width digit") << u"０BADF00D"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void TestUpdater::isBuildIdentity()
{
    QFETCH(QString, text);
    QFETCH(bool, identity);

    QCOMPARE(Updater::isBuildIdentity(text), identity);
}

QTEST_GUILESS_MAIN(TestUpdater)
#include "tst_updater.moc"

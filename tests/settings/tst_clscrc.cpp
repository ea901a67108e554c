/*
 * Tests clsCRC, a running CRC register that computes CRC-16 when its algorithm is 0 and CRC-32 for
 * every other value. Fixed inputs are checked against expected values, including the empty input
 * and a buffer holding every byte value. Further tests cover feeding input in pieces, starting
 * over through Clear, setAlgorithm and the Calculate* methods, and saving and restoring the
 * register through Value and setValue. Strings are fed as Big5 bytes, files are read whole or only
 * up to a given length, and HexText formats results. A single temporary folder serves the whole
 * test case, and writeFile names each file it makes uniquely.
 */
#include "settings/clsCRC.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The nine ASCII digits used as the common reference input for both algorithms.
const QByteArray CheckDigits("123456789");

// A few kilobytes covering every byte value, so every table entry is used.
QByteArray everyByteFourTimes()
{
    // 4 × 256 = 1024 bytes: the values 0 to 255 in order, repeated. They include zero bytes, which
    // lets the file tests show that reading does not stop at a zero byte.
    QByteArray bytes;
    for (int round = 0; round < 4; ++round)
        for (int n = 0; n < 256; ++n)
            bytes.append(char(n));
    return bytes;
}

// The CRC methods return int32_t, so expected values written as unsigned hex are reinterpreted bit
// for bit. For example, 0xCBF43926u becomes a negative number. Modular conversion is guaranteed
// from C++20 on.
constexpr int32_t asSigned(uint32_t bits)
{
    return static_cast<int32_t>(bits);
}

} // namespace

class TestClsCRC : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newObjectSelectsCrc32();
    void algorithmReads_data();
    void algorithmReads();

    void knownValues_data();
    void knownValues();
    void piecesInAnySplit_data();
    void piecesInAnySplit();
    void switchingAlgorithmStartsOver();
    void clearStartsOver();
    void valueAssigned_data();
    void valueAssigned();
    void valueAssignedContinuesTheRegister();

    void stringsUseBig5Bytes_data();
    void stringsUseBig5Bytes();

    void calculateFile_data();
    void calculateFile();
    void calculateFileLeavesRegistersOnNoValue_data();
    void calculateFileLeavesRegistersOnNoValue();
    void calculateFileA_data();
    void calculateFileA();

    void hexText_data();
    void hexText();

private:
    // The static counter gives each call its own name (file1.bin, file2.bin, …), so rows of
    // different tests never overwrite one another. A short write ends the whole run through
    // qFatal.
    QString writeFile(const QByteArray &bytes);

    // Created once for the test object and not reset between test functions. That is why writeFile
    // keeps its names unique.
    QTemporaryDir m_dir;
};

QString TestClsCRC::writeFile(const QByteArray &bytes)
{
    static int counter = 0;
    QFile file(m_dir.filePath(u"file%1.bin"_s.arg(++counter)));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write a test file");
    return file.fileName();
}

void TestClsCRC::newObjectSelectsCrc32()
{
    clsCRC crc;
    // A fresh object reads -1 as its algorithm, the same value that CRC-32 reads after
    // setAlgorithm(1), and 0 as its value. It computes CRC-32 without being told.
    QCOMPARE(crc.Algorithm(), -1);
    QCOMPARE(crc.Value(), 0);
    QCOMPARE(crc.CalculateString(u"123456789"_s), asSigned(0xCBF43926u));
}

void TestClsCRC::algorithmReads_data()
{
    QTest::addColumn<int>("assigned");
    QTest::addColumn<int>("reads");
    QTest::addColumn<int32_t>("checkValue");

    // setAlgorithm(0) runs first in every row, so each assignment must actually switch away from
    // CRC-16. Only 0 keeps CRC-16. Any other number, negative ones included, selects CRC-32 and
    // reads back as -1.
    QTest::newRow("0 selects crc-16") << 0 << 0 << asSigned(0x31C3);
    QTest::newRow("1 selects crc-32 and reads -1") << 1 << -1 << asSigned(0xCBF43926u);
    QTest::newRow("5 selects crc-32") << 5 << -1 << asSigned(0xCBF43926u);
    QTest::newRow("negative selects crc-32") << -7 << -1 << asSigned(0xCBF43926u);
}

void TestClsCRC::algorithmReads()
{
    QFETCH(int, assigned);
    QFETCH(int, reads);
    QFETCH(int32_t, checkValue);

    clsCRC crc;
    crc.setAlgorithm(0);
    crc.setAlgorithm(assigned);
    QCOMPARE(crc.Algorithm(), reads);
    QCOMPARE(crc.CalculateBytes(CheckDigits), checkValue);
}

void TestClsCRC::knownValues_data()
{
    QTest::addColumn<int>("algorithm");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int32_t>("value");

    QTest::newRow("crc-32 check digits") << 1 << CheckDigits << asSigned(0xCBF43926u);
    QTest::newRow("crc-16 check digits") << 0 << CheckDigits << asSigned(0x31C3);
    // With no input, both algorithms give 0.
    QTest::newRow("crc-32 of nothing") << 1 << QByteArray() << 0;
    QTest::newRow("crc-16 of nothing") << 0 << QByteArray() << 0;
    QTest::newRow("crc-32 one byte") << 1 << QByteArray("a") << asSigned(0xE8B7BE43u);
    QTest::newRow("crc-16 one byte") << 0 << QByteArray("a") << asSigned(0x7C87);
    // These two rows use every table entry, which the two short inputs alone would not.
    QTest::newRow("crc-32 every byte value") << 1 << everyByteFourTimes() << asSigned(0xB70B4C26u);
    QTest::newRow("crc-16 every byte value") << 0 << everyByteFourTimes() << asSigned(0xC2E0);
}

void TestClsCRC::knownValues()
{
    QFETCH(int, algorithm);
    QFETCH(QByteArray, bytes);
    QFETCH(int32_t, value);

    clsCRC crc;
    crc.setAlgorithm(algorithm);
    QCOMPARE(crc.CalculateBytes(bytes), value);
    // Value() reports the same register value that CalculateBytes returned.
    QCOMPARE(crc.Value(), value);
    // A second calculation starts over rather than continuing.
    QCOMPARE(crc.CalculateBytes(bytes), value);
}

void TestClsCRC::piecesInAnySplit_data()
{
    QTest::addColumn<int>("algorithm");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("crc-32 digits") << 1 << CheckDigits;
    QTest::newRow("crc-16 digits") << 0 << CheckDigits;
    // Capped at 300 bytes to keep the number of splits small.
    QTest::newRow("crc-32 every byte value") << 1 << everyByteFourTimes().left(300);
    QTest::newRow("crc-16 every byte value") << 0 << everyByteFourTimes().left(300);
}

void TestClsCRC::piecesInAnySplit()
{
    QFETCH(int, algorithm);
    QFETCH(QByteArray, bytes);

    clsCRC whole;
    whole.setAlgorithm(algorithm);
    const int32_t expected = whole.CalculateBytes(bytes);

    // Every split into three pieces, empty pieces included.
    const qsizetype size = bytes.size();
    // For the 9 digits, step 1 tries all 55 (a, b) pairs, including empty pieces. For 300 bytes,
    // step 37 gives a values 0, 37, …, 296 and 45 pairs, and the last piece is never empty because
    // b never reaches 300.
    const qsizetype step = size > 20 ? 37 : 1;
    for (qsizetype a = 0; a <= size; a += step) {
        for (qsizetype b = a; b <= size; b += step) {
            clsCRC crc;
            crc.setAlgorithm(algorithm);
            // AddBytes continues the register and returns the running value. Only the value after
            // the last piece is compared.
            crc.AddBytes(bytes.first(a));
            crc.AddBytes(bytes.sliced(a, b - a));
            QCOMPARE(crc.AddBytes(bytes.sliced(b)), expected);
        }
    }
}

void TestClsCRC::switchingAlgorithmStartsOver()
{
    clsCRC crc;
    crc.AddBytes("1234");
    // Switching to CRC-16 throws away "1234", so the result is the CRC-16 of "56789" alone.
    crc.setAlgorithm(0);
    QCOMPARE(crc.AddBytes("56789"), asSigned(0x4FBA));
    // Switching back to CRC-32 also starts over, so again only "56789" is counted.
    crc.setAlgorithm(1);
    QCOMPARE(crc.AddBytes("56789"), asSigned(0x131DA070));
}

void TestClsCRC::clearStartsOver()
{
    clsCRC crc;
    crc.AddBytes("xyz");
    // After Clear, Value reads 0 and the next bytes are hashed as if nothing had come before.
    crc.Clear();
    QCOMPARE(crc.Value(), 0);
    QCOMPARE(crc.AddBytes(CheckDigits), asSigned(0xCBF43926u));
}

void TestClsCRC::valueAssigned_data()
{
    QTest::addColumn<int>("algorithm");
    QTest::addColumn<int32_t>("assigned");
    QTest::addColumn<int32_t>("reads");

    // A CRC-32 register reads back the bitwise inverse of what was assigned: 0 reads as -1, and
    // 0x0F0F0F0F reads as 0xF0F0F0F0. CRC-16 keeps only the low 16 bits: 0x12345 reads as 0x2345,
    // and -1 reads as 0xFFFF.
    QTest::newRow("crc-32 zero reads all bits set") << 1 << 0 << -1;
    QTest::newRow("crc-32 bits inverted") << 1 << asSigned(0x0F0F0F0F) << asSigned(0xF0F0F0F0u);
    QTest::newRow("crc-16 keeps the number") << 0 << 12739 << 12739;
    QTest::newRow("crc-16 above 65535 reads its low bits") << 0 << 0x12345 << 0x2345;
    QTest::newRow("crc-16 negative reads its low bits") << 0 << -1 << 0xFFFF;
}

void TestClsCRC::valueAssigned()
{
    QFETCH(int, algorithm);
    QFETCH(int32_t, assigned);
    QFETCH(int32_t, reads);

    clsCRC crc;
    crc.setAlgorithm(algorithm);
    crc.setValue(assigned);
    QCOMPARE(crc.Value(), reads);
}

void TestClsCRC::valueAssignedContinuesTheRegister()
{
    // Restoring a saved register lets a calculation go on where it stopped.
    clsCRC crc;
    const int32_t partial = crc.CalculateBytes("1234");
    clsCRC resumed;
    // Because a CRC-32 value reads back inverted, the partial result is inverted before it is
    // assigned, so the register holds exactly what it held after "1234".
    resumed.setValue(~partial);
    QCOMPARE(resumed.AddBytes("56789"), asSigned(0xCBF43926u));

    crc.setAlgorithm(0);
    const int32_t partial16 = crc.CalculateBytes("1234");
    // setAlgorithm comes first because switching starts the register over. setValue after it then
    // restores the CRC-16 partial as it is, since CRC-16 does not invert.
    resumed.setAlgorithm(0);
    resumed.setValue(partial16);
    QCOMPARE(resumed.AddBytes("56789"), asSigned(0x31C3));
}

void TestClsCRC::stringsUseBig5Bytes_data()
{
    QTest::addColumn<int>("algorithm");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int32_t>("value");

    // ASCII text gives the same bytes as CheckDigits, so the result matches the byte-array value.
    QTest::newRow("crc-32 ascii digits") << 1 << u"123456789"_s << asSigned(0xCBF43926u);
    QTest::newRow("crc-32 chinese") << 1 << u"中文"_s << asSigned(0x2737CBE8);
    QTest::newRow("crc-16 chinese") << 0 << u"中文"_s << asSigned(0x3DEA);
}

void TestClsCRC::stringsUseBig5Bytes()
{
    QFETCH(int, algorithm);
    QFETCH(QString, text);
    QFETCH(int32_t, value);

    clsCRC crc;
    crc.setAlgorithm(algorithm);
    QCOMPARE(crc.CalculateString(text), value);

    crc.Clear();
    // Splitting the text after its first character must give the same result. Each character turns
    // into whole bytes, so no character is cut in two.
    crc.AddString(text.left(1));
    QCOMPARE(crc.AddString(text.mid(1)), value);
}

void TestClsCRC::calculateFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int32_t>("value");

    QTest::newRow("one byte") << QByteArray("a") << asSigned(0xE8B7BE43u);
    QTest::newRow("check digits") << CheckDigits << asSigned(0xCBF43926u);
    QTest::newRow("binary with zero bytes") << everyByteFourTimes() << asSigned(0xB70B4C26u);
}

void TestClsCRC::calculateFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int32_t, value);

    const QString name = writeFile(bytes);
    clsCRC crc;
    // Bytes fed beforehand show that CalculateFile starts over instead of continuing the register.
    crc.AddBytes("left over");
    QString error;
    QCOMPARE(crc.CalculateFile(name, &error), std::optional<int32_t>(value));
    QVERIFY(error.isEmpty());
    QCOMPARE(crc.Value(), value);

    // A count larger than the file, or equal to its size, reads the whole file.
    QCOMPARE(crc.CalculateFileA(name, bytes.size() + 100), std::optional<int32_t>(value));
    QCOMPARE(crc.CalculateFileA(name, bytes.size()), std::optional<int32_t>(value));
}

void TestClsCRC::calculateFileLeavesRegistersOnNoValue_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("errorText");

    // An empty file gives no value but also no error text. A missing file or a folder gives both
    // no value and a reason.
    QTest::newRow("empty file gives no value") << u"empty"_s << false;
    QTest::newRow("missing file gives no value and says why") << u"missing"_s << true;
    QTest::newRow("folder gives no value and says why") << u"folder"_s << true;
}

void TestClsCRC::calculateFileLeavesRegistersOnNoValue()
{
    QFETCH(QString, kind);
    QFETCH(bool, errorText);

    QString name;
    if (kind == u"empty"_s)
        name = writeFile(QByteArray());
    else if (kind == u"missing"_s)
        name = m_dir.filePath(u"missing.bin"_s);
    else
        name = m_dir.path();

    clsCRC crc;
    // Holds the running CRC-32 of "1234". Both failed file reads must leave it in place.
    const int32_t before = crc.AddBytes("1234");
    QString error;
    QCOMPARE(crc.CalculateFile(name, &error), std::nullopt);
    QCOMPARE(!error.isEmpty(), errorText);
    QCOMPARE(crc.Value(), before);

    error.clear();
    QCOMPARE(crc.CalculateFileA(name, 4, &error), std::nullopt);
    QCOMPARE(!error.isEmpty(), errorText);
    QCOMPARE(crc.Value(), before);
    // The registers were left alone, so feeding goes on from where it was.
    QCOMPARE(crc.AddBytes("56789"), asSigned(0xCBF43926u));
}

void TestClsCRC::calculateFileA_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<std::optional<int32_t>>("value");

    // The count limits how many bytes are read from the start of the file. 4 covers "1234" and 1
    // covers "1". A count beyond the file reads all nine digits.
    QTest::newRow("first four bytes") << qint64(4) << std::optional<int32_t>(asSigned(0x9BE3E0A3u));
    QTest::newRow("first byte") << qint64(1) << std::optional<int32_t>(asSigned(0x83DCEFB7u));
    QTest::newRow("count far beyond the file")
        << (qint64(1) << 40) << std::optional<int32_t>(asSigned(0xCBF43926u));
    // A count of 0 or less gives no value, and unlike an empty file it does give error text, as
    // the check below requires.
    QTest::newRow("count 0 gives no value") << qint64(0) << std::optional<int32_t>();
    QTest::newRow("negative count gives no value") << qint64(-1) << std::optional<int32_t>();
}

void TestClsCRC::calculateFileA()
{
    QFETCH(qint64, count);
    QFETCH(std::optional<int32_t>, value);

    const QString name = writeFile(CheckDigits);
    clsCRC crc;
    QString error;
    QCOMPARE(crc.CalculateFileA(name, count, &error), value);
    QCOMPARE(error.isEmpty(), value.has_value());
}

void TestClsCRC::hexText_data()
{
    QTest::addColumn<int32_t>("value");
    QTest::addColumn<QString>("text");

    // HexText uses capital letters, treats the value as its unsigned bits, and adds no leading
    // zeros, so 0 prints as "0".
    QTest::newRow("negative value as its bits") << asSigned(0xCBF43926u) << u"CBF43926"_s;
    QTest::newRow("no leading zeros") << asSigned(0x0000ABCD) << u"ABCD"_s;
    QTest::newRow("all bits set") << -1 << u"FFFFFFFF"_s;
    QTest::newRow("zero") << 0 << u"0"_s;
}

void TestClsCRC::hexText()
{
    QFETCH(int32_t, value);
    QFETCH(QString, text);

    QCOMPARE(clsCRC::HexText(value), text);
}

QTEST_GUILESS_MAIN(TestClsCRC)
#include "tst_clscrc.moc"

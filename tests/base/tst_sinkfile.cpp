#include "TestFiles.h"

#include "base/SinkFile.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sodium.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

// A full disk tells itself apart from other write failures by the system's error
// number, whatever the language of the error text, and whether it shows at a write or
// only when the last buffered bytes go out at the close.
class TestSinkFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fullDiskIsOutOfRoom_data();
    void fullDiskIsOutOfRoom();
    void otherFailureIsNotOutOfRoom();
    void wholeFileFinishes();
    void digestIsOfEveryByteWritten_data();
    void digestIsOfEveryByteWritten();
    void filesShareOneWorker();
    void everyWaitForAHashEnds();
};

namespace {

// BLAKE2b-256 of the bytes at once, as a reference the hash kept while writing must match.
QByteArray referenceHash(const QByteArray &bytes)
{
    QByteArray hash(crypto_generichash_BYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char *>(hash.data()), size_t(hash.size()),
                       reinterpret_cast<const unsigned char *>(bytes.constData()),
                       quint64(bytes.size()), nullptr, 0);
    return hash;
}

// Bytes that differ from place to place, so that a piece hashed twice, dropped or out
// of order changes the hash.
QByteArray pattern(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 7919) >> 3);
    return bytes;
}

} // namespace

void TestSinkFile::fullDiskIsOutOfRoom_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::newRow("at the close (buffered)") << qint64(100);
    QTest::newRow("at a write") << qint64(1024 * 1024);
}

void TestSinkFile::fullDiskIsOutOfRoom()
{
    QFETCH(qint64, bytes);
    // Every write to this device fails as a disk without room does.
    SinkFile file(u"/dev/full"_s);
    if (!file.open(QIODevice::WriteOnly))
        QSKIP("no /dev/full here");
    file.write(QByteArray(bytes, 'x'));
    QVERIFY(!file.finish());
    QVERIFY(file.outOfRoom());
    QCOMPARE(file.systemError(), ENOSPC);
    QCOMPARE(file.reason(), QString::fromLocal8Bit(std::strerror(ENOSPC)));
}

// A file-size limit cuts the file short, but the disk has room.
void TestSinkFile::otherFailureIsNotOutOfRoom()
{
    QTemporaryDir dir;
    SinkFile file(dir.filePath(u"photo.jpg"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    bool finished = true;
    {
        const FileSizeLimit limit(4096);
        file.write(QByteArray(12 * 1024, 'x'));
        finished = file.finish();
    }
    QVERIFY(!finished);
    QVERIFY(!file.outOfRoom());
    QCOMPARE(file.systemError(), EFBIG);
    QVERIFY(!file.reason().isEmpty());
}

void TestSinkFile::wholeFileFinishes()
{
    QTemporaryDir dir;
    SinkFile file(dir.filePath(u"photo.jpg"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(QByteArray(70000, 'x')), qint64(70000));
    QVERIFY(file.finish());
    QCOMPARE(file.systemError(), 0);
    QVERIFY(file.reason().isEmpty());
    QCOMPARE(QFileInfo(file.fileName()).size(), qint64(70000));
}

void TestSinkFile::digestIsOfEveryByteWritten_data()
{
    QTest::addColumn<qint64>("kept");       // bytes the file holds before hashing starts
    QTest::addColumn<qint64>("thrown");     // bytes written, then emptied (a whole reply)
    QTest::addColumn<qint64>("written");    // bytes written after
    QTest::addColumn<qint64>("writeBytes"); // the size of each write
    QTest::addColumn<bool>("worker");       // the bytes past the first few go to a worker
    const qint64 first = BackgroundHash::InlineBytes;
    const qint64 queue = HashWorker::QueueBytes;
    const struct {
        const char *name;
        qint64 kept, thrown, written, writeBytes;
    } cases[] = {
        {"nothing", 0, 0, 0, 1},
        {"a small photo", 0, 0, 9000, 4096},
        {"exactly what is hashed at once", 0, 0, first, first},
        {"one byte past it", 0, 0, first + 1, 7},
        {"more than may wait, odd writes", 0, 0, 3 * queue + 5, 100003},
        {"one write of many pieces", 0, 0, queue, queue},
        {"a continued part", first * 3, 0, queue, 65536},
        {"emptied after pieces went to the worker", 0, 2 * queue, first * 2, 30000},
        {"emptied before", 0, 500, 800, 64},
    };
    for (const auto &c : cases) {
        for (const bool worker : {true, false}) {
            QTest::addRow("%s%s", c.name, worker ? "" : ", no worker")
                << c.kept << c.thrown << c.written << c.writeBytes << worker;
        }
    }
}

// The digest covers the kept bytes and every byte written since the file was last
// emptied, in order, however the writes were cut and whether or not the bytes went to
// another thread to be hashed.
void TestSinkFile::digestIsOfEveryByteWritten()
{
    QFETCH(qint64, kept);
    QFETCH(qint64, thrown);
    QFETCH(qint64, written);
    QFETCH(qint64, writeBytes);
    QFETCH(bool, worker);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"photo.jpg"_s);
    const QByteArray keptBytes = pattern(kept + 3).mid(3);
    QVERIFY(writeFile(path, keptBytes));
    const QByteArray bytes = pattern(written);

    SinkFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Append));
    file.hashContent(worker ? std::make_shared<HashWorker>() : nullptr);
    if (thrown > 0) {
        QCOMPARE(file.write(pattern(thrown + 1)), thrown + 1);
        QVERIFY(file.resize(0));
    }
    for (qint64 at = 0; at < written; at += writeBytes)
        QVERIFY(file.write(bytes.mid(at, writeBytes)) > 0);
    QVERIFY(file.finish());

    const QByteArray whole = thrown > 0 ? bytes : keptBytes + bytes;
    QCOMPARE(readFile(path), whole);
    const ContentDigest digest = file.digest();
    QCOMPARE(digest.size, whole.size());
    QCOMPARE(digest.hash.toHex(), referenceHash(whole).toHex());
}

// Files written side by side share one worker, as a run's photos do: no piece of one goes
// into the hash of another, and a file dropped half-way leaves the others whole.
void TestSinkFile::filesShareOneWorker()
{
    QTemporaryDir dir;
    const auto worker = std::make_shared<HashWorker>();
    const qint64 sizes[] = {HashWorker::QueueBytes + 3, 7000, 3 * BackgroundHash::PieceBytes};
    std::vector<std::unique_ptr<SinkFile>> files;
    QList<QByteArray> bytes;
    for (int i = 0; i < 3; ++i) {
        files.push_back(std::make_unique<SinkFile>(dir.filePath(QString::number(i))));
        QVERIFY(files.back()->open(QIODevice::WriteOnly));
        files.back()->hashContent(worker);
        bytes.append(pattern(sizes[i] + i).mid(i));
    }
    auto dropped = std::make_unique<SinkFile>(dir.filePath(u"dropped"_s));
    QVERIFY(dropped->open(QIODevice::WriteOnly));
    dropped->hashContent(worker);
    for (qint64 at = 0; at < HashWorker::QueueBytes + 3; at += 12345) {
        for (int i = 0; i < 3; ++i)
            files[i]->write(bytes[i].mid(at, 12345));
        if (dropped)
            dropped->write(pattern(12345));
        if (at > HashWorker::QueueBytes / 2)
            dropped.reset();
    }
    for (int i = 0; i < 3; ++i) {
        QVERIFY(files[i]->finish());
        QCOMPARE(files[i]->digest().hash.toHex(), referenceHash(bytes[i]).toHex());
    }
}

// A call asked for while the worker makes the calls of the same file is made too: a run
// waits for it before it keeps the photo, so one left behind would stop the run.
void TestSinkFile::everyWaitForAHashEnds()
{
    const auto worker = std::make_shared<HashWorker>();
    // Keeps the worker busy, so that the file's last piece still waits when the first call
    // is asked for.
    BackgroundHash other(worker);
    const QByteArray large = pattern(3 * 1024 * 1024);
    other.add(large.constData(), large.size());
    BackgroundHash hash(worker);
    const QByteArray bytes = pattern(BackgroundHash::InlineBytes + 1);
    hash.add(bytes.constData(), bytes.size());

    std::atomic<bool> inFirst = false;
    std::atomic<bool> secondAsked = false;
    std::atomic<bool> secondMade = false;
    QVERIFY(hash.whenDigested([&] {
        inFirst = true;
        for (int i = 0; i < 2000 && !secondAsked; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }));
    QTRY_VERIFY_WITH_TIMEOUT(inFirst.load(), 5000);
    const bool waits = hash.whenDigested([&] { secondMade = true; });
    secondAsked = true;
    QVERIFY(waits);
    QTRY_VERIFY_WITH_TIMEOUT(secondMade.load(), 5000);
}

QTEST_GUILESS_MAIN(TestSinkFile)
#include "tst_sinkfile.moc"

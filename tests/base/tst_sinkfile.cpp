#include "TestFiles.h"

#include "base/SinkFile.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>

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
};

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

QTEST_GUILESS_MAIN(TestSinkFile)
#include "tst_sinkfile.moc"

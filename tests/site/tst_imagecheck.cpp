#include "site/ImageCheck.h"

#include <QtTest>

class TestImageCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void isPhotoReply_data();
    void isPhotoReply();
    void isMediaBytes_data();
    void isMediaBytes();
};

void TestImageCheck::isPhotoReply_data()
{
    QTest::addColumn<QByteArray>("firstBytes");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<bool>("image"); // IsImageBytes
    QTest::addColumn<bool>("photo"); // IsPhotoReply

    const QByteArray jpeg = QByteArray::fromHex("ffd8ffe000104a4649460001");
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d");
    const QByteArray bmp = QByteArray("BM\x36\x00\x0c\x00\x00\x00\x00\x00\x36\x00\x00\x00", 14);
    const QByteArray webp = QByteArray("RIFF\x24\x00\x00\x00WEBPVP8 ", 16);
    const QByteArray page = "<html><head><title>503 Service Unavailable</title>";

    QTest::newRow("jpeg") << jpeg << QByteArray("image/jpeg") << true << true;
    QTest::newRow("jpeg sent as text") << jpeg << QByteArray("text/html") << true << true;
    QTest::newRow("png without a type") << png << QByteArray() << true << true;
    QTest::newRow("gif87a") << QByteArray("GIF87a\x01\x00") << QByteArray() << true << true;
    QTest::newRow("gif89a") << QByteArray("GIF89a\x01\x00") << QByteArray() << true << true;
    QTest::newRow("bmp") << bmp << QByteArray("application/octet-stream") << true << true;
    QTest::newRow("webp") << webp << QByteArray() << true << true;
    QTest::newRow("jpeg start only") << QByteArray("\xFF\xD8") << QByteArray() << false << false;
    QTest::newRow("BM starting a text")
        << QByteArray("BMW owners club") << QByteArray() << false << false;
    QTest::newRow("RIFF of another kind")
        << QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16) << QByteArray() << false << false;
    QTest::newRow("error page with status 200, sent as a picture")
        << page << QByteArray("image/jpeg") << false << false;
    QTest::newRow("error page after a byte-order mark and blanks")
        << "\xEF\xBB\xBF \r\n" + page << QByteArray("image/gif") << false << false;
    QTest::newRow("error page as text")
        << page << QByteArray("text/html; charset=utf-8") << false << false;
    QTest::newRow("plain text error")
        << QByteArray("503 Service Unavailable") << QByteArray("text/plain") << false << false;
    QTest::newRow("unknown kind, image type")
        << QByteArray::fromHex("49492a0008000000") << QByteArray("image/tiff") << false << true;
    QTest::newRow("unknown kind, image type in capitals with parameters")
        << QByteArray::fromHex("0000001c66747970") << QByteArray(" Image/AVIF ; q=1") << false
        << true;
    QTest::newRow("unknown kind, no type")
        << QByteArray::fromHex("0000001c66747970") << QByteArray() << false << false;
    QTest::newRow("unknown kind, image/ without a subtype")
        << QByteArray::fromHex("0000001c66747970") << QByteArray("image/") << false << false;
    QTest::newRow("empty body sent as a picture")
        << QByteArray() << QByteArray("image/jpeg") << false << false;
}

void TestImageCheck::isPhotoReply()
{
    QFETCH(QByteArray, firstBytes);
    QFETCH(QByteArray, contentType);
    QFETCH(bool, image);
    QFETCH(bool, photo);

    QCOMPARE(ImageCheck::IsImageBytes(firstBytes), image);
    QCOMPARE(ImageCheck::IsPhotoReply(firstBytes, contentType), photo);
}

// What verify takes for a whole media file, beside the pictures.
void TestImageCheck::isMediaBytes_data()
{
    QTest::addColumn<QByteArray>("firstBytes");
    QTest::addColumn<bool>("media");

    QTest::newRow("flv") << QByteArray("FLV\x01\x05\x00\x00\x00\x09", 9) << true;
    QTest::newRow("mp3 with a tag") << QByteArray("ID3\x03\x00\x00", 6) << true;
    QTest::newRow("mp3 frame") << QByteArray::fromHex("fffb9064") << true;
    QTest::newRow("mp4") << QByteArray::fromHex("0000001c6674797069736f6d") << true;
    QTest::newRow("ogg") << QByteArray("OggS\x00\x02", 6) << true;
    QTest::newRow("jpeg is no media") << QByteArray::fromHex("ffd8ffe0") << false;
    QTest::newRow("page") << QByteArray("<html>") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestImageCheck::isMediaBytes()
{
    QFETCH(QByteArray, firstBytes);
    QFETCH(bool, media);
    QCOMPARE(ImageCheck::IsMediaBytes(firstBytes), media);
}

QTEST_GUILESS_MAIN(TestImageCheck)
#include "tst_imagecheck.moc"

/*
 * Checks ImageCheck's byte sniffing. Each row gives the first bytes of a reply and whether they
 * should pass as a picture, as a media file, or as neither. The test runs both single checks and
 * the combined check on the same bytes. The combined answer must equal the OR of the two single
 * answers.
 */
#include "site/ImageCheck.h"

#include <QtTest>

class TestImageCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void isPictureOrMedia_data();
    void isPictureOrMedia();
};

// The one rule of the copy and of verify: a picture or a media file, by its first bytes,
// never a page or a text, whatever type the reply gave it.
void TestImageCheck::isPictureOrMedia_data()
{
    QTest::addColumn<QByteArray>("firstBytes");
    QTest::addColumn<bool>("image"); // IsImageBytes
    QTest::addColumn<bool>("media"); // IsMediaBytes

    const QByteArray page = "<html><head><title>503 Service Unavailable</title>";
    QTest::newRow("jpeg") << QByteArray::fromHex("ffd8ffe000104a4649460001") << true << false;
    QTest::newRow("png") << QByteArray::fromHex("89504e470d0a1a0a0000000d") << true << false;
    QTest::newRow("gif87a") << QByteArray("GIF87a\x01\x00") << true << false;
    QTest::newRow("gif89a") << QByteArray("GIF89a\x01\x00") << true << false;
    QTest::newRow("bmp") << QByteArray("BM\x36\x00\x0c\x00\x00\x00\x00\x00\x36\x00\x00\x00", 14)
                         << true << false;
    QTest::newRow("tiff, little end first")
        << QByteArray::fromHex("49492a0008000000") << true << false;
    QTest::newRow("tiff, big end first")
        << QByteArray::fromHex("4d4d002a00000008") << true << false;
    // This is the one row where both checks hold, so these bytes must pass as a picture and as
    // media at once.
    QTest::newRow("webp") << QByteArray("RIFF\x24\x00\x00\x00WEBPVP8 ", 16) << true << true;
    QTest::newRow("flv") << QByteArray("FLV\x01\x05\x00\x00\x00\x09", 9) << false << true;
    QTest::newRow("swf") << QByteArray("CWS\x0a\x00\x00", 6) << false << true;
    QTest::newRow("mp3 with a tag") << QByteArray("ID3\x03\x00\x00", 6) << false << true;
    QTest::newRow("mp3 frame") << QByteArray::fromHex("fffb9064") << false << true;
    QTest::newRow("mp4") << QByteArray::fromHex("0000001c6674797069736f6d") << false << true;
    QTest::newRow("avif") << QByteArray::fromHex("0000001c6674797061766966") << false << true;
    QTest::newRow("wav") << QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16) << false << true;
    QTest::newRow("ogg") << QByteArray("OggS\x00\x02", 6) << false << true;
    // A known opening alone is not enough: the first two bytes of the jpeg row, with nothing after
    // them, are refused by both checks.
    QTest::newRow("jpeg start only") << QByteArray("\xFF\xD8") << false << false;
    // The same two letters that open the bmp row, followed by ordinary text, must not pass as a
    // picture.
    QTest::newRow("BM starting a text") << QByteArray("BMW owners club") << false << false;
    QTest::newRow("error page") << page << false << false;
    // A page with a byte-order mark, a blank and a line break in front of it is still neither a
    // picture nor media.
    QTest::newRow("error page after a byte-order mark and blanks")
        << "\xEF\xBB\xBF \r\n" + page << false << false;
    QTest::newRow("plain text error") << QByteArray("503 Service Unavailable") << false << false;
    QTest::newRow("json error") << QByteArray("{\"error\":\"gone\"}") << false << false;
    // Empty input is refused by every check and matches no opening.
    QTest::newRow("empty") << QByteArray() << false << false;
}

void TestImageCheck::isPictureOrMedia()
{
    QFETCH(QByteArray, firstBytes);
    QFETCH(bool, image);
    QFETCH(bool, media);

    QCOMPARE(ImageCheck::isImageBytes(firstBytes), image);
    QCOMPARE(ImageCheck::isMediaBytes(firstBytes), media);
    // The combined check must agree with the two single checks, so a row where both are true still
    // gives a plain true here.
    QCOMPARE(ImageCheck::isPictureOrMedia(firstBytes), image || media);
}

QTEST_GUILESS_MAIN(TestImageCheck)
#include "tst_imagecheck.moc"

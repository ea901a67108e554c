/*
 * Unit tests for the AlbumFun helpers: text conversion between Unicode and the ANSI code page,
 * UTF-8 decoding, file-name sanitising, path and address splitting, text replacement and folder
 * creation and existence checks. Most checks are data-driven, with each _data function feeding
 * rows of input and expected output to a slot that makes one call and compares. The file-system
 * tests work inside a temporary folder that init() replaces before every run, so each row starts
 * from an empty folder. The tests need no GUI and run under a plain core application.
 */
#include "base/AlbumFun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace AlbumFun;
using namespace Qt::StringLiterals;

class TestAlbumFun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Called by QtTest before every test function and before each data row, so makeSample() can
    // create the same folders again without mkdir failing.
    void init();

    void ansiCodePage_data();
    // Checks both directions on every row, so ToAnsi and FromAnsi must be exact inverses for the
    // listed text, including the mixed ASCII and Chinese lock mark.
    void ansiCodePage();
    void isDoubleByte_data();
    // The rows expect false up to and including '~', and true for é as well as for Chinese and
    // full-width punctuation.
    void isDoubleByte();

    void utf8ToText_data();
    void utf8ToText();

    void makeSafeFileName_data();
    void makeSafeFileName();

    void stripTrailingBackslash_data();
    void stripTrailingBackslash();
    void parentPath_data();
    void parentPath();
    void fileNameFromURL_data();
    void fileNameFromURL();

    void replaceText_data();
    void replaceText();

    void isFilledArray();

    void makePathCreatesEveryLevelOnce();
    void makePathFailsOnAFileInTheWay();
    void makePathOnTheRootFolder();

    void existence_data();
    void existence();

private:
    // Builds the folders and files that existence() looks at.
    void makeSample();

    // Resetting the pointer deletes the previous QTemporaryDir, which by default removes that
    // folder with its contents.
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestAlbumFun::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void TestAlbumFun::ansiCodePage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("ascii is one byte each") << u"Kestrel 1"_s << QByteArray("Kestrel 1");
    QTest::newRow("chinese takes its big5 bytes") << u"中文"_s << QByteArray::fromHex("a4a4a4e5");
    QTest::newRow("lock mark") << u"(需密碼)"_s << QByteArray::fromHex("28bbddb14bbd5829");
}

void TestAlbumFun::ansiCodePage()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    QCOMPARE(ToAnsi(text), bytes);
    QCOMPARE(FromAnsi(bytes), text);
}

void TestAlbumFun::isDoubleByte_data()
{
    QTest::addColumn<QChar>("character");
    QTest::addColumn<bool>("doubleByte");

    QTest::newRow("letter") << QChar(u'a') << false;
    QTest::newRow("tilde, the last ascii") << QChar(u'~') << false;
    QTest::newRow("chinese") << QChar(u'相') << true;
    QTest::newRow("latin with accent") << QChar(u'é') << true;
    QTest::newRow("full-width comma") << QChar(u'，') << true;
}

void TestAlbumFun::isDoubleByte()
{
    QFETCH(QChar, character);
    QFETCH(bool, doubleByte);

    QCOMPARE(IsDoubleByte(character), doubleByte);
}

void TestAlbumFun::utf8ToText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("no bytes") << QByteArray() << QString();
    // Utf8ToText reads only up to the first zero byte, so "ab\0cd" gives "ab" and a leading zero
    // gives an empty string.
    QTest::newRow("stops at a zero byte") << QByteArray("ab\0cd", 5) << u"ab"_s;
    QTest::newRow("zero byte first") << QByteArray("\0ab", 3) << QString();
    QTest::newRow("chinese, one unit each") << QByteArray("\xe7\x9b\xb8\xe7\xb0\xbf") << u"相簿"_s;
    QTest::newRow("above U+FFFF as a surrogate pair")
        << QByteArray("x\xf0\x9f\x98\x80") << QString::fromUcs4(U"x\U0001F600");
    // The decoder keeps a leading byte-order mark as U+FEFF rather than dropping it.
    QTest::newRow("byte-order mark stays")
        << QByteArray("\xef\xbb\xbfhi") << QString(QChar(0xFEFF)) + u"hi"_s;
    // One invalid byte becomes a single U+FFFD and decoding carries on, so 61 ff 62 yields "a",
    // U+FFFD, "b".
    QTest::newRow("invalid byte becomes U+FFFD")
        << QByteArray::fromHex("61ff62") << u"a"_s + QChar(QChar::ReplacementCharacter) + u"b"_s;
}

void TestAlbumFun::utf8ToText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);

    QCOMPARE(Utf8ToText(bytes), text);
}

void TestAlbumFun::makeSafeFileName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("safe");

    QTest::newRow("slash colon asterisk between letters") << u"a/b:c*d"_s << u"abcd"_s;
    QTest::newRow("all nine removed") << u"a/\\:*?\"<>|z"_s << u"az"_s;
    QTest::newRow("control 7 and 8 wherever they stand") << u"\ax\by\a"_s << u"xy"_s;
    QTest::newRow("dot blank dot blank trimmed") << u"trip. . "_s << u"trip"_s;
    // A name that is empty, or that holds only dots and blanks once forbidden and control
    // characters are gone, becomes "Noname".
    QTest::newRow("only dots") << u"..."_s << u"Noname"_s;
    QTest::newRow("dot") << u"."_s << u"Noname"_s;
    QTest::newRow("dot dot") << u".."_s << u"Noname"_s;
    QTest::newRow("single blank") << u" "_s << u"Noname"_s;
    QTest::newRow("empty") << QString() << u"Noname"_s;
    QTest::newRow("only forbidden characters") << u"//??"_s << u"Noname"_s;
    QTest::newRow("slash") << u"/"_s << u"Noname"_s;
    QTest::newRow("forbidden then a dot") << u"/."_s << u"Noname"_s;
    // Control characters are removed before the dot check: ".\x01.\x7f" shrinks to "..", which
    // then maps to "Noname".
    QTest::newRow("dot dot hidden by controls") << u".\x01.\x7f"_s << u"Noname"_s;
    // Only trailing dots and blanks are trimmed; leading and inner ones are kept.
    QTest::newRow("leading dot and blank stay") << u" .name"_s << u" .name"_s;
    QTest::newRow("inner dots and blanks stay") << u"a. b.jpg"_s << u"a. b.jpg"_s;
    QTest::newRow("tab, line break and other controls removed")
        << u"a\tb\r\n\x1b[31mc\x7f\u0085d\t"_s << u"ab[31mcd"_s;
    // Built through QString so the embedded zero character stays in the input.
    QTest::newRow("zero character removed") << QString(u"a\0b"_s) << u"ab"_s;
    QTest::newRow("right-to-left override cannot disguise the extension")
        << u"photo\u202Egpj.exe"_s << u"photogpj.exe"_s;
    QTest::newRow("every direction mark and isolate removed")
        << u"\u200Ea\u200Fb\u202Ac\u202Bd\u202Ce\u202Df\u2066g\u2067h\u2068i\u2069"_s
        << u"abcdefghi"_s;
    // Only the ASCII question mark is forbidden; the full-width one survives.
    QTest::newRow("chinese with a question mark") << u"相簿？?"_s << u"相簿？"_s;
}

void TestAlbumFun::makeSafeFileName()
{
    QFETCH(QString, text);
    QFETCH(QString, safe);

    QCOMPARE(MakeSafeFileName(text), safe);
}

void TestAlbumFun::stripTrailingBackslash_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("stripped");

    // Only one trailing slash is removed, so "/" becomes empty and "/home/a//" keeps one slash.
    QTest::newRow("root folder") << u"/"_s << QString();
    QTest::newRow("only one of two") << u"/home/a//"_s << u"/home/a/"_s;
    QTest::newRow("none to strip") << u"/home/a"_s << u"/home/a"_s;
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("backslash is no separator here") << u"/home/a\\"_s << u"/home/a\\"_s;
}

void TestAlbumFun::stripTrailingBackslash()
{
    QFETCH(QString, path);
    QFETCH(QString, stripped);

    QCOMPARE(StripTrailingBackslash(path), stripped);
}

void TestAlbumFun::parentPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("parent");

    // ParentPath cuts at the last slash: "a/b/c.jpg" gives "a/b", while a file directly under "/"
    // gives an empty string, the same as a bare name.
    QTest::newRow("two separators") << u"a/b/c.jpg"_s << u"a/b"_s;
    QTest::newRow("bare file name") << u"c.jpg"_s << QString();
    QTest::newRow("folder ending in a separator") << u"/home/a/"_s << u"/home/a"_s;
    QTest::newRow("file in the root folder") << u"/c.jpg"_s << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestAlbumFun::parentPath()
{
    QFETCH(QString, path);
    QFETCH(QString, parent);

    QCOMPARE(ParentPath(path), parent);
}

void TestAlbumFun::fileNameFromURL_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("name");

    QTest::newRow("file name") << u"http://s1.pic.x.test/a/b/c.jpg"_s << u"c.jpg"_s;
    // The name is everything after the last slash, so a query string stays attached.
    QTest::newRow("query stays with the name")
        << u"http://x.test/album/show.php?i=7"_s << u"show.php?i=7"_s;
    QTest::newRow("no slash") << u"c.jpg"_s << QString();
    QTest::newRow("ends in a slash") << u"http://x.test/a/"_s << QString();
}

void TestAlbumFun::fileNameFromURL()
{
    QFETCH(QString, address);
    QFETCH(QString, name);

    QCOMPARE(FileNameFromURL(address), name);
}

void TestAlbumFun::replaceText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("result");

    // Inserted text is not searched again: each of the three "a" becomes "aa", giving six letters
    // rather than looping.
    QTest::newRow("letter doubled stops after one pass")
        << u"aaa"_s << u"a"_s << u"aa"_s << u"aaaaaa"_s;
    QTest::newRow("apostrophe doubled") << u"it's 'x'"_s << u"'"_s << u"''"_s << u"it''s ''x''"_s;
    QTest::newRow("every dot removed") << u"a.b..c."_s << u"."_s << QString() << u"abc"_s;
    QTest::newRow("case counts") << u"aAa"_s << u"a"_s << u"x"_s << u"xAx"_s;
    // Removing the one "ab" in "aabb" leaves "ab", and the expected result keeps it.
    QTest::newRow("pair closing up is searched again")
        << u"aabb"_s << u"ab"_s << QString() << u"ab"_s;
    QTest::newRow("same length overwritten") << u"abcabc"_s << u"abc"_s << u"xyz"_s << u"xyzxyz"_s;
    QTest::newRow("longer search, shorter replacement")
        << u"x&amp;y&amp;z"_s << u"amp;"_s << QString() << u"x&y&z"_s;
    QTest::newRow("no occurrence") << u"abc"_s << u"d"_s << u"e"_s << u"abc"_s;
    // An empty search string returns the text unchanged, whatever the replacement.
    QTest::newRow("empty search leaves the text") << u"abc"_s << QString() << u"x"_s << u"abc"_s;
    QTest::newRow("empty text") << QString() << u"a"_s << u"b"_s << QString();
}

void TestAlbumFun::replaceText()
{
    QFETCH(QString, text);
    QFETCH(QString, search);
    QFETCH(QString, replacement);
    QFETCH(QString, result);

    QCOMPARE(ReplaceText(text, search, replacement), result);
}

void TestAlbumFun::isFilledArray()
{
    // Only an empty list counts as unfilled; a list holding one empty string is filled.
    QVERIFY(!IsFilledArray(QStringList()));
    QVERIFY(IsFilledArray(QStringList{QString()}));
    QVERIFY(IsFilledArray(QStringList{u"a"_s, u"b"_s}));
}

void TestAlbumFun::makePathCreatesEveryLevelOnce()
{
    const QString first = m_dir->filePath(u"one"_s);
    const QString second = first + u"/two"_s;

    // Both missing levels are created by one call.
    QVERIFY(MakePath(second));
    QVERIFY(QFileInfo(first).isDir());
    QVERIFY(QFileInfo(second).isDir());

    QFile marker(second + u"/keep"_s);
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    // Calling again on an existing path with a trailing slash still succeeds and leaves the
    // folder's contents in place.
    QVERIFY(MakePath(second + u"/"_s));
    QVERIFY(marker.exists());
}

void TestAlbumFun::makePathFailsOnAFileInTheWay()
{
    const QString first = m_dir->filePath(u"one"_s);
    QVERIFY(QDir().mkdir(first));
    QFile blocker(first + u"/two"_s);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // A plain file where a folder is needed makes MakePath return false, and neither the file nor
    // the existing folder above it is changed.
    QVERIFY(!MakePath(first + u"/two/three"_s));
    QVERIFY(QFileInfo(first).isDir());
    QVERIFY(QFileInfo(blocker.fileName()).isFile());
}

void TestAlbumFun::makePathOnTheRootFolder()
{
    // The root folder always exists, so MakePath must report success without creating anything.
    QVERIFY(MakePath(u"/"_s));
}

void TestAlbumFun::makeSample()
{
    QDir dir(m_dir->path());
    QVERIFY(dir.mkdir(u"folder"_s));
    QVERIFY(dir.mkdir(u".dotfolder"_s));
    // Opening each QFile for writing creates it empty, and it is closed when it leaves scope at
    // the end of each pass.
    for (const QString &name : {u"file.jpg"_s, u".dotfile.jpg"_s, u"folder/相片.jpg"_s}) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

void TestAlbumFun::existence_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("directoryExists");
    QTest::addColumn<bool>("fileExists");

    QTest::newRow("folder") << u"folder"_s << true << false;
    // DirectoryExists is true for a file too, so it answers whether the path exists at all, while
    // FileExists is true only for files.
    QTest::newRow("ordinary file") << u"file.jpg"_s << true << true;
    QTest::newRow("chinese file name") << u"folder/相片.jpg"_s << true << true;
    QTest::newRow("name beginning with a dot") << u".dotfile.jpg"_s << true << true;
    QTest::newRow("folder beginning with a dot") << u".dotfolder"_s << true << false;
    QTest::newRow("missing") << u"missing.jpg"_s << false << false;
    QTest::newRow("below a missing folder") << u"missing/file.jpg"_s << false << false;
    // A path below a file fails both checks.
    QTest::newRow("below a file") << u"file.jpg/x"_s << false << false;
}

void TestAlbumFun::existence()
{
    QFETCH(QString, name);
    QFETCH(bool, directoryExists);
    QFETCH(bool, fileExists);

    makeSample();
    const QString path = m_dir->filePath(name);
    QCOMPARE(DirectoryExists(path), directoryExists);
    QCOMPARE(FileExists(path), fileExists);
    // An empty path never counts as existing, whatever the current folder holds.
    QVERIFY(!DirectoryExists(QString()));
    QVERIFY(!FileExists(QString()));
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestAlbumFun)
#include "tst_albumfun.moc"

#include "http/URLStruct.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Each _data slot feeds the slot of the same name without the suffix, one run per row.
class TestURLStruct : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newRecord();
    void setUrlOnNewRecord_data();
    void setUrlOnNewRecord();
    void setUrlAgain_data();
    void setUrlAgain();

private:
    // The columns shared by both tables: what the record holds afterwards.
    static void addFieldColumns();
    // Must run inside a data-driven slot whose table has the columns from addFieldColumns, since
    // QFETCH looks them up by name.
    static void compareFields(const URLStruct &record);
};

void TestURLStruct::newRecord()
{
    const URLStruct record;
    QCOMPARE(record.PortNumber(), 80);
    QCOMPARE(record.Scheme(), u"http"_s);
    QVERIFY(record.URL().isEmpty());
    QVERIFY(record.Host().isEmpty());
    QVERIFY(record.Script().isEmpty());
    QVERIFY(record.Path().isEmpty());
    QVERIFY(record.File().isEmpty());
    QVERIFY(record.Referer().isEmpty());
}

// Callers add their own address columns first, so every row streams those values before these
// seven, in this order.
void TestURLStruct::addFieldColumns()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("referer");
}

void TestURLStruct::compareFields(const URLStruct &record)
{
    QFETCH(QString, scheme);
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, script);
    QFETCH(QString, path);
    QFETCH(QString, file);
    QFETCH(QString, referer);

    QCOMPARE(record.Scheme(), scheme);
    QCOMPARE(record.Host(), host);
    // The port is compared as decimal text, so a table cell of "0" stands for PortNumber()
    // returning zero.
    QCOMPARE(QString::number(record.PortNumber()), port);
    QCOMPARE(record.Script(), script);
    QCOMPARE(record.Path(), path);
    QCOMPARE(record.File(), file);
    QCOMPARE(record.Referer(), referer);
}

void TestURLStruct::setUrlOnNewRecord_data()
{
    QTest::addColumn<QString>("address");
    addFieldColumns();

    // address | scheme | host | port | script | path | file | referer
    const QString http = u"http"_s;
    const QString https = u"https"_s;
    QTest::newRow("plain photo address")
        << u"http://s1.pic.x.test/photos/a/b.jpg"_s << http << u"s1.pic.x.test"_s << u"80"_s
        << u"/photos/a/b.jpg"_s << u"/photos/a/"_s << u"b.jpg"_s << u"s1.pic.x.test/photos/a"_s;
    // The query stays part of the script and the file, and the referer keeps the port as written,
    // "h.test:81".
    QTest::newRow("port, query kept with the file")
        << u"http://h.test:81/a/b/c.jpg?x=1"_s << http << u"h.test"_s << u"81"_s
        << u"/a/b/c.jpg?x=1"_s << u"/a/b/"_s << u"c.jpg?x=1"_s << u"h.test:81/a/b"_s;
    // With no slash after the host, every path field and the referer stay empty.
    QTest::newRow("host only") << u"http://h.test"_s << http << u"h.test"_s << u"80"_s << QString()
                               << QString() << QString() << QString();
    QTest::newRow("host and port only")
        << u"http://h.test:8080"_s << http << u"h.test"_s << u"8080"_s << QString() << QString()
        << QString() << QString();
    // A lone slash gives script and path "/", an empty file, and a referer of just the host.
    QTest::newRow("host and slash") << u"http://h.test/"_s << http << u"h.test"_s << u"80"_s
                                    << u"/"_s << u"/"_s << QString() << u"h.test"_s;
    // Without a scheme the new record's defaults, "http" and 80, stay in place.
    QTest::newRow("no scheme") << u"h.test/a/b.jpg"_s << http << u"h.test"_s << u"80"_s
                               << u"/a/b.jpg"_s << u"/a/"_s << u"b.jpg"_s << u"h.test/a"_s;
    QTest::newRow("second scheme in the query removed too")
        << u"http://h.test/r.php?u=http://o.test/p.jpg"_s << http << u"h.test"_s << u"80"_s
        << u"/r.php?u=o.test/p.jpg"_s << u"/r.php?u=o.test/"_s << u"p.jpg"_s
        << u"h.test/r.php?u=o.test"_s;
    // Path and file split at the last slash even inside the query, giving path "/a/s.php?p=x/".
    QTest::newRow("slash in the query")
        << u"http://h.test/a/s.php?p=x/y.jpg"_s << http << u"h.test"_s << u"80"_s
        << u"/a/s.php?p=x/y.jpg"_s << u"/a/s.php?p=x/"_s << u"y.jpg"_s << u"h.test/a/s.php?p=x"_s;
    QTest::newRow("secure scheme, its own port")
        << u"https://h.test/a.jpg"_s << https << u"h.test"_s << u"443"_s << u"/a.jpg"_s << u"/"_s
        << u"a.jpg"_s << u"h.test"_s;
    QTest::newRow("secure scheme, port named")
        << u"https://h.test:8443/p/a.jpg"_s << https << u"h.test"_s << u"8443"_s << u"/p/a.jpg"_s
        << u"/p/"_s << u"a.jpg"_s << u"h.test:8443/p"_s;
    QTest::newRow("secure scheme, plain one in the query removed")
        << u"https://h.test/r.php?u=http://o.test/p.jpg"_s << https << u"h.test"_s << u"443"_s
        << u"/r.php?u=o.test/p.jpg"_s << u"/r.php?u=o.test/"_s << u"p.jpg"_s
        << u"h.test/r.php?u=o.test"_s;
    // The scheme is stored lowercased, while URL() still returns the capitals as given.
    QTest::newRow("scheme in capitals")
        << u"HTTPS://h.test/a.jpg"_s << https << u"h.test"_s << u"443"_s << u"/a.jpg"_s << u"/"_s
        << u"a.jpg"_s << u"h.test"_s;
    // A scheme other than http or https gives port 0.
    QTest::newRow("another scheme, no port of its own")
        << u"ftp://h.test/a.jpg"_s << u"ftp"_s << u"h.test"_s << u"0"_s << u"/a.jpg"_s << u"/"_s
        << u"a.jpg"_s << u"h.test"_s;
    // The host is empty, so the referer starts with the path itself, "/etc".
    QTest::newRow("file scheme, no host")
        << u"file:///etc/passwd"_s << u"file"_s << QString() << u"0"_s << u"/etc/passwd"_s
        << u"/etc/"_s << u"passwd"_s << u"/etc"_s;
    // A colon found only after the first slash is not read as a port.
    QTest::newRow("colon in the query only")
        << u"http://h.test/a.php?t=1:2"_s << http << u"h.test"_s << u"80"_s << u"/a.php?t=1:2"_s
        << u"/"_s << u"a.php?t=1:2"_s << u"h.test"_s;
    // A colon with no digits keeps the default port, yet the referer keeps the bare colon.
    QTest::newRow("colon without digits")
        << u"http://h.test:/a.jpg"_s << http << u"h.test"_s << u"80"_s << u"/a.jpg"_s << u"/"_s
        << u"a.jpg"_s << u"h.test:"_s;
    // Letters right after the colon give 0 rather than the default.
    QTest::newRow("colon and letters")
        << u"http://h.test:ab/a.jpg"_s << http << u"h.test"_s << u"0"_s << u"/a.jpg"_s << u"/"_s
        << u"a.jpg"_s << u"h.test:ab"_s;
    // Leading digits are read up to the first non-digit: "81x" gives 81.
    QTest::newRow("digits then letters")
        << u"http://h.test:81x/a"_s << http << u"h.test"_s << u"81"_s << u"/a"_s << u"/"_s << u"a"_s
        << u"h.test:81x"_s;
    QTest::newRow("highest port") << u"http://h.test:65535/a"_s << http << u"h.test"_s << u"65535"_s
                                  << u"/a"_s << u"/"_s << u"a"_s << u"h.test:65535"_s;
    // Ports above 65535, and digit runs too long for any integer, both read as 0.
    QTest::newRow("port above 65535 reads 0")
        << u"http://h.test:65536/a"_s << http << u"h.test"_s << u"0"_s << u"/a"_s << u"/"_s
        << u"a"_s << u"h.test:65536"_s;
    QTest::newRow("port too long for any number reads 0")
        << u"http://h.test:99999999999999999999/a"_s << http << u"h.test"_s << u"0"_s << u"/a"_s
        << u"/"_s << u"a"_s << u"h.test:99999999999999999999"_s;
    // An empty address leaves every default as a new record has it.
    QTest::newRow("empty address") << QString() << http << QString() << u"80"_s << QString()
                                   << QString() << QString() << QString();
}

void TestURLStruct::setUrlOnNewRecord()
{
    QFETCH(QString, address);

    URLStruct record;
    record.SetURL(address);
    // URL() returns the address unchanged, whatever the parsing took from it.
    QCOMPARE(record.URL(), address);
    compareFields(record);
}

void TestURLStruct::setUrlAgain_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    addFieldColumns();

    const QString http = u"http"_s;
    // A second address without a scheme keeps the first one's scheme and port, so 8080 survives.
    QTest::newRow("no scheme keeps the port of the first address")
        << u"http://h.test:8080/a/b.jpg"_s << u"g.test/c/d.jpg"_s << http << u"g.test"_s
        << u"8080"_s << u"/c/d.jpg"_s << u"/c/"_s << u"d.jpg"_s << u"g.test/c"_s;
    QTest::newRow("no scheme keeps the scheme of the first address")
        << u"https://h.test/a/b.jpg"_s << u"g.test/c/d.jpg"_s << u"https"_s << u"g.test"_s
        << u"443"_s << u"/c/d.jpg"_s << u"/c/"_s << u"d.jpg"_s << u"g.test/c"_s;
    // A named scheme resets the port to that scheme's own, 80 here, not 8443.
    QTest::newRow("a named scheme starts from its own port")
        << u"https://h.test:8443/a/b.jpg"_s << u"http://g.test/c/d.jpg"_s << http << u"g.test"_s
        << u"80"_s << u"/c/d.jpg"_s << u"/c/"_s << u"d.jpg"_s << u"g.test/c"_s;
    // A second address with no slash after the host replaces only the host and keeps the first
    // address's script, path, file and referer.
    QTest::newRow("no slash keeps the path fields")
        << u"http://h.test/a/b.jpg"_s << u"http://g.test"_s << http << u"g.test"_s << u"80"_s
        << u"/a/b.jpg"_s << u"/a/"_s << u"b.jpg"_s << u"h.test/a"_s;
    // The colon in the second address lies past its first slash, so the port 81 from the first
    // address stays.
    QTest::newRow("colon beyond the host keeps the port")
        << u"h.test:81/a"_s << u"g.test/x?t=1:2"_s << http << u"g.test"_s << u"81"_s
        << u"/x?t=1:2"_s << u"/"_s << u"x?t=1:2"_s << u"g.test"_s;
    QTest::newRow("a named port replaces the earlier one")
        << u"http://h.test:81/a"_s << u"http://g.test:82/b"_s << http << u"g.test"_s << u"82"_s
        << u"/b"_s << u"/"_s << u"b"_s << u"g.test:82"_s;
}

void TestURLStruct::setUrlAgain()
{
    QFETCH(QString, first);
    QFETCH(QString, second);

    URLStruct record;
    record.SetURL(first);
    // The second call is applied on top of the first one's state, which is what the setUrlAgain
    // rows depend on.
    record.SetURL(second);
    QCOMPARE(record.URL(), second);
    compareFields(record);
}

QTEST_GUILESS_MAIN(TestURLStruct)
#include "tst_urlstruct.moc"

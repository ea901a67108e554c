/*
 * Checks, row by row, which addresses and hosts AddressCheck refuses. isRefusedAddress takes a
 * whole URL parsed by QUrl, so its rows cover the scheme, a missing host and spellings of
 * loopback. isRefusedHost takes a bare host string, so its rows probe the edges of each refused
 * IPv4 and IPv6 range from both sides. Each *_data slot fills a table that QtTest runs once per
 * row through the slot of the same name.
 */
#include "http/AddressCheck.h"

#include <QtTest>

using namespace Qt::StringLiterals;

class TestAddressCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void isRefusedAddress_data();
    void isRefusedAddress();
    void isRefusedHost_data();
    void isRefusedHost();
};

void TestAddressCheck::isRefusedAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("refused");

    // The first five rows must pass: http or https in any letter case, with or without a port, and
    // a public IPv4 or IPv6 host.
    QTest::newRow("photo on a picture server")
        << u"http://s1.pic.photoalbum.test/K/1.jpg"_s << false;
    QTest::newRow("https") << u"https://www.photoalbum.test/album/"_s << false;
    QTest::newRow("public address with a port") << u"http://203.0.113.9:8080/a.jpg"_s << false;
    QTest::newRow("public IPv6") << u"http://[2001:db8::1]/a.jpg"_s << false;
    QTest::newRow("scheme in capitals") << u"HTTP://www.photoalbum.test/"_s << false;
    QTest::newRow("loopback") << u"http://127.0.0.1:631/"_s << true;
    QTest::newRow("localhost") << u"http://localhost/admin"_s << true;
    QTest::newRow("loopback as one number") << u"http://2130706433/"_s << true;
    QTest::newRow("loopback in hexadecimal") << u"http://0x7f000001/"_s << true;
    QTest::newRow("loopback shortened") << u"http://127.1/"_s << true;
    QTest::newRow("loopback in octal") << u"http://0177.0.0.1/"_s << true;
    QTest::newRow("loopback with a trailing dot") << u"http://127.0.0.1./"_s << true;
    QTest::newRow("IPv6 loopback") << u"http://[::1]:8080/"_s << true;
    QTest::newRow("IPv4 loopback mapped into IPv6") << u"http://[::ffff:127.0.0.1]/"_s << true;
    QTest::newRow("cloud metadata service") << u"http://169.254.169.254/latest/"_s << true;
    QTest::newRow("router") << u"http://192.168.1.1/"_s << true;
    QTest::newRow("ftp") << u"ftp://s1.pic.photoalbum.test/1.jpg"_s << true;
    QTest::newRow("file") << u"file:///etc/passwd"_s << true;
    QTest::newRow("javascript") << u"javascript:alert(1)"_s << true;
    QTest::newRow("no scheme") << u"photo.jpg"_s << true;
    // With one slash after the scheme there is no authority part, so the host is empty and the
    // address must be refused.
    QTest::newRow("no host") << u"http:/127.0.0.1/x"_s << true;
    QTest::newRow("empty") << QString() << true;
}

void TestAddressCheck::isRefusedAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, refused);

    QCOMPARE(AddressCheck::isRefusedAddress(QUrl(address)), refused);
}

void TestAddressCheck::isRefusedHost_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("refused");

    // "localhost" counts only as the whole name or as the last label after a dot, so the names in
    // the next two rows pass.
    QTest::newRow("name") << u"www.photoalbum.test"_s << false;
    QTest::newRow("name beginning with localhost") << u"localhost.example"_s << false;
    QTest::newRow("name ending in localhost without a dot") << u"mylocalhost"_s << false;
    QTest::newRow("localhost in capitals, trailing dot") << u"LocalHost."_s << true;
    QTest::newRow("under .localhost") << u"printer.localhost"_s << true;
    QTest::newRow("top of 127/8") << u"127.255.255.254"_s << true;
    QTest::newRow("below 10/8") << u"9.255.255.255"_s << false;
    QTest::newRow("10/8") << u"10.20.30.40"_s << true;
    QTest::newRow("below 172.16/12") << u"172.15.255.255"_s << false;
    QTest::newRow("172.16/12 start") << u"172.16.0.1"_s << true;
    QTest::newRow("172.16/12 end") << u"172.31.255.255"_s << true;
    QTest::newRow("above 172.16/12") << u"172.32.0.1"_s << false;
    QTest::newRow("192.168/16") << u"192.168.0.10"_s << true;
    QTest::newRow("next to 192.168/16") << u"192.169.0.10"_s << false;
    QTest::newRow("169.254/16") << u"169.254.1.1"_s << true;
    QTest::newRow("next to 169.254/16") << u"169.255.1.1"_s << false;
    QTest::newRow("unspecified") << u"0.0.0.0"_s << true;
    QTest::newRow("IPv6 unspecified") << u"::"_s << true;
    QTest::newRow("IPv6 loopback in brackets") << u"[::1]"_s << true;
    QTest::newRow("link-local IPv6") << u"fe80::1"_s << true;
    // The zone suffix after '%' must not hide the link-local prefix.
    QTest::newRow("link-local IPv6 with a zone") << u"fe80::1%eth0"_s << true;
    // fe80::/10 fixes the top ten bits, so it covers fe80 through febf, and fe7f lies just below
    // it.
    QTest::newRow("top of fe80::/10") << u"febf::1"_s << true;
    QTest::newRow("below fe80::/10") << u"fe7f::1"_s << false;
    QTest::newRow("site-local fec0::/10") << u"fec0::1"_s << true;
    QTest::newRow("IPv6 multicast") << u"ff02::1"_s << true;
    QTest::newRow("unique local fc00::/7") << u"fd12:3456::1"_s << true;
    QTest::newRow("fc00") << u"fc00::1"_s << true;
    QTest::newRow("private IPv4 mapped into IPv6") << u"::ffff:10.0.0.1"_s << true;
    QTest::newRow("public IPv4 mapped into IPv6") << u"::ffff:8.8.8.8"_s << false;
    QTest::newRow("carrier NAT mapped into IPv6") << u"::ffff:100.64.0.1"_s << true;
    QTest::newRow("loopback through the IPv6 translator") << u"64:ff9b::7f00:1"_s << true;
    QTest::newRow("public through the IPv6 translator") << u"64:ff9b::808:808"_s << false;
    QTest::newRow("below 100.64/10") << u"100.63.255.255"_s << false;
    QTest::newRow("100.64/10 start") << u"100.64.0.0"_s << true;
    QTest::newRow("100.64/10 end") << u"100.127.255.255"_s << true;
    QTest::newRow("above 100.64/10") << u"100.128.0.0"_s << false;
    QTest::newRow("below multicast") << u"223.255.255.255"_s << false;
    QTest::newRow("multicast") << u"224.0.0.251"_s << true;
    QTest::newRow("reserved") << u"240.0.0.1"_s << true;
    QTest::newRow("broadcast") << u"255.255.255.255"_s << true;
    QTest::newRow("documentation IPv6") << u"2001:db8::1"_s << false;
    // A null QString stands for a missing host and must be refused.
    QTest::newRow("empty") << QString() << true;
}

void TestAddressCheck::isRefusedHost()
{
    QFETCH(QString, host);
    QFETCH(bool, refused);

    QCOMPARE(AddressCheck::isRefusedHost(host), refused);
}

QTEST_GUILESS_MAIN(TestAddressCheck)
#include "tst_addresscheck.moc"

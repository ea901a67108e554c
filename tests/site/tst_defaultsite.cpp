/*
 * Checks DefaultSite's rules for album addresses, album page addresses, original picture addresses
 * and the markers in form replies. One const DefaultSite serves every test. Each row pins one
 * parsing edge, such as digits ending at a letter or overflow giving 0.
 */
#include "site/DefaultSite.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// The default site's rules that no page reader holds: the album number, an album's
// further pages, an original's place and the signs in its form replies.
class TestDefaultSite : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void albumNumber_data();
    void albumNumber();
    void albumPages();
    void originalAddress_data();
    void originalAddress();
    void formReplies();

private:
    // Built once and only read through const calls, so the tests share no changing state.
    const DefaultSite m_site{};
};

void TestDefaultSite::albumNumber_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("number");

    const QString album = u"http://www.photoalbum.test/album/album.php?id=Kestrel"_s;
    QTest::newRow("plain") << album + u"&book=7"_s << 7;
    // The number is read up to the first non-digit.
    QTest::newRow("digits end at a letter") << album + u"&book=12x&page=2"_s << 12;
    QTest::newRow("the first of two") << album + u"&book=3&book=4"_s << 3;
    QTest::newRow("none") << album << 0;
    QTest::newRow("no digits") << album + u"&book=&x=5"_s << 0;
    // A value too large for 32 bits yields 0, not a truncated number.
    QTest::newRow("past 32 bits") << album + u"&book=99999999999"_s << 0;
    QTest::newRow("letter case counts") << album + u"&BOOK=7"_s << 0;
}

void TestDefaultSite::albumNumber()
{
    QFETCH(QString, address);
    QFETCH(int, number);
    QCOMPARE(m_site.albumNumber(address), number);
}

void TestDefaultSite::albumPages()
{
    const QString album = u"http://www.photoalbum.test/album/album.php?id=Kestrel&book=7"_s;
    // Page 1 is the album address itself; later pages append &page=N.
    QCOMPARE(m_site.albumPageAddress(album, 1), album);
    QCOMPARE(m_site.albumPageAddress(album, 12), album + u"&page=12"_s);
}

void TestDefaultSite::originalAddress_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("original");

    // The original has an "o" before the file name in the same folder.
    QTest::newRow("photo") << u"http://s1.pic.photoalbum.test/photos/kestrel/3/abc.jpg"_s
                           << u"http://s1.pic.photoalbum.test/photos/kestrel/3/oabc.jpg"_s;
    QTest::newRow("a port is not carried over") << u"http://s2.pic.photoalbum.test:8080/p/x.jpg"_s
                                                << u"http://s2.pic.photoalbum.test/p/ox.jpg"_s;
}

void TestDefaultSite::originalAddress()
{
    QFETCH(QString, picture);
    QFETCH(QString, original);
    QCOMPARE(m_site.originalAddress(picture), original);
}

void TestDefaultSite::formReplies()
{
    QVERIFY(m_site.refusesPassword(u"<p>Password is incorrect, please try again.</p>"_s));
    // The refusal text must match in its exact letter case.
    QVERIFY(!m_site.refusesPassword(u"<p>password is incorrect</p>"_s));
    QVERIFY(m_site.loggedIn(u"歡迎 <font color=blue>Kestrel</font>"_s, u"Kestrel"_s));
    // The account name must match in full; a prefix of it is not enough.
    QVERIFY(!m_site.loggedIn(u"歡迎 <font color=blue>Kestrel</font>"_s, u"Kes"_s));
    // The name in a red font without the greeting does not count as logged in.
    QVERIFY(!m_site.loggedIn(u"<font color=red>Kestrel</font>"_s, u"Kestrel"_s));
    QVERIFY(m_site.saysNoSuchAccount(u"<b>查無此帳號</b>"_s));
    QVERIFY(!m_site.saysNoSuchAccount(u"<b>Kestrel</b>"_s));
}

QTEST_GUILESS_MAIN(TestDefaultSite)
#include "tst_defaultsite.moc"

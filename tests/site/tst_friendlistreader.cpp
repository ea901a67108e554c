/*
 * Checks ParseFriendList on option tags from a friend picker. For each accepted option it yields
 * the shown text, then the value. Options are listed in page order. Only unquoted values and text
 * without blanks, double quotes or > are accepted. IsFilledArray must agree with whether anything
 * was found.
 */
#include "site/FriendListReader.h"

#include "base/AlbumFun.h"

#include <QtTest>

using namespace AlbumFun;
using namespace Qt::StringLiterals;

class TestFriendListReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parseFriendList_data();
    void parseFriendList();
};

void TestFriendListReader::parseFriendList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("friends");

    // The select wrapper is ignored; only the option tags inside it are read.
    const QString select = u"<select name=\"friend\" onchange=\"go(this)\">\n%1</select>\n"_s;

    QTest::newRow("shown name first, account second")
        << select.arg(
               u"<option value=finch>小雀</option>\n<option value=heron_77>Heron</option>\n"_s)
        << QStringList{u"小雀"_s, u"finch"_s, u"Heron"_s, u"heron_77"_s};
    QTest::newRow("two options on one line, in their order")
        << u"<option value=b>B</option><option value=a>A</option>"_s
        << QStringList{u"B"_s, u"b"_s, u"A"_s, u"a"_s};
    // A quoted value skips only that option; the others still come out.
    QTest::newRow("quoted value left out, the others listed")
        << u"<option value=\"owl\">Owl</option>\n<option value=jay>Jay</option>\n"_s
        << QStringList{u"Jay"_s, u"jay"_s};
    QTest::newRow("text with a blank left out")
        << u"<option value=wren>Wren Bird</option>\n<option value=kite>Kite</option>\n"_s
        << QStringList{u"Kite"_s, u"kite"_s};
    // Neither option is read, so the result is empty.
    QTest::newRow("text with a double quote or > left out")
        << u"<option value=a>say\"hi</option>\n<option value=b>b>c</option>\n"_s << QStringList();
    QTest::newRow("attribute after the value left out")
        << u"<option value=x selected>X</option>"_s << QStringList();
    // A single tab or line feed may stand where the blank goes, but not two whitespace characters.
    QTest::newRow("one tab between option and value accepted")
        << u"<option\tvalue=tern>Tern</option>"_s << QStringList{u"Tern"_s, u"tern"_s};
    QTest::newRow("line break between option and value accepted")
        << u"<option\nvalue=tern>Tern</option>"_s << QStringList{u"Tern"_s, u"tern"_s};
    QTest::newRow("two blanks before value= left out")
        << u"<option  value=tern>Tern</option>"_s << QStringList();
    // The option tag is only read in lower case.
    QTest::newRow("option tag in capitals left out")
        << u"<OPTION VALUE=tern>Tern</OPTION>"_s << QStringList();
    // Values and text are not checked for meaning, so dashes come out as they are.
    QTest::newRow("options are not filtered by what they hold")
        << u"<option value=-->--</option>"_s << QStringList{u"--"_s, u"--"_s};
    QTest::newRow("no options") << select.arg(QString()) << QStringList();
    QTest::newRow("empty page") << QString() << QStringList();
}

void TestFriendListReader::parseFriendList()
{
    QFETCH(QString, text);
    QFETCH(QStringList, friends);

    const QStringList list = ParseFriendList(text);
    QCOMPARE(list, friends);
    QCOMPARE(IsFilledArray(list), !friends.isEmpty());
}

QTEST_GUILESS_MAIN(TestFriendListReader)
#include "tst_friendlistreader.moc"

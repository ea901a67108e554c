/*
 * Checks AlbumFun::findText, first against hand-picked rows of text, literal, start and expected
 * index (-1 when not found), then against QStringView::indexOf on many random texts. The rows aim
 * at edges such as a match flush with the end, a near miss, an empty literal and a start past the
 * end.
 */
#include "base/TextSearch.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace AlbumFun;
using namespace Qt::StringLiterals;

class TestTextSearch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void findText_data();
    void findText();
    void findsWhatIndexOfFinds();
};

void TestTextSearch::findText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("literal");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("at");

    const QString long40 = u"x"_s.repeated(40);
    QTest::newRow("first of two") << u"ab<a>ab<a>"_s << u"<a>"_s << 0 << 2;
    QTest::newRow("from after the first") << u"ab<a>ab<a>"_s << u"<a>"_s << 3 << 7;
    // The twelve-unit literal starts at 40 and ends on the text's last unit; the next row drops
    // one unit, so nothing is found.
    QTest::newRow("at the very end, past a block of sixteen")
        << long40 + u"file=http://"_s << u"file=http://"_s << 0 << 40;
    QTest::newRow("ends one short of the end")
        << long40 + u"file=http:/"_s << u"file=http://"_s << 0 << -1;
    // "fXXXXXXXXXX/" matches the literal's first and last units but not its middle, so the match
    // is the one at 40 + 12 = 52.
    QTest::newRow("first and last match, middle does not")
        << long40 + u"fXXXXXXXXXX/file=http://"_s << u"file=http://"_s << 0 << 52;
    QTest::newRow("case counts") << u"<A HREF"_s << u"<a"_s << 0 << -1;
    QTest::newRow("one character") << u"abc"_s << u"c"_s << 0 << 2;
    QTest::newRow("empty literal stands at from") << u"abc"_s << QString() << 2 << 2;
    QTest::newRow("literal longer than the text") << u"ab"_s << u"abc"_s << 0 << -1;
    QTest::newRow("from past the end") << u"abc"_s << u"bc"_s << 4 << -1;
    // Each emoji is two UTF-16 units, so the second one starts at 4; starting at 2 falls inside
    // the first pair.
    QTest::newRow("surrogate pairs compared as units") << u"a😀b😀"_s << u"😀"_s << 2 << 4;
}

void TestTextSearch::findText()
{
    QFETCH(QString, text);
    QFETCH(QString, literal);
    QFETCH(int, from);
    QFETCH(int, at);

    QCOMPARE(AlbumFun::findText(text, literal, from), qsizetype(at));
}

// Texts of a few letters, so that near misses abound, with literals of up to five.
void TestTextSearch::findsWhatIndexOfFinds()
{
    // A fixed seed makes every run try the same cases.
    QRandomGenerator random(7);
    const auto word = [&random](int length) {
        QString text;
        for (int i = 0; i < length; ++i)
            text += QChar(u'a' + random.bounded(3));
        return text;
    };
    for (int n = 0; n < 20000; ++n) {
        const QString text = word(random.bounded(200));
        const QString literal = word(random.bounded(6));
        // The start may be up to one past the end, so starts beyond the text are compared with
        // indexOf too.
        const qsizetype from = random.bounded(int(text.size()) + 2);
        QCOMPARE(AlbumFun::findText(text, literal, from), QStringView(text).indexOf(literal, from));
    }
}

QTEST_GUILESS_MAIN(TestTextSearch)
#include "tst_textsearch.moc"

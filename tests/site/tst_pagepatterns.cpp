/*
 * Checks that each hand-written scanner in PagePatterns finds the same matches as
 * QRegularExpression running the matching pattern string with MultilineOption. Each row gives a
 * pattern, its scanner, the scanner's group count, the pieces that random texts are built from,
 * and written-out hard cases. Both sides turn their matches into one line of start-end pairs per
 * match, whole match first. The two strings must be equal for every written case and for 20000
 * random texts. Positions are QString indices, so a character outside the basic plane, such as the
 * emoji, takes two of them.
 */
#include "site/PagePatterns.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <functional>

using namespace AlbumFun;
using namespace Qt::StringLiterals;

namespace {

using Scanner = std::function<QList<PagePatterns::Match>(QStringView)>;

// Every match as "start-end" followed by each group's "start-end", one match a line.
QString describe(const QList<std::pair<qsizetype, qsizetype>> &spans)
{
    QString text;
    for (const auto &[start, end] : spans)
        text += u"%1-%2 "_s.arg(start).arg(end);
    return text;
}

QString byEngine(const QString &pattern, const QString &text)
{
    const QRegularExpression engine(pattern, QRegularExpression::MultilineOption);
    QString found;
    for (auto matches = engine.globalMatch(text); matches.hasNext();) {
        const QRegularExpressionMatch match = matches.next();
        QList<std::pair<qsizetype, qsizetype>> spans;
        // Group 0 is the whole match, so the loop runs through captureCount inclusive. A group
        // that took no part reports -1 for both start and end, and the scanner must then report
        // the same.
        for (int group = 0; group <= engine.captureCount(); ++group)
            spans.append({match.capturedStart(group), match.capturedEnd(group)});
        found += describe(spans) + u'\n';
    }
    return found;
}

QString byScanner(const Scanner &scanner, int groups, const QString &text)
{
    QString found;
    for (const PagePatterns::Match &match : scanner(text)) {
        // The whole match goes first and the groups follow. The row's groups count must therefore
        // equal the pattern's captureCount, or the lines differ even where every position agrees.
        QList<std::pair<qsizetype, qsizetype>> spans{{match.start, match.end}};
        for (int group = 0; group < groups; ++group)
            spans.append({match.groupStart[group], match.groupEnd[group]});
        found += describe(spans) + u'\n';
    }
    return found;
}

// Texts made of the pieces a pattern is built from, in random order, so that near
// misses of every kind occur: the same seed gives the same texts on every run.
QStringList randomTexts(const QStringList &pieces, int count, quint32 seed)
{
    QRandomGenerator random(seed);
    QStringList texts;
    for (int n = 0; n < count; ++n) {
        QString text;
        // bounded(32) gives 0 to 31 pieces, so empty texts and very short texts are among the
        // cases.
        const int length = random.bounded(32);
        for (int i = 0; i < length; ++i)
            text += pieces[random.bounded(int(pieces.size()))];
        texts << text;
    }
    return texts;
}

QString visible(QString text)
{
    // Escaping the control characters keeps the failure message readable, because several pieces
    // differ only in which blank they are.
    return text.replace(u'\n', u"\\n"_s)
        .replace(u'\t', u"\\t"_s)
        .replace(u'\r', u"\\r"_s)
        .replace(u'\v', u"\\v"_s)
        .replace(u'\f', u"\\f"_s);
}

} // namespace

class TestPagePatterns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void matchesAsTheEngine_data();
    void matchesAsTheEngine();
};

void TestPagePatterns::matchesAsTheEngine_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<Scanner>("scanner");
    QTest::addColumn<int>("groups");
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QStringList>("cases"); // written out: the cases that are hard to get right

    // Every row adds all six of these blanks, so a scanner that treats any one of them differently
    // from the engine shows a difference.
    const QStringList blanks = {u" "_s, u"\t"_s, u"\n"_s, u"\r"_s, u"\v"_s, u"\f"_s};
    QTest::newRow("link") << PagePatterns::Link << Scanner(PagePatterns::linkMatches) << 2
                          << blanks + QStringList{u"<a"_s,   u"href"_s, u"="_s, u"\""_s, u">"_s,
                                                  u"</a>"_s, u"x"_s,    u"<"_s, u"a"_s,  u"山"_s}
                          << QStringList{u"<a href=\t\">x</a>"_s,
                                         u"<a href=\t \">x</a>"_s,
                                         u"<a href=x>y</a> <a href=z>w</a>\n<a href=q>r</a>"_s,
                                         u"<a href=<a href=x>y</a>"_s,
                                         u"<a href=x>\n</a>"_s,
                                         u"<a\thref\n=\r\"x\" \t>😀</a>"_s};
    QTest::newRow("cover") << PagePatterns::Cover << Scanner(PagePatterns::coverMatches) << 1
                           << blanks + QStringList{u"<img"_s, u"src"_s,     u"="_s, u"\""_s,
                                                   u">"_s,    u"border="_s, u"x"_s, u"b"_s}
                           << QStringList{
                                  u"<img src=x\tborder=y border=z"_s, u"<img src=\"x\"\tborder="_s,
                                  u"<img src=\t\tborder= border="_s, u"<img src=\t x\tborder=y"_s};
    QTest::newRow("caption")
        << PagePatterns::Caption << Scanner(PagePatterns::captionMatches) << 3
        << blanks + QStringList{u"m"_s,
                                u"v"_s,
                                u"-1.gif'></a></span>"_s,
                                u"-1Xgif'></a></span>"_s,
                                u"-1😀gif'></a></span>"_s,
                                u"-1\ngif'></a></span>"_s,
                                u"<b>"_s,
                                u"<font class=\"small-e\">"_s,
                                u"</font>"_s,
                                u"x"_s,
                                u"-"_s}
        << QStringList{
               u"v-1.gif'></a></span>\n<b>\n<font class=\"small-e\">C</font>"_s,
               u"m \n<b> <font class=\"small-e\">a</font> <b> <font class=\"small-e\">b</font>"_s,
               u"<font class=\"small-e\">x</font>m\n<b> <font class=\"small-e\">y</font>"_s};
    QTest::newRow("option") << PagePatterns::Option << Scanner(PagePatterns::optionMatches) << 2
                            << blanks + QStringList{u"<option"_s,   u"value="_s, u"\""_s, u">"_s,
                                                    u"</option>"_s, u"x"_s,      u"<"_s}
                            << QStringList{u"<option value=a>b</option></option>"_s,
                                           u"<option\tvalue=a>b<</option>"_s};
    QTest::newRow("file parameter")
        << PagePatterns::FileParameter << Scanner(PagePatterns::fileParameterMatches) << 1
        << blanks + QStringList{u"file=http://"_s, u"\""_s, u" />"_s, u"\" />"_s, u"x"_s}
        << QStringList{u"file=http://a\" /> file=http://b\" />"_s,
                       u"file=http://file=http://x\" />"_s};
}

void TestPagePatterns::matchesAsTheEngine()
{
    QFETCH(QString, pattern);
    QFETCH(Scanner, scanner);
    QFETCH(int, groups);
    QFETCH(QStringList, pieces);
    QFETCH(QStringList, cases);

    // The written cases run first, then 20000 texts from the fixed seed 11, so a failure repeats
    // on every run.
    for (const QString &text : cases + randomTexts(pieces, 20000, 11)) {
        const QString expected = byEngine(pattern, text);
        const QString actual = byScanner(scanner, groups, text);
        // The message shows the text and both match lists, since a bare mismatch would not tell
        // which of the 20000 texts failed.
        QVERIFY2(actual == expected, qPrintable(u"text: "_s + visible(text) + u"\nengine:\n"_s +
                                                expected + u"scanner:\n"_s + actual));
    }
}

QTEST_GUILESS_MAIN(TestPagePatterns)
#include "tst_pagepatterns.moc"

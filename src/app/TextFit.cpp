#include "TextFit.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QStringList>
#include <QTextLayout>

#include <cmath>

namespace TextFit {

namespace {

// Captions ask for this font; where the system lacks it, a CJK font takes its place.
const QStringList ChineseFontFamilies = {QStringLiteral("新細明體"), QStringLiteral("PMingLiU"),
                                         QStringLiteral("Noto Serif CJK TC"),
                                         QStringLiteral("Noto Sans CJK TC")};

// Smaller than this, a text is no longer worth reading.
constexpr int SmallestPixelSize = 6;

// The text laid out in lines of `width` pixels: the text of each line.
QStringList linesOf(const QString &text, const QFont &font, qreal width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

} // namespace

QFont ChineseFont(int points)
{
    QFont font(ChineseFontFamilies.first(), points);
    font.setFamilies(ChineseFontFamilies);
    return font;
}

QFont ForHeight(QFont font, int height)
{
    if (QFontMetrics(font).height() <= height)
        return font;
    int pixels = QFontInfo(font).pixelSize();
    do {
        font.setPixelSize(--pixels);
    } while (pixels > SmallestPixelSize && QFontMetrics(font).height() > height);
    return font;
}

QString BalancedLines(const QString &text, const QFont &font, int widest)
{
    const qreal whole = QFontMetricsF(font).horizontalAdvance(text);
    if (whole <= widest || text.contains(QLatin1Char('\n')))
        return text;
    const qsizetype fewest = linesOf(text, font, widest).size();
    // The narrowest width that still needs no more lines than the widest does.
    qreal width = std::ceil(whole / qreal(fewest));
    QStringList lines = linesOf(text, font, width);
    while (lines.size() > fewest && width < widest)
        lines = linesOf(text, font, ++width);
    return lines.join(QLatin1Char('\n'));
}

} // namespace TextFit

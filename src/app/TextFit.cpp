#include "TextFit.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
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

// Whether a line of the text fits a box of `height` pixels. Labels and text boxes place a
// line by its whole height, the font's or, when some of the text's characters come from
// a taller fallback font, the text's. A line taller than the box is cut at its top or
// bottom even where the characters' ink alone would fit.
bool lineFits(const QFont &font, const QString &text, int height)
{
    const QFontMetrics metrics(font);
    return qMax(metrics.height(), metrics.boundingRect(text).height()) <= height;
}

// The font at the largest pixel size, up to its own, at which the text fits.
QFont fitted(QFont font, const QString &text, int height)
{
    int pixels = QFontInfo(font).pixelSize();
    while (pixels > SmallestPixelSize && !lineFits(font, text, height))
        font.setPixelSize(--pixels);
    return font;
}

} // namespace

QFont ChineseFont(int points)
{
    QFont font(ChineseFontFamilies.first(), points);
    font.setFamilies(ChineseFontFamilies);
    return font;
}

void FitTexts(QWidget *window)
{
    for (QLineEdit *box : window->findChildren<QLineEdit *>())
        FitLineEdit(box);
    for (QLabel *label : window->findChildren<QLabel *>())
        FitLabel(label);
}

void FitLineEdit(QLineEdit *box)
{
    // A password box shows its mask: "*" as the windows ask, or the style's round dot.
    const QString shown =
        box->echoMode() == QLineEdit::Normal ? TypedCharacters() : QStringLiteral("*\u25CF");
    box->setFont(fitted(box->font(), shown, box->height()));
}

void FitLabel(QLabel *label, const QString &more)
{
    label->setFont(fitted(label->font(), label->text() + more, label->height()));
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

QString TypedCharacters()
{
    QString characters;
    for (char16_t code = u'!'; code <= u'~'; ++code)
        characters.append(QChar(code));
    return characters + QStringLiteral("國鳥");
}

} // namespace TextFit

#include "TextFit.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace TextFit {

namespace {

const QString BitmapFamily = QStringLiteral("AR PL UMing TW");
// Where the system lacks it: the face the layout was drawn for, then the CJK fonts that
// Debian installs by default.
const QStringList ChineseFontFamilies = {BitmapFamily, QStringLiteral("新細明體"),
                                         QStringLiteral("PMingLiU"),
                                         QStringLiteral("Noto Sans CJK TC")};
// The sizes at which BitmapFamily carries bitmaps of its own.
constexpr int SmallestBitmap = 12;
constexpr int LargestBitmap = 16;

// Smaller than this, a Latin text is no longer worth reading.
constexpr int SmallestPixelSize = 6;

bool hasCjk(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.script() == QChar::Script_Han; });
}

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

// The font at the largest pixel size, up to its own, at which the text fits; CJK text
// stays readable even where it does not.
QFont fitted(QFont font, const QString &text, int height)
{
    int pixels = QFontInfo(font).pixelSize();
    const int smallest = hasCjk(text) ? SmallestCjkPixels : SmallestPixelSize;
    font = atPixels(font, pixels);
    while (pixels > smallest && !lineFits(font, text, height))
        font = atPixels(font, --pixels);
    return font;
}

} // namespace

QFont atPixels(QFont font, int pixels)
{
    font.setPixelSize(pixels);
    const bool bitmaps = QFontInfo(font).family() == BitmapFamily && pixels >= SmallestBitmap &&
                         pixels <= LargestBitmap;
    font.setStyleStrategy(bitmaps ? QFont::NoAntialias : QFont::PreferDefault);
    return font;
}

QFont chineseFont(int pixels)
{
    QFont font(ChineseFontFamilies.first());
    font.setFamilies(ChineseFontFamilies);
    return atPixels(font, pixels);
}

void shareFont(QWidget *window)
{
    // A drop-down list opens in a window of its own, which takes no font from the box.
    for (QComboBox *box : window->findChildren<QComboBox *>())
        box->view()->setFont(window->font());
    for (QWidget *control : window->findChildren<QWidget *>()) {
        if (!control->testAttribute(Qt::WA_SetFont))
            control->setFont(window->font());
    }
}

void fitTexts(QWidget *window)
{
    shareFont(window);
    for (QLineEdit *box : window->findChildren<QLineEdit *>())
        fitLineEdit(box);
    for (QLabel *label : window->findChildren<QLabel *>())
        fitLabel(label);
}

void fitLineEdit(QLineEdit *box)
{
    // A password box shows its mask: "*" as the windows ask, or the style's round dot.
    const QString shown =
        box->echoMode() == QLineEdit::Normal ? typedCharacters() : QStringLiteral("*\u25CF");
    box->setFont(fitted(box->font(), shown, box->height()));
}

void fitLabel(QLabel *label, const QString &more)
{
    label->setFont(fitted(label->font(), label->text() + more, label->height()));
}

QString balancedLines(const QString &text, const QFont &font, int widest)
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

QString typedCharacters()
{
    QString characters;
    for (char16_t code = u'!'; code <= u'~'; ++code)
        characters.append(QChar(code));
    return characters + QStringLiteral("國鳥");
}

} // namespace TextFit

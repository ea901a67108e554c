#pragma once

#include <QFont>
#include <QString>

// Fits the windows' texts into the boxes that their fixed layout gives them, whatever CJK
// font the system puts in place of the one asked for (Debian's Noto CJK fonts have far
// taller lines than the fonts the layout was drawn for).
namespace TextFit {

// The font that captions ask for, with the CJK fonts that take its place where the system
// lacks it, in `points`.
QFont ChineseFont(int points);

// The font made smaller, a pixel at a time, until one line of it is no taller than
// `height`: then nothing that a box of that height shows is cut off at the top or bottom.
// A font that fits already is returned as it is.
QFont ForHeight(QFont font, int height);

// The text broken into the fewest lines no wider than `widest`, each about as wide as the
// others, so that no line is left with a lone character. Lines break only where Unicode's
// line breaking allows (between CJK characters, not inside a Latin word, not before a
// closing punctuation mark). A text that fits on one line, or holds line breaks of its
// own, is returned as it is.
QString BalancedLines(const QString &text, const QFont &font, int widest);

} // namespace TextFit

#pragma once

#include <QFont>
#include <QString>

class QLabel;
class QLineEdit;
class QWidget;

// Fits the windows' texts into the boxes that their fixed layout gives them, whatever CJK
// font the system puts in place of the one asked for (Debian's Noto CJK fonts have far
// taller lines than the fonts the layout was drawn for).
namespace TextFit {

// The font that captions ask for, with the CJK fonts that take its place where the system
// lacks it, in `points`.
QFont ChineseFont(int points);

// FitLineEdit and FitLabel for every text box and label of the window.
void FitTexts(QWidget *window);
// Gives the box the largest pixel size, up to that of its font, at which whatever may be
// typed into it (or the mask of a password box) is drawn whole inside the box's height.
void FitLineEdit(QLineEdit *box);
// The same for a label and the text it may show: its own, and `more` when given (a label
// that shows names typed elsewhere).
void FitLabel(QLabel *label, const QString &more = QString());

// The text broken into the fewest lines no wider than `widest`, each about as wide as the
// others, so that no line is left with a lone character. Lines break only where Unicode's
// line breaking allows (between CJK characters, not inside a Latin word, not before a
// closing punctuation mark). A text that fits on one line, or holds line breaks of its
// own, is returned as it is.
QString BalancedLines(const QString &text, const QFont &font, int widest);

// Every character that may be typed into an account or login box, and a few of the
// tallest CJK characters.
QString TypedCharacters();

} // namespace TextFit

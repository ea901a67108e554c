#pragma once

#include <QFont>
#include <QString>

class QLabel;
class QLineEdit;
class QWidget;

// The windows' one font, and their texts fitted into the boxes that their fixed layout
// gives them.
//
// The font is AR PL UMing TW (Debian's fonts-arphic-uming), a Ming face like the one the
// layout was drawn for: of the CJK fonts measured for it, its lines are the shortest at
// a given size, so its text boxes keep their 16 pixels, and from 12 to 16 pixels it
// carries hand-drawn bitmaps, which are drawn as they are, without smoothing. Where the
// system lacks it, other CJK fonts take its place, smoothed as usual.
namespace TextFit {

// The windows' text, and that of their text boxes, in pixels.
inline constexpr int WindowPixels = 12;
inline constexpr int BoxPixels = 16;
// No CJK text is drawn smaller than this.
inline constexpr int SmallestCjkPixels = 12;

// The windows' font at `pixels`.
QFont chineseFont(int pixels);
// The font at `pixels`, drawn from its own bitmaps where it has them at that size.
QFont atPixels(QFont font, int pixels);

// Gives every control of the window that has no font of its own the window's font. A
// style sheet keeps the window's font from reaching the controls inside its frames, which
// would be drawn in the system's default face instead.
void shareFont(QWidget *window);
// shareFont, then fitLineEdit and fitLabel for every text box and label of the window.
void fitTexts(QWidget *window);
// Gives the box the largest pixel size, up to that of its font, at which whatever may be
// typed into it (or the mask of a password box) is drawn whole inside the box's height;
// CJK text never below SmallestCjkPixels.
void fitLineEdit(QLineEdit *box);
// The same for a label and the text it may show: its own, and `more` when given (a label
// that shows names typed elsewhere).
void fitLabel(QLabel *label, const QString &more = QString());

// The text broken into the fewest lines no wider than `widest`, each about as wide as the
// others, so that no line is left with a lone character. Lines break only where Unicode's
// line breaking allows (between CJK characters, not inside a Latin word, not before a
// closing punctuation mark). A text that fits on one line, or holds line breaks of its
// own, is returned as it is.
QString balancedLines(const QString &text, const QFont &font, int widest);

// Every character that may be typed into an account or login box, and a few of the
// tallest CJK characters.
QString typedCharacters();

} // namespace TextFit

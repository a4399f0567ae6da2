#pragma once

#include <QRect>

class QWidget;

// The windows are laid out in twips, 1/1440 inch: 15 twips a pixel at 96 dpi.
namespace pmsbench {

// A place and size in twips as pixels of the widget's screen (its logical dpi).
QRect twipsToPixels(const QWidget &widget, const QRect &twips);

// The forms were measured for a small 8-point face.
void useFormFont(QWidget &form);
// Gives the form one font in which every label, button caption and picker
// text fits its place: the 8-point face, else a narrower face of the same
// family, else that face smaller, down to 6 points. Call it once the
// controls are placed.
void fitFormFont(QWidget &form);
// Whether a label's, button's or picker's text fits its place in its form:
// a label up to the next control to its right, a caption inside its button,
// a picker's widest value beside its buttons.
bool textFits(const QWidget &control);

} // namespace pmsbench

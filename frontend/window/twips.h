#pragma once

#include <QRect>

class QWidget;

// The windows are laid out in twips, 1/1440 inch: 15 twips a pixel at 96 dpi.
namespace pmsbench {

// A place and size in twips as pixels of the widget's screen (its logical dpi).
QRect twipsToPixels(const QWidget &widget, const QRect &twips);

// Whether a label's, button's or picker's text fits its place in its form:
// a label up to the next control to its right, a caption inside its button,
// a picker's widest value beside its buttons.
bool textFits(const QWidget &control);
// Whether the text of every control of the form fits its place.
bool everyTextFits(const QWidget &form);

} // namespace pmsbench

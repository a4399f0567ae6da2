#pragma once

#include <QRect>

class QWidget;

// The windows are laid out in twips, 1/1440 inch: 15 twips a pixel at 96 dpi.
namespace pmsbench {

// A place and size in twips as pixels of the widget's screen (its logical dpi).
QRect twipsToPixels(const QWidget &widget, const QRect &twips);

// The forms were measured for a small 8-point face; a control whose caption
// would still be cut off on this desktop is set a little smaller instead,
// down to 6 points.
void useFormFont(QWidget &form);
void fitCaption(QWidget &control);

} // namespace pmsbench

#pragma once

class QFont;
class QWidget;

namespace pmsbench {

// The one font of the main window and its six dialogs. The forms were laid
// out in twips for a small 8-point face, and the system's face may be wider:
// the font is the first of the 8-point face, then a narrower face of the same
// family from 8 down to 6 points, at which every label, button caption and
// picker value of all seven forms fits its place. It is chosen once for each
// screen resolution and locale, on the forms built hidden for the purpose.
QFont formFont(const QWidget &form);

// Gives the form the forms' one font; its controls take it from the form.
void useFormFont(QWidget &form);

} // namespace pmsbench

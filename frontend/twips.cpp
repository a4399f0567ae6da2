/*
 * Helps lay out forms measured in twips: converts their rectangles to pixels and sets or shrinks
 * fonts to suit.
 */
#include "twips.h"

#include <QWidget>

namespace pmsbench {

namespace {
constexpr int TwipsPerInch = 1440;
constexpr qreal SmallestCaptionPoints = 6;

// 100 twips at 96 dots per inch are 6.67, so 7 pixels; the double avoids integer overflow.
int pixels(int twips, int dotsPerInch)
{
    return qRound(double(twips) * dotsPerInch / TwipsPerInch);
}
} // namespace

QRect twipsToPixels(const QWidget &widget, const QRect &twips)
{
    return QRect(pixels(twips.x(), widget.logicalDpiX()), pixels(twips.y(), widget.logicalDpiY()),
                 pixels(twips.width(), widget.logicalDpiX()), pixels(twips.height(), widget.logicalDpiY()));
}

void useFormFont(QWidget &form)
{
    QFont small = form.font();
    small.setPointSize(8);
    form.setFont(small);
}

void fitCaption(QWidget &control)
{
    QFont font = control.font();
    // Each new font changes sizeHint(). At 6 points it stops, even if the caption is still too
    // wide.
    while (control.sizeHint().width() > control.width() && font.pointSizeF() > SmallestCaptionPoints) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
        control.setFont(font);
    }
}

} // namespace pmsbench

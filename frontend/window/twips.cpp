#include "window/twips.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionSpinBox>

#include <algorithm>

namespace pmsbench {

namespace {
constexpr int TwipsPerInch = 1440;
// Pixels between a label's text and the control beside it, so that they never touch.
constexpr int LabelGap = 3;
// A line edit's own margins around its text, the caret included.
constexpr int EditMargins = 6;

int pixels(int twips, int dotsPerInch)
{
    return qRound(double(twips) * dotsPerInch / TwipsPerInch);
}

// Where the label's text must end: at its right edge, or before a control
// that overlaps it from the right.
int labelRoom(const QLabel &label)
{
    int right = label.geometry().right() + 1;
    const QWidget *form = label.parentWidget();
    for (const QWidget *sibling : form->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        const QRect place = sibling->geometry();
        if (sibling != &label && place.left() > label.x() && place.top() <= label.geometry().bottom()
            && place.bottom() >= label.y())
            right = std::min(right, place.left() - LabelGap);
    }
    return right - label.x() - label.contentsMargins().left() - label.margin() * 2;
}

int pickerTextRoom(const QDateTimeEdit &picker)
{
    if (picker.calendarPopup()) {
        QStyleOptionComboBox option;
        option.initFrom(&picker);
        option.editable = true;
        option.frame = picker.hasFrame();
        return picker.style()
            ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &picker)
            .width();
    }
    QStyleOptionSpinBox option;
    option.initFrom(&picker);
    option.frame = picker.hasFrame();
    option.buttonSymbols = picker.buttonSymbols();
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxEditField;
    return picker.style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, &picker).width();
}

// The widest text the picker shows: two-digit fields and both halves of the day.
int pickerTextWidth(const QDateTimeEdit &picker)
{
    int widest = picker.fontMetrics().horizontalAdvance(picker.text());
    for (const QTime time : {QTime(10, 58, 58), QTime(22, 58, 58)}) {
        const QString text = picker.locale().toString(QDateTime(QDate(2000, 12, 28), time), picker.displayFormat());
        widest = std::max(widest, picker.fontMetrics().horizontalAdvance(text));
    }
    return widest;
}

} // namespace

QRect twipsToPixels(const QWidget &widget, const QRect &twips)
{
    return QRect(pixels(twips.x(), widget.logicalDpiX()), pixels(twips.y(), widget.logicalDpiY()),
                 pixels(twips.width(), widget.logicalDpiX()), pixels(twips.height(), widget.logicalDpiY()));
}

bool textFits(const QWidget &control)
{
    if (const auto *label = qobject_cast<const QLabel *>(&control))
        return label->fontMetrics().horizontalAdvance(label->text()) <= labelRoom(*label);
    if (const auto *button = qobject_cast<const QPushButton *>(&control)) {
        const int margins = 2
            * (button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button)
               + button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button));
        return button->fontMetrics().horizontalAdvance(button->text().trimmed()) + margins <= button->width();
    }
    if (const auto *picker = qobject_cast<const QDateTimeEdit *>(&control))
        return pickerTextWidth(*picker) + EditMargins <= pickerTextRoom(*picker);
    return true;
}

bool everyTextFits(const QWidget &form)
{
    const QList<QWidget *> controls = form.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    return std::all_of(controls.begin(), controls.end(), [](const QWidget *control) { return textFits(*control); });
}

} // namespace pmsbench

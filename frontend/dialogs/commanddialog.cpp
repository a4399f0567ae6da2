#include "commanddialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace pmsbench {

namespace {

constexpr int twipsPerInch = 1440;
constexpr qreal smallestPoints = 6;

int pixels(int twips, int dotsPerInch)
{
    return qRound(double(twips) * dotsPerInch / twipsPerInch);
}

} // namespace

CommandDialog::CommandDialog(const QString &name, const QString &caption, QSize clientTwips, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(name);
    setWindowTitle(caption);
    // The controls were measured for a small 8-point face, as in the main
    // window: a larger one would cut their captions off.
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    setFixedSize(toPixels(QRect(QPoint(0, 0), clientTwips)).size());
}

QLabel *CommandDialog::addLabel(const char *name, const QString &caption, QRect twips)
{
    return fitted(place(new QLabel(caption, this), name, twips));
}

QLineEdit *CommandDialog::addTextBox(const char *name, QRect twips)
{
    return place(new QLineEdit(this), name, twips);
}

QPushButton *CommandDialog::addButton(const char *name, const QString &caption, QRect twips)
{
    auto *button = fitted(place(new QPushButton(caption, this), name, twips));
    // No default button: Enter in a text box must not confirm a command.
    button->setAutoDefault(false);
    return button;
}

void CommandDialog::addCancelButton(QRect twips)
{
    connect(addButton("Command2", QStringLiteral("Cancel"), twips), &QPushButton::clicked, this, &QWidget::hide);
}

void CommandDialog::closeEvent(QCloseEvent *event)
{
    // QDialog's own hiding (done(), reject(), Escape) never gets here; only a
    // close from the window frame or from outside does.
    m_closedByFrame = true;
    QDialog::closeEvent(event);
}

void CommandDialog::fitText(QWidget *control)
{
    QFont font = control->font();
    while (control->sizeHint().width() > control->width() && font.pointSizeF() > smallestPoints) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
        control->setFont(font);
    }
}

QRect CommandDialog::toPixels(QRect twips) const
{
    return QRect(pixels(twips.x(), logicalDpiX()), pixels(twips.y(), logicalDpiY()),
                 pixels(twips.width(), logicalDpiX()), pixels(twips.height(), logicalDpiY()));
}

} // namespace pmsbench

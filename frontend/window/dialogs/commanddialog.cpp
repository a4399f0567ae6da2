#include "window/dialogs/commanddialog.h"

#include "window/formfont.h"
#include "window/twips.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace pmsbench {

CommandDialog::CommandDialog(const QString &name, const QString &caption, QSize clientTwips, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(name);
    setWindowTitle(caption);
    useFormFont(*this);
    setFixedSize(twipsToPixels(*this, QRect(QPoint(0, 0), clientTwips)).size());
}

QLabel *CommandDialog::addLabel(const char *name, const QString &caption, QRect twips)
{
    return place(new QLabel(caption, this), name, twips);
}

QLineEdit *CommandDialog::addTextBox(const char *name, QRect twips)
{
    return place(new QLineEdit(this), name, twips);
}

QPushButton *CommandDialog::addButton(const char *name, const QString &caption, QRect twips)
{
    auto *button = place(new QPushButton(caption, this), name, twips);
    // No default button: Enter in a text box must not confirm a command.
    button->setAutoDefault(false);
    return button;
}

void CommandDialog::addCancelButton(QRect twips)
{
    connect(addButton(names::dialog::Cancel, QStringLiteral("Cancel"), twips), &QPushButton::clicked, this,
            &QWidget::hide);
}

void CommandDialog::confirmWith(Command command)
{
    m_command = std::move(command);
    hide();
}

void CommandDialog::closeEvent(QCloseEvent *event)
{
    // QDialog's own hiding (done(), reject(), Escape) never gets here; only a
    // close from the window frame or from outside does.
    m_closedByFrame = true;
    QDialog::closeEvent(event);
}

} // namespace pmsbench

#pragma once

#include "commands/commands.h"
#include "window/formnames.h"
#include "window/twips.h"

#include <QDialog>
#include <QRect>
#include <QSize>

class QLabel;
class QLineEdit;
class QPushButton;

namespace pmsbench {

// What the six command dialogs share: a fixed client area and controls placed
// in twips (1/1440 inch, scaled by the screen's logical dpi), buttons that
// only act on a click, and the close box told apart from "Cancel".
//
// A confirming button hides the dialog with the command it stands for;
// "Cancel" and Escape only hide it. Both keep the dialog with what its
// controls hold. The close box (or a close() from outside) hides it too, and
// marks it to be discarded (see DialogForm).
class CommandDialog : public QDialog
{
    Q_OBJECT

public:
    bool closedByFrame() const { return m_closedByFrame; }
    // The command of the last confirmation, once; nothing when the dialog
    // was hidden without one.
    std::optional<Command> takeCommand() { return std::exchange(m_command, std::nullopt); }

protected:
    CommandDialog(const QString &name, const QString &caption, QSize clientTwips, QWidget *parent);

    // Names a control after its name in the form and places it in twips.
    template <class Control>
    Control *place(Control *control, const char *name, QRect twips)
    {
        control->setObjectName(QString::fromLatin1(name));
        control->setGeometry(twipsToPixels(*this, twips));
        return control;
    }
    QLabel *addLabel(const char *name, const QString &caption, QRect twips);
    QLineEdit *addTextBox(const char *name, QRect twips);
    QPushButton *addButton(const char *name, const QString &caption, QRect twips);
    // Command2 "Cancel", the same in every dialog.
    void addCancelButton(QRect twips);

    // What a confirming button does.
    void confirmWith(Command command);

    void closeEvent(QCloseEvent *event) override;

private:
    bool m_closedByFrame = false;
    std::optional<Command> m_command;
};

} // namespace pmsbench

#pragma once

#include "commands/commands.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace pmsbench {

// One command dialog of the main window, as the window sees it: created on
// its first showing and then kept, hidden, with what its controls hold. A
// dialog closed with its close box is discarded, so the next showing starts
// afresh.
template <class Dialog>
class DialogForm
{
public:
    using Factory = std::function<Dialog *(QWidget *parent)>;

    explicit DialogForm(
        QWidget *parent, Factory create = [](QWidget *parent) { return new Dialog(parent); })
        : m_parent(parent)
        , m_create(std::move(create))
    { }
    ~DialogForm() { delete m_dialog; }
    DialogForm(const DialogForm &) = delete;
    DialogForm &operator=(const DialogForm &) = delete;

    // Shows the dialog modally and gives the command the operator confirmed,
    // or nothing for Cancel, Escape and the close box. Events keep being
    // handled meanwhile.
    std::optional<Command> ask()
    {
        if (!m_dialog)
            m_dialog = m_create(m_parent);
        m_dialog->exec();
        if (!m_dialog)
            return std::nullopt;
        std::optional<Command> command = m_dialog->takeCommand();
        if (m_dialog->closedByFrame())
            delete m_dialog;
        return command;
    }

    // The dialog while it is loaded, otherwise null.
    Dialog *dialog() const { return m_dialog; }

private:
    QWidget *m_parent;
    Factory m_create;
    QPointer<Dialog> m_dialog;
};

} // namespace pmsbench

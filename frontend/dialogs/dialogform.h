#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace pmsbench {

// One command dialog of the main window, as the window sees it: the dialog's
// public fields, and the dialog itself, created on its first showing and then
// kept, hidden, with what its controls hold. A dialog closed with its close
// box is discarded, so the next showing starts afresh; the fields live here,
// outside the widget, and keep their values.
template <class Dialog>
class DialogForm
{
public:
    using Fields = typename Dialog::Fields;
    using Factory = std::function<Dialog *(Fields &fields, QWidget *parent)>;

    explicit DialogForm(QWidget *parent, Factory create = [](Fields &fields, QWidget *parent) {
        return new Dialog(fields, parent);
    })
        : m_parent(parent)
        , m_create(std::move(create))
    {
    }
    ~DialogForm() { delete m_dialog; }
    DialogForm(const DialogForm &) = delete;
    DialogForm &operator=(const DialogForm &) = delete;

    // Shows the dialog modally; returns when it is hidden. Events keep being
    // handled meanwhile.
    void exec()
    {
        if (!m_dialog)
            m_dialog = m_create(fields, m_parent);
        m_dialog->exec();
        if (m_dialog && m_dialog->closedByFrame())
            delete m_dialog;
    }

    // The dialog while it is loaded, otherwise null.
    Dialog *dialog() const { return m_dialog; }

    Fields fields;

private:
    QWidget *m_parent;
    Factory m_create;
    QPointer<Dialog> m_dialog;
};

} // namespace pmsbench

#pragma once

#include "window/dialogs/commanddialog.h"

class QLineEdit;

namespace pmsbench {

// dnd and phonebar: a room and a switch, do-not-disturb on or off, the
// telephone barred or unbarred. The two differ only in their captions.
class OnOffDialog : public CommandDialog
{
    Q_OBJECT

public:
    enum class Kind { DoNotDisturb, PhoneBarring };

    OnOffDialog(Kind kind, QWidget *parent = nullptr);

private:
    void confirm(bool on);

    Kind m_kind;
    QLineEdit *m_room;
};

} // namespace pmsbench

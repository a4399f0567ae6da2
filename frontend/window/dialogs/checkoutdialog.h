#pragma once

#include "window/dialogs/commanddialog.h"

class QCheckBox;
class QLineEdit;

namespace pmsbench {

// checkout: room number and sharing of a check-out. Its caption is the
// check-in dialog's, "Guest Check in".
class CheckoutDialog : public CommandDialog
{
    Q_OBJECT

public:
    explicit CheckoutDialog(QWidget *parent = nullptr);

private:
    void confirm();

    QLineEdit *m_room;
    QCheckBox *m_sharing;
};

} // namespace pmsbench

#pragma once

#include "commanddialog.h"

class QCheckBox;
class QLineEdit;

namespace pmsbench {

// checkout: room number and sharing of a check-out. Its caption is the
// check-in dialog's, "Guest Check in".
class CheckoutDialog : public CommandDialog
{
    Q_OBJECT

public:
    struct Fields
    {
        bool checkout = false; // confirmed
        QString roomno;
        bool guestsharer = false;
    };

    explicit CheckoutDialog(Fields &fields, QWidget *parent = nullptr);

private:
    void confirm();

    Fields &m_fields;
    QLineEdit *m_room;
    QCheckBox *m_sharing;
};

} // namespace pmsbench

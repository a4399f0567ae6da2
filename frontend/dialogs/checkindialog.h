#pragma once

#include "commanddialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace pmsbench {

// checkin: room number, guest name, language and sharing of a check-in.
class CheckinDialog : public CommandDialog
{
    Q_OBJECT

public:
    struct Fields
    {
        bool checkin = false; // confirmed
        QString roomno;
        QString guestname;
        QString guestlanguage; // the language code
        bool guestsharer = false;
    };

    explicit CheckinDialog(Fields &fields, QWidget *parent = nullptr);

private:
    void confirm();

    Fields &m_fields;
    QLineEdit *m_room;
    QLineEdit *m_guestName;
    QComboBox *m_language;
    QCheckBox *m_sharing;
};

} // namespace pmsbench

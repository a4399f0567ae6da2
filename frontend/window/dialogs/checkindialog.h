#pragma once

#include "window/dialogs/commanddialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace pmsbench {

// checkin: room number, guest name, language and sharing of a check-in.
class CheckinDialog : public CommandDialog
{
    Q_OBJECT

public:
    explicit CheckinDialog(QWidget *parent = nullptr);

private:
    void confirm();

    QLineEdit *m_room;
    QLineEdit *m_guestName;
    QComboBox *m_language;
    QCheckBox *m_sharing;
};

} // namespace pmsbench

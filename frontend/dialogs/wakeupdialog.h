#pragma once

#include "commanddialog.h"

#include <QDate>
#include <QTime>

class QDateEdit;
class QLineEdit;
class QTimeEdit;

namespace pmsbench {

// WakeupCall and WakeupCancel: room, date and time of a wake-up call to set
// or to cancel. The two differ only in their captions.
class WakeupDialog : public CommandDialog
{
    Q_OBJECT

public:
    enum class Kind { Call, Cancel };

    // The picked date and time are kept as values; the command that sends
    // them writes their six digits.
    struct Fields
    {
        QDate wakeupdate;
        QTime wakeuptime;
        QString roomno;
        bool setwakeup = false; // confirmed
    };

    WakeupDialog(Kind kind, Fields &fields, QWidget *parent = nullptr);

private:
    void confirm();

    Fields &m_fields;
    QLineEdit *m_room;
    QDateEdit *m_date;
    QTimeEdit *m_time;
};

} // namespace pmsbench

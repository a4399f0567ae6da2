#pragma once

#include "window/dialogs/commanddialog.h"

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

    WakeupDialog(Kind kind, QWidget *parent = nullptr);

private:
    void confirm();

    Kind m_kind;
    QLineEdit *m_room;
    QDateEdit *m_date;
    QTimeEdit *m_time;
};

} // namespace pmsbench

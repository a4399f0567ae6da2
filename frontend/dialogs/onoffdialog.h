#pragma once

#include "commanddialog.h"

class QLineEdit;

namespace pmsbench {

// dnd and phonebar: a room and a switch, do-not-disturb on or off, the
// telephone barred or unbarred. The two differ only in their captions.
class OnOffDialog : public CommandDialog
{
    Q_OBJECT

public:
    enum class Kind { DoNotDisturb, PhoneBarring };

    struct Fields
    {
        bool checkout = false; // confirmed
        qint16 bar = 0;        // 1 on (bar the telephone), 0 off
        QString roomno;
    };

    OnOffDialog(Kind kind, Fields &fields, QWidget *parent = nullptr);

private:
    void confirm(qint16 bar);

    Fields &m_fields;
    QLineEdit *m_room;
};

} // namespace pmsbench

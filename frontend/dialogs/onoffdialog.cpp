/*
 * Builds the dialog that asks for a room and one of two opposite states, and hands the choice back
 * through fields that the caller owns. Either switch button runs confirm(), which fills the fields
 * and hides the dialog. Cancel only hides it, so the fields stay as the caller left them.
 */
#include "onoffdialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace pmsbench {

OnOffDialog::OnOffDialog(Kind kind, Fields &fields, QWidget *parent)
    : CommandDialog(kind == Kind::DoNotDisturb ? QStringLiteral("dnd") : QStringLiteral("phonebar"),
                    kind == Kind::DoNotDisturb ? QStringLiteral("Setting DND for a room")
                                               : QStringLiteral("Barring phone in room"),
                    QSize(4680, 3195), parent)
    , m_fields(fields)
{
    const bool dnd = kind == Kind::DoNotDisturb;
    addLabel("Label1", QStringLiteral("Room Number"), QRect(240, 240, 1215, 255));
    m_room = addTextBox("Text1", QRect(1440, 240, 1095, 285));
    connect(addButton("Command3", dnd ? QStringLiteral("DND = On") : QStringLiteral("Bar"),
                      QRect(120, 2400, 1215, 495)),
            &QPushButton::clicked, this, [this] { confirm(1); });
    connect(addButton("Command1", dnd ? QStringLiteral("DND = Off") : QStringLiteral("Unbar"),
                      QRect(1560, 2400, 1215, 495)),
            &QPushButton::clicked, this, [this] { confirm(0); });
    addCancelButton(QRect(3000, 2400, 1215, 495));
    fitFont();
}

void OnOffDialog::confirm(qint16 bar)
{
    // Set for both buttons and never reset here, so the caller must clear it before each showing.
    m_fields.checkout = true;
    m_fields.bar = bar;
    m_fields.roomno = m_room->text();
    hide();
}

} // namespace pmsbench

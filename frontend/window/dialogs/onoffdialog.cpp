#include "window/dialogs/onoffdialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace pmsbench {

OnOffDialog::OnOffDialog(Kind kind, QWidget *parent)
    : CommandDialog(
        QLatin1String(kind == Kind::DoNotDisturb ? names::dialog::DoNotDisturb : names::dialog::PhoneBarring),
        kind == Kind::DoNotDisturb ? QStringLiteral("Setting DND for a room") : QStringLiteral("Barring phone in room"),
        QSize(4680, 3195), parent)
    , m_kind(kind)
{
    const bool dnd = kind == Kind::DoNotDisturb;
    addLabel("Label1", QStringLiteral("Room Number"), QRect(240, 240, 1215, 255));
    m_room = addTextBox(names::dialog::Room, QRect(1440, 240, 1095, 285));
    connect(addButton(names::dialog::SwitchOn, dnd ? QStringLiteral("DND = On") : QStringLiteral("Bar"),
                      QRect(120, 2400, 1215, 495)),
            &QPushButton::clicked, this, [this] { confirm(true); });
    connect(addButton(names::dialog::Confirm, dnd ? QStringLiteral("DND = Off") : QStringLiteral("Unbar"),
                      QRect(1560, 2400, 1215, 495)),
            &QPushButton::clicked, this, [this] { confirm(false); });
    addCancelButton(QRect(3000, 2400, 1215, 495));
}

void OnOffDialog::confirm(bool on)
{
    if (m_kind == Kind::DoNotDisturb)
        confirmWith(command::DoNotDisturb{m_room->text(), on});
    else
        confirmWith(command::PhoneBarring{m_room->text(), on});
}

} // namespace pmsbench

#include "window/dialogs/checkindialog.h"

#include "commands/commands.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace pmsbench {

CheckinDialog::CheckinDialog(QWidget *parent)
    : CommandDialog(QLatin1String(names::dialog::CheckIn), QStringLiteral("Guest Check in"), QSize(4680, 3195), parent)
{
    addLabel("Label1", QStringLiteral("Room Number"), QRect(240, 240, 1215, 255));
    m_room = addTextBox(names::dialog::Room, QRect(1440, 240, 1095, 285));
    addLabel("Label2", QStringLiteral("Guestname"), QRect(240, 720, 1095, 255));
    m_guestName = addTextBox(names::dialog::GuestName, QRect(1440, 720, 3015, 285));
    addLabel("Label3", QStringLiteral("Guest Language"), QRect(240, 1200, 1335, 255));

    m_language = place(new QComboBox(this), names::dialog::Language, QRect(1440, 1200, 3015, 315));
    m_language->setEditable(true);
    // The list stays as it is and the text is exactly what was picked or typed.
    m_language->setInsertPolicy(QComboBox::NoInsert);
    m_language->setCompleter(nullptr);

    m_language->addItems({QStringLiteral("EA American English"), QStringLiteral("FR French"),
                          QStringLiteral("GE German"), QStringLiteral("IT Italian"), QStringLiteral("JP Japanese"),
                          QStringLiteral("SP Spanish")});
    m_language->setEditText(QStringLiteral("EA  American English"));

    addLabel("Label4", QStringLiteral("Sharing"), QRect(240, 1680, 975, 255));
    m_sharing
        = place(new QCheckBox(QStringLiteral("Check1"), this), names::dialog::Sharing, QRect(1440, 1680, 255, 255));

    connect(addButton(names::dialog::Confirm, QStringLiteral("Check in"), QRect(1560, 2400, 1215, 495)),
            &QPushButton::clicked, this, &CheckinDialog::confirm);
    addCancelButton(QRect(3000, 2400, 1215, 495));
}

void CheckinDialog::confirm()
{
    confirmWith(command::CheckIn{m_room->text(), m_guestName->text(), languageCode(m_language->currentText()),
                                 m_sharing->checkState() != Qt::Unchecked});
}

} // namespace pmsbench

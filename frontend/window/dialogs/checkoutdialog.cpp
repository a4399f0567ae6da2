#include "window/dialogs/checkoutdialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace pmsbench {

CheckoutDialog::CheckoutDialog(QWidget *parent)
    : CommandDialog(QLatin1String(names::dialog::CheckOut), QLatin1String(names::dialog::CheckOutCaption),
                    QSize(4680, 3195), parent)
{
    addLabel("Label1", QStringLiteral("Room Number"), QRect(240, 240, 1215, 255));
    m_room = addTextBox(names::dialog::Room, QRect(1440, 240, 1095, 285));
    addLabel("Label4", QStringLiteral("Sharing"), QRect(240, 600, 975, 255));
    m_sharing
        = place(new QCheckBox(QStringLiteral("Check1"), this), names::dialog::Sharing, QRect(1440, 600, 255, 255));

    connect(addButton(names::dialog::Confirm, QStringLiteral("Checkout"), QRect(1560, 2400, 1215, 495)),
            &QPushButton::clicked, this, &CheckoutDialog::confirm);
    addCancelButton(QRect(3000, 2400, 1215, 495));
}

void CheckoutDialog::confirm()
{
    confirmWith(command::CheckOut{m_room->text(), m_sharing->checkState() != Qt::Unchecked});
}

} // namespace pmsbench

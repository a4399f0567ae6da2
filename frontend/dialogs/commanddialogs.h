#pragma once

#include "checkindialog.h"
#include "checkoutdialog.h"
#include "dialogform.h"
#include "onoffdialog.h"
#include "wakeupdialog.h"

namespace pmsbench {

// The six dialogs of the window's command buttons.
struct CommandDialogs
{
    explicit CommandDialogs(QWidget *window);

    DialogForm<CheckinDialog> checkin;
    DialogForm<CheckoutDialog> checkout;
    DialogForm<WakeupDialog> wakeupCall;
    DialogForm<WakeupDialog> wakeupCancel;
    DialogForm<OnOffDialog> dnd;
    DialogForm<OnOffDialog> phonebar;
};

} // namespace pmsbench

#pragma once

#include "window/dialogs/checkindialog.h"
#include "window/dialogs/checkoutdialog.h"
#include "window/dialogs/dialogform.h"
#include "window/dialogs/onoffdialog.h"
#include "window/dialogs/wakeupdialog.h"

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

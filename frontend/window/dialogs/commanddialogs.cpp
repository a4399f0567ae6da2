#include "window/dialogs/commanddialogs.h"

namespace pmsbench {

namespace {

template <class Dialog, class Kind>
auto create(Kind kind)
{
    return [kind](QWidget *parent) { return new Dialog(kind, parent); };
}

} // namespace

CommandDialogs::CommandDialogs(QWidget *window)
    : checkin(window)
    , checkout(window)
    , wakeupCall(window, create<WakeupDialog>(WakeupDialog::Kind::Call))
    , wakeupCancel(window, create<WakeupDialog>(WakeupDialog::Kind::Cancel))
    , dnd(window, create<OnOffDialog>(OnOffDialog::Kind::DoNotDisturb))
    , phonebar(window, create<OnOffDialog>(OnOffDialog::Kind::PhoneBarring))
{ }

} // namespace pmsbench

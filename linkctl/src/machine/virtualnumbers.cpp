#include "machine/linkmachine.h"

// Virtual numbers: the interface's answer (VA) to a number the hotel gave a
// guest in GI or GC, with the guest's PIN. It is answered with nothing; the
// rules judge its fields, and whatever it holds is shown.
namespace vantrel::standard {

void LinkMachine::onVirtualNumberAnswer(Actions &actions, const Inbound &record)
{
    const RecordFields &f = record.fields;
    m_hotel->takeVirtualNumberAnswer(f);
    notify(actions, VirtualNumberAnswer{f.text(u"RN"), f.text(u"EN"), f.text(u"AS"), f.text(u"CT"), f.text(u"GP")});
}

} // namespace vantrel::standard

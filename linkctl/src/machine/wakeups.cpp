#include "machine/linkmachine.h"

#include "standard/readers.h"

// The wake-ups: the interface asks for one (WR), cancels it (WC) or answers
// it (WA); the hotel keeps those that wait.
namespace vantrel::standard {

void LinkMachine::onWakeup(Actions &actions, const Inbound &record)
{
    raise(actions, decodeWakeup(record.fields));
    m_hotel->trackWakeups(record.fields);
}

} // namespace vantrel::standard

#include "machine/linkmachine.h"

#include "standard/readers.h"

// The room's equipment: the interface tells a room's status (RE). What the
// bench sets of a room goes out as the hotel's own records.
namespace vantrel::standard {

void LinkMachine::onRoomStatus(Actions &actions, const Inbound &record)
{
    raise(actions, decodeRoomStatus(record.fields));
}

} // namespace vantrel::standard

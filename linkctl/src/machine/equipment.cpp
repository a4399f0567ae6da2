#include "machine/linkmachine.h"

#include "standard/readers.h"

// The room's equipment: the interface tells a room's status (RE). What the
// bench sets of a room goes out as the hotel's own records.
namespace vantrel::standard {

// A maid status (RS 1 to 6, or one a site defines) is the room status
// line; a guest-service status and whatever else the RE carries are shown
// as what they mean. An RE with none of them still says what it had.
void LinkMachine::onRoomStatus(Actions &actions, const Inbound &record)
{
    const RecordFields &f = record.fields;
    const QString status = f.text(u"RS");
    const QString service = status == u"8" ? QStringLiteral("doNotDisturb")
        : status == u"9"                   ? QStringLiteral("makeUpRoom")
        : status == u"10"                  ? QStringLiteral("off")
                                           : QString();
    if (f.has(u"RS") && service.isEmpty())
        raise(actions, inbound::RoomStatus{f.text(u"RN"), status});
    if (!service.isEmpty())
        notify(actions, GuestService{f.text(u"RN"), service, f.text(u"ID")});
    RoomReport report{f.text(u"RN"), f.text(u"PU"), f.text(u"ID"), f.text(u"PP"), f.text(u"CT"), f.text(u"VM"), {}};
    for (const auto &[id, value] : f) {
        const FieldId field(id);
        const bool read = field == u"RN" || field == u"RS" || field == u"PU" || field == u"ID" || field == u"PP"
            || field == u"CT" || field == u"VM";
        if (!read)
            report.fields.append(id.toString() + value.toString());
    }
    const bool more = !report.persons.isEmpty() || !report.printer.isEmpty() || !report.printText.isEmpty()
        || !report.voiceMail.isEmpty() || !report.fields.isEmpty();
    // The user alone belongs to the status it set.
    if (more || !f.has(u"RS"))
        notify(actions, std::move(report));
}

} // namespace vantrel::standard

#pragma once

#include "classic/decoder.h"
#include "standard/recordfields.h"

#include <QString>

#include <optional>
#include <variant>

// The readers of what the interface tells: its postings, wake-ups and room
// statuses, as events of the classic mode's kinds; strictly, since nothing is
// booked that the interface did not write.
namespace vantrel::standard {

// The largest amount of money a TA may carry, in hundredths: 15 digits.
constexpr qint64 MaxAmount = 999'999'999'999'999;

// What a received posting means, and why it could not be taken, in a few
// words for the interface's CT.
struct Posting
{
    inbound::Event event;
    QString shortReason;
};

// Each posting of the standard mode: the numbers read strictly, in the order
// the classic mode reads them; a P# that is there must be digits, whatever
// the kind, since the answer carries it back.
Posting decodePosting(const RecordFields &f);
// The amount of money in TA (or another field of money), in hundredths
// ("150" is 1.50, "-150" is -1.50) and within MaxAmount, or why it cannot be
// taken.
std::variant<qint64, Posting> amountField(const RecordFields &f, FieldId id = u"TA");

// A posting request (PR) with no G#, no TA and something to look for (PI, or
// a key card's track $2) is an inquiry: who may be charged. Anything else is
// a posting.
bool isInquiry(const RecordFields &f);
// A posting request charged to the guest's room (PM ROOM, in any case): it
// rests on an inquiry. Other payments go to an account of their own.
bool isRoomCharge(const RecordFields &f);
// The money of a posting request: TA, and what its parts (S1-S9, T1-T9,
// D1-D9, TP, SC) add up to where it has any; or why one does not read.
struct RequestAmounts
{
    qint64 total = 0;
    std::optional<qint64> parts;
};
std::variant<RequestAmounts, Posting> requestAmounts(const RecordFields &f);
// A WR, WC or WA; a WC without a time is the room's every wake-up, cancelled
// with an invalid time.
inbound::Event decodeWakeup(const RecordFields &f);
inline bool cancelsEveryWakeup(const RecordFields &f)
{
    return f.type == u"WC" && f.text(u"DA").isEmpty() && f.text(u"TI").isEmpty();
}

} // namespace vantrel::standard

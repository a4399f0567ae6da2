#pragma once

#include "classic/decoder.h"
#include "standard/recordfields.h"

#include <QString>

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
// The amount of money in TA, in hundredths ("150" is 1.50, "-150" is
// -1.50) and within MaxAmount, or why it cannot be taken.
std::variant<qint64, Posting> amountField(const RecordFields &f);
// A WR, WC or WA; a WC without a time is the room's every wake-up, cancelled
// with an invalid time.
inbound::Event decodeWakeup(const RecordFields &f);
inline bool cancelsEveryWakeup(const RecordFields &f)
{
    return f.type == u"WC" && f.text(u"DA").isEmpty() && f.text(u"TI").isEmpty();
}

} // namespace vantrel::standard

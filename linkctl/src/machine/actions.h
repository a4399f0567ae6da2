#pragma once

#include "classic/decoder.h"
#include "hotel/hotel.h"
#include "rules/conformance.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <variant>
#include <vector>

// What the link machine asks of its host, in the order it must happen.
namespace vantrel::standard {

// What the operator should see that the classic mode has no event for. The
// host turns them into log lines.
struct LinkDeclared // the link is up with this declaration
{
    QString interfaceName; // IF of the LD
    QString version; // V# of the LD
    QStringList recordTypes; // in the order they were declared
};
struct RecordHeld // the link is not up: the record waits
{
    QString record;
    qsizetype heldCount = 0; // records waiting, this one included
};
struct RecordRefused // the record was not sent and will not be
{
    QString record;
    QString reason;
};
struct HeldReleased // the link came up: the held records leave now
{
    qsizetype count = 0;
};
struct ResyncSent // a database resync went out whole, its DE last
{
    qsizetype guests = 0;
};
struct DeclarationRefused // an LR beyond what a link may declare was not taken
{
    QString type; // RI of the LR
    QString reason;
};
struct HandshakeTimedOut
{ }; // the connection is closed for want of a handshake
struct InterfaceGone // the connection is gone; records held stay held
{
    qsizetype heldCount = 0;
};
struct ConnectionReplaced // a new connection took the place of the one before it, which is closed
{ };
struct GuestRequest // the interface asked about a guest (XM, XR) or read a message (XD)
{
    QString type; // XM, XR or XD
    QString room; // RN as the interface sent it
    QString message; // MI as the interface sent it, or empty
    QString status; // OK, or the AS of the answer that refused it
    QString reason; // empty for OK
};
// The guest-service status the interface set (RE with RS 8, 9 or 10).
struct GuestService
{
    QString room;
    QString service; // "doNotDisturb" (RS 8), "makeUpRoom" (RS 9) or "off" (RS 10)
    QString user; // ID, or empty
};
// What else an RE from the interface tells of a room, besides a maid status
// (which is a RoomStatus event): each as sent, empty where it is not.
struct RoomReport
{
    QString room;
    QString persons; // PU
    QString user; // ID
    QString printer; // PP
    QString printText; // CT
    QString voiceMail; // VM: Y/N, or uurr (unread, read)
    QStringList fields; // any other field, as sent
};
// What the bench made of the cryptogram in the interface's LD (CG).
struct Authentication
{
    enum Outcome {
        Authentic, // it decrypted, with the key set, to the DA and TI of our last LS
        NotAuthentic, // it did not, or RT or CG was missing: the host turns the link off
        NotChecked, // a CG came, but no key is set
    } outcome
        = Authentic;
    QString reason; // NotAuthentic: why
};
// A point-of-sale's inquiry (PR with PI or $2) and how the hotel answered it.
struct PostingInquiry
{
    QString workstation; // WS
    QString inquiry; // PI as sent, or the key card's track when there is no PI
    qsizetype matches = 0; // guests listed in the PL
    QString status; // OK with a PL, or the AS of the PA that refused it
    QString reason;
};
// A point-of-sale's posting (PR with TA) and how the hotel answered it.
struct PostingRequest
{
    QString workstation; // WS
    QString room; // RN as sent
    QString reservation; // G# as sent
    QString payment; // PM as sent
    qint64 amount = 0; // TA in hundredths, 0 where it does not read
    QString status; // the AS of the PA; "ignored" for a posting the hotel does not answer
    QString reason;
};
// A remote check-out the interface asked for (XC) and how the hotel answered it.
struct RemoteCheckout
{
    QString room; // RN as sent
    QString reservation; // G# as sent
    qint64 balance = 0; // BA in hundredths, 0 where it does not read
    QString status; // the AS of the XC answer
    QString reason; // its CT
};
// A key encoder's answer to a key request (KA), or the key it read (KZ).
struct KeyAnswer
{
    QString type; // KA or KZ
    QString request; // what a KA answers ("KR N", "KD", "KM"), empty where nothing waited for it
    QString room; // RN of the request a KA answers, or of the KZ
    QString reservation; // G#, as the encoder or the request gave it
    QString encoder; // KC
    QString station; // WS
    QString status; // AS as sent, or empty
    QString text; // CT as sent
    QStringList card; // what else it told of the card, as sent ($2, $3; GD, DT, GN... of a KZ)
};
// A locator the interface set (LO), cleared (LF) or asked for (LP).
struct LocatorRequest
{
    QString type; // LO, LF or LP
    QString room; // the guest's room, or RN as sent where no guest was found
    QString reservation; // G# as sent
    QString status; // OK, or what it came to (NG, NM, UR)
    QString text; // the locator's CT, or the reason
    QString until; // LT, HHMM, where a locator holds
};
// The interface's answer to a virtual number the hotel gave (VA), each
// field as sent, empty where it is not.
struct VirtualNumberAnswer
{
    QString room; // RN
    QString number; // EN
    QString status; // AS
    QString text; // CT
    QString pin; // GP, the guest's PIN
};
// A guest checked in without a virtual number: the range had none free.
struct VirtualNumberNotGiven
{
    QString room;
    QString reason;
};
// The link configuration the interface asked for in its LD (RT) went out.
struct LinkConfigured
{
    QString record; // the LC
};
// A conformance warning about the interface is a notice too (Warning).
using Notice = std::variant<LinkDeclared, RecordHeld, RecordRefused, HeldReleased, ResyncSent, DeclarationRefused,
                            HandshakeTimedOut, InterfaceGone, ConnectionReplaced, GuestRequest, GuestService,
                            RoomReport, Warning, Authentication, PostingInquiry, PostingRequest, RemoteCheckout,
                            KeyAnswer, LocatorRequest, VirtualNumberAnswer, VirtualNumberNotGiven, LinkConfigured>;

// A record to send, as text; the host frames and encodes it.
struct Send
{
    QString record;
    // Part of a database resync (DS, its GI, DE). A resync is whole or it is
    // nothing to the interface, so the host never drops one of these alone:
    // it feeds them to the peer as fast as the peer takes them, and tells
    // resyncHandedOver() when the DE has gone, which is when the ResyncSent
    // that follows it is true. Whatever comes after them waits its turn.
    bool resync = false;
};
// An event for the host to raise as in the classic mode: LinkStart when the
// link is up, LinkEnd when the interface ends it, Dropped for the wire trace.
struct Raise
{
    inbound::Event event;
};
// The host closes the connection (after sending what came before), then
// calls disconnected().
struct Close
{ };

// The interface changed a hotel that other links share (a message read
// turns a lamp off): each of them tells of it as well, where declared.
struct TellSharers
{
    QList<HotelRecord> records;
};

// A bill is ready to go out (see LinkMachine::nextBillRecord): the host
// takes its records one at a time as the peer takes them, in this place
// among the sends, and whatever is sent after it waits its turn.
struct BillWaits
{ };

using Action = std::variant<Send, Raise, Notice, Close, TellSharers, BillWaits>;
using Actions = std::vector<Action>;

} // namespace vantrel::standard

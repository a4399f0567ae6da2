#pragma once

#include "classic/decoder.h"
#include "standard/conformance.h"
#include "wire/wirecodec.h"

#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

// The standard link mode: the bench as a PMS that a standard FIAS interface
// can hold a link with. A pure state machine: every input returns the actions
// it causes, in the order they must happen; the caller owns the socket and
// the clock and passes the local time in.
//
// The link: on a connection we send LS; the interface describes itself (LD,
// then one LR per record type with its field identifiers) and sends LA; we
// answer LA and the link is up. Records the operator makes before that are
// held and leave, in order, when it is up. Once up, only declared record
// types leave, with only their declared fields.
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
struct GuestRequest // the interface asked about a guest (XM, XR) or read a message (XD)
{
    QString type; // XM, XR or XD
    QString room; // RN as the interface sent it
    QString message; // MI as the interface sent it, or empty
    QString status; // OK, or the AS of the answer that refused it
    QString reason; // empty for OK
};
// A conformance warning about the interface is a notice too (Warning).
using Notice = std::variant<LinkDeclared, RecordHeld, RecordRefused, HeldReleased, ResyncSent, DeclarationRefused,
                            HandshakeTimedOut, InterfaceGone, GuestRequest, Warning>;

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

// What the interfaces are told of a change of the hotel: one record as the
// command built it, completed per link from what that link declared.
struct HotelRecord
{
    QString record; // as the operator's command or the hotel built it
    bool hotelMade = false; // the hotel's own record: the guest's G# goes out wherever declared
    QString reservation; // G# of the guest the record is about, or empty
    QStringList details; // fields of the guest the record lacks (GN, GL, GS of a room change)
};
// The interface changed a hotel that other links share (a message read
// turns a lamp off): each of them tells of it as well, where declared.
struct TellSharers
{
    QList<HotelRecord> records;
};

using Action = std::variant<Send, Raise, Notice, Close, TellSharers>;
using Actions = std::vector<Action>;

// What the interface declared on this link.
struct RecordDeclaration
{
    QString type; // RI of the LR
    QStringList fieldIds; // FL of the LR, cut into two-character identifiers
};
class Declaration
{
public:
    Declaration() = default;
    Declaration(QString interfaceName, QString version)
        : interfaceName(std::move(interfaceName))
        , version(std::move(version))
    { }

    QString interfaceName; // IF of the LD
    QString version; // V# of the LD

    // In the order declared; a type declared again keeps its place and takes
    // its latest fields.
    const QList<RecordDeclaration> &records() const { return m_records; }
    // Without a single LR (the interface skipped its description, or sent
    // an LD alone) every record type goes out as the operator built it.
    bool limitsRecords() const { return !m_records.isEmpty(); }
    // Looked up by type in constant time, however many types there are.
    const RecordDeclaration *find(const QString &type) const;
    // Field identifiers over every declared type.
    qsizetype fieldCount() const { return m_fieldCount; }
    void declare(RecordDeclaration record);

private:
    QList<RecordDeclaration> m_records;
    QHash<QString, qsizetype> m_index; // type -> its place in m_records
    qsizetype m_fieldCount = 0;
};

// The hotel as the operator's commands and the interface's postings made
// it, for the run.
struct FolioItem // a posting the hotel answered OK
{
    QString kind; // "charge", "minibar", "pulses" or "duration"
    double amount = 0; // the money of its TA, 0 without one
    qint64 units = 0; // articles (M#), pulses (MP) or seconds (DU); 0 for a charge by value
    QString postingNo; // P# as the interface wrote it, or empty
    QDateTime at; // the posting's DA/TI
};
struct Message // a message the hotel keeps for a guest
{
    qint64 id = 0; // MI, unique for the run
    QString text; // MT
    QDateTime at; // when it was left (DA/TI of the XL)
    bool read = false; // the interface reported it read (XD)
};
struct Guest
{
    QString room;
    QString name;
    QString language;
    bool share = false;
    qint64 reservation = 0; // G#, unique for the run
    bool noPost = false; // postings to this guest are answered NP
    QList<FolioItem> folio; // in the order booked
    QList<Message> messages; // waiting or read, in the order left; deleted ones are gone

    // The money on the folio: the sum of its amounts.
    double balance() const;
    // Messages left and not yet read.
    qsizetype messagesWaiting() const;
};
struct Wakeup
{
    QString room;
    QDateTime at; // as the record's DA/TI read, without zone
};
struct RoomEquipment // what the hotel last set for a room's telephone
{
    int classOfService = 0; // CS: 0 barred ... 3 unrestricted
    bool doNotDisturb = false; // DN
    bool messageLamp = false; // ML
};
// What one command did to the hotel: nothing, and why; or the records that
// tell of it, in the order they leave (a room's lamp follows its message).
struct HotelChange
{
    QString refused;
    QList<HotelRecord> records;
};

// What the operator sets of a room's telephone; what is not given stays.
struct EquipmentChange
{
    std::optional<int> classOfService; // 0 barred ... 3 unrestricted
    std::optional<bool> doNotDisturb;
    std::optional<bool> messageLamp;
};

struct Hotel
{
    // In check-in order; a room with a sharer has two. Checked in, out and
    // moved through the functions below, which keep the rooms' index in
    // step; whoever fills or changes the list otherwise calls reindex().
    QList<Guest> guests;
    qint64 lastReservation = 0;
    qint64 lastMessage = 0; // MI of the last message left
    QHash<QString, RoomEquipment> equipment; // by room; a room never set has none
    QList<Wakeup> wakeups; // asked for and neither cancelled nor answered
    QDate businessDate; // moves on by a day at the end of each night audit
    bool auditRunning = false; // between NS and NE: postings are answered NA

    bool hasGuestIn(const QString &room) const;
    bool hasWakeup(const QString &room, const QDateTime &at) const;
    qsizetype wakeupsOf(const QString &room) const;
    // The guest in a room, by index into guests, or -1: the main guest (the
    // first checked in), or for a sharer the latest one who shares.
    qsizetype guestIn(const QString &room, bool sharer = false) const;
    // The guest a request of the interface names: by its G# where it gives
    // one (and then in its room, where it gives one too), else the room's
    // main guest; -1 for nobody.
    qsizetype guestFor(const QString &room, QStringView reservation) const;
    // Whether a guest in the room has a message not yet read: the lamp's state.
    bool messageWaitsIn(const QString &room) const;

    void checkIn(Guest guest);
    void checkOut(qsizetype guest);
    void moveGuest(qsizetype guest, const QString &room);
    void reindex();

    // The operator's commands. Each changes the hotel at once, whatever
    // link is up or declared what, and says what the interfaces are told;
    // or changes nothing and says why.
    //
    // A record as the record builders make it: GI checks a guest in with the
    // next G#; GO, GC need a guest in the room (RO of a room change); WR, WC
    // keep the wake-ups; RE sets the room's telephone as given.
    HotelChange operatorRecord(const QString &record);
    // The guest in from (with share: its latest sharer) moves to room to,
    // with its folio, messages and (when nobody stays behind) wake-ups.
    HotelChange roomChange(const QString &from, const QString &to, bool share);
    // The main guest of the room takes a new name, and language where given.
    HotelChange nameChange(const QString &room, const QString &name, const std::optional<QString> &language);
    // One RE with what is given; no guest needed.
    HotelChange setEquipment(const QString &room, const EquipmentChange &change);
    // A message for the room's main guest: XL, then the lamp when it is the
    // first one waiting. id is the MI, unique among the guest's messages.
    HotelChange leaveMessage(const QString &room, qint64 id, const QString &text, const QDateTime &now);
    // The message goes (XD), and the lamp when no other one waits.
    HotelChange deleteMessage(const QString &room, qint64 id, const QDateTime &now);
    // The night audit: NS, then NE and the next business date.
    HotelChange auditStart(const QDateTime &now);
    HotelChange auditEnd(const QDateTime &now);
    // The no-post flag of the guests in a room; empty, or why not.
    QString setNoPost(const QString &room, bool on);

    // What the interface did to the hotel. The wake-ups it asked for (WR),
    // cancelled (WC) or answered (WA).
    void trackWakeups(const RecordFields &record);
    // The message lamp of a room follows whether a message waits there: an
    // RE when it has to change, into records.
    void syncLamp(QList<HotelRecord> &records, const QString &room);

private:
    HotelChange take(const QString &record, bool hotelMade);
    void moveGuestWithWakeups(QList<HotelRecord> &records, qsizetype guest, const QString &to);
    QString guestProblem(const QString &room, bool sharer) const;

    // The guests of each room, by their places in guests, in check-in order:
    // a posting asks for its room's guest, and a hotel of thousands of
    // guests takes thousands of postings. It covers the first m_indexed
    // guests; the lookups scan the list while it does not cover them all.
    QHash<QString, QList<qsizetype>> m_rooms;
    qsizetype m_indexed = 0;
    bool indexed() const { return m_indexed == guests.size(); }
};

// How the operator has the bench answer postings, over what the hotel
// itself would answer.
struct AnswerMode
{
    QString postings; // the status every posting answer carries, or empty: as the hotel decides
    qint64 postingsLeft = 0; // of that status's answers; 0: until set back
    qint64 delaySeconds = 0; // answers leave this much later than the posting came
    bool silent = false; // no answer at all
};

struct Posting;

class LinkMachine
{
public:
    // Received records are bounded by the framer; this bounds what the
    // operator can make us hold while no interface takes it.
    static constexpr qsizetype MaxHeld = 10000;
    // Answers held back by the operator's delay: an interface that floods
    // postings during a long delay gets no more than this many waiting.
    static constexpr qsizetype MaxDelayed = 10000;
    // A connection gets this long to complete the handshake, so that nobody
    // holds the only place by connecting and staying silent.
    static constexpr qint64 HandshakeSeconds = 60;
    // What one link may declare. A real interface declares a few dozen
    // record types of the well under a hundred that FIAS knows, each with
    // fewer than about 60 field identifiers; the bounds leave room for any of
    // them several times over, and keep what a broken or hostile interface
    // can make us hold during its handshake to a few hundred kilobytes
    // (without them, 1,000 LRs of 32,000 identifiers each cost gigabytes).
    static constexpr qsizetype MaxRecordTypes = 256; // distinct RI per link
    static constexpr qsizetype MaxFieldsPerType = 128; // identifiers in one LR
    static constexpr qsizetype MaxDeclaredFields = 4096; // identifiers over all types of a link

    // Received bytes are decoded with codec.
    explicit LinkMachine(WireCodec codec = {});
    // The code page of what is received from now on.
    void setCodec(WireCodec codec) { m_codec = std::move(codec); }
    // An up link that hears nothing from the interface for seconds (0: no
    // limit) is warned about once per silence; with close, the bench also
    // ends it (LE, then close).
    void setSilenceLimit(qint64 seconds, bool close)
    {
        m_silenceSeconds = std::max<qint64>(seconds, 0);
        m_closeSilent = close;
    }
    // How far the interface's clock may be from ours before it is a warning.
    void setClockTolerance(qint64 minutes) { m_rules.setClockTolerance(minutes); }

    // A connection was accepted: LS goes out.
    Actions connected(const QDateTime &now);
    // One received frame, STX and ETX included, in the wire's code page.
    Actions received(QByteArrayView frame, const QDateTime &now);
    // A record of the operator's command, as the record builders make it.
    // The hotel changes now (see Hotel::operatorRecord); the record leaves
    // on this link now or, while the link is not up, when it is. GI, GO and
    // GC carry the guest's G# when the interface declared G# for them; the
    // record keeps only the declared fields, and RN always. A command the
    // hotel refuses (a check-out of an empty room) changes nothing.
    Actions operatorRecord(const QString &record);
    // What a command did to the hotel, told on this link: each record
    // leaves when the link is up, kept to what the interface declared.
    // Several links on one hotel each take the same change, and there a link
    // that is up passes over, without a word, a record type its interface
    // did not declare (onlyDeclared): another link carries it.
    Actions deliver(const HotelChange &change, bool onlyDeclared = false);
    // Whether the link carries a record type now or may carry it once up.
    bool mayCarry(const QString &type) const;
    // The operator's database resync: as a DR from the interface. One
    // resync at a time: another one, asked for before the host has handed
    // over the last one's DE, is refused (the one going out already carries
    // the whole hotel, and what changes meanwhile follows it).
    Actions resync(const QDateTime &now);
    // The operator's commands of the hotel (see Hotel): the hotel changes
    // at once and the records go out on this link as deliver() sends them.
    // The result is empty, or why the command changes nothing.
    QString auditStart(const QDateTime &now, Actions &actions);
    QString auditEnd(const QDateTime &now, Actions &actions);
    QString setNoPost(const QString &room, bool on) { return m_hotel->setNoPost(room, on); }
    QString roomChange(const QString &from, const QString &to, bool share, Actions &actions);
    QString nameChange(const QString &room, const QString &name, const std::optional<QString> &language,
                       Actions &actions);
    QString setEquipment(const QString &room, const EquipmentChange &change, Actions &actions);
    QString leaveMessage(const QString &room, qint64 id, const QString &text, const QDateTime &now, Actions &actions);
    QString deleteMessage(const QString &room, qint64 id, const QDateTime &now, Actions &actions);
    // The answers to postings, as the operator wants them from now on.
    void setAnswerMode(const AnswerMode &mode) { m_answerMode = mode; }
    const AnswerMode &answerMode() const { return m_answerMode; }
    // The business date the hotel starts from (the host's local date).
    void setBusinessDate(const QDate &date) { m_hotel->businessDate = date; }
    // Starts from a hotel kept from an earlier run, in place of this one's
    // (and of every link's that shares it).
    void restoreHotel(Hotel hotel)
    {
        *m_hotel = std::move(hotel);
        m_hotel->reindex();
    }
    // The hotel this link tells of and takes postings for. A machine has one
    // of its own; the links of one host share one.
    const std::shared_ptr<Hotel> &sharedHotel() const { return m_hotel; }
    void shareHotel(std::shared_ptr<Hotel> hotel) { m_hotel = std::move(hotel); }
    // Answers held back by a delay, not yet due.
    qsizetype delayedCount() const { return qsizetype(m_delayed.size()); }

    // The host has handed the resync's DE to the peer, or given the resync up.
    void resyncHandedOver() { m_resyncGoingOut = false; }
    // The clock moved on: a handshake that takes too long closes the
    // connection, delayed answers that are due leave, in order, and a link
    // silent past the silence limit is warned about (and ended).
    Actions tick(const QDateTime &now);
    // The connection is gone, whoever closed it: the link is down and its
    // declaration forgotten; held records and the hotel stay.
    Actions disconnected();
    // The bench ends the link: LE, then close.
    Actions endLink(const QDateTime &now);
    // The bench drops the connection without a word: close. The interface
    // broke no rule by it.
    Actions dropLink();

    bool isConnected() const { return m_state != State::Idle; }
    bool isUp() const { return m_state == State::Up; }
    bool isResyncGoingOut() const { return m_resyncGoingOut; }
    const Declaration &declaration() const { return m_declaration; }
    const Hotel &hotel() const { return *m_hotel; }
    qsizetype heldCount() const { return qsizetype(m_held.size()); }
    // Conformance warnings of the run, per rule.
    const std::array<qsizetype, RuleCount> &warningCounts() const { return m_rules.counts(); }

private:
    enum class State {
        Idle, // no connection
        Handshake, // LS sent, waiting for the interface's LA
        Up,
        Closing, // Close asked for, waiting for disconnected()
    };

    void linkUp(Actions &actions);
    // Tells the rules what the bench sent, and adds their warnings.
    Actions judged(Actions actions, const QDateTime &now);
    QString delivered(const HotelChange &change, Actions &actions);
    bool sendOperatorRecord(Actions &actions, const HotelRecord &record);
    void guestRequest(Actions &actions, const RecordFields &f, const QDateTime &now);
    void sendAnswerRecord(Actions &actions, const QString &type, const QStringList &fields, const QDateTime &now);
    void sendResync(Actions &actions, const QDateTime &now);
    void answerPosting(Actions &actions, const RecordFields &f, const Posting &posting, const QDateTime &now);
    void sendAnswer(Actions &actions, QString record, const QDateTime &now);
    void declareRecord(Actions &actions, const QString &type, const QString &fieldList);
    bool declares(const QString &type, const QString &fieldId) const;
    QString declaredOnly(const QString &type, QStringList fields) const;

    WireCodec m_codec;
    State m_state = State::Idle;
    QDateTime m_connectedAt;
    QDateTime m_lastHeard; // the interface's last record, or the connection
    qint64 m_silenceSeconds = 0;
    bool m_closeSilent = false;
    bool m_silenceWarned = false; // this silence has had its warning
    bool m_described = false; // an LD or LR came on this link
    bool m_resyncGoingOut = false; // a resync's DE has not been handed over yet
    Declaration m_declaration;
    QList<HotelRecord> m_held; // a QList takes no memory while empty, as it is on a link that is up
    std::shared_ptr<Hotel> m_hotel = std::make_shared<Hotel>();
    AnswerMode m_answerMode;
    struct Delayed
    {
        QDateTime due;
        QString record;
    };
    QList<Delayed> m_delayed; // in the order they leave
    Conformance m_rules;
    Warnings m_warnings; // found while the current input is handled
};

} // namespace vantrel::standard

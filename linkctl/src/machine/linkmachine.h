#pragma once

#include "hotel/hotel.h"
#include "machine/actions.h"
#include "rules/conformance.h"
#include "standard/declaration.h"
#include "wire/wirecodec.h"

#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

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

// One record of a bill going out.
struct BillRecord
{
    QString record; // an XI, or the XB that ends the bill
    std::optional<GuestRequest> done; // with the XB: what the bill was, for the log
};

class LinkMachine
{
public:
    // Received records are bounded by the framer; this bounds what the
    // operator can make us hold while no interface takes it.
    static constexpr qsizetype MaxHeld = 10000;
    // Answers held back by the operator's delay: an interface that floods
    // postings during a long delay gets no more than this many waiting.
    static constexpr qsizetype MaxDelayed = 10000;
    // And no more text than the socket's send queue holds (8 MiB): an
    // answer echoes what the interface wrote, a room of 60 KB for one.
    static constexpr qsizetype MaxDelayedCharacters = 8 * 1024 * 1024;
    // A connection gets this long to complete the handshake, so that nobody
    // holds the only place by connecting and staying silent.
    static constexpr qint64 HandshakeSeconds = 60;
    // The bench's LE waits this long for the interface's before it closes.
    static constexpr qint64 EndAnswerSeconds = 2;
    // What one link may declare. A real interface declares a few dozen
    // record types of the well under a hundred that FIAS knows, each with
    // fewer than about 60 field identifiers; the bounds leave room for any of
    // them several times over, and keep what a broken or hostile interface
    // can make us hold during its handshake to a few hundred kilobytes
    // (without them, 1,000 LRs of 32,000 identifiers each cost gigabytes).
    static constexpr qsizetype MaxRecordTypes = 256; // distinct RI per link
    static constexpr qsizetype MaxFieldsPerType = 128; // identifiers in one LR
    static constexpr qsizetype MaxDeclaredFields = 4096; // identifiers over all types of a link
    // Bills asked for and not yet gone out on one link. An interface asks
    // for a bill as a guest looks at it; more than this many at once is a
    // loop, and each could hold a folio of its own.
    static constexpr qsizetype MaxBills = 16;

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

    // A connection was accepted: LS goes out. One that comes while another
    // is connected takes its place, as at a PMS: the one before it is
    // forgotten as if it had gone, and the interface broke no rule by it.
    Actions connected(const QDateTime &now);
    // One received frame, STX and ETX included, in the wire's code page.
    Actions received(QByteArrayView frame, const QDateTime &now);
    // What a change of the hotel (see Hotel: the operator's commands change
    // it first) does on this link: each record leaves when the link is up,
    // kept to what the interface declared. GI, GO and GC carry the guest's
    // G# when the interface declared G# for them; the record keeps only the
    // declared fields, and RN always. Several links on one hotel each take
    // the same change, and there a link that is up passes over, without a
    // word, a record type its interface did not declare (onlyDeclared):
    // another link carries it.
    Actions deliver(const HotelChange &change, bool onlyDeclared = false);
    // Whether the link carries a record type now or may carry it once up.
    bool mayCarry(const QString &type) const;
    // The operator's database resync: as a DR from the interface. One
    // resync at a time: another one, asked for before the host has handed
    // over the last one's DE, is refused (the one going out already carries
    // the whole hotel, and what changes meanwhile follows it).
    Actions resync(const QDateTime &now);
    // The answers to postings, as the operator wants them from now on.
    void setAnswerMode(const AnswerMode &mode) { m_answerMode = mode; }
    const AnswerMode &answerMode() const { return m_answerMode; }
    // The hotel can no longer keep what it books (its file cannot be
    // written): postings are answered RY with reason from now on, and not
    // booked, since the interface posts them again.
    void refusePostings(const QString &reason) { m_postingsRefused = reason; }
    // A PA of OK whose booking the hotel could not keep after all, as the
    // RY it becomes with the reason refusePostings() gave.
    QString refusedAnswer(const QString &answer) const;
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
    // A bill goes out a record at a time, built as the host asks for the
    // next one after a BillWaits: the folio as it stood at the XR, an XI per
    // item, then the XB with the balance of exactly those items, after
    // which the host calls billHandedOver(). A bill that cannot go whole is
    // refused in its XB (AS UR, BA0) before any XI.
    BillRecord nextBillRecord(const QDateTime &now);
    // The host has handed the bill's XB to the peer: the next bill is next.
    void billHandedOver()
    {
        if (!m_bills.isEmpty())
            m_bills.removeFirst();
    }
    // The host cannot hand the bill over whole (the connection is gone): the
    // bill is dropped, and what left of it is told; lastLeft false when the
    // last XI it took could not be handed over.
    GuestRequest billCut(const QString &why, bool lastLeft = true);
    // The clock moved on: a handshake that takes too long closes the
    // connection, delayed answers that are due leave, in order, and a link
    // silent past the silence limit is warned about (and ended).
    Actions tick(const QDateTime &now);
    // The bench read nothing for a while (a stall, or reading paused by the
    // host): what the interface sent meanwhile is only heard now, so its
    // silence counts from now.
    void readingResumed(const QDateTime &now) { m_lastHeard = now; }
    // The connection is gone, whoever closed it: the link is down and its
    // declaration forgotten; held records and the hotel stay.
    Actions disconnected();
    // The bench ends the link: LE, then close once the interface's LE
    // answers it, or EndAnswerSeconds later (tick) without it.
    Actions endLink(const QDateTime &now);
    // The bench drops the connection without a word: close. The interface
    // broke no rule by it.
    Actions dropLink();
    // The serial line under the link found the interface breaking one of
    // its rules: the warning, as any other.
    Actions lineFault(Rule rule, const QString &detail, const QString &record);

    bool isConnected() const { return m_state != State::Idle; }
    bool isUp() const { return m_state == State::Up; }
    // The bench's LE waits for the interface's.
    bool isEnding() const { return m_state == State::Ending; }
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
        Ending, // our LE sent, waiting for the interface's
        Closing, // Close asked for, waiting for disconnected()
    };

    // A received record, as its handler takes it.
    struct Inbound
    {
        const RecordFields &fields;
        const QDateTime &now;
        bool handshake; // the link is not up yet
    };
    using Handler = void (LinkMachine::*)(Actions &actions, const Inbound &record);
    // One row of the table of the records the interface may send.
    struct Route
    {
        const char16_t *type;
        Handler handler;
        bool duringHandshake; // taken before the link is up, else dropped then
    };
    static const Route *routeOf(QStringView type);

    // The handlers of received records, one file per family of records.
    // link.cpp
    void onLinkStart(Actions &actions, const Inbound &record); // LS
    void onLinkAlive(Actions &actions, const Inbound &record); // LA
    void onLinkDescription(Actions &actions, const Inbound &record); // LD
    void onLinkRecord(Actions &actions, const Inbound &record); // LR
    void onLinkEnd(Actions &actions, const Inbound &record); // LE
    // swap.cpp
    void onResyncRequest(Actions &actions, const Inbound &record); // DR
    // postings.cpp
    void onPosting(Actions &actions, const Inbound &record); // PS
    // equipment.cpp
    void onRoomStatus(Actions &actions, const Inbound &record); // RE
    // wakeups.cpp
    void onWakeup(Actions &actions, const Inbound &record); // WR, WC, WA
    // messages.cpp
    void onMessageLeft(Actions &actions, const Inbound &record); // XL
    void onMessageRequest(Actions &actions, const Inbound &record); // XM
    void onMessageRead(Actions &actions, const Inbound &record); // XD
    // bill.cpp
    void onBillRequest(Actions &actions, const Inbound &record); // XR

    static void notify(Actions &actions, Notice notice);
    static void raise(Actions &actions, inbound::Event event);
    static void send(Actions &actions, QString record);

    // link.cpp
    void linkUp(Actions &actions);
    void declareRecord(Actions &actions, const QString &type, const QString &fieldList);
    // swap.cpp
    void sendResync(Actions &actions, const QDateTime &now);
    void sendVacantRooms(Actions &actions);
    // postings.cpp
    void answerPosting(Actions &actions, const RecordFields &f, const Posting &posting, const QDateTime &now);
    // answers.cpp
    struct Delayed;
    void sendAnswer(Actions &actions, QString record, const QDateTime &now);
    // Whether another answer may wait for the delay, or needs not.
    bool answerFits() const;
    void answerInTurn(Actions &actions, Delayed answer, const QDateTime &now);
    void release(Actions &actions, Delayed answer);
    void sendAnswerRecord(Actions &actions, const QString &type, const QStringList &fields, const QDateTime &now);
    // The interface's requests about a guest (XM, XR, XD), answered in
    // answerType, or told only where that is null.
    Guest *requestedGuest(Actions &actions, const Inbound &request, const char *answerType);
    void requestTold(Actions &actions, const RecordFields &request, const QString &status, const QString &reason);
    void requestFailed(Actions &actions, const Inbound &request, const char *answerType, const char *status,
                       const QString &reason);
    static QStringList guestFields(const Guest &guest);
    // messages.cpp
    void lampFollows(Actions &actions, const QString &room);
    // linkmachine.cpp
    // What belonged to the connection that has gone: delayed answers and bills.
    void forgetConnection();
    // Tells the rules what the bench sent, and adds their warnings.
    Actions judged(Actions actions, const QDateTime &now);
    bool sendOperatorRecord(Actions &actions, const HotelRecord &record);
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
    bool m_startAnswered = false; // an LS of the interface's has had our LS on this connection
    bool m_endingUp = false; // the link was up when our LE went
    QDateTime m_endDue; // when our LE stops waiting for the interface's
    bool m_resyncGoingOut = false; // a resync's DE has not been handed over yet
    Declaration m_declaration;
    QList<HotelRecord> m_held; // a QList takes no memory while empty, as it is on a link that is up
    std::shared_ptr<Hotel> m_hotel = std::make_shared<Hotel>();
    AnswerMode m_answerMode;
    QString m_postingsRefused; // refusePostings()
    struct Delayed
    {
        QDateTime due;
        QString record;
        bool bill = false; // the next bill of m_bills, in place of a record
    };
    QList<Delayed> m_delayed; // in the order they leave
    qsizetype m_delayedCharacters = 0; // of the records in m_delayed
    // A bill asked for (bill.cpp): the guest's folio as it stood, which the
    // hotel shares until it changes, and how far it has gone out.
    struct Bill
    {
        QStringList about; // RN and G# of the guest
        QString room; // RN as the interface sent it
        QList<FolioItem> items;
        qint64 balance = 0; // of the items, in hundredths
        QDateTime asked; // the XR's time, which its XB carries
        qsizetype sent = 0; // XI handed over so far
    };
    QList<Bill> m_bills; // in the order asked for
    Conformance m_rules;
    Warnings m_warnings; // found while the current input is handled
};

} // namespace vantrel::standard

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
#include <variant>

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

// What the bench tells an interface that asks for it with request bits (RT)
// in its LD, in its LC: each bit asks for one field, PH always goes.
struct LinkConfiguration
{
    QString hotelId = QStringLiteral("1"); // PH
    QStringList paymentMethods = {QStringLiteral("ROOM"), QStringLiteral("CASH")}; // RP, RT bit 1
    // A1 (bit 4), A2 (bit 16), A3 (bit 32): the PMS's version, its interface
    // program's and its FIAS driver's; empty: the bench's own version.
    QString pmsVersion = {};
    QString programVersion = {};
    QString driverVersion = {};
    // A0 (bit 128): the EFT and DLS time-outs in seconds. The bench takes no
    // card payments; these are the values a PMS is set up with by default.
    qint64 eftTimeoutSeconds = 60;
    qint64 dlsTimeoutSeconds = 10;

    // The most payment methods, and characters in a value: far beyond a
    // real PMS's, and an LC stays a short record.
    static constexpr qsizetype MaxPaymentMethods = 32;
    static constexpr qsizetype MaxValue = 40;
    static constexpr qsizetype MaxHotelId = 20; // PH is ANS 20
    // Why it cannot go into an LC (a value empty, too long, or holding "|",
    // "," in a list, or a control character), or empty.
    QString problem() const;
    // The operator's settings: what is empty keeps its default; versions
    // are A1, A2 and A3 in turn, at most three. Or why they cannot be.
    static std::variant<LinkConfiguration, QString> of(const QString &hotelId, const QStringList &paymentMethods,
                                                      const QStringList &versions);
    // The LC for an LD's RT, as it reads (digits, up to four).
    QString record(qint64 requestBits) const;
};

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
    // The guests an inquiry lists at most: MX is one digit, so no interface
    // asks for more than 9, and without MX the hotel lists as many.
    static constexpr qsizetype MaxInquiryMatches = 9;
    // A record's general limit: a PL lists the matches that fit it whole.
    static constexpr qsizetype MaxRecordCharacters = 2000;
    // Key requests (KR, KD, KM) waiting for their KA. A desk asks for a few
    // keys at a time and an encoder answers each in seconds; this many
    // waiting means the encoder has stopped answering, and the oldest is
    // forgotten for the next, with its key-answer-missing if it had none.
    static constexpr qsizetype MaxKeyRequests = 100;
    // How long a key request waits for its KA before that is a warning: the
    // standard names no time for it, and 30 s for every other answer.
    static constexpr qint64 KeyAnswerSeconds = 30;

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
    // What an LC tells the interface that asks for it.
    void setLinkConfiguration(LinkConfiguration configuration) { m_linkConfiguration = std::move(configuration); }
    // How far the interface's clock may be from ours before it is a warning.
    void setClockTolerance(qint64 minutes) { m_rules.setClockTolerance(minutes); }
    // The interface's AES-128 key (16 bytes), or none (empty). With a key
    // the link comes up only after an LD whose RT and CG prove that the
    // interface holds it; else no LC and no LA go out, and the host turns
    // the link off (Authentication NotAuthentic, then Close). Without one,
    // a CG is read and told as not checked.
    void setAuthKey(QByteArray key) { m_authKey = std::move(key); }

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
        // The virtual numbers are the run's setting, not the file's.
        hotel.virtualNumbers = m_hotel->virtualNumbers;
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
    // postinquiry.cpp
    void onPostingRequest(Actions &actions, const Inbound &record); // PR
    // checkout.cpp
    void onRemoteCheckout(Actions &actions, const Inbound &record); // XC
    // keys.cpp
    void onKeyAnswer(Actions &actions, const Inbound &record); // KA
    void onKeyRead(Actions &actions, const Inbound &record); // KZ
    // locators.cpp
    void onLocator(Actions &actions, const Inbound &record); // LO, LF, LP
    // virtualnumbers.cpp
    void onVirtualNumberAnswer(Actions &actions, const Inbound &record); // VA

    static void notify(Actions &actions, Notice notice);
    static void raise(Actions &actions, inbound::Event event);
    static void send(Actions &actions, QString record);

    // link.cpp
    void sendStart(Actions &actions, const QDateTime &now);
    // An LD decides whether the interface is authentic; the handshake's end
    // (before LC and LA) acts on it: false when the link goes off.
    void judgeCryptogram(Actions &actions, const Inbound &description);
    bool authentic(Actions &actions);
    void linkUp(Actions &actions);
    void declareRecord(Actions &actions, const QString &type, const QString &fieldList);
    // linkconfig.cpp: the LC, before the LA that brings the link up, where the LD asked for it.
    void sendLinkConfiguration(Actions &actions);
    // swap.cpp
    void sendResync(Actions &actions, const QDateTime &now);
    void sendVacantRooms(Actions &actions);
    // postings.cpp
    void answerPosting(Actions &actions, const RecordFields &f, const Posting &posting, const QDateTime &now);
    // The status the operator set for posting answers (answer postings), in
    // place of the hotel's, for an answer that goes.
    void operatorAnswer(QString &status, QString &reason);
    // postinquiry.cpp
    void answerInquiry(Actions &actions, const Inbound &request);
    void answerPostingRequest(Actions &actions, const Inbound &request);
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
    // keys.cpp
    // A key request that left: it waits for its KA.
    void keyRequestSent(const RecordFields &request, const QDateTime &now);
    // Key requests unanswered past KeyAnswerSeconds.
    void keyAnswersDue(const QDateTime &now);
    // Whether a received record reads whole: none of its mandatory fields
    // missing, its AS a status, and none of the problems the handler found.
    // What is wrong is one field-format warning, and put into problems.
    bool readsWhole(const RecordFields &record, std::initializer_list<QStringView> mandatory, QStringList &problems);
    // linkmachine.cpp
    // What belonged to the connection that has gone: delayed answers and bills.
    void forgetConnection();
    // Tells the rules what the bench sent, and adds their warnings.
    Actions judged(Actions actions, const QDateTime &now);
    // The warnings found so far, as notices after actions.
    void tellWarnings(Actions &actions);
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
    QByteArray m_authKey; // setAuthKey(); empty: no authentication
    QString m_lastStart; // DA and TI of the LS we sent last: what a CG must hold
    QString m_authProblem; // with a key: why the interface is not authentic yet, empty once it is
    QString m_authRecord; // the LD it was judged by
    QDateTime m_endDue; // when our LE stops waiting for the interface's
    bool m_resyncGoingOut = false; // a resync's DE has not been handed over yet
    Declaration m_declaration;
    std::optional<QString> m_requestBits; // RT of this connection's LD, as sent; none: no LC
    LinkConfiguration m_linkConfiguration;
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
    struct KeyRequest
    {
        QString record; // as sent
        QDateTime sent; // invalid until the next tick, where the record left with no time (deliver)
        bool late = false; // its key-answer-missing has been given
    };
    QList<KeyRequest> m_keyRequests; // oldest first
    Conformance m_rules;
    Warnings m_warnings; // found while the current input is handled
};

} // namespace vantrel::standard

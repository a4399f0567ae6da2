#pragma once

#include <vantrel/linkerror.h>
#include <vantrel/vantrelctl2_export.h>

#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

namespace standard {
struct Hotel;
}

// How the control holds the link. Classic: the link as this bench has always
// held it. Standard: as a PMS that a standard FIAS interface can hold a link
// with all day: the PMS starts the link, the interface declares its records,
// operator records wait for the link and keep to the declaration, postings
// are answered, a database resync is served, and the bench keeps its port
// for the run, taking the next interface whenever one has gone.
enum class LinkMode { Classic, Standard };

// What the interface declared on the current link (standard mode).
struct DeclaredRecord
{
    QString type; // record type
    QStringList fieldIds; // its two-character field identifiers, in the declared order
};
struct LinkDeclaration
{
    bool up = false; // the link is up
    QString interfaceName; // IF of the link description
    QString version; // V# of the link description
    QList<DeclaredRecord> records; // empty: nothing declared, every record type goes out
};

// The hotel behind the standard link, as the operator sees it.
struct HotelGuest
{
    QString room;
    QString name;
    QString language;
    qint64 reservation = 0; // G#
    bool share = false;
    bool noPost = false; // postings are answered NP
    qsizetype wakeups = 0; // pending wake-ups of the room
    qsizetype messagesWaiting = 0; // messages left for the guest and not yet read
    double balance = 0; // the money on the guest's folio
    qsizetype folioItems = 0; // postings on the folio
    qsizetype keys = 0; // key cards made for the room (the encoder answered OK)
    QString locator = {}; // where the guest can be found, or empty
    QTime locatorUntil = {}; // and until when
    QStringList data = {}; // the guest's data as the records carry it ("GA270103", "GV2"), in the fields' order
    QString virtualNumber = {}; // EN the hotel gave the guest, or empty
    QString virtualPin = {}; // GP the interface answered for it (VA), or empty
};
struct HotelState
{
    QDate businessDate;
    bool auditRunning = false;
    QList<HotelGuest> guests; // in check-in order
};
// What the operator sets of a room's telephone (standard mode); what is
// not given stays as it is.
struct RoomEquipmentChange
{
    std::optional<int> classOfService; // CS, 0 barred ... 3 unrestricted
    std::optional<bool> doNotDisturb; // DN
    std::optional<bool> messageLamp; // ML
};
// What the operator asks of a key encoder (standard mode): the encoder
// (KC) and the PMS workstation (WS) the key records name.
struct KeyRequest
{
    enum Kind {
        New, // the first key KT N, which cancels the room's keys, the rest KT D
        Duplicate, // every key KT D: the room's keys stay valid
        OneShot, // every key KT O, valid once
    } kind
        = New;
    int count = 1;
    QString encoder;
    QString station;
    bool sharer = false; // the keys of the room's sharer, under its own G#, not the main guest's
};
// How postings are answered (standard mode), over what the hotel decides.
struct PostingAnswers
{
    QString status; // OK, NG, NP, NA, RY, UR, DM, CO, DN, IA or FX for every answer; empty: as the hotel decides
    qint64 count = 0; // of those answers; 0: until set back
    qint64 delaySeconds = 0; // answers leave this much later, in order
    bool silent = false; // no answer at all
};

// What the bench answers in LC to an interface that asks for it with RT in
// its LD (standard mode); what is empty keeps its default (PH 1, RP
// ROOM,CASH, each version the bench's own).
struct LinkConfigurationSettings
{
    QString hotelId; // PH
    QStringList paymentMethods; // RP
    QStringList versions; // A1, A2, A3: the PMS's, its interface program's, its FIAS driver's
};

// Where the link stands, for a host that shows it.
enum class LinkState {
    Closed, // not listening
    Listening, // waiting for the first interface
    Handshake, // connected, the link is not up yet
    Up, // the link is up (standard mode: the interface's name in linkDeclaration())
    Gone, // the interface has gone (standard mode: listening for the next one)
    Off, // standard mode: the interface was not authentic; every connection is closed until EnableLink()
};

// The PMS side of one FIAS link: listens on a TCP port, accepts one peer at a
// time, frames records STX ... ETX, answers link start, ends the link on link
// end, turns received records into signals and method calls into records.
class VANTRELCTL2_EXPORT VANTREL2 : public QObject
{
    Q_OBJECT

public:
    explicit VANTREL2(QObject *parent = nullptr);
    ~VANTREL2() override;

    // The ten methods, in their interface order. init takes a TCP port, or
    // serial:DEVICE[,BAUD][,LINE] to hold the link on a serial line in
    // place of a port (9600 baud and 8N1 unless given): the line's check
    // bytes and acknowledgements are kept under the records, DTR and RTS are
    // up while it runs, and a device that goes is opened again every second.
    void init(const QString &localport);
    void StopCom();
    void WakeupRequest(const QString &roomnumber, const QString &wkdate, const QString &wktime);
    void WakeupCancel(const QString &roomnumber, const QString &wkdate, const QString &wktime);
    void CheckinClient(const QString &roomno, const QString &guestname, const QString &guestlanguage, bool guestshare);
    void guestchange();
    void CheckoutClient(const QString &roomno, bool guestshare);
    void SetDND(const QString &roomno, bool dnd);
    void SetPhoneBarring(const QString &roomno, const QString &barstatus);
    void SendMessageToPhone(const QString &roomno, const qint32 &messageno, const QString &message);

    // Shows the text of init's empty-port message. By default a modal message
    // box where the program has a QApplication, standard error otherwise.
    using MessageHook = std::function<void(const QString &text)>;
    void setMessageHook(MessageHook hook);

    // Stops handling what the peer sends while the host cannot take more
    // reports (the peer then waits in TCP's flow control); false goes on.
    // Meanwhile the silence limit does not count against the interface.
    void setReadingPaused(bool paused);

    // The local address that init listens on: an IPv4 or IPv6 address, or
    // empty for every address (the default). Throws LinkError for text that
    // is not an address; takes effect at the next init.
    void setListenAddress(const QString &address);

    // The link mode, Classic by default. A change closes the link (after its
    // LE in the standard mode) and stops listening: init starts again.
    void setLinkMode(LinkMode mode);
    LinkMode linkMode() const;
    // The code page of the wire in both modes, ISO-8859-1 by default: UTF-8,
    // CP850, CP437, CP1252 and whatever else the system's converter knows.
    // Throws LinkError for a name that is not known. The classic mode reads
    // records byte by byte: init refuses (LinkError) a code page in which an
    // ASCII byte can stand inside a character, such as CP932 or GB18030.
    void setEncoding(const QString &name);
    QString encoding() const;

    // Every record as it arrives, before it is handled, to one plain
    // callback: its bytes without STX and ETX (valid during the call only)
    // and the code page they are in. It costs a flood far less than
    // RecordReceived, which decodes each record into a QString: for a host
    // that keeps the traffic, such as a recording. An empty function ends it.
    using ReceivedObserver = std::function<void(QByteArrayView record, const QString &encoding)>;
    void observeReceived(ReceivedObserver observer);
    // Every record as it is handed to the peer, to one plain callback in the
    // same way, at once and in the order they go out (RecordSent comes later,
    // from the event loop, and not at all once the loop has ended).
    void observeSent(ReceivedObserver observer);

    // Standard mode: the operator's database resync (every occupied room);
    // nothing in the classic mode. A resync goes out whole, as fast as the
    // interface takes it; records sent meanwhile follow it. One at a time:
    // another is refused (RecordRefused) until the last one's DE has left.
    void Resync();
    // Standard mode: the current link's declaration.
    LinkDeclaration linkDeclaration() const;
    // Standard mode: operator records waiting for the link to come up.
    qsizetype heldRecords() const;

    // Standard mode: spreads a resync out to this many records a second, and
    // reads what the interface sends meanwhile; 0 (the default) sends it as
    // fast as the interface takes it.
    void setResyncPace(int recordsPerSecond);
    // Standard mode: the hotel, and what the operator does to it. Each
    // returns empty, or why it changed nothing.
    HotelState hotel() const;
    // The hotel itself, every guest with its folio and messages, for a host
    // that shows all of it (its type is the core's, hotel/hotel.h).
    const standard::Hotel &hotelData() const;
    // The no-post flag of the guests in a room.
    QString SetNoPost(const QString &roomno, bool noPost);
    // The hotel knows these rooms from now on, besides every room a guest
    // has had: a resync tells of each one with nobody in it (GO with SF).
    QString AddRooms(const QStringList &rooms);
    // Whether the hotel takes remote check-outs (XC) from TV and mobile
    // interfaces; on unless set off. Answered NF while off.
    void SetRemoteCheckout(bool enabled);
    // The virtual numbers the hotel gives its guests, one each at check-in,
    // from the range FROM-TO (see virtualNumberRangeOf); empty, or why the
    // range is none. Without a range no guest gets one.
    QString SetVirtualNumbers(const QString &range);
    // What an LC tells; empty, or why it cannot go into one.
    QString SetLinkConfiguration(const LinkConfigurationSettings &settings);
    // The night audit: NS goes out and postings are answered NA until NE,
    // which moves the business date on by a day. NS and NE go out as the
    // other records do: held for the link, left out when not declared.
    QString StartNightAudit();
    QString EndNightAudit();
    // The hotel's guest changes, room equipment and messages. Each record
    // goes out as the others do (held for the link, kept to what the
    // interface declared) and changes the hotel when it leaves, carrying the
    // guest's G#, name and language then. A guest in from (with guestshare:
    // its sharer) moves to room to, with its folio, messages and wake-ups.
    QString ChangeRoom(const QString &fromroom, const QString &toroom, bool guestshare);
    // A check-in with the guest's data (field ID and value: GA, GD, GF, GT,
    // GV, GG, G+, CS, NP, MR, TV, VR, A0 to A9); a guest without GA and GD
    // stays from the business date for a night, as after CheckinClient.
    QString CheckInGuest(const QString &roomno, const QString &guestname, const QString &guestlanguage, bool guestshare,
                         const QList<QPair<QString, QString>> &guestdata);
    // The main guest of the room takes the data given, told in a GC.
    QString ChangeGuestData(const QString &roomno, const QList<QPair<QString, QString>> &guestdata);
    // The main guest of the room takes a new name; and a new language
    // unless guestlanguage is empty.
    QString ChangeName(const QString &roomno, const QString &guestname, const QString &guestlanguage);
    // One RE with the values given; the room needs no guest.
    QString SetRoomEquipment(const QString &roomno, const RoomEquipmentChange &change);
    // A message kept for the room's main guest (XL with G#, date and time);
    // the message lamp goes on with the first one waiting and off with the
    // last. SendMessageToPhone does the same in this mode, and tells a
    // refusal as RecordRefused.
    QString LeaveMessage(const QString &roomno, qint64 messageno, const QString &message);
    QString DeleteMessage(const QString &roomno, qint64 messageno);
    void setPostingAnswers(const PostingAnswers &answers);
    PostingAnswers postingAnswers() const;
    // Key services: each record goes out as the others do and waits for
    // the encoder's KA (KeyAnswered); the hotel keeps the keys an OK made.
    // count keys for the room's main guest, a KR each with its data.
    QString MakeKeys(const QString &roomno, const KeyRequest &request);
    // KD: the room's keys go.
    QString DeleteKeys(const QString &roomno, const KeyRequest &request);
    // KM for the guest in roomno: its keys move to toroom (unless empty), or
    // hold until departure (YYMMDD, unless empty).
    QString ChangeKeys(const QString &roomno, const QString &toroom, const QString &departure,
                       const KeyRequest &request);
    // KZ: the encoder reads the key in it, and tells of it in a KZ.
    QString ReadKey(const KeyRequest &request);
    // The locator of the room's main guest, until the next until o'clock
    // (23:59 without one), as an interface's LO sets it; and its end.
    QString SetLocator(const QString &roomno, const QString &text, std::optional<QTime> until);
    QString ClearLocator(const QString &roomno);
    // Standard mode: keeps the hotel in the SQLite file path beyond the run
    // and starts from what it holds (a missing file is created). Changes are
    // written as they come, on a thread of the file's own, and a PA of OK
    // leaves only once the file holds its posting. Throws LinkError, leaving
    // the file untouched, for a file that is not a hotel of this bench or
    // was written by a later version of it. progress: a large file's reading
    // so far, guests read of all, every so many guests (on the file's thread,
    // while this waits).
    void keepHotelIn(const QString &path, const std::function<void(qsizetype read, qsizetype all)> &progress = {});
    // Several links of one host on one hotel (standard mode): this link
    // tells of the hotel of other from now on, and the interface's postings
    // and requests go to it, in place of this link's own hotel. The hotel's
    // file, if any, is other's. What an interface changes in the hotel by
    // itself (a message read turns a lamp off) every such link tells of.
    void shareHotelWith(VANTREL2 &other);
    // The other links on this hotel that tell of what the operator's
    // commands given to this link change, until set again: none by default.
    // The hotel changes once; then with others given each of these links
    // and this one passes over a record type its interface did not declare.
    void setHotelAudience(const QList<VANTREL2 *> &others);
    // Writes the hotel's changes to its file now.
    void saveHotel();

    // Standard mode: the conformance rules the interface is judged by, in the
    // order they are listed.
    struct ConformanceRule
    {
        QString id;
        QString meaning;
        QString basis; // the section of the standard it rests on
    };
    static QList<ConformanceRule> conformanceRules();
    // How many minutes the interface's clock may be off before that is a
    // warning (5 unless set).
    void setClockTolerance(int minutes);
    // The conformance warnings of the run so far, as (rule id, count), in
    // the rules' order; rules without a warning are left out.
    QList<QPair<QString, qsizetype>> conformanceCounts() const;
    // Standard mode: an up link that hears nothing from the interface for
    // seconds (0, the default: no limit) raises the warning interface-silent
    // once per silence; with closeSilent the bench also ends the link with
    // LE and listens for the next interface.
    void setSilenceLimit(int seconds, bool closeSilent);

    // Where the link stands; LinkStateChanged tells when that changes.
    LinkState linkState() const;

    // Faults on demand, for testing how an interface copes. Each returns
    // empty, or why it did nothing (no interface is connected).
    // Closes the connection without LE: the bench then does what it does
    // after an interface that went away.
    QString DropLink();
    // Sends LE and closes the connection; in the standard mode once the
    // interface's LE has answered it, or after 2 s without it.
    QString EndLink();
    // Reads nothing and sends nothing for seconds (at most MaxStallSeconds);
    // then what the operator sent meanwhile leaves in order, and what the
    // interface sent meanwhile is read.
    QString StallLink(int seconds);
    static constexpr int MaxStallSeconds = 3600;
    // Sends one frame that is no valid record: an unknown record type with
    // well-formed fields.
    QString SendGarbled();
    // The frame's text that SendGarbled sends.
    static QString garbledRecord();
    // Faults of a serial line: the next count records received are
    // answered NAK (Nak), or get no answer and are not handled (NoAck); the
    // next count transmissions leave with a wrong LRC (BadLrc).
    enum class SerialFault { Nak, NoAck, BadLrc };
    QString InjectSerialFault(SerialFault fault, int count);
    static constexpr int MaxSerialFaultCount = 1000;
    // A serial link's device, line settings and modem lines ("/dev/ttyS0
    // 9600 8N1, DSR high, CTS high", or "..., modem lines not available");
    // empty for a link on TCP.
    QString serialLineState() const;

    // Standard mode, connection authentication: the interface's AES-128 key
    // (16 bytes), or none (empty, the default). With a key the link comes up
    // only after an LD whose RT and CG prove that the interface holds it;
    // one that does not is told (InterfaceNotAuthentic) and gets neither LC
    // nor LA, and the link is off: the connection and every one after it
    // are closed at once, without LS, until EnableLink(). Without a key, a
    // CG is told as not checked. The key is kept, never shown. Throws
    // LinkError for a key of another size.
    void setAuthenticationKey(const QByteArray &key);
    // Lets the interface in again after the link went off: empty, or why
    // nothing changed (the link is not off).
    QString EnableLink();

    // Of a flood of warnings of one rule on one link, this many are for showing.
    static constexpr qsizetype ShownWarningsPerRule = 10;

signals:
    void RoomstatusChange(const QString &roomnumber, const QString &Roomstatus);
    void WakeupRequestFromGuest(const QString &roomnumber, const QDateTime &wakeuptime);
    void WakeupCancelFromGuest(const QString &roomnumber, const QDateTime &wakeuptime);
    void WakeupAnswer(const QString &roomnumber, const QDateTime &wakeuptime, const QString &wksuccess);
    void PhoneChargeByValue(const QString &roomnumber, double charge, const QDateTime &calldate,
                            const QString &dialedDigits, qint32 PostingNo);
    void PhoneChargeByPMS(const QString &roomnumber, const QDateTime &calldate, const QString &dialedDigits,
                          qint32 duration);
    void PhoneChargeByPulses(const QString &roomnumber, qint32 pulses, const QDateTime &calldate,
                             const QString &dialedDigits, qint32 PostingNo);
    void MinibarCharge(const QString &roomnumber, const QString &articleno, qint32 amount, const QDateTime &calldate,
                       const QString &PostingNo);
    void CommunicationStarted();
    void EndOfCommunication();
    void CommunicationStopped();

    // Not one of the link's events: a record that a method did not queue
    // because too much already waits for a peer that does not read. Raised
    // from the event loop, after the method has returned.
    void RecordNotSent(const QString &record, const QString &reason);
    // Not link events either: the traffic, for hosts that show or check it.
    // A record handed to the peer, told from the event loop after the method
    // that sent it has returned; a record as it arrived, before it is handled.
    // Texts without STX and ETX. Raised only while something is connected.
    void RecordSent(const QString &record);
    void RecordReceived(const QString &record);

    // Standard mode only, raised from the event loop like the events above.
    // The link is up with what the interface declared.
    void LinkDeclared(const QString &interfaceName, const QString &version, const QStringList &recordTypes);
    // An operator record waits for the link; count records wait, this one included.
    void RecordHeld(const QString &record, qsizetype count);
    // An operator record is not sent and will not be, for the reason given.
    void RecordRefused(const QString &record, const QString &reason);
    // The link came up: count held records leave now.
    void HeldRecordsReleased(qsizetype count);
    // The interface has gone; the control takes the next one. heldCount records
    // still wait. In this mode it takes the place of CommunicationStopped.
    void InterfaceGone(qsizetype heldCount);
    // A connection did not complete the handshake in time and was closed.
    void HandshakeTimedOut();
    // A record from the interface was not taken, for the reason given (the
    // link is not up, an unknown record type, a posting of no known kind...);
    // record is as it came, without STX and ETX, or empty when there was none.
    void RecordDropped(const QString &record, const QString &reason);
    // A new connection took the link's place: the one before it is closed
    // (no InterfaceGone for it) and the link starts again on the new one.
    void ConnectionReplaced();
    // A database resync has been handed to the interface whole, with this
    // many guests, its DE last.
    void ResyncSent(qsizetype guests);
    // The interface broke a conformance rule: its id, what exactly is wrong,
    // the record (empty when it is not about one), and the how-manieth of
    // the rule on this link; past ShownWarningsPerRule it is only counted.
    void ConformanceWarning(const QString &rule, const QString &detail, const QString &record, qsizetype countOnLink);
    // A database resync stopped before its DE, because the connection ended
    // (or a record of it could not be sent): sent of guests went out.
    void ResyncIncomplete(qsizetype sent, qsizetype guests);
    // The interface declared more than a link may (too many record types or
    // field identifiers): that record type's declaration was not taken.
    void DeclarationRefused(const QString &recordType, const QString &reason);
    // The interface asked the hotel about a guest: XM (a message's text), XR
    // (the bill), or XD (the guest read a message); message is its MI or
    // empty. status is OK, or the status the hotel answered (NG: no such
    // guest, NM: no such message), with the reason.
    void GuestRequestAnswered(const QString &type, const QString &room, const QString &message, const QString &status,
                              const QString &reason);
    // Standard mode: the interface set a room's guest service (RE with RS 8,
    // 9 or 10): service is doNotDisturb, makeUpRoom or off; user its ID.
    void GuestServiceChange(const QString &room, const QString &service, const QString &user);
    // Standard mode: what an RE from the interface told of a room besides a
    // status: persons (PU), user (ID), a text to print (CT) at printer (PP),
    // voice mail (VM: Y/N or uurr counts), and any other field as sent. An RE
    // without RS always tells this, with what it carried.
    void RoomReported(const QString &room, const QString &persons, const QString &user, const QString &printer,
                      const QString &printText, const QString &voiceMail, const QStringList &fields);
    // The standard mode keeps its port for the run; this tells that it lost
    // it and could not listen again, so no interface can connect any more.
    void ListeningFailed(const QString &reason);
    // The hotel (hotel()) may have changed: the link handled a record of the
    // interface, a command of the operator or a tick of its clock. Raised
    // from the event loop, once for all that happened since the last time;
    // it may come when nothing changed.
    void HotelChanged();
    // linkState() has changed. Raised from the event loop, once for a burst.
    void LinkStateChanged();
    // A stall (StallLink) is over: count records that waited leave now.
    void StallEnded(qsizetype count);
    // The hotel could not be written to its file (keepHotelIn): from now on
    // it is kept in memory only, the file keeps the last save, and postings
    // are answered RY.
    void HotelNotSaved(const QString &file, const QString &reason);
    // Standard mode, connection authentication: the interface's CG proved
    // that it holds the key set; or it did not, for the reason given, and
    // the link is off (LinkState::Off); or a CG came with no key set.
    void InterfaceAuthenticated();
    void InterfaceNotAuthentic(const QString &reason);
    void CryptogramNotChecked();
    // A connection came while the link is off and was closed at once.
    void ConnectionClosedLinkOff();
    // Standard mode: a point-of-sale's inquiry (PR with PI, or a key card's
    // track): matches guests listed in a PL, status OK; or the AS of the PA
    // that answered it (NG: nobody matches, UR: it cannot be read).
    void PostingInquiryAnswered(const QString &workstation, const QString &inquiry, qsizetype matches,
                                const QString &status, const QString &reason);
    // Standard mode: a point-of-sale's posting (PR with TA, in hundredths),
    // paid by payment (PM), and the AS of its PA; "ignored" for a room charge
    // no inquiry returned, which gets no answer.
    void PostingRequestAnswered(const QString &workstation, const QString &room, const QString &reservation,
                                const QString &payment, qint64 amount, const QString &status, const QString &reason);
    // Standard mode: a remote check-out (XC) with the balance the guest
    // accepted (hundredths), and the AS and CT of the answer; after OK the
    // guest's GO follows.
    void RemoteCheckoutAnswered(const QString &room, const QString &reservation, qint64 balance, const QString &status,
                                const QString &reason);
    // Standard mode: a key encoder's KA, answering request ("KR N", "KD",
    // "KM"; empty when no request waited for it), or its KZ, the key it
    // read; status and text are its AS and CT, card what else it told
    // ($2, $3; of a KZ: GN, GD, DT...), each field as sent.
    void KeyAnswered(const QString &type, const QString &request, const QString &room, const QString &reservation,
                     const QString &encoder, const QString &station, const QString &status, const QString &text,
                     const QStringList &card);
    // Standard mode: the interface set (LO), cleared (LF) or asked for (LP) a
    // guest's locator: status OK, or NG (no such guest), NM (no locator), UR
    // (the record did not read); text the locator or the reason, until its
    // LT (HHMM).
    void LocatorRequested(const QString &type, const QString &room, const QString &reservation, const QString &status,
                          const QString &text, const QString &until);
    // Standard mode: the interface answered a virtual number (VA), each
    // field as sent.
    void VirtualNumberAnswered(const QString &room, const QString &number, const QString &status, const QString &text,
                               const QString &pin);
    // Standard mode: a guest was checked in without a virtual number.
    void VirtualNumberNotGiven(const QString &room, const QString &reason);
    // Standard mode: the LC the interface asked for went out.
    void LinkConfigurationSent(const QString &record);
    // A serial link: a record was sent transmissions times and never
    // acknowledged; it is given up and the link goes on without it.
    void RecordGivenUp(const QString &record, int transmissions);
    // A serial link: the line is gone (its device failed or closed at the
    // other end, or records were given up in a row); the device is opened
    // again every second, and the link starts again once it opens.
    void SerialLineLost(const QString &device, const QString &reason);

private:
    void sendRecord(const QString &record);
    void onPeerClosed();
    void drain();
    void scheduleDrain();
    void dispatch(QByteArrayView frame, const QDateTime &now);
    void resetLink();

    // The control's state lives behind this pointer, so that it can grow
    // without changing the class's size for hosts built against an older
    // version of the library.
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace vantrel

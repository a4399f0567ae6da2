#pragma once

#include "hotel/virtualnumbers.h"
#include "standard/recordfields.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// The hotel as the operator's commands and the interface's postings made
// it, for the run: a plain value, with what an operator's change does to it
// and which records tell of it.
namespace vantrel::standard {

// Money is kept as the records carry it, in whole hundredths ("150" is
// 1.50), so that sums are exact; one amount is within MaxAmount, as a TA is.
struct FolioItem // a posting the hotel answered OK
{
    QString kind; // "charge", "minibar", "pulses" or "duration"
    qint64 amount = 0; // the money of its TA in hundredths, 0 without one
    qint64 units = 0; // articles (M#), pulses (MP) or seconds (DU); 0 for a charge by value
    std::optional<qint32> postingNo; // P# as it reads, without the zeros it may be written with
    QDateTime at; // the posting's DA/TI
    QString text; // the posting's own CT, or empty: the bill then says what the kind was
};
// What the bill says of an item (XI's BD) and the department it books to (DC).
QString billText(const FolioItem &item);
QString departmentOf(const FolioItem &item);
// Hundredths as money for people: 650 is "6.50".
QString moneyText(qint64 hundredths);
struct Message // a message the hotel keeps for a guest
{
    qint64 id = 0; // MI, unique for the run
    QString text; // MT
    QDateTime at; // when it was left (DA/TI of the XL)
    bool read = false; // the interface reported it read (XD)
};
// The guest's data a check-in and a guest change carry besides the name,
// language and share flag: stay, name parts, VIP, group, profile, class of
// service, no-post, rights and the user fields; and what the key records
// carry of the guest: key options and extra rooms or suites.
inline constexpr QStringView GuestDataFields[]
    = {u"GA", u"GD", u"GF", u"GT", u"GV", u"GG", u"G+", u"CS", u"NP", u"MR", u"TV", u"VR",
       u"A0", u"A1", u"A2", u"A3", u"A4", u"A5", u"A6", u"A7", u"A8", u"A9", u"KO", u"SI"};
// Where a guest can be found, until when (LO, or the operator's). A guest
// has one at a time.
struct Locator
{
    QString text; // CT
    QDateTime until; // the next LT o'clock after it was set
    bool operator==(const Locator &) const = default;
};
struct Guest
{
    QString room;
    QString name;
    QString language;
    bool share = false;
    qint64 reservation = 0; // G#, unique for the run
    bool noPost = false; // postings to this guest are answered NP
    QList<FolioItem> folio; // in the order booked, through book()
    QList<Message> messages; // waiting or read, in the order left; deleted ones are gone
    qint64 balance = 0; // the sum of the folio's amounts, in hundredths, kept by book()
    // The guest's data the records carry, by field ID (GuestDataFields), as
    // given: GA and GD always, the rest where the operator set them.
    QMap<QString, QString> data = {};
    std::optional<Locator> locator = {};
    // The virtual number the hotel gave the guest at check-in (EN), or empty:
    // none, or the range had none free.
    QString virtualNumber = {};
    QString virtualPin = {}; // GP the interface's VA gave for the number, or empty

    // A folio takes this many items at most. A stay of a year with a busy
    // telephone books some tens of thousands; the bound leaves room for a
    // load test many times that, and keeps what an interface that posts
    // without end can make one guest hold to some hundred megabytes.
    static constexpr qsizetype MaxFolioItems = 1'000'000;
    // Why the folio cannot take the item, in a few words for a posting
    // answer's CT, or empty: the folio is full, the amount is beyond what a
    // posting carries, or the balance would be beyond what a bill carries.
    QString bookingProblem(const FolioItem &item) const;
    // Puts the item on the folio, or says why not as bookingProblem.
    QString book(FolioItem item);
    // Messages left and not yet read.
    qsizetype messagesWaiting() const;
    // The locator that holds at now, or none: one past its LT is gone.
    const Locator *locatorAt(const QDateTime &now) const;
};
struct Wakeup
{
    QString room;
    QDateTime at; // as the record's DA/TI read, without zone
};
} // namespace vantrel::standard
// Moved in memory as they are, so that a list closes up after one that goes
// in a single move, as large hotels need.
Q_DECLARE_TYPEINFO(vantrel::standard::Guest, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(vantrel::standard::Wakeup, Q_RELOCATABLE_TYPE);
namespace vantrel::standard {
struct RoomEquipment // what the hotel last set for a room's telephone
{
    int classOfService = 0; // CS: 0 barred ... 3 unrestricted
    bool doNotDisturb = false; // DN
    bool messageLamp = false; // ML
};
// A key card an encoder made for a room: its KA said OK.
struct Key
{
    QString type; // KT: N new, D duplicate, O one-shot
    qint64 reservation = 0; // G# it was made for, 0 where the request carried none
    QString encoder; // KC
    QString station; // WS of the request
    QDateTime made; // when its KA came
    bool operator==(const Key &) const = default;
};
// What the operator asks of a key encoder. An encoder and a workstation
// are named in every key record; a desk names its own.
struct KeyOrder
{
    enum Kind { New, Duplicate, OneShot } kind = New; // new: the first KT N, the rest KT D
    qint32 count = 1;
    QString encoder; // KC
    QString station; // WS
    bool sharer = false; // for the room's last sharer, as "checkout ROOM share" takes
};
// What the interfaces are told of a change of the hotel: one record as the
// command built it, completed per link from what that link declared.
struct HotelRecord
{
    QString record; // as the operator's command or the hotel built it
    bool hotelMade = false; // the hotel's own record: the guest's G# goes out wherever declared
    QString reservation; // G# of the guest the record is about, or empty
    QStringList details; // fields of the guest the record lacks (GN, GL, GS of a room change)
    // Fields of the guest the hotel adds for an interface that declared them
    // only (the stay a check-in did not give): a record as built stays so.
    QStringList whereDeclared = {};
    // A room move's GC as the GO of the room left and the GI of the room
    // moved to, for an interface that takes no GC with RO.
    QStringList withoutMove = {};
};
// What one command did to the hotel: nothing, and why; or the records that
// tell of it, in the order they leave (a room's lamp follows its message).
struct HotelChange
{
    QString refused;
    QList<HotelRecord> records;
    // Why the guest this change checked in got no virtual number (every one
    // of the range is taken), or empty: the guest is checked in all the same.
    QString unnumbered = {};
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
    // Asked for and neither cancelled nor answered, in the order asked: kept
    // through trackWakeups(), which keeps their index in step; whoever fills
    // or changes the list otherwise calls reindex().
    QList<Wakeup> wakeups;
    QDate businessDate; // moves on by a day at the end of each night audit
    bool auditRunning = false; // between NS and NE: postings are answered NA
    // The rooms the hotel knows: every room a guest has had (check-ins,
    // moves, reindex()) and those the operator named (addRooms). A resync
    // tells of each one with nobody in it. They are never forgotten.
    QSet<QString> rooms;
    // Whether guests may check out from their room (XC): a setting of the
    // run, which the hotel's file does not keep.
    bool remoteCheckout = true;
    // The keys made per room, oldest first: what the encoders answered OK
    // and no later KT N, KD or KM has taken away.
    QHash<QString, QList<Key>> keys;
    // A room's guests carry a few cards each; a room of this many has had
    // duplicates without a new key for a long time, and the bound keeps what
    // an encoder that answers OK to a flood can make one room hold small.
    // Past it the oldest goes.
    static constexpr qsizetype MaxKeysPerRoom = 50;
    // What a locator says, as LO's CT carries it at most.
    static constexpr qsizetype MaxLocatorText = 80;
    // The virtual numbers the hotel hands out, one to each guest it checks
    // in (--did-range); none without it. A setting of the run, not of the
    // hotel's file: its guests keep the numbers they have.
    std::optional<VirtualNumberRange> virtualNumbers;

    bool hasGuestIn(QStringView room) const;
    bool hasGuestIn(const QString &room) const { return hasGuestIn(QStringView(room)); }
    bool hasWakeup(const QString &room, const QDateTime &at) const;
    qsizetype wakeupsOf(const QString &room) const;
    // The guest in a room, by index into guests, or -1: the main guest (the
    // first checked in), or for a sharer the latest one who shares.
    qsizetype guestIn(QStringView room, bool sharer = false) const;
    qsizetype guestIn(const QString &room, bool sharer = false) const { return guestIn(QStringView(room), sharer); }
    // The guest a request of the interface names: by its G# where it gives
    // one (and then in its room, where it gives one too), else the room's
    // main guest; -1 for nobody.
    qsizetype guestFor(const QString &room, QStringView reservation) const;
    // Whether a guest in the room has a message not yet read: the lamp's state.
    bool messageWaitsIn(const QString &room) const;
    // The guests an interface's inquiry names, by index, at most most of
    // them: those in the room of that number, then those whose name begins
    // with it, ignoring case; each in check-in order, and once.
    QList<qsizetype> guestsMatching(QStringView text, qsizetype most) const;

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
    // The main guest of the room takes the data given (GuestDataFields by ID).
    HotelChange guestData(const QString &room, const QList<std::pair<QString, QString>> &data);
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
    // The guest leaves by a remote check-out the interface asked for: GO,
    // and the lamp when a message was waiting.
    HotelChange remoteCheckOut(qsizetype guest);
    // The operator's rooms (roomsOfList), known from now on: empty, or why
    // none were taken (the hotel would know more than MaxKnownRooms).
    QString addRooms(const QStringList &list);
    // The rooms known with nobody in them, in the order of their numbers.
    QStringList vacantRooms() const;

    // Key services (keys.cpp). Keys for the room's main guest: KR records
    // with the guest's data, the first KT N where the order is new.
    HotelChange makeKeys(const QString &room, const KeyOrder &order, const QDateTime &now);
    // KD: the room's keys go (those of its main guest's G#, where declared).
    HotelChange deleteKeys(const QString &room, const KeyOrder &order, const QDateTime &now);
    // KM for the guest in room: its keys move to to (RN to, RO room), or
    // hold until departure (YYMMDD), or both.
    HotelChange changeKeys(const QString &room, const QString &to, const QString &departure, const KeyOrder &order,
                           const QDateTime &now);
    // KZ: the encoder reads the key in it.
    HotelChange readKey(const KeyOrder &order, const QDateTime &now);
    // The encoder answered OK to request (a KR, KD or KM as it was sent):
    // the room's keys follow it.
    void keyAnswered(const RecordFields &request, const QDateTime &now);
    // The operator's locator for the room's main guest, until the next
    // until o'clock (23:59 where none is given); empty, or why not.
    QString setLocator(const QString &room, const QString &text, std::optional<QTime> until, const QDateTime &now);
    QString clearLocator(const QString &room);

    // What the interface did to the hotel. The wake-ups it asked for (WR),
    // cancelled (WC) or answered (WA).
    void trackWakeups(const RecordFields &record);
    // The interface's answer to a virtual number (VA): the PIN it gave the
    // guest's number, kept where it names that guest and number with AS OK.
    void takeVirtualNumberAnswer(const RecordFields &record);
    // The message lamp of a room follows whether a message waits there: an
    // RE when it has to change, into records.
    void syncLamp(QList<HotelRecord> &records, const QString &room);

private:
    HotelChange take(const QString &record, bool hotelMade);
    // The guest data of a record into the guest's; a departure before the
    // arrival is refused.
    QString takeData(Guest &guest, const RecordFields &f) const;
    // A stay without arrival starts on the business date (today before one is set).
    QDate stayStart() const;
    QString withRoomShares(const RecordFields &f, const QString &from, const QString &to) const;
    QStringList asCheckOutAndIn(const Guest &moved, const QString &from) const;
    // GS of a room: Y where it holds two or more guests.
    QString shareFlagOf(const QString &room) const;
    void moveGuestWithWakeups(QList<HotelRecord> &records, qsizetype guest, const QString &to);
    // A guest who leaves takes its keys: a KD for each encoder and
    // workstation that made them (keys.cpp).
    void keysOfLeavingGuest(QList<HotelRecord> &records, const QString &room, qint64 reservation) const;
    // Without a copy of the set when the room is known already.
    void knowRoom(const QString &room);
    QString guestProblem(const QString &room, bool sharer) const;
    // The next free number of the range, after the last one given, so that a
    // number a guest gave back rests as long as it can before the next guest
    // gets it (a caller who knew it reaches nobody rather than a stranger);
    // empty when every one is taken.
    QString freeVirtualNumber();

    // The guests of each room, in check-in order: a posting asks for its
    // room's guest, and a hotel of thousands of guests takes thousands of
    // postings. A guest is known here by a serial of its own, given at check-in
    // and rising along guests (m_guestSerials, beside guests), so that a
    // check-out renumbers nobody: a serial's place is found by binary search.
    // The lookups scan the list while the serials do not cover it all.
    QHash<QString, QList<qint64>> m_rooms;
    QList<qint64> m_guestSerials;
    qint64 m_nextGuestSerial = 0;
    QSet<QString> m_numbersInUse; // the guests' virtual numbers, kept by checkIn, checkOut and reindex
    qint64 m_nextNumber = 0; // where freeVirtualNumber() looks first, from the range's start
    // The range found full, until a guest gives a number back: a check-in
    // then costs no look through the whole range.
    std::optional<VirtualNumberRange> m_fullRange;
    bool indexed() const { return m_guestSerials.size() == guests.size(); }
    qsizetype placeOfGuest(qint64 serial) const;
    // The wake-ups likewise, by room and time: an interface may ask for tens
    // of thousands, and each WR, WC and WA looks its wake-up up.
    using WakeupKey = std::pair<QString, QDateTime>;
    QHash<WakeupKey, qint64> m_wakeupSerial;
    QList<qint64> m_wakeupSerials; // beside wakeups
    qint64 m_nextWakeupSerial = 0;
    bool wakeupsIndexed() const { return m_wakeupSerials.size() == wakeups.size(); }
    void reindexWakeups();
    void addWakeup(Wakeup wakeup);
    void removeWakeup(const WakeupKey &key);
};

} // namespace vantrel::standard

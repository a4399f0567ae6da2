#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>
#include <variant>

// The operator's commands as values, the outbound twin of the received
// events: a dialog of the window or a line of the headless host makes one,
// and run() carries it out. Texts are taken as the operator gave them.
namespace pmsbench {

// The port the bench offers until the operator picks another.
inline constexpr char DefaultPort[] = "5010";
// The name of a link that the host has not named otherwise.
inline constexpr char DefaultLinkName[] = "pms";

namespace command {

// Listens on the port; without one, on the port of the last start.
struct Start
{
    std::optional<QString> port;
    bool operator==(const Start &) const = default;
};

// One of the guest's data as the operator named it: the word ("arrival",
// "vip", "a3", ...) and its value, empty for "nopost".
struct GuestWord
{
    QString word;
    QString value;
    bool operator==(const GuestWord &) const = default;
};

struct CheckIn
{
    QString room;
    QString guestname;
    QString language; // the language code: the first two characters of the language text
    bool share = false;
    QList<GuestWord> data = {}; // in the order given (standard mode)
    qint32 keys = 0; // key cards asked for at once (standard mode)
    bool operator==(const CheckIn &) const = default;
};

struct CheckOut
{
    QString room;
    bool share = false;
    bool operator==(const CheckOut &) const = default;
};

struct WakeupCall
{
    QString room;
    QDate date;
    QTime time;
    bool operator==(const WakeupCall &) const = default;
};

struct WakeupCancel
{
    QString room;
    QDate date;
    QTime time;
    bool operator==(const WakeupCancel &) const = default;
};

struct PhoneBarring
{
    QString room;
    bool bar = false; // false unbars
    bool operator==(const PhoneBarring &) const = default;
};

struct DoNotDisturb
{
    QString room;
    bool on = false;
    bool operator==(const DoNotDisturb &) const = default;
};

// Without rooms, the one fixed room-change record. With them (standard
// mode), the hotel's guest in from (with share: its sharer) moves to to.
struct RoomChange
{
    QString from;
    QString to;
    bool share = false;
    bool operator==(const RoomChange &) const = default;
};

// The main guest of a room takes the data given (standard mode).
struct GuestData
{
    QString room;
    QList<GuestWord> data;
    bool operator==(const GuestData &) const = default;
};

// The main guest of a room takes a new name, and language (standard mode).
struct NameChange
{
    QString room;
    QString name;
    QString language; // empty: as it was
    bool operator==(const NameChange &) const = default;
};

// A room's telephone: what is given (standard mode).
struct Equipment
{
    QString room;
    std::optional<int> classOfService; // 0 to 3
    std::optional<bool> doNotDisturb;
    std::optional<bool> messageLamp;
    bool operator==(const Equipment &) const = default;
};

struct Message
{
    QString room;
    qint32 number = 0;
    QString text;
    bool operator==(const Message &) const = default;
};

// A message the hotel keeps goes (standard mode).
struct MessageDelete
{
    QString room;
    qint32 number = 0;
    bool operator==(const MessageDelete &) const = default;
};

// Prints what the interface declared on the link (standard mode).
struct ShowLink
{
    bool operator==(const ShowLink &) const = default;
};

// Sends a database resync: every occupied room (standard mode).
struct Resync
{
    bool operator==(const Resync &) const = default;
};

// The hotel knows these rooms from now on (standard mode): a resync tells
// of each one with nobody in it.
struct Rooms
{
    QString list; // as given: rooms and ranges, "101-120,201-220"
    QStringList rooms; // the rooms it names, in its order
    bool operator==(const Rooms &) const = default;
};

// The no-post flag of the guests in a room (standard mode).
struct NoPost
{
    QString room;
    bool on = false;
    bool operator==(const NoPost &) const = default;
};

// How the bench answers postings (standard mode).
struct Answer
{
    enum What {
        Postings, // every answer carries status, for count answers (0: until set back); empty status: as the hotel
                  // decides
        Delay, // answers leave seconds later
        None, // no answers
        Normal, // undoes all three
    } what
        = Normal;
    QString status;
    qint64 count = 0;
    qint64 seconds = 0;
    std::optional<QString> link; // Delay: only this link's answers; none: every link's
    bool operator==(const Answer &) const = default;
};
// The longest delay of an answer: an hour is well past any interface's timeout.
inline constexpr qint64 MaxAnswerDelaySeconds = 3600;

// A fault on demand, on the named link or on every link.
struct Fault
{
    enum What {
        Drop, // the connection closes without LE
        End, // LE, then the connection closes
        Stall, // nothing is read or sent for seconds, then everything goes on
        Garble, // one frame that is no valid record
    } what
        = Drop;
    std::optional<QString> link;
    qint64 seconds = 0; // Stall
    bool operator==(const Fault &) const = default;
};
// The longest stall, as for the delay of answers.
inline constexpr qint64 MaxStallSeconds = 3600;

// The hotel's night audit starts or ends (standard mode).
struct Audit
{
    bool start = false;
    bool operator==(const Audit &) const = default;
};

// Prints the hotel: one line per guest (standard mode).
struct Guests
{
    bool operator==(const Guests &) const = default;
};

// Empties the activity log; the headless host has none.
struct ClearLog
{
    bool operator==(const ClearLog &) const = default;
};

struct Quit
{
    bool operator==(const Quit &) const = default;
};

// Lets the interface in again on a link that went off because it was not
// authentic (standard mode); on the named link, or on every link.
struct LinkEnable
{
    std::optional<QString> link;
    bool operator==(const LinkEnable &) const = default;
};

// Whether guests may check out from their room (XC) (standard mode).
struct RemoteCheckout
{
    bool on = true;
    bool operator==(const RemoteCheckout &) const = default;
};

// Key services (standard mode): keys for a room's guest (KR), their
// deletion (KD), a change (KM: a move, a longer stay), a key read (KZ).
struct Key
{
    enum What { New, Delete, Change, Read } what = New;
    QString room; // none for Read
    qint32 count = 1; // New
    enum Type { NewKeys, Duplicates, OneShot } type = NewKeys; // New
    std::optional<QString> encoder; // KC; without: DefaultEncoder
    std::optional<QString> station; // WS; without: DefaultStation
    QString to = {}; // Change: the room the keys move to, or empty
    QString departure = {}; // Change: YYMMDD, or empty
    bool operator==(const Key &) const = default;
};
// The encoder and workstation the key records name where the operator
// names none: the desk's own.
inline constexpr char DefaultEncoder[] = "1";
inline constexpr char DefaultStation[] = "FD1";
// The most keys one request makes: a desk cuts a card or two per guest,
// a family's room a handful.
inline constexpr qint32 MaxKeysPerRequest = 10;

// Where the room's main guest can be found, until HHMM; or its end (standard mode).
struct Locator
{
    QString room;
    QString text; // empty: clears it
    std::optional<QTime> until;
    bool operator==(const Locator &) const = default;
};

// A fault of a serial link's acknowledgements, for its next count records.
struct SerialFault
{
    enum What {
        Nak, // records received are answered NAK
        NoAck, // records received get no answer and are not handled
        BadLrc, // records sent leave with a wrong LRC
    } what
        = Nak;
    std::optional<QString> link;
    qint64 count = 1;
    bool operator==(const SerialFault &) const = default;
};

} // namespace command

// A new kind takes its value here, a row of the table in grammar.cpp and its
// arm in commandLine there, its arm in run.cpp and its route in route.cpp:
// the program does not compile without any of the three arms. Its usage goes
// into docs/command-language.md and the manual page too.
using Command = std::variant<command::Start, command::CheckIn, command::CheckOut, command::WakeupCall,
                             command::WakeupCancel, command::PhoneBarring, command::DoNotDisturb, command::RoomChange,
                             command::GuestData, command::NameChange, command::Equipment, command::Message,
                             command::MessageDelete, command::ShowLink, command::Resync, command::Rooms,
                             command::NoPost, command::Answer, command::Fault, command::Audit, command::Guests,
                             command::ClearLog, command::Quit, command::LinkEnable, command::RemoteCheckout, command::Key,
                             command::Locator, command::SerialFault>;

} // namespace pmsbench

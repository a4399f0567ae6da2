/*
 * Reads a line of the operator's command language into a Command value, and writes such a value
 * back as a line. parseCommand splits the line into words, finds the name in the Commands table,
 * checks the number of words and hands them to that row's reader, which gives the command or the
 * text of a problem. commandLine goes the other way by visiting the variant. A change to a
 * command's words therefore belongs in its table row, its reader and its writer alike.
 */
#include "commands/grammar.h"

#include "base/overloaded.h"
#include "classic/timestamps.h"
#include "hotel/rooms.h"
#include "wire/wire.h"

#include <vantrel/vantrel2.h>

#include <algorithm>
#include <limits>

namespace pmsbench {

using namespace Qt::StringLiterals;

namespace {

using Words = QStringList;

// A command's words after its name, or the problem with them.
using Reading = std::variant<Command, QString>;

// A command that takes any number of words after its first ones.
constexpr qsizetype AnyWords = std::numeric_limits<qsizetype>::max();

// One row of the command table. The limits are inclusive and count the words after the name.
// parseCommand calls read only with a count within them, so a reader may index up to leastWords
// without a test, but has to test for anything beyond.
struct Syntax
{
    const char *name;
    const char *usage;
    qsizetype leastWords;
    qsizetype mostWords;
    Reading (*read)(const Words &words);
};

// An optional last word that must be exactly the given one.
std::optional<QString> wrongFlag(const Words &words, qsizetype index, const char *flag)
{
    // An absent word is no problem. After this check a caller can take the mere presence of the
    // word as the flag: "checkout 101 shared" has been refused, "checkout 101 share" has not.
    if (words.size() > index && words[index] != QLatin1String(flag))
        return QStringLiteral("\"%1\" is not \"%2\"").arg(words[index], QLatin1String(flag));
    return std::nullopt;
}

Reading readStart(const Words &w)
{
    // No port is kept apart from a given one, so that whoever carries out the command can tell the
    // two.
    return command::Start{w.isEmpty() ? std::nullopt : std::optional(w[0])};
}

// The guest's data a command names, each word at most once, with the field
// it goes out in. A value is checked as that field takes it.
struct GuestDataWord
{
    // What the operator types, and also what a GuestWord stores; the record's field is looked up
    // from it later, by guestDataField.
    const char *word;
    const char *field;
    const char *what; // the values it takes, for a refusal
    // Called after the value has been searched for "|" and control characters, so it need not look
    // for them.
    bool (*takes)(const QString &value);
};

// The length is tested first, so that nothing but a six-character text such as 240315 reaches the
// date reader.
bool isDate(const QString &value)
{
    return value.size() == 6 && vantrel::timestamps::readDateField(value.toLatin1());
}

// The length counts UTF-16 units, so a character outside the basic plane, such as an emoji, counts
// as two.
template <qsizetype Most>
bool isText(const QString &value)
{
    return !value.isEmpty() && value.size() <= Most;
}

// Takes 0x20 to 0x7e, the blank included. The range holds "|" as well, which readGuestData has
// refused before it asks here.
template <qsizetype Most>
bool isAsciiText(const QString &value)
{
    return isText<Most>(value)
        && std::all_of(value.begin(), value.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
}

// Marks a word that stands alone. Reader and writer recognise it by comparing the function's
// address; it has to return true, because readGuestData calls it with an empty value as for any
// other word.
bool noValue(const QString &)
{
    return true;
}

// Compares exactly, so "mu" is not the code MU.
template <const char *...Codes>
bool isCode(const QString &value)
{
    return ((value == QLatin1StringView(Codes)) || ...);
}

// A string literal cannot be a template argument, so the codes isCode is given are named arrays
// with static storage.
constexpr char C0[] = "0", C1[] = "1", C2[] = "2", C3[] = "3";
constexpr char MU[] = "MU", MN[] = "MN", ML[] = "ML";
constexpr char TU[] = "TU", TM[] = "TM", TX[] = "TX", TN[] = "TN";
constexpr char VA[] = "VA", VB[] = "VB", VN[] = "VN";

// A refusal of an unknown word lists the words in this order. The text of nopost is empty because
// it takes no value and so no message shows it.
constexpr GuestDataWord GuestDataWords[] = {
    {"arrival", "GA", "a date YYMMDD", isDate},
    {"departure", "GD", "a date YYMMDD", isDate},
    {"first", "GF", "a name of 1 to 80 characters", isText<80>},
    {"title", "GT", "a title of 1 to 20 characters", isText<20>},
    {"vip", "GV", "1 to 20 ASCII characters", isAsciiText<20>},
    {"group", "GG", "1 to 10 ASCII characters", isAsciiText<10>},
    {"profile", "G+", "1 to 10 ASCII characters", isAsciiText<10>},
    {"cos", "CS", "0, 1, 2 or 3", isCode<C0, C1, C2, C3>},
    {"nopost", "NP", "", noValue},
    {"minibar", "MR", "MU, MN or ML", isCode<MU, MN, ML>},
    {"tv", "TV", "TU, TM, TX or TN", isCode<TU, TM, TX, TN>},
    {"video", "VR", "VA, VB or VN", isCode<VA, VB, VN>},
    {"a0", "A0", "a text", isText<2000>},
    {"a1", "A1", "a text", isText<2000>},
    {"a2", "A2", "a text", isText<2000>},
    {"a3", "A3", "a text", isText<2000>},
    {"a4", "A4", "a text", isText<2000>},
    {"a5", "A5", "a text", isText<2000>},
    {"a6", "A6", "a text", isText<2000>},
    {"a7", "A7", "a text", isText<2000>},
    {"a8", "A8", "a text", isText<2000>},
    {"a9", "A9", "a text", isText<2000>},
    {"keyoptions", "KO", "1 to 20 ASCII characters", isAsciiText<20>},
    {"suites", "SI", "a text of 1 to 30 characters", isText<30>},
};

// The pointer is into the constant table and stays valid; it is null for an unknown word. Case
// counts.
const GuestDataWord *guestDataWord(const QString &word)
{
    for (const GuestDataWord &known : GuestDataWords)
        if (word == QLatin1StringView(known.word))
            return &known;
    return nullptr;
}

QString guestDataWordList()
{
    QStringList words;
    for (const GuestDataWord &known : GuestDataWords)
        words.append(QLatin1StringView(known.word));
    return words.join(u", ");
}

// A key count, 1 to MaxKeysPerRequest.
std::optional<qint32> keyCount(const QString &word)
{
    bool ok = false;
    const qint32 count = word.toInt(&ok);
    return ok && count >= 1 && count <= command::MaxKeysPerRequest ? std::optional(count) : std::nullopt;
}

// Shared by the "keys" of a check-in and the "count" of a key request, so both refuse in the same
// words.
QString keyCountProblem(const QString &word)
{
    return QStringLiteral("\"%1\" is not a count of keys from 1 to %2").arg(word).arg(command::MaxKeysPerRequest);
}

// The guest's data from the words that follow a command's fixed ones; and
// where keys is given, the check-in's "keys N" among them.
std::variant<QList<command::GuestWord>, QString> readGuestData(const Words &w, qsizetype from, qint32 *keys = nullptr)
{
    QList<command::GuestWord> data;
    // The body moves i on over a word's value. With from 3, "101 Berg EN vip 2 nopost" gives vip
    // with "2", read at 3 and 4, and nopost with an empty value, read at 5.
    for (qsizetype i = from; i < w.size(); ++i) {
        // Without a place for the count, as for guestdata, "keys" falls through to the table and
        // is refused there as an unknown word.
        if (keys && w[i] == u"keys") {
            // The caller starts the count at 0 and a valid one is at least 1, so anything above 0
            // was set by an earlier "keys".
            if (*keys > 0)
                return QStringLiteral("keys is given twice");
            if (i + 1 == w.size())
                return QStringLiteral("keys takes a count from 1 to %1").arg(command::MaxKeysPerRequest);
            const auto count = keyCount(w[++i]);
            if (!count)
                return keyCountProblem(w[i]);
            *keys = *count;
            continue;
        }
        const GuestDataWord *known = guestDataWord(w[i]);
        if (!known)
            return QStringLiteral("\"%1\" is not a word of the guest's data (%2)").arg(w[i], guestDataWordList());
        // Looks for the word and not the value, so a second "vip" is refused even with the same
        // value.
        if (std::any_of(data.begin(), data.end(), [&](const command::GuestWord &d) { return d.word == w[i]; }))
            return QStringLiteral("%1 is given twice").arg(w[i]);
        const bool flag = known->takes == noValue;
        if (!flag && i + 1 == w.size())
            return QStringLiteral("%1 takes %2").arg(w[i], QLatin1StringView(known->what));
        const QString value = flag ? QString() : w[++i];
        // "|" ends a field in a record and control characters frame it, so either inside a value
        // would change how the record is read. showControls keeps such characters out of the
        // message.
        if (std::any_of(value.begin(), value.end(),
                        [](QChar c) { return c == u'|' || vantrel::isControl(c.unicode()); }))
            return QStringLiteral("the %1 \"%2\" holds \"|\" or a control character")
                .arg(known->word, vantrel::showControls(value));
        if (!known->takes(value))
            return QStringLiteral("the %1 \"%2\" is not %3").arg(known->word, value, QLatin1StringView(known->what));
        // i stands on the value by now if the word has one, so the word itself is one back: for
        // vip at 3 and its value at 4 this takes w[3].
        data.append({w[i - (flag ? 0 : 1)], value});
    }
    // Used for the two dates alone, whose values have passed isDate by now.
    const auto given = [&](const char *word) {
        const auto it = std::find_if(data.begin(), data.end(),
                                     [&](const command::GuestWord &d) { return d.word == QLatin1StringView(word); });
        return it == data.end() ? std::nullopt : vantrel::timestamps::readDateField(it->value.toLatin1());
    };
    // Compared only when both dates are given; the same day for both is accepted. Arrival 240315
    // with departure 240314 is refused.
    if (const auto arrival = given("arrival"), departure = given("departure");
        arrival && departure && *departure < *arrival)
        return QStringLiteral("the departure is before the arrival");
    return data;
}

Reading readCheckIn(const Words &w)
{
    // "share" counts only as the fourth word. Further back it would be looked up as guest data and
    // refused, so "checkin 101 Berg EN vip 2 share" fails.
    const bool share = w.size() > 3 && w[3] == u"share";
    qint32 keys = 0;
    auto data = readGuestData(w, share ? 4 : 3, &keys);
    if (const QString *problem = std::get_if<QString>(&data))
        return *problem;
    // The language is cut to its first two characters here, so "ENGLISH" is stored as "EN". A
    // count of 0 keys means that none were asked for.
    return command::CheckIn{w[0], w[1], languageCode(w[2]), share, std::get<0>(std::move(data)), keys};
}

Reading readGuestDataCommand(const Words &w)
{
    auto data = readGuestData(w, 1);
    if (const QString *problem = std::get_if<QString>(&data))
        return *problem;
    if (std::get<0>(data).isEmpty())
        return QStringLiteral("takes the room and the guest's data to change");
    return command::GuestData{w[0], std::get<0>(std::move(data))};
}

Reading readCheckOut(const Words &w)
{
    if (auto problem = wrongFlag(w, 1, "share"))
        return *problem;
    // A second word can only be "share" after the check above, so its presence is enough.
    return command::CheckOut{w[0], w.size() > 1};
}

// Serves wakeup and wakeup-cancel alike: both commands are built from room, date and time in this
// order.
template <class Wakeup>
Reading readWakeup(const Words &w)
{
    using namespace vantrel::timestamps;
    // The length is tested before the conversion, so that a date of another length is refused; the
    // time below is treated the same way. "240315 070000" is seven o'clock on 15 March 2024.
    const auto date = w[1].size() == 6 ? readDateField(w[1].toLatin1()) : std::nullopt;
    if (!date)
        return QStringLiteral("\"%1\" is not a date YYMMDD").arg(w[1]);
    const auto time = w[2].size() == 6 ? readTimeField(w[2].toLatin1()) : std::nullopt;
    if (!time)
        return QStringLiteral("\"%1\" is not a time HHMMSS").arg(w[2]);
    return Wakeup{w[0], *date, *time};
}

// The table row fixes Bar, so that bar and unbar share a reader and the room is their one word.
template <bool Bar>
Reading readBarring(const Words &w)
{
    return command::PhoneBarring{w[0], Bar};
}

Reading readDoNotDisturb(const Words &w)
{
    // With everything else refused here, the comparison with "on" below settles both cases.
    if (w[1] != u"on" && w[1] != u"off")
        return QStringLiteral("\"%1\" is neither on nor off").arg(w[1]);
    return command::DoNotDisturb{w[0], w[1] == u"on"};
}

Reading readMessage(const Words &w)
{
    bool ok = false;
    // Takes a negative number too, and refuses one that does not fit 32 bits. The text is a single
    // word, so one with blanks has to be quoted.
    const qint32 number = w[1].toInt(&ok);
    if (!ok)
        return QStringLiteral("\"%1\" is not a whole number").arg(w[1]);
    return command::Message{w[0], number, w[2]};
}

Reading readRoomChange(const Words &w)
{
    // The row allows 0 to 3 words, which cannot leave out 1, so a lone room is refused here. Past
    // the next test w[0] and w[1] exist.
    if (w.size() == 1)
        return QStringLiteral("takes no rooms, or the room the guest leaves and the room it moves to");
    if (w.isEmpty())
        return command::RoomChange{};
    if (auto problem = wrongFlag(w, 2, "share"))
        return *problem;
    return command::RoomChange{w[0], w[1], w.size() > 2};
}

Reading readNameChange(const Words &w)
{
    if (w[1].isEmpty())
        return QStringLiteral("the name is empty");
    // No language is stored as an empty text, which commandLine leaves out again.
    return command::NameChange{w[0], w[1], w.size() > 2 ? languageCode(w[2]) : QString()};
}

// None stands for any other word, so that the caller can tell a wrong word from "off".
std::optional<bool> onOff(const QString &word)
{
    if (word == u"on")
        return true;
    if (word == u"off")
        return false;
    return std::nullopt;
}

Reading readEquipment(const Words &w)
{
    // The room plus pairs makes an odd number of words: "101 cos 2 lamp on" is 5. An even number
    // means that a setting has no value.
    if (w.size() % 2 == 0)
        return QStringLiteral("each of cos, dnd and lamp takes a value");
    // The settings start as not given, which differs from off: commandLine writes only those that
    // were named.
    command::Equipment equipment{w[0], {}, {}, {}};
    for (qsizetype i = 1; i + 1 < w.size(); i += 2) {
        const QString &what = w[i];
        const QString &value = w[i + 1];
        if (what == u"cos") {
            if (equipment.classOfService)
                return QStringLiteral("cos is given twice");
            if (value.size() != 1 || value[0] < u'0' || value[0] > u'3')
                return QStringLiteral("\"%1\" is not a class of service 0 to 3").arg(value);
            // The check above leaves one digit from 0 to 3, so subtracting '0' gives its number:
            // '2' becomes 2.
            equipment.classOfService = value[0].unicode() - '0';
        } else if (what == u"dnd" || what == u"lamp") {
            // Refers to the field in equipment, so the one branch serves dnd and lamp. It has to
            // be tested for an earlier value before onOff's result overwrites it.
            std::optional<bool> &setting = what == u"dnd" ? equipment.doNotDisturb : equipment.messageLamp;
            if (setting)
                return QStringLiteral("%1 is given twice").arg(what);
            setting = onOff(value);
            if (!setting)
                return QStringLiteral("\"%1\" is neither on nor off").arg(value);
        } else {
            return QStringLiteral("\"%1\" is none of cos, dnd, lamp").arg(what);
        }
    }
    return equipment;
}

Reading readMessageDelete(const Words &w)
{
    bool ok = false;
    const qint32 number = w[1].toInt(&ok);
    if (!ok)
        return QStringLiteral("\"%1\" is not a whole number").arg(w[1]);
    return command::MessageDelete{w[0], number};
}

Reading readRooms(const Words &w)
{
    auto read = vantrel::standard::roomsOfList(w[0]);
    if (const auto *problem = std::get_if<QString>(&read))
        return *problem;
    // The list is kept as typed beside the rooms read from it, and commandLine writes the typed
    // form back.
    return command::Rooms{w[0], std::get<QStringList>(std::move(read))};
}

Reading readNoPost(const Words &w)
{
    if (w[1] != u"on" && w[1] != u"off")
        return QStringLiteral("\"%1\" is neither on nor off").arg(w[1]);
    return command::NoPost{w[0], w[1] == u"on"};
}

// For the messages only. readAnswer checks against its own list and the answer row's usage names
// the statuses again, so a change has to be made in all three.
const char PostingStatuses[] = "OK, NG, NP, NA, RY, UR, DM, CO, DN, IA or FX";

Reading readAnswer(const Words &w)
{
    using command::Answer;
    // The row allows up to three words for the sake of the other forms, so "none" and "normal"
    // have to refuse extra ones themselves.
    const auto onlyWord = [&](Answer::What what) -> Reading {
        if (w.size() > 1)
            return QStringLiteral("\"%1\" takes no further words").arg(w[0]);
        return Answer{what, {}, 0, 0, {}};
    };
    if (w[0] == u"none")
        return onlyWord(Answer::None);
    if (w[0] == u"normal")
        return onlyWord(Answer::Normal);
    if (w[0] == u"delay") {
        if (w.size() < 2)
            return QStringLiteral("delay takes the seconds, after a link's name where one is given");
        bool ok = false;
        // The seconds are the last word in both forms: "delay 5" has no link, "delay pbx 5" has
        // pbx between.
        const qint64 seconds = w.back().toLongLong(&ok);
        if (!ok || seconds < 0 || seconds > command::MaxAnswerDelaySeconds)
            return QStringLiteral("\"%1\" is not a delay in whole seconds from 0 to %2")
                .arg(w.back())
                .arg(command::MaxAnswerDelaySeconds);
        return Answer{Answer::Delay, {}, 0, seconds, w.size() == 3 ? std::optional(w[1]) : std::nullopt};
    }
    if (w[0] == u"postings") {
        if (w.size() < 2)
            return QStringLiteral("postings takes a status (%1) or normal").arg(QLatin1StringView(PostingStatuses));
        // An empty status stands for normal, and commandLine turns it back into that word.
        if (w[1] == u"normal")
            return w.size() == 2 ? Reading(Answer{Answer::Postings, {}, 0, 0, {}})
                                 : Reading(QStringLiteral("\"postings normal\" takes no count"));
        // "ng" is taken as NG and stored in capitals, while a refusal shows the word as it was
        // typed.
        const QString status = w[1].toUpper();
        // The point-of-sale's own refusals too: sums (DM), credit limit (CO), denied, account, feature.
        if (!QStringList{u"OK"_s, u"NG"_s, u"NP"_s, u"NA"_s, u"RY"_s, u"UR"_s, u"DM"_s, u"CO"_s, u"DN"_s, u"IA"_s,
                         u"FX"_s}
                 .contains(status))
            return QStringLiteral("\"%1\" is not a posting answer status (%2)")
                .arg(w[1], QLatin1StringView(PostingStatuses));
        // 0 stands for no count given, which is why a typed count has to be at least 1.
        qint64 count = 0;
        if (w.size() > 2) {
            bool ok = false;
            count = w[2].toLongLong(&ok);
            if (!ok || count < 1)
                return QStringLiteral("\"%1\" is not a positive count").arg(w[2]);
        }
        return Answer{Answer::Postings, status, count, 0, {}};
    }
    return QStringLiteral("\"%1\" is none of postings, delay, none, normal").arg(w[0]);
}

// The fault is a template argument, so each of the four rows has its own reader without a word to
// tell them apart.
template <command::Fault::What What>
Reading readFault(const Words &w)
{
    using command::Fault;
    // Only stall is sure to have a word, by its row's lower limit; for the others w can be empty,
    // and w.back() would not be allowed.
    if constexpr (What == Fault::Stall) {
        bool ok = false;
        const qint64 seconds = w.back().toLongLong(&ok);
        if (!ok || seconds < 0 || seconds > command::MaxStallSeconds)
            return QStringLiteral("\"%1\" is not a stall in whole seconds from 0 to %2")
                .arg(w.back())
                .arg(command::MaxStallSeconds);
        // "stall 30" leaves the link open, "stall pbx 30" names it.
        return Fault{What, w.size() == 2 ? std::optional(w[0]) : std::nullopt, seconds};
    } else {
        return Fault{What, w.isEmpty() ? std::nullopt : std::optional(w[0]), 0};
    }
}

// serial nak|no-ack|bad-lrc [LINK] [COUNT]: a last word of digits is the count.
Reading readSerialFault(const Words &w)
{
    using command::SerialFault;
    SerialFault fault;
    if (w[0] == u"nak")
        fault.what = SerialFault::Nak;
    else if (w[0] == u"no-ack")
        fault.what = SerialFault::NoAck;
    else if (w[0] == u"bad-lrc")
        fault.what = SerialFault::BadLrc;
    else
        return QStringLiteral("\"%1\" is none of nak, no-ack, bad-lrc").arg(w[0]);
    // Counts the words that are left once the count is taken off, so that the link is told from
    // what remains.
    qsizetype words = w.size();
    const QString &last = w.back();
    // Digits at the end are the count even when a link has such a name. For a link called 12 the
    // count has to be written too: in "serial nak 12 1" the 1 is the count and 12 the link.
    if (words > 1 && !last.isEmpty() && std::all_of(last.begin(), last.end(), [](QChar c) { return c.isDigit(); })) {
        bool ok = false;
        fault.count = last.toLongLong(&ok);
        // Digits alone do not make a valid count: a row of them too long for 64 bits fails the
        // conversion.
        if (!ok || fault.count < 1 || fault.count > vantrel::VANTREL2::MaxSerialFaultCount)
            return QStringLiteral("\"%1\" is not a count from 1 to %2").arg(last).arg(vantrel::VANTREL2::MaxSerialFaultCount);
        --words;
    }
    // Three words left means that the last was not digits, though it stands where the count
    // belongs.
    if (words == 3)
        return QStringLiteral("\"%1\" is not a count").arg(last);
    if (words == 2)
        fault.link = w[1];
    return fault;
}

Reading readAudit(const Words &w)
{
    if (w[0] != u"start" && w[0] != u"end")
        return QStringLiteral("\"%1\" is neither start nor end").arg(w[0]);
    return command::Audit{w[0] == u"start"};
}

Reading readRemoteCheckout(const Words &w)
{
    if (w[0] != u"on" && w[0] != u"off")
        return QStringLiteral("\"%1\" is neither on nor off").arg(w[0]);
    return command::RemoteCheckout{w[0] == u"on"};
}

// A text for a key record's field: not empty, at most most characters,
// without "|" or a control character.
bool isFieldText(const QString &value, qsizetype most)
{
    return !value.isEmpty() && value.size() <= most && std::none_of(value.begin(), value.end(), [](QChar c) {
        return c == u'|' || vantrel::isControl(c.unicode());
    });
}

Reading readKey(const Words &w)
{
    using command::Key;
    // The index found is cast to Key::What, so the order has to be that of the enumeration.
    // commandLine has a list in the same order.
    static const QStringList Whats{u"new"_s, u"delete"_s, u"change"_s, u"read"_s};
    const qsizetype what = Whats.indexOf(w[0]);
    if (what < 0)
        return QStringLiteral("\"%1\" is none of new, delete, change, read").arg(w[0]);
    // A request starts with one key of the plain type; the words below change that only where they
    // are given.
    Key key{Key::What(what), {}, 1, Key::NewKeys, {}, {}};
    qsizetype i = 1;
    // A read has no room, so its options begin at the second word and not the third.
    if (key.what != Key::Read) {
        if (w.size() < 2)
            return QStringLiteral("%1 takes the room").arg(w[0]);
        key.room = w[i++];
    }
    // The words each request takes after its room, each at most once.
    const QStringList takes = key.what == Key::New
        ? QStringList{u"count"_s, u"encoder"_s, u"station"_s, u"oneshot"_s, u"duplicate"_s}
        : key.what == Key::Change ? QStringList{u"to"_s, u"departure"_s, u"encoder"_s, u"station"_s}
                                  : QStringList{u"encoder"_s, u"station"_s};
    QStringList given;
    for (; i < w.size(); ++i) {
        const QString &word = w[i];
        if (!takes.contains(word))
            return QStringLiteral("\"%1\" is none of %2").arg(word, takes.join(u", "));
        // oneshot and duplicate set the same field, so one after the other is refused as well,
        // which the list of given words alone would not show.
        if (given.contains(word) || ((word == u"oneshot" || word == u"duplicate") && key.type != Key::NewKeys))
            return QStringLiteral("%1 is given twice").arg(key.type != Key::NewKeys ? u"the key type"_s : word);
        given.append(word);
        if (word == u"oneshot" || word == u"duplicate") {
            // The key types are words without a value; the rest of the loop is for words that take
            // one.
            key.type = word == u"oneshot" ? Key::OneShot : Key::Duplicates;
            continue;
        }
        if (i + 1 == w.size())
            return QStringLiteral("%1 takes a value").arg(word);
        // Steps on to the value, so the loop's own step then reaches the next word.
        const QString &value = w[++i];
        if (word == u"count") {
            const auto count = keyCount(value);
            if (!count)
                return keyCountProblem(value);
            key.count = *count;
        } else if (word == u"encoder") {
            if (!isFieldText(value, 8))
                return QStringLiteral("\"%1\" is not an encoder of 1 to 8 characters without \"|\"")
                    .arg(vantrel::showControls(value));
            key.encoder = value;
        } else if (word == u"station") {
            if (!isFieldText(value, 16))
                return QStringLiteral("\"%1\" is not a workstation of 1 to 16 characters without \"|\"")
                    .arg(vantrel::showControls(value));
            key.station = value;
        } else if (word == u"to") {
            if (!isFieldText(value, 8))
                return QStringLiteral("\"%1\" is not a room").arg(vantrel::showControls(value));
            key.to = value;
        } else {
            if (!isDate(value))
                return QStringLiteral("\"%1\" is not a date YYMMDD").arg(value);
            // Kept as its six digits and not as a date, so that commandLine can write it back
            // unchanged.
            key.departure = value;
        }
    }
    // Both words are optional to the loop, so a change that names neither is caught here.
    if (key.what == Key::Change && key.to.isEmpty() && key.departure.isEmpty())
        return QStringLiteral("change takes to NEWROOM, departure YYMMDD or both");
    return key;
}

Reading readLocator(const Words &w)
{
    // "clear" counts only as the last word: in "locator 101 clear until 1800" it is read as the
    // place.
    if (w.size() == 2 && w[1] == u"clear")
        return command::Locator{w[0], {}, {}};
    // An empty text is how a Locator says clear, so an empty place cannot be let through as a
    // place.
    if (w[1].isEmpty())
        return QStringLiteral("the place is empty");
    if (!isFieldText(w[1], std::numeric_limits<qsizetype>::max()))
        return QStringLiteral("the place \"%1\" holds \"|\" or a control character").arg(vantrel::showControls(w[1]));
    if (w.size() == 2)
        return command::Locator{w[0], w[1], {}};
    if (w[2] != u"until")
        return QStringLiteral("\"%1\" is not \"until\"").arg(w[2]);
    if (w.size() == 3)
        return QStringLiteral("until takes a time HHMM");
    // The length is tested first, so "930" is refused instead of being read loosely; "0930" is
    // half past nine. A time such as 2460 gives an invalid QTime and is refused below.
    const QTime until = w[3].size() == 4 ? QTime::fromString(w[3], u"HHmm") : QTime();
    if (!until.isValid())
        return QStringLiteral("\"%1\" is not a time HHMM").arg(w[3]);
    return command::Locator{w[0], w[1], until};
}

// For the commands whose row allows no words at all, so there is nothing to read.
template <class Plain>
Reading readPlain(const Words &)
{
    return Plain{};
}

// "link" alone shows the link; "link enable [LINK]" lets an interface in again.
Reading readLink(const Words &w)
{
    if (w.isEmpty())
        return command::ShowLink{};
    if (w[0] != u"enable")
        return QStringLiteral("\"%1\" is not enable").arg(w[0]);
    return command::LinkEnable{w.size() == 2 ? std::optional(w[1]) : std::nullopt};
}

// Usages and the names in the unknown command message come in this order. Where a command has
// several forms its limits span them all, and the reader tells them apart. The 10 of key is its
// longest form: change, the room, and a word with a value each for to, departure, encoder and
// station. The 7 of equipment is the room and three pairs.
constexpr Syntax Commands[] = {
    {"start", "start [PORT]", 0, 1, readStart},
    {"checkin", "checkin ROOM NAME LANG [share] [GUESTDATA]", 3, AnyWords, readCheckIn},
    {"guestdata", "guestdata ROOM GUESTDATA", 2, AnyWords, readGuestDataCommand},
    {"checkout", "checkout ROOM [share]", 1, 2, readCheckOut},
    {"wakeup", "wakeup ROOM YYMMDD HHMMSS", 3, 3, readWakeup<command::WakeupCall>},
    {"wakeup-cancel", "wakeup-cancel ROOM YYMMDD HHMMSS", 3, 3, readWakeup<command::WakeupCancel>},
    {"bar", "bar ROOM", 1, 1, readBarring<true>},
    {"unbar", "unbar ROOM", 1, 1, readBarring<false>},
    {"dnd", "dnd ROOM on|off", 2, 2, readDoNotDisturb},
    {"roomchange", "roomchange [FROM TO [share]]", 0, 3, readRoomChange},
    {"namechange", "namechange ROOM NAME [LANG]", 2, 3, readNameChange},
    {"equipment", "equipment ROOM [cos 0-3] [dnd on|off] [lamp on|off]", 3, 7, readEquipment},
    {"message", "message ROOM NUMBER TEXT", 3, 3, readMessage},
    {"message-delete", "message-delete ROOM NUMBER", 2, 2, readMessageDelete},
    {"link", "link [enable [LINK]]", 0, 2, readLink},
    {"resync", "resync", 0, 0, readPlain<command::Resync>},
    {"rooms", "rooms LIST", 1, 1, readRooms},
    {"nopost", "nopost ROOM on|off", 2, 2, readNoPost},
    {"answer",
     "answer postings OK|NG|NP|NA|RY|UR|DM|CO|DN|IA|FX [COUNT] | answer postings normal | answer delay [LINK] SECONDS | answer none | "
     "answer normal",
     1, 3, readAnswer},
    {"drop", "drop [LINK]", 0, 1, readFault<command::Fault::Drop>},
    {"end", "end [LINK]", 0, 1, readFault<command::Fault::End>},
    {"stall", "stall [LINK] SECONDS", 1, 2, readFault<command::Fault::Stall>},
    {"garble", "garble [LINK]", 0, 1, readFault<command::Fault::Garble>},
    {"audit", "audit start|end", 1, 1, readAudit},
    {"guests", "guests", 0, 0, readPlain<command::Guests>},
    {"clear", "clear", 0, 0, readPlain<command::ClearLog>},
    {"quit", "quit", 0, 0, readPlain<command::Quit>},
    {"remote-checkout", "remote-checkout on|off", 1, 1, readRemoteCheckout},
    {"key",
     "key new ROOM [count N] [encoder KC] [station WS] [oneshot|duplicate] | key delete ROOM [encoder KC] "
     "[station WS] | key change ROOM [to NEWROOM] [departure YYMMDD] [encoder KC] [station WS] | key read "
     "[encoder KC] [station WS]",
     1, 10, readKey},
    {"locator", "locator ROOM TEXT [until HHMM] | locator ROOM clear", 2, 4, readLocator},
    {"serial", "serial nak|no-ack|bad-lrc [LINK] [COUNT]", 1, 3, readSerialFault},
};

const Syntax *syntaxOf(const QString &name)
{
    for (const Syntax &syntax : Commands)
        if (name == QLatin1String(syntax.name))
            return &syntax;
    return nullptr;
}

// The control character spelled at `at` as the log spells it (<STX>,
// <ETX>, <0x0a>), and how long the spelling is; none where there is none.
std::pair<char16_t, qsizetype> spelledControl(QStringView text, qsizetype at)
{
    const QStringView rest = text.sliced(at);
    if (rest.startsWith(u"<STX>"))
        return {char16_t(vantrel::STX), 5};
    if (rest.startsWith(u"<ETX>"))
        return {char16_t(vantrel::ETX), 5};
    // Two hexadecimal digits are needed: <0x0a> is a line feed. <0x41> spells the letter A, which
    // is no control character, so it stays as typed.
    if (rest.size() >= 6 && rest.startsWith(u"<0x") && rest[5] == u'>') {
        bool ok = false;
        const uint code = rest.sliced(3, 2).toUInt(&ok, 16);
        if (ok && vantrel::isControl(char16_t(code)))
            return {char16_t(code), 6};
    }
    // A length of 0 is the sign for none; callers go by it and not by the character.
    return {0, 0};
}

// A quoted word with its spelled control characters read as the characters.
QString unspelled(QStringView text)
{
    QString word;
    word.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const auto [control, length] = spelledControl(text, i);
        word += length > 0 ? QChar(control) : text[i];
        // Steps over a whole spelling, or over one ordinary character: the eight characters
        // a<0x0a>b become three.
        i += std::max<qsizetype>(length, 1);
    }
    return word;
}

// Blanks separate words; a quoted word runs to the next double quote, and
// may spell control characters as the log does.
std::variant<Words, QString> splitWords(const QString &line)
{
    Words words;
    qsizetype i = 0;
    while (true) {
        while (i < line.size() && line[i].isSpace())
            ++i;
        // Reached once the blanks are skipped, so blanks at the end of the line add no word. The
        // list is empty only for a blank line.
        if (i == line.size())
            return words;
        if (line[i] == u'"') {
            const qsizetype close = line.indexOf(u'"', i + 1);
            if (close < 0)
                return QStringLiteral("a double quote is not closed");
            // The quotes are left out, and two quotes side by side give an empty word, which
            // cannot be written in any other way.
            words.append(unspelled(QStringView(line).sliced(i + 1, close - i - 1)));
            i = close + 1;
        } else {
            // A double quote matters only at the start of a word; inside an unquoted one it is an
            // ordinary character. Spelled control characters are left as typed here.
            const qsizetype start = i;
            while (i < line.size() && !line[i].isSpace())
                ++i;
            words.append(line.mid(start, i - start));
        }
    }
}

QString wordCountProblem(const Syntax &syntax, qsizetype given)
{
    // One number where the limits agree, as in "takes 1 word, not 2", else a range such as "1 to
    // 2", or "at least 3" where there is no upper limit.
    const QString wanted = syntax.leastWords == syntax.mostWords ? QString::number(syntax.leastWords)
        : syntax.mostWords == AnyWords                           ? QStringLiteral("at least %1").arg(syntax.leastWords)
                                       : QStringLiteral("%1 to %2").arg(syntax.leastWords).arg(syntax.mostWords);
    const bool one = syntax.leastWords == 1 && syntax.mostWords == 1;
    return QStringLiteral("takes %1 %2, not %3").arg(wanted, QLatin1StringView(one ? "word" : "words")).arg(given);
}

QString serialFaultName(command::SerialFault::What what)
{
    // The last case leaves the switch for the return after it, so every path returns a text and
    // the switch needs no default. faultName is built the same way.
    switch (what) {
    case command::SerialFault::Nak:
        return QStringLiteral("nak");
    case command::SerialFault::NoAck:
        return QStringLiteral("no-ack");
    case command::SerialFault::BadLrc:
        break;
    }
    return QStringLiteral("bad-lrc");
}

QString faultName(command::Fault::What what)
{
    switch (what) {
    case command::Fault::Drop:
        return QStringLiteral("drop");
    case command::Fault::End:
        return QStringLiteral("end");
    case command::Fault::Stall:
        return QStringLiteral("stall");
    case command::Fault::Garble:
        break;
    }
    return QStringLiteral("garble");
}

} // namespace

ParsedLine parseCommand(const QString &line)
{
    // The trimmed text serves only this test, for blank lines and comments. It also makes sure
    // that the split below gives at least one word, which takeFirst needs.
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
        return NoCommand{};
    auto split = splitWords(line);
    if (const auto *problem = std::get_if<QString>(&split))
        return CommandError{QStringLiteral("cannot read \"%1\": %2").arg(line, *problem)};
    Words words = std::get<Words>(std::move(split));
    const QString name = words.takeFirst();
    const Syntax *syntax = syntaxOf(name);
    if (!syntax) {
        QStringList names;
        for (const Syntax &s : Commands)
            names.append(QLatin1String(s.name));
        return CommandError{
            QStringLiteral("unknown command \"%1\"; commands: %2").arg(name, names.join(QStringLiteral(", ")))};
    }
    // The count is checked before the reader runs, because readers index their words on the
    // strength of it.
    Reading reading = words.size() >= syntax->leastWords && words.size() <= syntax->mostWords
        ? syntax->read(words)
        : Reading(wordCountProblem(*syntax, words.size()));
    // One call of arg puts in all three texts at once, so a "%1" the operator typed is not
    // replaced in turn. "bar 101 102" gives "bar: takes 1 word, not 2; usage: bar ROOM".
    if (const auto *problem = std::get_if<QString>(&reading))
        return CommandError{QStringLiteral("%1: %2; usage: %3").arg(name, *problem, QLatin1String(syntax->usage))};
    return std::get<Command>(std::move(reading));
}

QStringList commandUsages()
{
    QStringList usages;
    for (const Syntax &syntax : Commands)
        usages.append(QLatin1String(syntax.usage));
    return usages;
}

QString languageCode(const QString &languageText)
{
    // A shorter text stays as it is, and the case is not changed.
    return languageText.left(2);
}

namespace {

// A word as the command language reads it back, on one line.
QString quotedWord(const QString &word)
{
    // An empty word has to be quoted or it would vanish from the line, and one with a blank would
    // be split. Control characters need the quotes too, since splitWords reads their spellings
    // only inside them.
    const bool plain = !word.isEmpty() && std::none_of(word.begin(), word.end(), [](QChar c) {
        return c.isSpace() || vantrel::isControl(c.unicode());
    });
    return plain ? word : QLatin1Char('"') + vantrel::showControls(word) + QLatin1Char('"');
}

// The guest's data as the command language writes them, after a blank.
QString guestDataWords(const QList<command::GuestWord> &data)
{
    QString text;
    for (const command::GuestWord &d : data) {
        text += u' ' + d.word;
        // The word has to be one of the table, because the row found is used without a test.
        // readGuestData stores no others, and data made elsewhere has to keep to that.
        if (guestDataWord(d.word)->takes != noValue)
            text += u' ' + quotedWord(d.value);
    }
    return text;
}

} // namespace

QString commandWord(const QString &word)
{
    return quotedWord(word);
}

QString guestDataField(const QString &word)
{
    const GuestDataWord *known = guestDataWord(word);
    // An unknown word gives an empty text.
    return known ? QLatin1StringView(known->field) : QString();
}

QString commandLine(const Command &command)
{
    using namespace command;
    // The same two six-digit words that readWakeup takes.
    const auto when = [](const QDate &date, const QTime &time) {
        return date.toString(QStringLiteral("yyMMdd")) + QLatin1Char(' ') + time.toString(QStringLiteral("HHmmss"));
    };
    // The visit compiles only if each alternative of Command has its lambda here, so a new command
    // cannot be forgotten.
    return std::visit(
        Overloaded{
            [](const Start &c) {
                return c.port ? QStringLiteral("start ") + quotedWord(*c.port) : QStringLiteral("start");
            },
            [](const CheckIn &c) {
                // The order matters: readCheckIn takes "share" only right after the language, so
                // it goes before the guest's data and the keys, as in: checkin 101 "Anna Berg" GE
                // share vip 2 keys 2.
                return QStringList{QStringLiteral("checkin"), quotedWord(c.room), quotedWord(c.guestname),
                                   quotedWord(c.language)}
                           .join(u' ')
                    + (c.share ? QStringLiteral(" share") : QString()) + guestDataWords(c.data)
                    + (c.keys > 0 ? QStringLiteral(" keys ") + QString::number(c.keys) : QString());
            },
            [](const GuestData &c) {
                return QStringLiteral("guestdata ") + quotedWord(c.room) + guestDataWords(c.data);
            },
            [](const CheckOut &c) {
                return QStringLiteral("checkout ") + quotedWord(c.room)
                    + (c.share ? QStringLiteral(" share") : QString());
            },
            [&](const WakeupCall &c) {
                return QStringLiteral("wakeup ") + quotedWord(c.room) + u' ' + when(c.date, c.time);
            },
            [&](const WakeupCancel &c) {
                return QStringLiteral("wakeup-cancel ") + quotedWord(c.room) + u' ' + when(c.date, c.time);
            },
            [](const PhoneBarring &c) {
                return (c.bar ? QStringLiteral("bar ") : QStringLiteral("unbar ")) + quotedWord(c.room);
            },
            [](const DoNotDisturb &c) {
                return QStringLiteral("dnd ") + quotedWord(c.room)
                    + (c.on ? QStringLiteral(" on") : QStringLiteral(" off"));
            },
            [](const RoomChange &c) {
                // Without rooms the command is written as its bare name, since two empty quoted
                // words would be read as rooms.
                if (c.from.isEmpty() && c.to.isEmpty())
                    return QStringLiteral("roomchange");
                return QStringLiteral("roomchange ") + quotedWord(c.from) + u' ' + quotedWord(c.to)
                    + (c.share ? QStringLiteral(" share") : QString());
            },
            [](const NameChange &c) {
                return QStringLiteral("namechange ") + quotedWord(c.room) + u' ' + quotedWord(c.name)
                    + (c.language.isEmpty() ? QString() : u' ' + quotedWord(c.language));
            },
            [](const Equipment &c) {
                QString text = QStringLiteral("equipment ") + quotedWord(c.room);
                // Only the settings that were given are written; one that is left out is not the
                // same as off.
                if (c.classOfService)
                    text += QStringLiteral(" cos ") + QString::number(*c.classOfService);
                if (c.doNotDisturb)
                    text += *c.doNotDisturb ? QStringLiteral(" dnd on") : QStringLiteral(" dnd off");
                if (c.messageLamp)
                    text += *c.messageLamp ? QStringLiteral(" lamp on") : QStringLiteral(" lamp off");
                return text;
            },
            [](const MessageDelete &c) {
                return QStringLiteral("message-delete ") + quotedWord(c.room) + u' ' + QString::number(c.number);
            },
            [](const Message &c) {
                return QStringLiteral("message ") + quotedWord(c.room) + u' ' + QString::number(c.number) + u' '
                    + quotedWord(c.text);
            },
            [](const ShowLink &) { return QStringLiteral("link"); },
            [](const Resync &) { return QStringLiteral("resync"); },
            [](const Rooms &c) { return QStringLiteral("rooms ") + quotedWord(c.list); },
            [](const NoPost &c) {
                return QStringLiteral("nopost ") + quotedWord(c.room)
                    + (c.on ? QStringLiteral(" on") : QStringLiteral(" off"));
            },
            [](const Answer &c) {
                switch (c.what) {
                case Answer::Postings:
                    // The empty status is written as "normal", and a count of 0, meaning none
                    // given, is left out.
                    return QStringLiteral("answer postings ")
                        + (c.status.isEmpty() ? QStringLiteral("normal") : c.status)
                        + (c.count > 0 ? u' ' + QString::number(c.count) : QString());
                case Answer::Delay:
                    return QStringLiteral("answer delay ") + (c.link ? quotedWord(*c.link) + u' ' : QString())
                        + QString::number(c.seconds);
                case Answer::None:
                    return QStringLiteral("answer none");
                case Answer::Normal:
                    break;
                }
                return QStringLiteral("answer normal");
            },
            [](const Fault &c) {
                QString text = faultName(c.what);
                if (c.link)
                    text += u' ' + quotedWord(*c.link);
                // Only stall has seconds, and they go after the link because readFault takes the
                // last word for them.
                if (c.what == Fault::Stall)
                    text += u' ' + QString::number(c.seconds);
                return text;
            },
            [](const Audit &c) { return c.start ? QStringLiteral("audit start") : QStringLiteral("audit end"); },
            [](const Guests &) { return QStringLiteral("guests"); },
            [](const ClearLog &) { return QStringLiteral("clear"); },
            [](const Quit &) { return QStringLiteral("quit"); },
            [](const LinkEnable &c) {
                return QStringLiteral("link enable") + (c.link ? u' ' + quotedWord(*c.link) : QString());
            },
            [](const RemoteCheckout &c) {
                return c.on ? QStringLiteral("remote-checkout on") : QStringLiteral("remote-checkout off");
            },
            [](const Key &c) {
                // Indexed by the enumeration's value, so the order has to match it, as in readKey.
                static const char *const Whats[] = {"new", "delete", "change", "read"};
                QString text = QStringLiteral("key ") + QLatin1StringView(Whats[c.what]);
                if (c.what != Key::Read)
                    text += u' ' + quotedWord(c.room);
                // Only a new key takes a count, and one key is what readKey assumes without the
                // word.
                if (c.what == Key::New && c.count != 1)
                    text += QStringLiteral(" count ") + QString::number(c.count);
                // Needs no test of the request: readKey fills in the new room and the departure
                // for a change alone.
                if (!c.to.isEmpty())
                    text += QStringLiteral(" to ") + quotedWord(c.to);
                if (!c.departure.isEmpty())
                    text += QStringLiteral(" departure ") + c.departure;
                if (c.encoder)
                    text += QStringLiteral(" encoder ") + quotedWord(*c.encoder);
                if (c.station)
                    text += QStringLiteral(" station ") + quotedWord(*c.station);
                if (c.type != Key::NewKeys)
                    text += c.type == Key::OneShot ? QStringLiteral(" oneshot") : QStringLiteral(" duplicate");
                return text;
            },
            [](const Locator &c) {
                QString text = QStringLiteral("locator ") + quotedWord(c.room) + u' ';
                // The counterpart of readLocator, which stores "clear" as an empty text.
                if (c.text.isEmpty())
                    return text + QStringLiteral("clear");
                text += quotedWord(c.text);
                if (c.until)
                    text += QStringLiteral(" until ") + c.until->toString(u"HHmm");
                return text;
            },
            [](const SerialFault &c) {
                QString text = QStringLiteral("serial ") + serialFaultName(c.what);
                if (c.link)
                    text += u' ' + quotedWord(*c.link);
                if (c.count != 1)
                    text += u' ' + QString::number(c.count);
                return text;
            },
        },
        command);
}

QString commandName(const Command &command)
{
    // Names have no blank, so the first word is the whole name. It is the typed name and not the
    // type's: a PhoneBarring gives "bar" or "unbar", while ShowLink and LinkEnable both give
    // "link".
    return commandLine(command).section(u' ', 0, 0);
}

} // namespace pmsbench

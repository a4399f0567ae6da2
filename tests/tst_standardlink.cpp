/*
 * Tests a LinkMachine by feeding it scripts of text lines and comparing what it returns, written
 * back as text, with lists of expected lines. The table rows pair a setup script with a script
 * under test; run() turns a script line into a call on the machine, and the show() overloads turn
 * each returned Action into one line. No clock is read: the time of a call comes from the script
 * as an offset from Start, so the stamps in expected records are fixed. Through runLinks() two
 * machines work on one shared Hotel. The tests at the end leave the machine and check WireCodec by
 * itself.
 */
#include "classic/records.h"
#include "standard/standardlink.h"
#include "wire/framer.h"
#include "wire/wirecodec.h"

#include <QTest>

#include <numeric>

using namespace vantrel;
using namespace vantrel::standard;
using namespace vantrel::inbound;

namespace {

// Every case starts at this local time; "tick N" is N seconds later.
const QDateTime Start(QDate(2024, 3, 15), QTime(6, 30, 0));
// Start written as record fields: DA is yymmdd and TI is hhmmss, so 2024-03-15 06:30:00 becomes
// 240315 and 063000. It is typed by hand and must be changed together with Start. The closing bar
// lets a row append it to a record, or append further fields to it.
const QString Stamp = "DA240315|TI063000|";

// Qt::ISODate adds a trailing Z only to a time kept in UTC. Expected lines such as
// "2024-03-15T09:30:05Z" therefore check the time spec of the event as well as its date and time.
QString show(const QDateTime &t)
{
    // An invalid time gives an empty string here, so it would show as a gap between two commas in
    // the expected line.
    return t.toString(Qt::ISODate);
}
// Gives the shortest text that reads back as the same double. One and a half shows as 1.5, not
// 1.500000, and a fifteen-digit amount such as 9999999999999.99 still shows its last hundredth.
QString show(double number)
{
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

// One line per event, as compact as the tables need.
QString show(const Event &event)
{
    // Strings passed together to one arg() call are put in at once, so a percent sign in a room or
    // in dialled digits is not taken for a placeholder of that call. Numbers need calls of their
    // own, and each further call fills the lowest placeholder still left. The order of the chained
    // calls must therefore follow the numbers in the format.
    return std::visit(
        [](const auto &e) -> QString {
            using T = std::decay_t<decltype(e)>;
            // The branch is picked at compile time, which is what lets each one name members that
            // the other event types lack. The last else has no test of its own and takes whatever
            // remains, the minibar posting; a new event type needs its branch before it.
            if constexpr (std::is_same_v<T, Dropped>)
                return "Dropped(" + e.reason + ")";
            else if constexpr (std::is_same_v<T, LinkStart>)
                return "LinkStart";
            else if constexpr (std::is_same_v<T, LinkEnd>)
                return "LinkEnd";
            else if constexpr (std::is_same_v<T, RoomStatus>)
                return QString("RoomStatus(%1, %2)").arg(e.roomnumber, e.status);
            else if constexpr (std::is_same_v<T, WakeupRequested>)
                return QString("WakeupRequested(%1, %2)").arg(e.roomnumber, show(e.wakeuptime));
            else if constexpr (std::is_same_v<T, WakeupCancelled>)
                return QString("WakeupCancelled(%1, %2)").arg(e.roomnumber, show(e.wakeuptime));
            else if constexpr (std::is_same_v<T, WakeupAnswered>)
                return QString("WakeupAnswered(%1, %2, %3)").arg(e.roomnumber, show(e.wakeuptime), e.wksuccess);
            else if constexpr (std::is_same_v<T, ChargeByDuration>)
                return QString("ByDuration(%1, %2, %3, %4)")
                    .arg(e.roomnumber, show(e.calldate), e.dialedDigits)
                    .arg(e.duration);
            else if constexpr (std::is_same_v<T, ChargeByValue>)
                return QString("ByValue(%1, %2, %3, %4, %5)")
                    .arg(e.roomnumber, show(e.charge), show(e.calldate), e.dialedDigits)
                    .arg(e.postingNo);
            else if constexpr (std::is_same_v<T, ChargeByPulses>)
                return QString("ByPulses(%1, %2, %3, %4, %5)")
                    .arg(e.roomnumber)
                    .arg(e.pulses)
                    .arg(show(e.calldate), e.dialedDigits)
                    .arg(e.postingNo);
            else
                return QString("Minibar(%1, %2, %3, %4, %5)")
                    .arg(e.roomnumber, e.articleno)
                    .arg(e.amount)
                    .arg(show(e.calldate), e.postingNo);
        },
        event);
}

// Writes a notice in the words the tables use. It is also what the warnings-only transcript is
// made of, because a conformance Warning is one of the alternatives of Notice.
QString show(const Notice &notice)
{
    // The final else handles Warning. Its suffix depends on how often the rule was broken on this
    // link: with a limit of ten, the first nine show plain, the tenth gets "[last shown]" and the
    // eleventh onwards "[counted]".
    return std::visit(
        [](const auto &n) -> QString {
            using T = std::decay_t<decltype(n)>;
            // Name and version are put in even when they are empty. A link that sent LR without LD
            // therefore shows as "declared  : GI", with two blanks before the colon, and the
            // expected lines have to keep both.
            if constexpr (std::is_same_v<T, LinkDeclared>)
                return QString("declared %1 %2: %3").arg(n.interfaceName, n.version, n.recordTypes.join(' '));
            else if constexpr (std::is_same_v<T, RecordHeld>)
                return QString("held %1 (%2)").arg(n.record).arg(n.heldCount);
            else if constexpr (std::is_same_v<T, RecordRefused>)
                return QString("refused %1: %2").arg(n.record, n.reason);
            else if constexpr (std::is_same_v<T, HeldReleased>)
                return QString("releasing %1").arg(n.count);
            else if constexpr (std::is_same_v<T, ResyncSent>)
                return QString("resync sent, %1 guests").arg(n.guests);
            else if constexpr (std::is_same_v<T, DeclarationRefused>)
                return QString("declaration of %1 refused: %2").arg(n.type, n.reason);
            else if constexpr (std::is_same_v<T, HandshakeTimedOut>)
                return "handshake timed out";
            else if constexpr (std::is_same_v<T, InterfaceGone>)
                return QString("gone, %1 held").arg(n.heldCount);
            else if constexpr (std::is_same_v<T, GuestRequest>)
                return n.type + " " + n.room + (n.message.isEmpty() ? "" : " MI" + n.message) + ": " + n.status
                    + (n.reason.isEmpty() ? "" : " " + n.reason);
            else
                return QString("%1: %2%3")
                    .arg(ruleId(n.rule), n.detail,
                         n.countOnLink < Conformance::ShownPerRule        ? ""
                             : n.countOnLink == Conformance::ShownPerRule ? " [last shown]"
                                                                          : " [counted]");
        },
        notice);
}

// The top of the show() chain: events and notices are handed on to their own overloads under a
// "raise" or "notice" prefix.
QString show(const Action &action)
{
    // A record of a resync is told from an ordinary one by its flag alone, shown as "resync"
    // against "send". For TellSharers just the first record is shown, so its list must not be
    // empty. The closing else stands for the one remaining alternative, the request to close the
    // connection.
    return std::visit(
        [](const auto &a) -> QString {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, Send>)
                return (a.resync ? "resync " : "send ") + a.record;
            else if constexpr (std::is_same_v<T, Raise>)
                return "raise " + show(a.event);
            else if constexpr (std::is_same_v<T, Notice>)
                return "notice " + show(a);
            else if constexpr (std::is_same_v<T, TellSharers>)
                return "share " + a.records.constFirst().record;
            else
                return "close";
        },
        action);
}

// Tells conformance warnings from all other actions. run() and runLinks() use it to keep the two
// apart, so a table about behaviour need not list the warnings its script happens to cause.
bool isWarning(const Action &action)
{
    // A Notice is an alternative of Action and is itself a variant, so the test takes two steps.
    // get_if gives null for any other kind of action, and the second step is then skipped.
    const auto *notice = std::get_if<Notice>(&action);
    return notice && std::holds_alternative<Warning>(*notice);
}

// Picks which half of the machine's output run() returns. The halves do not overlap; a test that
// wants both needs two runs.
enum class Shown { Actions, Warnings };

// Drives a machine by a script of lines: "connect", "recv <record>" (framed,
// ISO 8859-1), "op <record>", "resync", "handed" (the host has handed the
// resync's DE over), "tick <seconds, to the millisecond>", "gone", "end",
// "drop", "silence <seconds> [close]" (the silence limit),
// the operator's "nopost ROOM on|off", "audit start|end" and "answer ...",
// and "at <seconds>", the time of the lines that follow. A refusal of the
// operator's shows as "refused: <reason>". Shows the actions but
// the conformance warnings, or the warnings alone.
QStringList run(LinkMachine &machine, const QStringList &script, Shown shown = Shown::Actions)
{
    // Collects refusals and shown actions in the order the script causes them. Refusals are added
    // whichever half was asked for, since they are return values of a call and not actions.
    QStringList transcript;
    // The clock starts at Start in each call of run(), so an "at" in a setup script does not carry
    // over into the script under test. A "tick" passes its own time to the machine and leaves this
    // one alone: after "at 2" and "tick 5", a following "recv" still happens at second 2.
    QDateTime now = Start;
    for (const QString &line : script) {
        // Everything after the first blank, further blanks included, so "op GI|RN101|GNAnna Berg|"
        // keeps the whole name. For "recv " it is empty, which is how a row sends a frame without
        // a record in it.
        const QString argument = line.section(' ', 1);
        Actions actions;
        if (line.startsWith("at "))
            now = Start.addSecs(argument.toInt());
        else if (line == "connect")
            actions = machine.connected(now);
        else if (line.startsWith("recv "))
            actions = machine.received(frameRecord(argument), now);
        else if (line.startsWith("op "))
            actions = machine.operatorRecord(argument);
        else if (line == "resync")
            actions = machine.resync(now);
        else if (line == "handed")
            machine.resyncHandedOver();
        else if (line.startsWith("tick "))
            actions = machine.tick(Start.addMSecs(qRound64(argument.toDouble() * 1000)));
        else if (line == "gone")
            actions = machine.disconnected();
        else if (line == "end")
            actions = machine.endLink(now);
        else if (line == "drop")
            actions = machine.dropLink();
        else if (line.startsWith("silence "))
            machine.setSilenceLimit(line.section(' ', 1, 1).toLongLong(), line.section(' ', 2) == "close");
        else if (line.startsWith("nopost ")) {
            // The call gives back the reason for a refusal, or an empty string when the flag was
            // set. It yields no actions, so "nopost 204 on" leaves no trace in the transcript when
            // it succeeds.
            if (const QString refused = machine.setNoPost(line.section(' ', 1, 1), line.section(' ', 2) == "on");
                !refused.isEmpty())
                transcript.append("refused: " + refused);
        } else if (line == "audit start" || line == "audit end") {
            // The audit calls report in two ways: the refusal is returned, and the records to send
            // go into actions. The ternary makes sure that just one of the two is called.
            const QString refused
                = line == "audit start" ? machine.auditStart(now, actions) : machine.auditEnd(now, actions);
            // Added before the loop over actions further down, so a refusal stands ahead of
            // anything the same line sent.
            if (!refused.isEmpty())
                transcript.append("refused: " + refused);
        } else if (line.startsWith("roomchange ") || line.startsWith("namechange ") || line.startsWith("equipment ")
                   || line.startsWith("message ") || line.startsWith("message-delete ")) {
            // The hotel's commands, words as the command language has them.
            const QStringList w = argument.split(' ');
            // The words are split at single blanks, so a name or a message text in a script is one
            // word. "message 101 7 Hi" becomes 101, 7 and Hi. The words read with w[...] have to
            // be present; those read with value() may be left out.
            QString refused;
            // The third word is optional and picks the sharer of the room instead of the main
            // guest: "roomchange 101 206 share" moves Bo, where "roomchange 101 207" moves Anna.
            // For a name change a missing third word is passed as no language at all, which keeps
            // the guest's language, not as an empty one.
            if (line.startsWith("roomchange "))
                refused = machine.roomChange(w[0], w[1], w.value(2) == "share", actions);
            else if (line.startsWith("namechange "))
                refused = machine.nameChange(w[0], w[1], w.size() > 2 ? std::optional(w[2]) : std::nullopt, actions);
            else if (line.startsWith("message "))
                refused = machine.leaveMessage(w[0], w[1].toLongLong(), w[2], now, actions);
            else if (line.startsWith("message-delete "))
                refused = machine.deleteMessage(w[0], w[1].toLongLong(), now, actions);
            else {
                // Starts with nothing set. A line that names just the room hands it over like
                // this, and the machine answers "nothing to set".
                EquipmentChange change;
                // Words after the room are read in pairs of name and value. In "equipment 101 cos
                // 1 dnd on" the pairs start at 1 and 3. In "equipment  cos 1" the doubled blank
                // makes the first word empty, so the pair is still read and the machine gets an
                // empty room.
                for (qsizetype i = 1; i + 1 < w.size(); i += 2) {
                    // Any name other than cos and dnd is taken as the lamp. For the two switches
                    // "on" means on and any other word means off.
                    if (w[i] == "cos")
                        change.classOfService = w[i + 1].toInt();
                    else if (w[i] == "dnd")
                        change.doNotDisturb = w[i + 1] == "on";
                    else
                        change.messageLamp = w[i + 1] == "on";
                }
                // The set of changes goes over in one call, so several settings on one line make a
                // single RE record.
                refused = machine.setEquipment(w[0], change, actions);
            }
            // An accepted command returns an empty string, and its records are then in actions.
            if (!refused.isEmpty())
                transcript.append("refused: " + refused);
        } else if (line.startsWith("answer ")) {
            // "answer postings AS [COUNT]", "answer delay S", "answer none", "answer normal"
            AnswerMode mode = machine.answerMode();
            // The mode was read from the machine just before, so a line changes one setting and
            // keeps the rest: "answer delay 5" after "answer postings NG 2" leaves the forced
            // answers in place.
            const QStringList words = argument.split(' ');
            if (words[0] == "postings") {
                // An empty status means the hotel decides by itself again. "answer postings
                // normal" ends just the forced status, while "answer normal" further down resets
                // the delay and the silence too.
                mode.postings = words[1] == "normal" ? QString() : words[1];
                // A missing count reads as 0, and 0 stands for "until set back": "answer postings
                // RY" goes on answering RY, while "answer postings NG 2" ends after two answers.
                mode.postingsLeft = words.value(2).toLongLong();
            } else if (words[0] == "delay") {
                // Holds for answers made from now on. Those already waiting keep the time they
                // were given.
                mode.delaySeconds = words[1].toLongLong();
            } else if (words[0] == "none") {
                // Silence has no "off" word of its own; a script ends it with "answer normal".
                mode.silent = true;
            } else {
                // Any other word lands here, "normal" being the one the scripts use. A
                // default-constructed mode means no forced status, no delay and no silence.
                mode = {};
            }
            // The whole mode is written back at once, after the line's one change.
            machine.setAnswerMode(mode);
        } else
            qFatal("unknown script line %s", qPrintable(line));
        // Each action is either a warning or not, and is added only if that half was asked for.
        // The order within the half is the machine's own, which the tables compare line by line.
        for (const Action &action : actions) {
            if (!isWarning(action) && shown == Shown::Actions)
                transcript.append(show(action));
            else if (isWarning(action) && shown == Shown::Warnings)
                transcript.append(show(std::get<Notice>(action)));
        }
    }
    return transcript;
}

// Drives several links on one hotel: "NAME: line" runs the line on that link
// as run() does; "all: op RECORD" and "all: message ROOM ID TEXT" change the
// hotel once, and each link, in the order given, tells of it. Each action
// shows with its link's name.
QStringList runLinks(const QList<std::pair<QString, LinkMachine *>> &links, const QStringList &script)
{
    // One transcript for all links, so the tables also check which link speaks first.
    QStringList transcript;
    for (const QString &line : script) {
        // Splits at a colon followed by a blank, and the command keeps everything after the first
        // such pair. The name is matched exactly with those in links.
        const QString name = line.section(": ", 0, 0);
        const QString command = line.section(": ", 1);
        if (name != "all") {
            // The name must be one of those in links, as the result is dereferenced at once.
            const auto link = std::find_if(links.begin(), links.end(), [&](const auto &l) { return l.first == name; });
            // The command runs as a script of its own, so its time is Start: an "at" on one line
            // would not reach the next. What lasts from line to line is the state inside the
            // machine.
            for (const QString &shown : run(*link->second, {command}))
                transcript.append(name + ": " + shown);
            continue;
        }
        // Any link would do to reach the hotel, provided that the caller made them share it
        // beforehand.
        Hotel &hotel = *links.first().second->sharedHotel();
        // Words of the message form: "all: message 101 7 Hi" gives 101, 7 and Hi.
        const QStringList w = command.section(' ', 1).split(' ');
        // The hotel is changed here, once, before a link hears of it. Whatever does not begin with
        // "op " is taken as a message. The returned change is what the links deliver, so a second
        // link does not check the guest in again.
        const HotelChange change = command.startsWith("op ") ? hotel.operatorRecord(command.section(' ', 1))
                                                             : hotel.leaveMessage(w[0], w[1].toLongLong(), w[2], Start);
        // A refused change is still handed to the links below, and they show nothing for it, as
        // the second check-out of room 101 in the shared hotel table expects.
        if (!change.refused.isEmpty())
            transcript.append("refused: " + change.refused);
        // Each link turns the same change into its own actions: records cut to its declaration, a
        // refusal, or a notice that the record is held. The order of links sets the order of the
        // lines.
        for (const auto &[linkName, machine] : links) {
            for (const Action &action : machine->deliver(change)) {
                if (!isWarning(action))
                    transcript.append(linkName + ": " + show(action));
            }
        }
    }
    return transcript;
}

// An interface that describes itself fully; XL is what it does not take.
const QStringList Described = {
    "connect",
    "recv LD|IFPBX|V#2.1|" + Stamp,
    "recv LR|RIGI|FLRNG#GNGLGS|",
    "recv LR|RIGO|FLRNG#GS|",
    "recv LR|RIGC|FLRNROG#GNGS|",
    "recv LR|RIRE|FLRNDNCS|",
    "recv LR|RIPS|FLRNPTTADDDUMPM#MAP#DATI|",
    "recv LR|RIPA|FLASP#RNCTDATI|",
    "recv LR|RIDS|FLDATI|",
    "recv LR|RIDE|FLDATI|",
    "recv LA|" + Stamp,
};
// An interface that answers our LS with LA and declares nothing.
const QStringList Undescribed = {"connect", "recv LA|" + Stamp};

// The bench's reply to the interface's first LA or LS, and to a later LS. It carries the bench's
// time, so it fits only where the record came in at Start.
const QString LinkAlive = "send LA|" + Stamp;

// An interface that declares everything it sends, with a guest in room 204.
const QStringList Conforming = {
    "connect",
    "recv LD|IFPBX|V#2.1|" + Stamp,
    "recv LR|RIGI|FLRNG#GNGLGS|",
    "recv LR|RIGO|FLRNG#GS|",
    "recv LR|RIPS|FLRNPTTADDDUMPM#MAP#DATI|",
    "recv LR|RIPA|FLASP#RNCTDATI|",
    "recv LR|RIRE|FLRNCS|",
    "recv LR|RIWR|FLRNDATI|",
    "recv LR|RIWC|FLRNDATI|",
    "recv LR|RIWA|FLRNDATIAS|",
    "recv LR|RIDR|FLDATI|",
    "recv LR|RIDS|FLDATI|",
    "recv LR|RIDE|FLDATI|",
    "recv LA|" + Stamp,
    "op GI|RN204|GNAnna|GLEA|GSN|",
};

// An interface that takes the hotel's guest changes, telephones, messages
// and bills, with Anna in room 101 (G# 1) and Bo sharing it (G# 2).
const QStringList Guesthouse = {
    "connect",
    "recv LR|RIGI|FLRNG#GNGLGS|",
    "recv LR|RIGO|FLRNG#GS|",
    "recv LR|RIGC|FLRNROG#GNGLGS|",
    "recv LR|RIRE|FLRNCSDNML|",
    "recv LR|RIWR|FLRNDATI|",
    "recv LR|RIPS|FLRNPTTAP#DATI|",
    "recv LR|RIPA|FLASP#RNCTDATI|",
    "recv LR|RIXL|FLRNG#MIMTDATI|",
    "recv LR|RIXD|FLRNG#MIDATI|",
    "recv LR|RIXM|FLRNG#MIDATI|",
    "recv LR|RIXR|FLRNG#DATI|",
    "recv LR|RIXT|FLASRNG#MIMTCTDATI|",
    "recv LR|RIXI|FLRNG#BIBDTAP#DATI|",
    "recv LR|RIXB|FLASRNG#BACTDATI|",
    "recv LA|",
    "op GI|RN101|GNAnna|GLEA|GSN|",
    "op GI|RN101|GNBo|GLDE|GSY|",
};

// Guesthouse with one record type declared otherwise.
QStringList guesthouseWith(const QString &type, const QString &fields)
{
    // Works on a copy, so Guesthouse itself stays as it is for the other rows. If type has no LR
    // in it, the script comes back unchanged.
    QStringList script = Guesthouse;
    for (QString &line : script) {
        // The bar after the type makes it match as a whole. The line is replaced in place, so the
        // LR still comes before the LA that brings the link up. The identifiers in fields are
        // written without separators, two characters each: "RNCS" declares RN and CS.
        if (line.startsWith("recv LR|RI" + type + "|"))
            line = "recv LR|RI" + type + "|FL" + fields + "|";
    }
    return script;
}

} // namespace

// Qt Test calls each private slot as a test and fills its table from the slot of the same name
// ending in _data. The two static helpers stand outside the slots section, so they are not run as
// tests. A machine is local to the slot that uses it, so rows do not affect one another.
class TestStandardLink : public QObject
{
    Q_OBJECT

    // Each row: the script that sets up (its actions are not looked at), the
    // script under test, and the actions it must give, in order.
    static void scriptColumns()
    {
        // The names must match those fetched in checkScript(), and the columns must exist before
        // the first row is added.
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("expected");
    }

    // The body shared by the tables that compare actions. It uses run() with its default, so
    // conformance warnings do not appear in expected, even where a script breaks a rule.
    static void checkScript()
    {
        QFETCH(QStringList, setup);
        QFETCH(QStringList, script);
        QFETCH(QStringList, expected);
        LinkMachine machine;
        // What the setup leaves behind lives in the machine: link state, declaration, guests, held
        // records. The transcript is thrown away, and so is the time, because the next run()
        // begins at Start again.
        run(machine, setup);
        QCOMPARE(run(machine, script), expected);
    }

private slots:
    void handshake_data()
    {
        scriptColumns();
        // The types are listed in the order of their LR. The notice comes just before LinkStart,
        // and a link that declared neither LD nor LR gets no such notice.
        const QStringList declared = {"notice declared PBX 2.1: GI PS", "raise LinkStart"};
        // The empty setup lets this row see the opening LS. LD and LR bring no reply of their own;
        // the answer and the two closing lines all come with the interface's LA.
        QTest::newRow("LD, LR, LA after our LS")
            << QStringList{}
            << QStringList{"connect", "recv LD|IFPBX|V#2.1|" + Stamp, "recv LR|RIGI|FLRNGN|", "recv LR|RIPS|FLRNTA|",
                           "recv LA|" + Stamp}
            << QStringList{"send LS|" + Stamp, LinkAlive} + declared;
        // LS and LA do the same work here: either one, received while the bench waits, is answered
        // with LA and brings the link up.
        QTest::newRow("interface answers with LS")
            << QStringList{"connect"} << QStringList{"recv LS|" + Stamp} << QStringList{LinkAlive, "raise LinkStart"};
        QTest::newRow("interface answers with LA, no LD")
            << QStringList{"connect"} << QStringList{"recv LA|" + Stamp} << QStringList{LinkAlive, "raise LinkStart"};
        QTest::newRow("LD and LR, then LS instead of LA")
            << QStringList{"connect", "recv LD|IFPBX|V#2.1|", "recv LR|RIGI|", "recv LR|RIPS|"}
            << QStringList{"recv LS|"} << QStringList{LinkAlive} + declared;
        // With no LR the list of types is empty, and the notice ends in a colon and a blank.
        QTest::newRow("LD alone is a description")
            << QStringList{"connect", "recv LD|IFPBX|V#2.1|"} << QStringList{"recv LA|"}
            << QStringList{LinkAlive, "notice declared PBX 2.1: ", "raise LinkStart"};
        // On a link that is up, LS is answered each time but raises no second LinkStart.
        QTest::newRow("LS mid-link is a link check")
            << Undescribed << QStringList{"recv LS|" + Stamp, "recv LS|"} << QStringList{LinkAlive, LinkAlive};
        QTest::newRow("LA mid-link gets no answer") << Described << QStringList{"recv LA|" + Stamp} << QStringList{};
        // The second LR for GI replaces the first, it does not add to it. With RN and GL left, the
        // check-in goes out without GN, GS and G#.
        QTest::newRow("LR for a type twice: the latest counts")
            << QStringList{"connect", "recv LR|RIGI|FLRNGN|", "recv LR|RIXL|FLRNMT|", "recv LR|RIGI|FLRNGL|",
                           "recv LA|"}
            << QStringList{"op GI|RN101|GNAnna|GLEA|GSN|"} << QStringList{"send GI|RN101|GLEA|"};
        // The new LD drops the name OLD as well as the XL declared under it, so neither is in the
        // notice.
        QTest::newRow("a second LD starts the description again")
            << QStringList{"connect", "recv LD|IFOLD|", "recv LR|RIXL|"}
            << QStringList{"recv LD|IFPBX|V#2.1|", "recv LR|RIGI|", "recv LR|RIPS|", "recv LA|"}
            << QStringList{LinkAlive} + declared;
        // The record is dropped and the handshake goes on. The message reaches the application as
        // an event, as for other records that cannot be used.
        QTest::newRow("LR without RI") << QStringList{"connect"} << QStringList{"recv LR|FLRNGN|"}
                                       << QStringList{"raise Dropped(link record without a record type (RI))"};
        QTest::newRow("records before the link is up")
            << QStringList{"connect"} << QStringList{"recv PS|PTC|RN101|TA150|" + Stamp, "recv DR|"}
            << QStringList{"raise Dropped(the link is not up yet)", "raise Dropped(the link is not up yet)"};
        // Once the link is up its declaration is fixed. Tables that need more record types must
        // put their LR before the LA, or it ends up dropped like this.
        QTest::newRow("description mid-link") << Described << QStringList{"recv LD|IFPBX|", "recv LR|RIXL|"}
                                              << QStringList{"raise Dropped(link description while the link is up)",
                                                             "raise Dropped(link description while the link is up)"};
        // After the interface's LE the machine asks for the connection to be closed and takes
        // nothing more, not even an LS, until "gone" reports that it has closed.
        QTest::newRow("LE ends the link")
            << Undescribed << QStringList{"recv LE|" + Stamp, "recv LS|", "gone"}
            << QStringList{"raise LinkEnd", "close", "raise Dropped(no link: the connection is closing)",
                           "notice gone, 0 held"};
        // No LinkEnd is raised, since no LinkStart was, but the connection is closed just the
        // same.
        QTest::newRow("LE before the link is up")
            << QStringList{"connect"} << QStringList{"recv LE|"}
            << QStringList{"raise Dropped(link end before the link was up)", "close"};
        // Described does not declare XL, so on the old link this record would be refused. That it
        // goes out shows that the declaration ended with the connection.
        QTest::newRow("a new connection starts a new link")
            << Described << QStringList{"gone", "connect", "recv LA|", "op XL|RN101|MI1|MTHello|"}
            << QStringList{"notice gone, 0 held", "send LS|" + Stamp, LinkAlive, "raise LinkStart",
                           "send XL|RN101|MI1|MTHello|"};
        // Types are matched by exact case, so "ls" is no link check. A record of a single bar and
        // a wholly empty one end in the same reply.
        QTest::newRow("unknown and lower-case types")
            << Undescribed << QStringList{"recv XY|RN101|", "recv ls|", "recv |", "recv "}
            << QStringList(4, "raise Dropped(unknown record type)");
    }
    void handshake() { checkScript(); }

    void timeout_data()
    {
        scriptColumns();
        // A handshake that takes too long ends without an LE, unlike one that the operator ends.
        const QStringList closed = {"notice handshake timed out", "close"};
        // The limit to the millisecond, each side in a row of its own.
        QTest::newRow("silent for 59.999 s") << QStringList{"connect"} << QStringList{"tick 59.999"} << QStringList{};
        // The limit belongs to the timeout: exactly 60 s closes, 59.999 s does not.
        QTest::newRow("silent for 60 s") << QStringList{"connect"} << QStringList{"tick 60"} << closed;
        // The second and third tick fall between the request to close and the report that the
        // connection is gone. They must not ask for the close again.
        QTest::newRow("closed once") << QStringList{"connect", "tick 60"} << QStringList{"tick 61", "tick 120"}
                                     << QStringList{};
        // The LD came in at second 0 and does not bring the link up, so a tick at 90 finds the
        // handshake overdue.
        QTest::newRow("half a description is no handshake")
            << QStringList{"connect", "recv LD|IFPBX|"} << QStringList{"tick 90"} << closed;
        // An hour passes, but the limit concerns the handshake alone, and this link has no silence
        // limit set.
        QTest::newRow("a link that is up stays") << Described << QStringList{"tick 3600"} << QStringList{};
        QTest::newRow("no connection") << QStringList{} << QStringList{"tick 3600"} << QStringList{};
    }
    void timeout() { checkScript(); }

    // The silence limit: a warning once per silence of an up link, and with
    // close the bench's LE; the bench's own drop breaks no rule.
    void silence_data()
    {
        // This table has two expected lists, so it brings its own columns and its own body instead
        // of scriptColumns() and checkScript().
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("warnings");
        QTest::addColumn<QStringList>("actions");
        // The limit is set ahead of "connect", so these rows also depend on it still holding when
        // the connection comes up.
        const QStringList limit30 = QStringList{"silence 30"} + Described;
        const QString silent30 = "interface-silent: nothing from the interface for 30 s";
        QTest::newRow("silent for 29.999 s") << limit30 << QStringList{"tick 29.999"} << QStringList{} << QStringList{};
        QTest::newRow("silent for 30 s") << limit30 << QStringList{"tick 30"} << QStringList{silent30} << QStringList{};
        // The warning is given when the limit is reached, and later ticks of the same silence add
        // nothing.
        QTest::newRow("once per silence")
            << limit30 << QStringList{"tick 30", "tick 31", "tick 3600"} << QStringList{silent30} << QStringList{};
        // The LS at second 40 starts the count afresh: 40 + 30 = 70, so 69.999 is still quiet and
        // 70 warns again. The reply carries the time of "at 40", 06:30:40.
        QTest::newRow("again after the interface spoke")
            << limit30 << QStringList{"tick 30", "at 40", "recv LS|DA240315|TI063040|", "tick 69.999", "tick 70"}
            << QStringList{silent30, silent30} << QStringList{"send LA|DA240315|TI063040|"};
        // The bench says LE itself, stamped with second 30. The closing of the connection that
        // follows must not count as dropped without an end, so one warning is all that is
        // expected.
        QTest::newRow("close: LE, and no rule broken by the close")
            << QStringList{"silence 30 close"} + Described << QStringList{"at 30", "tick 30", "gone"}
            << QStringList{silent30} << QStringList{"send LE|DA240315|TI063030|", "close", "notice gone, 0 held"};
        QTest::newRow("near-miss: no limit") << Described << QStringList{"tick 3600"} << QStringList{} << QStringList{};
        // Second 59 is beyond the silence limit but short of the 60 s for the handshake, so
        // neither of the two speaks.
        QTest::newRow("near-miss: a handshake is not an up link")
            << QStringList{"silence 30", "connect"} << QStringList{"tick 59"} << QStringList{} << QStringList{};
        // The second "drop" finds the connection already closing and gives no second close. Unlike
        // "end", a drop sends no LE first.
        QTest::newRow("drop: closed without LE, no rule broken")
            << limit30 << QStringList{"drop", "drop", "gone"} << QStringList{}
            << QStringList{"close", "notice gone, 0 held"};
        QTest::newRow("near-miss: drop with no connection")
            << QStringList{} << QStringList{"drop"} << QStringList{} << QStringList{};
    }
    void silence()
    {
        QFETCH(QStringList, setup);
        QFETCH(QStringList, script);
        QFETCH(QStringList, warnings);
        QFETCH(QStringList, actions);
        // Two machines go through the same scripts, because a run returns either warnings or
        // actions. Running the script twice on one machine would start the second pass from the
        // state the first had left.
        LinkMachine warned;
        run(warned, setup);
        QCOMPARE(run(warned, script, Shown::Warnings), warnings);
        LinkMachine acting;
        run(acting, setup);
        QCOMPARE(run(acting, script), actions);
    }

    void endingAndLeaving_data()
    {
        scriptColumns();
        // The first "end" sends LE and closes; the second finds nothing left to end. The LE is
        // sent by the bench, so no LinkEnd is raised.
        QTest::newRow("bench ends an up link") << Described << QStringList{"end", "end", "gone"}
                                               << QStringList{"send LE|" + Stamp, "close", "notice gone, 0 held"};
        QTest::newRow("bench ends during the handshake")
            << QStringList{"connect"} << QStringList{"end"} << QStringList{"send LE|" + Stamp, "close"};
        QTest::newRow("nothing to end") << QStringList{} << QStringList{"end", "gone"} << QStringList{};
        // The record given before the link was up outlives "gone" and leaves on the next link,
        // after LinkStart and the count of what is released. That link declares nothing, so the GI
        // goes out as it was written, without a G#.
        QTest::newRow("held records outlive the connection")
            << QStringList{"connect", "op GI|RN101|GNAnna|GLEA|GSN|"} << QStringList{"gone", "connect", "recv LA|"}
            << QStringList{"notice gone, 1 held", "send LS|" + Stamp,   LinkAlive,
                           "raise LinkStart",     "notice releasing 1", "send GI|RN101|GNAnna|GLEA|GSN|"};
    }
    void endingAndLeaving() { checkScript(); }

    void postings_data()
    {
        scriptColumns();
        // The time a call was made, from DA240315 and TI093005 in the postings. It differs from
        // Start on purpose of the comparison: the event carries the posting's time, the answer the
        // bench's.
        const QString call = "2024-03-15T09:30:05Z";
        // Begins with a bar, since it follows directly on a value that has none after it.
        const QString answerStamp = "|DA240315|TI063000|";
        // Builds the PA for a posting that was taken. The number is a string because the answer
        // repeats P# as it came: "0319" goes back with its zero.
        auto ok = [&](const QString &postingNo, const QString &room) {
            return "send PA|ASOK|P#" + postingNo + "|RN" + room + answerStamp;
        };
        // UR marks a posting that could not be read. The CT with the reason comes after the room
        // and before the stamp, the order that a PA with a reason has in these tables.
        auto refused = [&](const QString &postingNo, const QString &room, const QString &reason) {
            return "send PA|ASUR|P#" + postingNo + "|RN" + room + "|CT" + reason + answerStamp;
        };
        // Without a guest in 204 the rows below would be answered NG instead of OK.
        const QString guest204 = "op GI|RN204|GNAnna|GLEA|GSN|";
        // Each row sends one PS on a fully described link with a guest in 204, so expected holds
        // the event first and then the answer, if there is one.
        auto row = [&](const char *name, const QString &record, const QStringList &expected) {
            QTest::newRow(name) << Described + QStringList{guest204} << QStringList{"recv " + record} << expected;
        };
        // Value: the interface's own order, the classic order, and others.
        row("value, as a real interface writes it", "PS|DA240315|DD0612345678|DU000142|PTC|RN204|TI093005|P#1|TA150|",
            {"raise ByValue(204, 1.5, " + call + ", 0612345678, 1)", ok("1", "204")});
        row("value, classic order", "PS|PTC|RN204|P#317|DA240315|TI093005|DD0612345678|DU000142|TA1250|",
            {"raise ByValue(204, 12.5, " + call + ", 0612345678, 317)", ok("317", "204")});
        // TA1250 is read as hundredths, 12.5. With no DD the dialled digits are empty, which
        // leaves a gap between two commas.
        row("value, TA first", "PS|TA1250|P#317|TI093005|RN204|DA240315|",
            {"raise ByValue(204, 12.5, " + call + ", , 317)", ok("317", "204")});
        // TA decides the kind of posting wherever it stands in the record; the MP and DU next to
        // it are ignored. TA100 is 1.
        row("value wins over pulses and duration", "PS|MP7|DU12|TA100|RN204|DA240315|TI093005|P#2|",
            {"raise ByValue(204, 1, " + call + ", , 2)", ok("2", "204")});
        // Pulses.
        row("pulses, classic order", "PS|MP7|RN204|P#318|DA240315|TI093005|DD0612345678|",
            {"raise ByPulses(204, 7, " + call + ", 0612345678, 318)", ok("318", "204")});
        row("pulses, last", "PS|P#318|DD0612345678|TI093005|DA240315|RN204|PTC|MP7|",
            {"raise ByPulses(204, 7, " + call + ", 0612345678, 318)", ok("318", "204")});
        // Second step of the same ranking: without TA, MP decides over DU.
        row("pulses wins over duration", "PS|DU99|MP3|RN204|DA240315|TI093005|P#5|",
            {"raise ByPulses(204, 3, " + call + ", , 5)", ok("5", "204")});
        // Duration.
        row("duration, classic order", "PS|PTT|RN204|DA240315|TI093005|DD0612345678|DU000142|",
            {"raise ByDuration(204, " + call + ", 0612345678, 142)"});
        row("duration, with P#, shuffled", "PS|DU000142|P#9|TI093005|DD0612345678|RN204|DA240315|",
            {"raise ByDuration(204, " + call + ", 0612345678, 142)", ok("9", "204")});
        // A field is known by its first two characters after a bar. "DDTA150" is therefore a DD
        // with the value TA150, and the posting is one by duration.
        row("an identifier inside a value is no field", "PS|DDTA150|DU60|RN204|DA240315|TI093005|P#3|",
            {"raise ByDuration(204, " + call + ", TA150, 60)", ok("3", "204")});
        // Minibar.
        row("minibar, classic order", "PS|PTM|RN204|P#0319|DA240315|TI093005|MA0012|M#2|",
            {"raise Minibar(204, 0012, 2, " + call + ", 0319)", ok("0319", "204")});
        // PT M decides before TA, so the amount does not turn it into a charge by value. The
        // minibar event keeps P# as text, 0319, where a charge has it as a number.
        row("minibar, PT last, TA present", "PS|M#2|TA500|MA0012|RN204|TI093005|DA240315|P#0319|PTM|",
            {"raise Minibar(204, 0012, 2, " + call + ", 0319)", ok("0319", "204")});
        // PT is compared by exact case, and M# alone does not make a minibar posting.
        row("lower-case PT m is no minibar", "PS|PTm|M#2|RN204|TI093005|DA240315|P#4|",
            {"raise Dropped(posting of no known kind: no PT M, TA, MP or DU)",
             refused("4", "204", "unknown posting kind")});
        // Postings that cannot be taken.
        row("no kind", "PS|PTC|RN204|DA240315|TI093005|P#7|",
            {"raise Dropped(posting of no known kind: no PT M, TA, MP or DU)",
             refused("7", "204", "unknown posting kind")});
        // Numbers as the standard writes them: digits, a minus where a value
        // may be negative; anything else is refused and not booked.
        row("one digit is one hundredth", "PS|TA1|RN204|DA240315|TI093005|P#8|",
            {"raise ByValue(204, 0.01, " + call + ", , 8)", ok("8", "204")});
        // The minus is part of the value: -150 hundredths are -1.5.
        row("negative amount", "PS|TA-150|RN204|DA240315|TI093005|P#8|",
            {"raise ByValue(204, -1.5, " + call + ", , 8)", ok("8", "204")});
        // The event shows P#0008 as the number 8, while the answer repeats 0008 so that the
        // interface finds its own posting number again.
        row("leading zeros", "PS|TA-0000150|RN204|DA240315|TI093005|P#0008|",
            {"raise ByValue(204, -1.5, " + call + ", , 8)", ok("0008", "204")});
        // The longest amount that is taken: 999999999999999 hundredths are 9999999999999.99.
        row("fifteen digits", "PS|TA999999999999999|RN204|DA240315|TI093005|P#8|",
            {"raise ByValue(204, 9999999999999.99, " + call + ", , 8)", ok("8", "204")});
        // Serves the rows below, which have P#8 and room 204 in common. The event quotes the
        // faulty value, the answer just says "invalid amount".
        const auto notAnAmount = [&](const QString &value) {
            return QStringList{"raise Dropped(TA \"" + value
                                   + "\" is not an amount in hundredths (digits with an optional leading minus))",
                               refused("8", "204", "invalid amount")};
        };
        row("amount of letters", "PS|TAabc|RN204|DA240315|TI093005|P#8|", notAnAmount("abc"));
        row("amount with an exponent", "PS|TA1e9|RN204|DA240315|TI093005|P#8|", notAnAmount("1e9"));
        row("amount with a point", "PS|TA1.50|RN204|DA240315|TI093005|P#8|", notAnAmount("1.50"));
        row("amount with a plus", "PS|TA+150|RN204|DA240315|TI093005|P#8|", notAnAmount("+150"));
        // The blank is not trimmed off, and it shows in the quoted value.
        row("amount with a blank", "PS|TA 150|RN204|DA240315|TI093005|P#8|", notAnAmount(" 150"));
        row("minus alone", "PS|TA-|RN204|DA240315|TI093005|P#8|", notAnAmount("-"));
        row("minus after the digits", "PS|TA150-|RN204|DA240315|TI093005|P#8|", notAnAmount("150-"));
        // TA with nothing after it still makes this a posting by value, one with an unreadable
        // amount, and not a posting of no known kind.
        row("empty amount", "PS|TA|RN204|DA240315|TI093005|P#8|", notAnAmount(""));
        // One digit more than the longest amount. All are digits, so the reason is the range and
        // not the form, both in the event and in the answer.
        row("sixteen digits", "PS|TA1000000000000000|RN204|DA240315|TI093005|P#8|",
            {"raise Dropped(TA \"1000000000000000\" has more than 15 digits)", refused("8", "204", "TA out of range")});
        // Forty digits do not fit a 64-bit integer, so the length has to be judged from the text.
        // The minus is not one of the digits counted.
        row("digits beyond any number", "PS|TA-" + QString(40, '9') + "|RN204|DA240315|TI093005|P#8|",
            {"raise Dropped(TA \"-" + QString(40, '9') + "\" has more than 15 digits)",
             refused("8", "204", "TA out of range")});
        // Pulses and durations take no sign, unlike TA and M#.
        row("pulses with a minus", "PS|MP-3|RN204|DA240315|TI093005|P#8|",
            {"raise Dropped(MP \"-3\" is not digits)", refused("8", "204", "invalid pulses")});
        row("duration of letters", "PS|DUabc|RN204|DA240315|TI093005|P#8|",
            {"raise Dropped(DU \"abc\" is not digits)", refused("8", "204", "invalid duration")});
        row("minibar amount with a point", "PS|PTM|M#2.0|MA0012|RN204|DA240315|TI093005|P#8|",
            {"raise Dropped(M# \"2.0\" is not digits with an optional leading minus)",
             refused("8", "204", "invalid amount")});
        // Minus two articles is a valid count, booked as it stands and answered OK.
        row("minibar amount taken back", "PS|PTM|M#-2|MA0012|RN204|DA240315|TI093005|P#8|",
            {"raise Minibar(204, 0012, -2, " + call + ", 8)", ok("8", "204")});
        // A bad P# is still repeated in the answer, here x1, because the interface can match the
        // answer by nothing else.
        row("posting number of letters", "PS|TA150|RN204|DA240315|TI093005|P#x1|",
            {"raise Dropped(P# \"x1\" is not digits)", refused("x1", "204", "invalid posting number")});
        row("posting number of a minibar posting", "PS|PTM|M#1|MA0012|RN204|DA240315|TI093005|P#-1|",
            {"raise Dropped(P# \"-1\" is not digits)", refused("-1", "204", "invalid posting number")});
        // A field with nothing after its identifier is there, empty.
        row("empty posting number", "PS|DU60|RN204|DA240315|TI093005|P#|",
            {"raise Dropped(P# \"\" is not digits)", refused("", "204", "invalid posting number")});
        // The empty RN can be read, so the event is raised with an empty room. The answer is NG
        // for want of a guest, not UR.
        row("empty room", "PS|TA150|RN|DA240315|TI093005|P#5|",
            {"raise ByValue(, 1.5, " + call + ", , 5)", "send PA|ASNG|P#5|RN|CTno guest in room" + answerStamp});
        // 31 February has the right form but is no date, and the time is refused along with it:
        // the reason names both.
        row("impossible date", "PS|TA150|RN204|DA240231|TI093005|P#8|",
            {"raise Dropped(no valid timestamp in DA \"240231\" TI \"093005\")",
             refused("8", "204", "invalid date or time")});
        row("pulses not whole", "PS|MP7.5x|RN204|DA240315|TI093005|P#8|",
            {"raise Dropped(MP \"7.5x\" is not digits)", refused("8", "204", "invalid pulses")});
        // 3000000000 is above 2147483647, the largest signed 32-bit number. It consists of digits,
        // so the answer speaks of range.
        row("minibar amount beyond 32 bits", "PS|PTM|M#3000000000|RN204|DA240315|TI093005|P#8|",
            {"raise Dropped(M# \"3000000000\" is outside the 32-bit range)", refused("8", "204", "M# out of range")});
        // The number is too large to keep, yet the answer carries it in full, as text.
        row("posting number beyond 32 bits", "PS|TA150|RN204|DA240315|TI093005|P#99999999999|",
            {"raise Dropped(P# \"99999999999\" is outside the 32-bit range)",
             refused("99999999999", "204", "P# out of range")});
        // Without P# the event shows 0 and the bench sends no PA. An empty P#, as in the row
        // further up, is refused instead.
        row("no P#, no answer", "PS|TA150|RN204|DA240315|TI093005|", {"raise ByValue(204, 1.5, " + call + ", , 0)"});
        row("dropped without P#, no answer", "PS|RN204|",
            {"raise Dropped(posting of no known kind: no PT M, TA, MP or DU)"});

        // A link that declared nothing gets the operator's records as built, but not a PA: answers
        // to postings need a declared PA. The events are raised either way.
        QTest::newRow("PA not declared: no answer")
            << Undescribed << QStringList{"recv PS|TA150|RN204|DA240315|TI093005|P#1|", "recv PS|RN204|P#2|"}
            << QStringList{"raise ByValue(204, 1.5, " + call + ", , 1)",
                           "raise Dropped(posting of no known kind: no PT M, TA, MP or DU)"};
        // The answer goes by what was declared for PA, whatever was for PS.
        QTest::newRow("PS declared, PA not: taken, no answer")
            << QStringList{"connect", "recv LR|RIPS|FLRNTAP#DATI|", "recv LA|"}
            << QStringList{"recv PS|TA150|RN204|DA240315|TI093005|P#1|", "recv PS|RN204|P#2|"}
            << QStringList{"raise ByValue(204, 1.5, " + call + ", , 1)",
                           "raise Dropped(posting of no known kind: no PT M, TA, MP or DU)"};
        // The taking of a posting does not depend on a declared PS. The guest is set after the LA,
        // so the first posting is answered OK.
        QTest::newRow("PA declared, PS not: taken and answered")
            << QStringList{"connect", "recv LR|RIPA|FLASP#RNCTDATI|", "recv LR|RIGI|FLRNGN|", "recv LA|", guest204}
            << QStringList{"recv PS|TA150|RN204|DA240315|TI093005|P#1|", "recv PS|RN204|P#2|"}
            << QStringList{"raise ByValue(204, 1.5, " + call + ", , 1)", ok("1", "204"),
                           "raise Dropped(posting of no known kind: no PT M, TA, MP or DU)",
                           refused("2", "204", "unknown posting kind")};
        // CT, DA and TI are not in the declared list and fall away. RN is not in it either but
        // stays, as it does in the operator's records.
        QTest::newRow("PA keeps its declared fields only")
            << QStringList{"connect", "recv LR|RIPS|", "recv LR|RIPA|FLASP#|", "recv LA|"}
            << QStringList{"recv PS|RN204|P#2|"}
            << QStringList{"raise Dropped(posting of no known kind: no PT M, TA, MP or DU)", "send PA|ASUR|P#2|RN204|"};
    }
    void postings() { checkScript(); }

    // The hotel's answer to a posting, and the operator's hold on answers.
    void hotelAnswers_data()
    {
        scriptColumns();
        const QString call = "2024-03-15T09:30:05Z";
        // Described, with the night audit's records, and a guest in 204.
        const QStringList hotel = Described.mid(0, Described.size() - 1)
            + QStringList{"recv LR|RINS|FLDATI|", "recv LR|RINE|FLDATI|", "recv LA|", "op GI|RN204|GNAnna|GLEA|GSN|"};
        // A posting of 1.5 that can be read, so the rows differ only in room and number.
        const auto ps = [](const QString &room, int postingNo) {
            return QString("recv PS|TA150|RN%1|DA240315|TI093005|P#%2|").arg(room).arg(postingNo);
        };
        // The event that goes with ps(). It is expected whatever the answer is, since a refusal by
        // the hotel does not stop the event.
        const auto taken = [&](const QString &room, int postingNo) {
            return QString("raise ByValue(%1, 1.5, %2, , %3)").arg(room, call).arg(postingNo);
        };
        // The answer in its fixed order: status, number, room, a reason if there is one, stamp.
        // The stamp defaults to Start; a row whose posting came at another time passes its own.
        const auto pa = [](const QString &status, int postingNo, const QString &room, const QString &reason = {},
                           const QString &stamp = "DA240315|TI063000|") {
            return QString("send PA|AS%1|P#%2|RN%3|").arg(status).arg(postingNo).arg(room)
                + (reason.isEmpty() ? QString() : "CT" + reason + "|") + stamp;
        };
        // The reason given when the operator's status replaces the hotel's. Where both agree, the
        // hotel's own reason stays: a forced NG for the empty room 305 still says "no guest in
        // room".
        const QString byOperator = "answer set by the operator";
        QTest::newRow("OK with a guest in the room")
            << hotel << QStringList{ps("204", 1)} << QStringList{taken("204", 1), pa("OK", 1, "204")};
        QTest::newRow("NG without a guest in the room")
            << hotel << QStringList{ps("305", 1)}
            << QStringList{taken("305", 1), pa("NG", 1, "305", "no guest in room")};
        QTest::newRow("NG after the check-out") << hotel + QStringList{"op GO|RN204|GSN|"} << QStringList{ps("204", 1)}
                                                << QStringList{taken("204", 1), pa("NG", 1, "204", "no guest in room")};
        // The flag belongs to the guest in the room and can be taken back; the same guest is then
        // answered OK again.
        QTest::newRow("NP with the no-post flag, OK again without")
            << hotel << QStringList{"nopost 204 on", ps("204", 1), "nopost 204 off", ps("204", 2)}
            << QStringList{taken("204", 1), pa("NP", 1, "204", "guest takes no postings"), taken("204", 2),
                           pa("OK", 2, "204")};
        QTest::newRow("no-post for an empty room is refused")
            << hotel << QStringList{"nopost 305 on", ps("204", 1)}
            << QStringList{"refused: room 305 has no guest", taken("204", 1), pa("OK", 1, "204")};
        // Three reasons apply here: the audit is running, room 305 is empty and the amount is
        // unreadable. UR is the one that is given.
        QTest::newRow("UR for a posting that cannot be read, before anything else")
            << hotel << QStringList{"audit start", "recv PS|TAabc|RN305|DA240315|TI093005|P#1|"}
            << QStringList{"send NS|" + Stamp,
                           "raise Dropped(TA \"abc\" is not an amount in hundredths (digits with an optional "
                           "leading minus))",
                           pa("UR", 1, "305", "invalid amount")};
        // Room 305 has no guest, yet it gets NA and not NG: the audit is looked at before the
        // room.
        QTest::newRow("NA during the night audit, OK after it")
            << hotel << QStringList{"audit start", ps("204", 1), ps("305", 2), "audit end", ps("204", 3)}
            << QStringList{"send NS|" + Stamp,
                           taken("204", 1),
                           pa("NA", 1, "204", "night audit running"),
                           taken("305", 2),
                           pa("NA", 2, "305", "night audit running"),
                           "send NE|" + Stamp,
                           taken("204", 3),
                           pa("OK", 3, "204")};
        QTest::newRow("audit twice, end without start")
            << hotel << QStringList{"audit end", "audit start", "audit start"}
            << QStringList{"refused: no night audit is running", "send NS|" + Stamp,
                           "refused: the night audit is already running"};
        // The notices tell that the interface hears nothing of the audit, but the hotel's state
        // changes all the same, as the NA in between shows.
        QTest::newRow("NS and NE not declared: the audit runs all the same")
            << Described + QStringList{"op GI|RN204|GNAnna|GLEA|GSN|"}
            << QStringList{"audit start", ps("204", 1), "audit end"}
            << QStringList{"notice refused NS|" + Stamp + ": the interface did not declare NS", taken("204", 1),
                           pa("NA", 1, "204", "night audit running"),
                           "notice refused NE|" + Stamp + ": the interface did not declare NE"};
        // An audit needs no connection. Its record waits with the others and is the first one
        // held.
        QTest::newRow("NS held while the link is down")
            << QStringList{} << QStringList{"audit start"} << QStringList{"notice held NS|" + Stamp + " (1)"};
        // The operator's answers.
        QTest::newRow("the next two answers NG, then the hotel's again")
            << hotel << QStringList{"answer postings NG 2", ps("204", 1), ps("305", 2), ps("204", 3)}
            << QStringList{taken("204", 1), pa("NG", 1, "204", byOperator),
                           taken("305", 2), pa("NG", 2, "305", "no guest in room"),
                           taken("204", 3), pa("OK", 3, "204")};
        // Set without a count, so it holds until "answer postings normal".
        QTest::newRow("RY until set back")
            << hotel
            << QStringList{"answer postings RY", ps("204", 1), ps("204", 2), "answer postings normal", ps("204", 3)}
            << QStringList{taken("204", 1), pa("RY", 1, "204", byOperator),
                           taken("204", 2), pa("RY", 2, "204", byOperator),
                           taken("204", 3), pa("OK", 3, "204")};
        // CT is left out for OK. The count of 1 is then used up, and the next posting to the empty
        // room gets the hotel's own NG.
        QTest::newRow("a forced OK carries no reason")
            << hotel << QStringList{"answer postings OK 1", ps("305", 1), ps("305", 2)}
            << QStringList{taken("305", 1), pa("OK", 1, "305"), taken("305", 2),
                           pa("NG", 2, "305", "no guest in room")};
        // The posting without P# gets no answer, so the one forced NP is still there for the next
        // posting.
        QTest::newRow("a posting without P# uses up no count")
            << hotel
            << QStringList{"answer postings NP 1", "recv PS|TA150|RN204|DA240315|TI093005|", ps("204", 1), ps("204", 2)}
            << QStringList{"raise ByValue(204, 1.5, " + call + ", , 0)", taken("204", 1),
                           pa("NP", 1, "204", byOperator), taken("204", 2), pa("OK", 2, "204")};
        // An answer not sent while silent is lost, not put off: after "answer normal" just the
        // second posting is answered.
        QTest::newRow("silent until normal")
            << hotel << QStringList{"answer none", ps("204", 1), "answer normal", ps("204", 2)}
            << QStringList{taken("204", 1), taken("204", 2), pa("OK", 2, "204")};
        // Due times are counted from each posting: 0 + 5 = 5 and 2 + 5 = 7. The ticks just before
        // them release nothing. The second answer is stamped 063002, when the posting came in, not
        // when the answer left.
        QTest::newRow("delayed answers leave when due, in order")
            << hotel << QStringList{"answer delay 5", ps("204", 1), "at 2",       ps("305", 2),
                                    "tick 4.999",     "tick 5",     "tick 6.999", "tick 7"}
            << QStringList{taken("204", 1), taken("305", 2), pa("OK", 1, "204"),
                           pa("NG", 2, "305", "no guest in room", "DA240315|TI063002|")};
        // The second answer has no delay of its own but must not overtake the first. Both leave at
        // second 5, in the order of the postings.
        QTest::newRow("an answer without delay waits behind the delayed ones")
            << hotel << QStringList{"answer delay 5", ps("204", 1), "answer normal", ps("204", 2), "tick 5"}
            << QStringList{taken("204", 1), taken("204", 2), pa("OK", 1, "204"), pa("OK", 2, "204")};
        // The new link has its own conversation, so nothing goes out at second 10, although the
        // answer fell due at 5.
        QTest::newRow("delayed answers die with the link")
            << hotel << QStringList{"answer delay 5", ps("204", 1), "gone", "connect", "recv LA|", "tick 10"}
            << QStringList{taken("204", 1), "notice gone, 0 held", "send LS|" + Stamp, LinkAlive, "raise LinkStart"};
    }
    void hotelAnswers() { checkScript(); }

    // However long the delay, a flood of postings holds a bounded number of answers.
    void delayedAnswersAreBounded()
    {
        LinkMachine machine;
        // Described checks nobody in, so each posting of the flood is answered NG. The delay of an
        // hour keeps the answers waiting for the whole flood.
        run(machine, Described + QStringList{"answer delay 3600"});
        QStringList flood;
        // The loop runs one past the bound. Numbering from 0 makes the last posting number equal
        // to MaxDelayed, which is the one that finds no place.
        for (qsizetype i = 0; i <= LinkMachine::MaxDelayed; ++i)
            flood.append(QString("recv PS|TA1|RN204|DA240315|TI093005|P#%1|").arg(i));
        const QStringList transcript = run(machine, flood);
        QCOMPARE(machine.delayedCount(), LinkMachine::MaxDelayed);
        // The text of the refusal names the bound as 10000, written out here, so a change of
        // MaxDelayed has to be made in this line as well. The answer is refused aloud, not
        // silently lost.
        QCOMPARE(transcript.last(),
                 QString("notice refused PA|ASNG|P#%1|RN204|CTno guest in room|DA240315|TI063000|: 10000 answers "
                         "already wait for their delay")
                     .arg(LinkMachine::MaxDelayed));
        // They leave when due, in order, and make room again.
        const QStringList released = run(machine, {"tick 3600"});
        // One answer for each place, without the refused one. The event of each posting was raised
        // during the flood and does not come again.
        QCOMPARE(released.size(), LinkMachine::MaxDelayed);
        QVERIFY(released.first().startsWith("send PA|ASNG|P#0|"));
        QCOMPARE(machine.delayedCount(), 0);
    }

    // A posting answered OK goes onto the main guest's folio; nothing else does.
    void folioAndBusinessDate()
    {
        LinkMachine machine;
        // Set by hand so that the move to the next day at the end of the audit can be checked.
        machine.setBusinessDate(QDate(2024, 3, 15));
        // Nine postings, three of them booked. P#1 to P#3 are answered OK. The others fail one by
        // one: 4 is unreadable, 5 has no guest, 6 is forced to NG, 7 falls into the silence, 8
        // meets the no-post flag and 9 the audit. The 999 amounts would show in the balance if one
        // slipped through.
        run(machine,
            Described
                + QStringList{"op GI|RN204|GNAnna|GLEA|GSN|", "op GI|RN204|GNBo|GLEA|GSY|",
                              "recv PS|TA150|RN204|DA240315|TI093005|P#1|",
                              "recv PS|PTM|M#2|TA500|MA0012|RN204|DA240315|TI093005|P#2|",
                              "recv PS|MP7|RN204|DA240315|TI093005|P#3|", "recv PS|TAabc|RN204|DA240315|TI093005|P#4|",
                              "recv PS|TA999|RN305|DA240315|TI093005|P#5|", "answer postings NG 1",
                              "recv PS|TA999|RN204|DA240315|TI093005|P#6|", "answer none",
                              "recv PS|TA999|RN204|DA240315|TI093005|P#7|", "answer normal", "nopost 204 on",
                              "recv PS|TA999|RN204|DA240315|TI093005|P#8|", "nopost 204 off", "audit start",
                              "recv PS|TA999|RN204|DA240315|TI093005|P#9|", "audit end"});
        const Hotel &hotel = machine.hotel();
        // The end of the audit moves the business date on by one day, from the 15th to the 16th.
        QCOMPARE(hotel.businessDate, QDate(2024, 3, 16));
        QVERIFY(!hotel.auditRunning);
        QCOMPARE(hotel.guests.size(), 2);
        const Guest &anna = hotel.guests[0];
        QCOMPARE(anna.folio.size(), 3);
        QCOMPARE(anna.folio[0].kind, "charge");
        QCOMPARE(anna.folio[0].amount, 1.5);
        QCOMPARE(anna.folio[0].postingNo, "1");
        // The folio keeps the time from the posting's DA and TI, not the time at which the bench
        // received it.
        QCOMPARE(anna.folio[0].at, QDateTime(QDate(2024, 3, 15), QTime(9, 30, 5)));
        QCOMPARE(anna.folio[1].kind, "minibar");
        // The minibar event carries no amount, but the folio takes TA500 as 5.0 and M#2 as the
        // units.
        QCOMPARE(anna.folio[1].amount, 5.0);
        QCOMPARE(anna.folio[1].units, 2);
        QCOMPARE(anna.folio[2].kind, "pulses");
        QCOMPARE(anna.folio[2].units, 7);
        // 1.5 + 5.0 = 6.5. The seven pulses are on the folio as units and add no money to the
        // balance.
        QCOMPARE(anna.balance(), 6.5);
        // Bo shares the room, and nothing lands on his folio: postings go by the room, and the
        // main guest pays.
        QVERIFY(hotel.guests[1].folio.isEmpty());
        // Without PA declared the hotel still books what it takes.
        LinkMachine quiet;
        // This link has no PA and the posting has no P#, so no answer is possible. The booking
        // must not hang on an answer having been sent.
        run(quiet, Undescribed + QStringList{"op GI|RN204|GNAnna|GLEA|GSN|", "recv PS|TA150|RN204|DA240315|TI093005|"});
        QCOMPARE(quiet.hotel().guests[0].balance(), 1.5);
    }

    void roomsAndWakeups_data()
    {
        scriptColumns();
        const QString wake = "2024-03-16T07:00:00Z";
        // Described declares none of the wake-up records, yet they are taken. The warnings that
        // this causes are hidden, because checkScript() looks at actions.
        auto row = [&](const char *name, const QString &record, const QString &expected) {
            QTest::newRow(name) << Described << QStringList{"recv " + record} << QStringList{expected};
        };
        row("room status", "RE|RN101|RS2|", "raise RoomStatus(101, 2)");
        row("room status, fields swapped", "RE|RS3|RN101|", "raise RoomStatus(101, 3)");
        // RE from the interface is there to report a room status; other fields such as DN do not
        // make up for a missing RS.
        row("room record without RS", "RE|RN101|DNY|", "raise Dropped(room record without a room status (RS))");
        // An RS with nothing after it is a field with an empty value, so the event is raised. The
        // row above has no RS at all.
        row("empty room status", "RE|RN101|RS|", "raise RoomStatus(101, )");
        // An identifier needs two characters, so the lone "R" is skipped and does not spoil the RS
        // after it.
        row("one letter is no field", "RE|RN101|R|RS1|", "raise RoomStatus(101, 1)");
        row("empty wake-up answer", "WA|AS|RN101|DA240316|TI070000|", "raise WakeupAnswered(101, " + wake + ", )");
        row("wake-up request", "WR|TI070000|RN101|DA240316|", "raise WakeupRequested(101, " + wake + ")");
        row("wake-up cancel", "WC|RN101|DA240316|TI070000|", "raise WakeupCancelled(101, " + wake + ")");
        row("wake-up answer", "WA|ASOK|RN101|DA240316|TI070000|", "raise WakeupAnswered(101, " + wake + ", OK)");
        // The message shows a missing TI as an empty value in quotes. Both fields are needed for a
        // time.
        row("wake-up without time", "WR|RN101|DA240316|", "raise Dropped(no valid timestamp in DA \"240316\" TI \"\")");
    }
    void roomsAndWakeups() { checkScript(); }

    void operatorRecords_data()
    {
        scriptColumns();
        // The number in brackets counts the records waiting. Nothing leaves before LinkStart, and
        // the release keeps the order in which the records were given.
        QTest::newRow("held until the link is up, then in order")
            << QStringList{"connect"} << QStringList{"op RE|RN101|DNY|", "op WR|RN101|DA240316|TI070000|", "recv LA|"}
            << QStringList{"notice held RE|RN101|DNY| (1)",
                           "notice held WR|RN101|DA240316|TI070000| (2)",
                           LinkAlive,
                           "raise LinkStart",
                           "notice releasing 2",
                           "send RE|RN101|DNY|",
                           "send WR|RN101|DA240316|TI070000|"};
        QTest::newRow("held with no connection")
            << QStringList{} << QStringList{"op RE|RN101|DNY|"} << QStringList{"notice held RE|RN101|DNY| (1)"};
        // What a link takes is not known while a record waits, so it is judged on release. XL is
        // refused then, and the RE loses its DN. The count of 2 is what was held, not what was
        // sent.
        QTest::newRow("held ones judged by the declaration")
            << QStringList{"connect", "op XL|RN101|MI1|MTHi|", "op RE|RN101|DNY|CS2|"}
            << QStringList{"recv LR|RIRE|FLRNCS|", "recv LA|"}
            << QStringList{LinkAlive,
                           "notice declared  : RE",
                           "raise LinkStart",
                           "notice releasing 2",
                           "notice refused XL|RN101|MI1|MTHi|: the interface did not declare XL",
                           "send RE|RN101|CS2|"};
        QTest::newRow("undeclared type refused")
            << Described << QStringList{"op XL|RN101|MI1|MTHello|"}
            << QStringList{"notice refused XL|RN101|MI1|MTHello|: the interface did not declare XL"};
        // No LR at all means no restriction, not a ban: both records go out unchanged, without a
        // G# added.
        QTest::newRow("nothing declared: all goes as built")
            << Undescribed << QStringList{"op XL|RN101|MI1|MTHello|", "op GI|RN101|GNAnna|GLEA|GSN|"}
            << QStringList{"send XL|RN101|MI1|MTHello|", "send GI|RN101|GNAnna|GLEA|GSN|"};
        // The RN is sent although the LR lists just CS, since the record would otherwise name no
        // room.
        QTest::newRow("undeclared fields left out, RN kept")
            << QStringList{"connect", "recv LR|RIRE|FLCS|", "recv LA|"} << QStringList{"op RE|RN101|DNY|CS2|"}
            << QStringList{"send RE|RN101|CS2|"};
        // After the cut just RN would be left, which says nothing, so the record is refused
        // instead of sent.
        QTest::newRow("none of its fields declared")
            << QStringList{"connect", "recv LR|RIRE|FLRNCS|", "recv LA|"} << QStringList{"op RE|RN101|DNY|"}
            << QStringList{"notice refused RE|RN101|DNY|: the interface declared none of its fields for RE"};
        // The empty name is kept as "GN". The G# was declared and is added at the end of the
        // record, after the operator's own fields.
        QTest::newRow("an empty value is sent as it is")
            << Described << QStringList{"op GI|RN101|GN|GLEA|GSN|"} << QStringList{"send GI|RN101|GN|GLEA|GSN|G#1|"};
        // An empty FL declares the type with no fields, which leaves nothing to send. It is not
        // treated like a link that declared nothing.
        QTest::newRow("declared with an empty field list")
            << QStringList{"connect", "recv LR|RIRE|FL|", "recv LA|"} << QStringList{"op RE|RN101|DNY|"}
            << QStringList{"notice refused RE|RN101|DNY|: the interface declared none of its fields for RE"};
        // A type is exactly two characters up to the first bar, so XYZ is not cut down to XY.
        QTest::newRow("no record type") << Undescribed << QStringList{"op ", "op XYZ|RN1|"}
                                        << QStringList{"notice refused : it has no record type",
                                                       "notice refused XYZ|RN1|: it has no record type"};
    }
    void operatorRecords() { checkScript(); }

    void holdIsBounded()
    {
        LinkMachine machine;
        // Calls the machine directly, which spares the script for thousands of lines. RE needs no
        // guest, so none of the records is refused.
        for (int i = 1; i <= LinkMachine::MaxHeld; ++i)
            machine.operatorRecord(QString("RE|RN%1|DNY|").arg(i));
        // The newest record is refused and the old ones keep their places, as the release below
        // confirms.
        QCOMPARE(run(machine, {"op RE|RN0|DNN|"}),
                 QStringList{"notice refused RE|RN0|DNN|: 10000 records are already waiting for the link"});
        const QStringList released = run(machine, Undescribed);
        // Four lines come first: LS, LA, LinkStart and the count of what is released. There is no
        // "declared" notice, as Undescribed declares nothing. The records start at index 4.
        QCOMPARE(released.size(), 4 + LinkMachine::MaxHeld);
        QCOMPARE(released[3], "notice releasing 10000");
        QCOMPARE(released[4], "send RE|RN1|DNY|");
        QCOMPARE(released.last(), "send RE|RN10000|DNY|");
        QCOMPARE(machine.heldCount(), 0);
        // The same record that was refused before now goes straight out, so the hold is open for
        // nothing more than the time without a link.
        QCOMPARE(run(machine, {"op RE|RN0|DNN|"}), QStringList{"send RE|RN0|DNN|"});
    }

    void guests_data()
    {
        scriptColumns();
        // The builder's result is dereferenced unchecked, so the arguments must be ones it
        // accepts. The last one tells a sharer from a main guest and ends up as GS.
        const QString anna = *records::checkin("101", "Anna Berg", "EA", false);
        const QString bo = *records::checkin("101", "Bo Lind", "EA", true);
        // The hotel numbers guests by itself from 1, in the order of check-in. The record as built
        // has no G#; it is added because the interface declared it.
        QTest::newRow("check-in gets a new G#")
            << Described << QStringList{"op " + anna, "op " + *records::checkin("205", "Cleo", "DE", false)}
            << QStringList{"send GI|RN101|GNAnna Berg|GLEA|GSN|G#1|", "send GI|RN205|GNCleo|GLDE|GSN|G#2|"};
        // guestChange() is a ready-made record that moves 101 to 102 and carries G#12345. On the
        // wire stands the guest's own number, 1, in its place, and the check-out from 102 finds
        // the same guest.
        QTest::newRow("room change 101 -> 102 carries the guest's G#")
            << Described + QStringList{"op " + anna, "op " + *records::checkin("103", "Cleo", "DE", false)}
            << QStringList{"op " + records::guestChange(), "op " + *records::checkout("102", false)}
            << QStringList{"send GC|RN102|GNDr. Quendal|RO101|GSN|G#1|", "send GO|RN102|GSN|G#1|"};
        // The flag decides who leaves: the sharer with G#2 first, then the main guest with G#1.
        // The third check-out finds the room empty and is not sent.
        QTest::newRow("check-out of main guest and sharer")
            << Described + QStringList{"op " + anna, "op " + bo}
            << QStringList{"op " + *records::checkout("101", true), "op " + *records::checkout("101", false),
                           "op " + *records::checkout("101", false)}
            << QStringList{"send GO|RN101|GSY|G#2|", "send GO|RN101|GSN|G#1|",
                           "notice refused GO|RN101|GSN|: room 101 has no guest"};
        QTest::newRow("room change from an empty room")
            << Described << QStringList{"op " + records::guestChange()}
            << QStringList{"notice refused GC|RN102|GNDr. Quendal|RO101|GSN|G#12345|: room 101 has no guest"};
        // With nothing declared no G# is put in or replaced, so even the builder's 12345 goes out
        // unchanged.
        QTest::newRow("G# not declared: records as built")
            << Undescribed
            << QStringList{"op " + anna, "op " + records::guestChange(), "op " + *records::checkout("102", false)}
            << QStringList{"send " + anna, "send " + records::guestChange(), "send GO|RN102|GSN|"};
        // GI was refused on the wire, but the guest is in the hotel: the check-out finds G#1. GS
        // is dropped from it, as GO declared just RN and G#.
        QTest::newRow("the hotel checks in whatever the interface declared")
            << QStringList{"connect", "recv LR|RIGO|FLRNG#|", "recv LA|"}
            << QStringList{"op " + anna, "op " + *records::checkout("101", false)}
            << QStringList{"notice refused " + anna + ": the interface did not declare GI", "send GO|RN101|G#1|"};
        // A check-out is tested against the hotel when it is given, not on release, so it never
        // enters the hold.
        QTest::newRow("held: a check-out of an empty room is refused at once")
            << QStringList{} << QStringList{"op " + *records::checkout("101", false)}
            << QStringList{"notice refused GO|RN101|GSN|: room 101 has no guest"};
    }
    void guests() { checkScript(); }

    // Several links on one hotel: a command changes the hotel once, at once,
    // and goes out on each link as that link declared it, held while the
    // link is down; what the interfaces post lands on the one hotel.
    void sharedHotel_data()
    {
        // The last column is the number of guests in the one hotel after the script, which shows
        // that a command was carried out once and not once per link.
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("guests");
        // A PBX that posts calls; a voice mail that keeps messages and shows bills.
        const QStringList pbxUp = {"pbx: connect",
                                   "pbx: recv LR|RIGI|FLRNG#GNGS|",
                                   "pbx: recv LR|RIGO|FLRNG#|",
                                   "pbx: recv LR|RIRE|FLRNCSML|",
                                   "pbx: recv LR|RIPS|FLRNTAP#DATI|",
                                   "pbx: recv LR|RIPA|FLASP#RNDATI|",
                                   "pbx: recv LA|"};
        // Declares GI without G#, and XI without the description and the stamp, so the same change
        // reads differently here than on the PBX.
        const QStringList vmUp = {"vm: connect",
                                  "vm: recv LR|RIGI|FLRNGN|",
                                  "vm: recv LR|RIGO|FLRN|",
                                  "vm: recv LR|RIRE|FLRNML|",
                                  "vm: recv LR|RIXL|FLRNG#MIMT|",
                                  "vm: recv LR|RIXR|FLRNG#|",
                                  "vm: recv LR|RIXI|FLRNG#BITAP#|",
                                  "vm: recv LR|RIXB|FLRNG#BA|",
                                  "vm: recv LA|"};
        // Marks lines with a prefix that sharedHotel() strips again. The lines still run; just
        // their output is left out.
        const auto quiet = [](QStringList script) {
            // Setup lines whose actions the row does not look at.
            for (QString &line : script)
                line = "quiet " + line;
            return script;
        };
        // One check-in, two forms: the PBX gets GS and G# but no GL. The voice mail has no
        // connection yet, so its notice shows the record as given, and it is cut to RN and GN on
        // release.
        QTest::newRow("check-in on each link as declared, held on the one not up")
            << quiet(pbxUp)
                + QStringList{"all: op GI|RN101|GNAnna|GLEA|GSN|", "vm: connect", "vm: recv LR|RIGI|FLRNGN|",
                              "vm: recv LA|"}
            << QStringList{"pbx: send GI|RN101|GNAnna|GSN|G#1|",
                           "vm: notice held GI|RN101|GNAnna|GLEA|GSN| (1)",
                           "vm: send LS|" + Stamp,
                           "vm: " + LinkAlive,
                           "vm: notice declared  : GI",
                           "vm: raise LinkStart",
                           "vm: notice releasing 1",
                           "vm: send GI|RN101|GNAnna|"}
            << 1;
        // The posting of 150 arrives on one link and the other link's bill has it as item BI1 with
        // a balance of 150. XI and XB are sent by the link that asked.
        QTest::newRow("a posting on one link, the bill on the other")
            << quiet(pbxUp + vmUp + QStringList{"all: op GI|RN101|GNAnna|GLEA|GSN|"})
                + QStringList{"pbx: recv PS|TA150|RN101|DA240315|TI093005|P#1|", "vm: recv XR|RN101|"}
            << QStringList{"pbx: raise ByValue(101, 1.5, 2024-03-15T09:30:05Z, , 1)",
                           "pbx: send PA|ASOK|P#1|RN101|" + Stamp, "vm: notice XR 101: OK",
                           "vm: send XI|RN101|G#1|BI1|TA150|P#1|", "vm: send XB|RN101|G#1|BA150|"}
            << 1;
        // The hotel has already let the guest go when the posting arrives, so it is answered NG
        // although one link still waits to hear of it. CT is missing because this PA declares no
        // such field. The second check-out is refused once, for the hotel.
        QTest::newRow("check-out: the room is empty at once, the record waits for the link")
            << quiet(pbxUp + vmUp + QStringList{"all: op GI|RN101|GNAnna|GLEA|GSN|", "vm: gone"})
                + QStringList{"all: op GO|RN101|GSN|", "pbx: recv PS|TA150|RN101|DA240315|TI093005|P#2|",
                              "all: op GO|RN101|GSN|"}
            << QStringList{"pbx: send GO|RN101|G#1|", "vm: notice held GO|RN101|GSN| (1)",
                           "pbx: raise ByValue(101, 1.5, 2024-03-15T09:30:05Z, , 2)",
                           "pbx: send PA|ASNG|P#2|RN101|" + Stamp, "refused: room 101 has no guest"}
            << 0;
        // XL is refused on the PBX, which did not declare it, but the lamp's RE follows on both
        // links. On the voice mail XL has no stamp, as DA and TI are not among its fields.
        QTest::newRow("a message where declared, its lamp on every link")
            << quiet(pbxUp + vmUp + QStringList{"all: op GI|RN101|GNAnna|GLEA|GSN|"})
                + QStringList{"all: message 101 7 Hi"}
            << QStringList{"pbx: notice refused XL|RN101|MI7|MTHi|" + Stamp + ": the interface did not declare XL",
                           "pbx: send RE|RN101|MLY|", "vm: send XL|RN101|MI7|MTHi|G#1|", "vm: send RE|RN101|MLY|"}
            << 1;
    }
    void sharedHotel()
    {
        QFETCH(QStringList, script);
        QFETCH(QStringList, expected);
        QFETCH(int, guests);
        LinkMachine pbx;
        LinkMachine vm;
        // Done before the first script line, so that neither machine has worked with a hotel of
        // its own.
        vm.shareHotel(pbx.sharedHotel());
        QStringList shown;
        for (const QString &line : script) {
            // The mark is six characters long with its blank, which is what mid(6) cuts off below.
            const bool quiet = line.startsWith("quiet ");
            // One line at a time, so that each can be shown or left out. The state between lines
            // lies in the two machines and their hotel.
            const QStringList actions = runLinks({{"pbx", &pbx}, {"vm", &vm}}, {quiet ? line.mid(6) : line});
            if (!quiet)
                shown += actions;
        }
        QCOMPARE(shown, expected);
        QCOMPARE(pbx.hotel().guests.size(), guests);
        // Compares addresses, not contents: both machines must refer to the very same hotel.
        QCOMPARE(&vm.hotel(), &pbx.hotel());
    }

    // The hotel's own GC: the guest's details as the hotel has them, kept to
    // what the interface declared, and judged when the record leaves.
    void guestChanges_data()
    {
        scriptColumns();
        // The command names two rooms. G#, name and language are added from the hotel, after the
        // fields of the command.
        QTest::newRow("room change: G#, name and language of the guest")
            << Guesthouse << QStringList{"roomchange 101 205"}
            << QStringList{"send GC|RN205|RO101|GSN|G#1|GNAnna|GLEA|"};
        // After Bo has left, the second command without "share" moves Anna. Each record carries
        // the number, name and language of the guest who moved.
        QTest::newRow("room change of the sharer")
            << Guesthouse << QStringList{"roomchange 101 206 share", "roomchange 101 207"}
            << QStringList{"send GC|RN206|RO101|GSY|G#2|GNBo|GLDE|", "send GC|RN207|RO101|GSN|G#1|GNAnna|GLEA|"};
        // GS, GN and GL are missing from this declaration and so from the record.
        QTest::newRow("room change kept to the declaration")
            << guesthouseWith("GC", "RNROG#") << QStringList{"roomchange 101 205"}
            << QStringList{"send GC|RN205|RO101|G#1|"};
        QTest::newRow("nothing declared: every field")
            << Undescribed + QStringList{"op GI|RN101|GNAnna|GLEA|GSN|"} << QStringList{"roomchange 101 205"}
            << QStringList{"send GC|RN205|RO101|GSN|G#1|GNAnna|GLEA|"};
        // The new language goes out with the name, and the later room change shows that the hotel
        // kept both. A name change has no RO, and the fields added by the hotel follow those of
        // the command.
        QTest::newRow("name change, new language")
            << Guesthouse << QStringList{"namechange 101 Cleo FR", "roomchange 101 205"}
            << QStringList{"send GC|RN101|GNCleo|GLFR|G#1|GSN|", "send GC|RN205|RO101|GSN|G#1|GNCleo|GLFR|"};
        // GL stands after G# here, not after GN: it was not part of the command and was filled in
        // from the guest.
        QTest::newRow("name change keeps the language")
            << Guesthouse << QStringList{"namechange 101 Cleo"} << QStringList{"send GC|RN101|GNCleo|G#1|GLEA|GSN|"};
        // After three refused commands the room change still finds Anna in 101 under her old name.
        QTest::newRow("bad words change nothing")
            << Guesthouse
            << QStringList{"roomchange 305 306", "roomchange 101 101", "namechange 305 Cleo", "roomchange 101 205"}
            << QStringList{"refused: room 305 has no guest", "refused: the guest is in room 101 already",
                           "refused: room 305 has no guest", "send GC|RN205|RO101|GSN|G#1|GNAnna|GLEA|"};
        // The notice shows the record as the command made it. G#, name and language are not in it
        // yet and appear when it is sent.
        QTest::newRow("held behind its check-in, filled in when it leaves")
            << QStringList{} << QStringList{"op GI|RN101|GNAnna|GLEA|GSN|", "roomchange 101 205", "connect", "recv LA|"}
            << QStringList{"notice held GI|RN101|GNAnna|GLEA|GSN| (1)",
                           "notice held GC|RN205|RO101|GSN| (2)",
                           "send LS|" + Stamp,
                           LinkAlive,
                           "raise LinkStart",
                           "notice releasing 2",
                           "send GI|RN101|GNAnna|GLEA|GSN|",
                           "send GC|RN205|RO101|GSN|G#1|GNAnna|GLEA|"};
        // The refusal comes at once, and just the check-in is counted on release: a refused
        // command takes no place in the hold.
        QTest::newRow("held: the hotel knows at once that the room is empty")
            << QStringList{} << QStringList{"op GI|RN101|GNAnna|GLEA|GSN|", "roomchange 102 205", "connect", "recv LA|"}
            << QStringList{"notice held GI|RN101|GNAnna|GLEA|GSN| (1)",
                           "refused: room 102 has no guest",
                           "send LS|" + Stamp,
                           LinkAlive,
                           "raise LinkStart",
                           "notice releasing 1",
                           "send GI|RN101|GNAnna|GLEA|GSN|"};
        // The name changed before the room change left, yet the first GC still says Anna. The
        // guest's details belong to the moment of the command, though they are written into the
        // record later. Sent with the new name, the first GC would run ahead of the second.
        QTest::newRow("held: the guest's details are the hotel's when the command was given")
            << QStringList{}
            << QStringList{"op GI|RN101|GNAnna|GLEA|GSN|", "roomchange 101 205", "namechange 205 Cleo", "connect",
                           "recv LA|"}
            << QStringList{"notice held GI|RN101|GNAnna|GLEA|GSN| (1)",
                           "notice held GC|RN205|RO101|GSN| (2)",
                           "notice held GC|RN205|GNCleo| (3)",
                           "send LS|" + Stamp,
                           LinkAlive,
                           "raise LinkStart",
                           "notice releasing 3",
                           "send GI|RN101|GNAnna|GLEA|GSN|",
                           "send GC|RN205|RO101|GSN|G#1|GNAnna|GLEA|",
                           "send GC|RN205|GNCleo|G#1|GLEA|GSN|"};
    }
    void guestChanges() { checkScript(); }

    // A guest who changes rooms takes its folio, messages and wake-ups along;
    // the lamps of both rooms follow.
    void guestMovesWithItsHotel()
    {
        LinkMachine machine;
        // Bo is checked out first, so Anna leaves an empty room behind and the wake-up has no one
        // else to stay for. She has one posting, one wake-up and one message to take along.
        run(machine,
            Guesthouse
                + QStringList{"op GO|RN101|GSY|", "recv WR|RN101|DA240316|TI070000|",
                              "recv PS|TA150|RN101|DA240315|TI093005|P#1|", "message 101 7 Hi"});
        // The move goes out first, then the lamp of the old room off and that of the new one on.
        QCOMPARE(run(machine, {"roomchange 101 205"}),
                 (QStringList{"send GC|RN205|RO101|GSN|G#1|GNAnna|GLEA|", "send RE|RN101|MLN|", "send RE|RN205|MLY|"}));
        const Hotel &hotel = machine.hotel();
        QCOMPARE(hotel.guests.size(), 1);
        QCOMPARE(hotel.guests[0].room, "205");
        QCOMPARE(hotel.guests[0].balance(), 1.5);
        QCOMPARE(hotel.guests[0].messagesWaiting(), 1);
        // The wake-up was asked for in 101 and now counts for 205 alone.
        QCOMPARE(hotel.wakeupsOf("205"), 1);
        QCOMPARE(hotel.wakeupsOf("101"), 0);
        QVERIFY(!hotel.equipment["101"].messageLamp);
        QVERIFY(hotel.equipment["205"].messageLamp);
        // The message is still found under its number, now by the new room. XT has the time at
        // which it was left.
        QCOMPARE(run(machine, {"recv XM|RN205|G#1|MI7|"}),
                 (QStringList{"notice XM 205 MI7: OK", "send XT|RN205|G#1|MI7|MTHi|" + Stamp}));
        // A sharer who stays keeps the room's wake-ups.
        run(machine, {"op GI|RN205|GNBo|GLDE|GSY|", "roomchange 205 301 share"});
        // Here Bo moves on from 205 as the sharer while Anna stays, so the wake-up stays with her.
        QCOMPARE(hotel.wakeupsOf("205"), 1);
    }

    // Messages: XL with the guest's G#, the lamp with the first one waiting
    // and off with the last; the interface reads (XD) and asks (XM).
    void messages_data()
    {
        scriptColumns();
        // The G# comes after the stamp, because the record is built without it and it is added
        // when the record is sent.
        const auto xl = [](int id, const QString &text) {
            return QString("send XL|RN101|MI%1|MT%2|%3G#1|").arg(id).arg(text, Stamp);
        };
        // The record the bench sends when it deletes a message. The interface uses the same type
        // to report a message as read.
        const auto xd = [](int id) { return QString("send XD|RN101|MI%1|%2G#1|").arg(id).arg(Stamp); };
        const QString lampOn = "send RE|RN101|MLY|";
        const QString lampOff = "send RE|RN101|MLN|";
        // The lamp is switched with the first message and with the last deletion. The second
        // message and the first deletion leave it as it is, so they bring no RE.
        QTest::newRow("the first message lights the lamp, the last one gone puts it out")
            << Guesthouse
            << QStringList{"message 101 1 Hi", "message 101 2 Ho", "message-delete 101 1", "message-delete 101 2"}
            << QStringList{xl(1, "Hi"), lampOn, xl(2, "Ho"), xd(1), xd(2), lampOff};
        // Here the interface reads the messages itself. The lamp goes out with the second one and
        // the change is also passed on for other links of the same hotel, the "share" line.
        // Deleting message 1 afterwards sends XD but no RE, because nothing unread was left.
        QTest::newRow("read by the interface: the lamp goes out with the last unread one")
            << Guesthouse
            << QStringList{"message 101 1 Hi", "message 101 2 Ho", "recv XD|RN101|G#1|MI1|" + Stamp,
                           "recv XD|RN101|MI2|", "message-delete 101 1"}
            << QStringList{xl(1, "Hi"),
                           lampOn,
                           xl(2, "Ho"),
                           "notice XD 101 MI1: OK",
                           "notice XD 101 MI2: OK",
                           lampOff,
                           "share RE|RN101|MLN|",
                           xd(1)};
        // Asked for at second 60, but the stamp is that of Start, when the message was left.
        QTest::newRow("XM: the message's text, of the time it was left")
            << Guesthouse << QStringList{"message 101 1 Hi", "at 60", "recv XM|RN101|G#1|MI1|" + Stamp}
            << QStringList{xl(1, "Hi"), lampOn, "notice XM 101 MI1: OK", "send XT|RN101|G#1|MI1|MTHi|" + Stamp};
        // Message 1 was read just before, so it is not among those that wait. Had both been
        // waiting, there would be an XT for each.
        QTest::newRow("XM without MI: every message that waits")
            << Guesthouse << QStringList{"message 101 1 Hi", "message 101 2 Ho", "recv XD|RN101|MI1|", "recv XM|RN101|"}
            << QStringList{xl(1, "Hi"),         lampOn,
                           xl(2, "Ho"),         "notice XD 101 MI1: OK",
                           "notice XM 101: OK", "send XT|RN101|G#1|MI2|MTHo|" + Stamp};
        // XM is answered with an XT that repeats the MI asked for; XD gets a notice and no record.
        // With no MI the reason is a different one, as nothing in particular was missing.
        QTest::newRow("XM and XD for a message the hotel does not have: NM")
            << Guesthouse << QStringList{"recv XM|RN101|MI9|" + Stamp, "recv XD|RN101|G#1|MI9|", "recv XM|RN101|"}
            << QStringList{"notice XM 101 MI9: NM message not found",
                           "send XT|ASNM|RN101|MI9|CTmessage not found|" + Stamp,
                           "notice XD 101 MI9: NM message not found", "notice XM 101: NM no message waiting",
                           "send XT|ASNM|RN101|CTno message waiting|" + Stamp};
        // A G# has to fit the room as well: G#1 exists, but in 101 and not in 205, so that request
        // finds no guest. The answer repeats the G# if the request had one.
        QTest::newRow("XM and XD for a guest the hotel does not have: NG")
            << Guesthouse << QStringList{"recv XM|RN305|MI1|", "recv XD|RN101|G#9|MI1|", "recv XM|RN205|G#1|"}
            << QStringList{"notice XM 305 MI1: NG guest not found", "send XT|ASNG|RN305|MI1|CTguest not found|" + Stamp,
                           "notice XD 101 MI1: NG guest not found", "notice XM 205: NG guest not found",
                           "send XT|ASNG|RN205|G#1|CTguest not found|" + Stamp};
        // The second "message 101 1" does not replace the text of the first, and the refused
        // commands send neither a record nor a lamp change.
        QTest::newRow("bad words change nothing")
            << Guesthouse << QStringList{"message 305 1 Hi",    "message 101 -1 Hi",    "message 101 1 Hi",
                                         "message 101 1 Again", "message-delete 101 2", "message-delete 305 1"}
            << QStringList{"refused: room 305 has no guest",
                           "refused: message number -1 is negative",
                           xl(1, "Hi"),
                           lampOn,
                           "refused: the guest in room 101 has a message 1 already",
                           "refused: the guest in room 101 has no message 2",
                           "refused: room 305 has no guest"};
        // The message leaves with the guest, so the lamp is put out after the check-out has been
        // sent.
        QTest::newRow("check-out with a message waiting puts the lamp out")
            << Guesthouse << QStringList{"message 101 1 Hi", "op GO|RN101|GSN|"}
            << QStringList{xl(1, "Hi"), lampOn, "send GO|RN101|GSN|G#1|", lampOff};
        // The message itself was sent. The refusal concerns just the lamp, which this interface
        // cannot be told about.
        QTest::newRow("no lamp declared: its RE is refused aloud")
            << guesthouseWith("RE", "RNCS") << QStringList{"message 101 1 Hi"}
            << QStringList{xl(1, "Hi"),
                           "notice refused RE|RN101|MLY|: the interface declared none of its fields for RE"};
        // The request is answered in the hotel's view, shown by the notice, but the XT has nowhere
        // to go without its LR.
        QTest::newRow("answers not declared are refused aloud")
            << Described + QStringList{"op GI|RN101|GNAnna|GLEA|GSN|"} << QStringList{"recv XM|RN101|MI1|"}
            << QStringList{"notice XM 101 MI1: NM message not found",
                           "notice refused XT|ASNM|RN101|MI1|CTmessage not found|" + Stamp
                               + ": the interface did not declare XT"};
        // Answers to postings and to message requests wait in one queue and leave at second 5 in
        // the order of the requests. Under "answer none" the requests are still worked out and
        // noted, but the tick at 20 shows that their answers were not kept for later.
        QTest::newRow("answers wait for the delay, behind the posting answers, and none when silent")
            << Guesthouse
            << QStringList{"message 101 1 Hi",
                           "answer delay 5",
                           "recv PS|TA150|RN101|DA240315|TI093005|P#1|",
                           "recv XM|RN101|MI1|",
                           "recv XM|RN101|MI2|",
                           "tick 5",
                           "answer none",
                           "recv XM|RN101|MI1|",
                           "recv XR|RN101|",
                           "tick 20"}
            << QStringList{xl(1, "Hi"),
                           lampOn,
                           "raise ByValue(101, 1.5, 2024-03-15T09:30:05Z, , 1)",
                           "notice XM 101 MI1: OK",
                           "notice XM 101 MI2: NM message not found",
                           "send PA|ASOK|P#1|RN101|" + Stamp,
                           "send XT|RN101|G#1|MI1|MTHi|" + Stamp,
                           "send XT|ASNM|RN101|MI2|CTmessage not found|" + Stamp,
                           "notice XM 101 MI1: OK",
                           "notice XR 101: OK"};
        // The message can be given because the hotel already has the guest, though the interface
        // does not. The order of the hold makes sure that the interface learns of the guest before
        // the message and the lamp.
        QTest::newRow("held: the message waits for the guest's check-in")
            << QStringList{} << QStringList{"op GI|RN101|GNAnna|GLEA|GSN|", "message 101 1 Hi", "connect", "recv LA|"}
            << QStringList{"notice held GI|RN101|GNAnna|GLEA|GSN| (1)",
                           "notice held XL|RN101|MI1|MTHi|" + Stamp + " (2)",
                           "notice held RE|RN101|MLY| (3)",
                           "send LS|" + Stamp,
                           LinkAlive,
                           "raise LinkStart",
                           "notice releasing 3",
                           "send GI|RN101|GNAnna|GLEA|GSN|",
                           "send XL|RN101|MI1|MTHi|" + Stamp + "G#1|",
                           lampOn};
    }
    void messages() { checkScript(); }

    // The bill: an XI per folio item, an XB with the balance.
    void bills_data()
    {
        scriptColumns();
        // The stamp of the postings, repeated in each XI. The XB carries the time of the bench
        // instead.
        const QString posted = "DA240315|TI093005|";
        // BI counts the items from 1. The balance is 150 - 50 = 100, in hundredths like TA. The
        // posting to the empty room 305 was answered NG and is on no folio.
        QTest::newRow("the folio item by item, then the balance")
            << Guesthouse
                + QStringList{"recv PS|TA150|RN101|DA240315|TI093005|P#1|",
                              "recv PS|TA-50|RN101|DA240315|TI093005|P#2|",
                              "recv PS|TA999|RN305|DA240315|TI093005|P#3|"}
            << QStringList{"recv XR|RN101|G#1|" + Stamp}
            << QStringList{"notice XR 101: OK", "send XI|RN101|G#1|BI1|BDcharge|TA150|P#1|" + posted,
                           "send XI|RN101|G#1|BI2|BDcharge|TA-50|P#2|" + posted, "send XB|RN101|G#1|BA100|" + Stamp};
        // With no items the XB is still sent, with a balance of 0.
        QTest::newRow("an empty folio") << Guesthouse << QStringList{"recv XR|RN101|"}
                                        << QStringList{"notice XR 101: OK", "send XB|RN101|G#1|BA0|" + Stamp};
        // Without the G# the request would get the main guest's bill; G#2 picks Bo.
        QTest::newRow("the sharer's bill by G#") << Guesthouse << QStringList{"recv XR|RN101|G#2|"}
                                                 << QStringList{"notice XR 101: OK", "send XB|RN101|G#2|BA0|" + Stamp};
        // A G# that is no number finds no guest, even in a room that has one. It is not treated as
        // missing, and the answer repeats it as it came.
        QTest::newRow("no guest: NG") << Guesthouse << QStringList{"recv XR|RN305|", "recv XR|RN101|G#abc|"}
                                      << QStringList{"notice XR 305: NG guest not found",
                                                     "send XB|ASNG|RN305|CTguest not found|" + Stamp,
                                                     "notice XR 101: NG guest not found",
                                                     "send XB|ASNG|RN101|G#abc|CTguest not found|" + Stamp};
        QTest::newRow("kept to the declaration") << guesthouseWith("XB", "RNBA") << QStringList{"recv XR|RN101|"}
                                                 << QStringList{"notice XR 101: OK", "send XB|RN101|BA0|"};
    }
    void bills() { checkScript(); }

    // One RE with what the operator gives, kept to the declaration; the
    // hotel keeps what went out.
    void equipment_data()
    {
        scriptColumns();
        // Room 999 has no guest. The settings belong to the room, and the three of them go out in
        // one RE.
        QTest::newRow("every field, no guest needed")
            << Guesthouse << QStringList{"equipment 999 cos 2 dnd on lamp off"}
            << QStringList{"send RE|RN999|CS2|DNY|MLN|"};
        // DN is dropped and CS goes out alone. The operator gets no notice of the field left out
        // as long as one remains.
        QTest::newRow("kept to the declaration")
            << guesthouseWith("RE", "RNCS") << QStringList{"equipment 101 cos 1 dnd on"}
            << QStringList{"send RE|RN101|CS1|"};
        QTest::newRow("none of its fields declared")
            << guesthouseWith("RE", "RNCS") << QStringList{"equipment 101 dnd on"}
            << QStringList{"notice refused RE|RN101|DNY|: the interface declared none of its fields for RE"};
        // The class of service must be 0 to 3. Each of the three lines is refused before a record
        // is built.
        QTest::newRow("bad values change nothing")
            << Guesthouse << QStringList{"equipment 101 cos 4", "equipment 101", "equipment  cos 1"}
            << QStringList{"refused: class of service 4 is not 0 to 3", "refused: nothing to set",
                           "refused: no room given"};
    }
    void equipment() { checkScript(); }

    // The rooms' index follows check-ins, check-outs (which move the later
    // guests up) and moves; a list filled by hand is found all the same.
    void roomIndexFollowsTheGuests()
    {
        LinkMachine machine;
        // After four check-ins the list is A, B, C, D. When A leaves, B, C and D move up to places
        // 0, 1 and 2, so an index that kept the old places would point at the wrong guests. Then C
        // moves to 104 and D to 102, next to B.
        run(machine,
            Undescribed
                + QStringList{"op GI|RN101|GNA|GLEA|GSN|", "op GI|RN102|GNB|GLEA|GSN|", "op GI|RN102|GNC|GLEA|GSY|",
                              "op GI|RN103|GND|GLEA|GSN|", "op GO|RN101|GSN|", "roomchange 102 104 share",
                              "roomchange 103 102"});
        const Hotel &hotel = machine.hotel();
        QVERIFY(!hotel.hasGuestIn("101"));
        QVERIFY(!hotel.hasGuestIn("103"));
        QVERIFY(hotel.hasGuestIn("104"));
        // B and D are both in 102. The one who stands earlier in the list is found.
        QCOMPARE(hotel.guests[hotel.guestIn("102")].name, "B");
        // Asks for a sharer. There is none left in 102, since C has moved out, and the search
        // falls back on the first guest of the room.
        QCOMPARE(hotel.guests[hotel.guestIn("102", true)].name, "B");
        QCOMPARE(hotel.guests[hotel.guestIn("104")].name, "C");
        QCOMPARE(hotel.guestIn("103"), -1);
        // The first check-out takes B and the second D, who is found after the list has moved up
        // once more. The third finds nobody.
        QCOMPARE(
            run(machine,
                {"recv PS|TA1|RN102|DA240315|TI093005|", "op GO|RN102|GSN|", "op GO|RN102|GSN|", "op GO|RN102|GSN|"}),
            (QStringList{"raise ByValue(102, 0.01, 2024-03-15T09:30:05Z, , 0)", "send GO|RN102|GSN|",
                         "send GO|RN102|GSN|", "notice refused GO|RN102|GSN|: room 102 has no guest"}));
        // C in room 104 is the one guest left.
        QCOMPARE(hotel.guests.size(), 1);
        Hotel byHand;
        // Appended past checkIn(), so nothing has entered this guest into the index yet. The
        // lookups below must find it nevertheless.
        byHand.guests.append(Guest{"201", "E", "EA", false, 1, false, {}, {}});
        QVERIFY(byHand.hasGuestIn("201"));
        QCOMPARE(byHand.guestIn("201"), 0);
        byHand.reindex();
        QVERIFY(byHand.hasGuestIn("201"));
        QVERIFY(!byHand.hasGuestIn("202"));
        // The index was rebuilt just before, so the new guest is added to one that knows the
        // first. It gets place 1, after the guest at 0.
        byHand.checkIn(Guest{"202", "F", "EA", false, 2, false, {}, {}});
        QCOMPARE(byHand.guestIn("202"), 1);
    }

    void equipmentIsKept()
    {
        LinkMachine machine;
        // This RE declares no DN. The command for room 101 therefore sends less than the hotel
        // takes in.
        run(machine,
            guesthouseWith("RE", "RNCSML")
                + QStringList{"equipment 101 cos 1 dnd on", "op RE|RN102|CS3|", "op RE|RN103|CS9|"});
        const Hotel &hotel = machine.hotel();
        QCOMPARE(hotel.equipment["101"].classOfService, 1);
        QVERIFY(hotel.equipment["101"].doNotDisturb); // the hotel's, though this interface was not told
        QCOMPARE(hotel.equipment["102"].classOfService, 3);
        // CS9 is outside 0 to 3, so the hotel does not take it over and the room keeps the
        // default, 0.
        QCOMPARE(hotel.equipment["103"].classOfService, 0); // no class of service
        // Names the lamp alone. The class of service set before must survive, which the last line
        // checks.
        run(machine, {"equipment 101 lamp on"});
        QVERIFY(hotel.equipment["101"].messageLamp);
        QCOMPARE(hotel.equipment["101"].classOfService, 1);
    }

    void hotelState()
    {
        LinkMachine machine;
        // Guest changes by record and then the end of the connection: the hotel must outlive the
        // link that it was filled through.
        run(machine,
            Described
                + QStringList{"op " + *records::checkin("101", "Anna", "EA", false), "op " + records::guestChange(),
                              "gone"});
        QCOMPARE(machine.hotel().guests.size(), 1);
        const Guest &guest = machine.hotel().guests.first();
        QCOMPARE(guest.room, "102");
        // The name came with the GC record and replaced the one from the check-in.
        QCOMPARE(guest.name, "Dr. Quendal");
        // The G#12345 in the GC did not overwrite the number that the hotel gave.
        QCOMPARE(guest.reservation, 1);
        QVERIFY(!machine.isConnected());
        // The declaration, unlike the guests, belongs to the connection and is cleared with it.
        QVERIFY(machine.declaration().records().isEmpty());
        // The next link continues the numbering: G# stays unique for the run.
        QCOMPARE(run(machine, Described + QStringList{"op " + *records::checkin("103", "Bo", "EA", false)}).last(),
                 "send GI|RN103|GNBo|GLEA|GSN|G#2|");
    }

    void declaration()
    {
        LinkMachine machine;
        // GI is declared twice, with PS in between, to see what a repeated LR does to the order
        // and to the count.
        run(machine,
            {"connect", "recv LD|IFPBX|V#2.1|", "recv LR|RIGI|FLRNG#GNX|", "recv LR|RIPS|", "recv LR|RIGI|FLRNGN|"});
        // LD and LR alone do not bring the link up; that takes the interface's LA or LS.
        QVERIFY(!machine.isUp());
        run(machine, {"recv LA|"});
        QVERIFY(machine.isUp());
        const Declaration &declaration = machine.declaration();
        QCOMPARE(declaration.interfaceName, "PBX");
        QCOMPARE(declaration.version, "2.1");
        // Two, not three: the second LR for GI replaced the first and kept its place ahead of PS.
        QCOMPARE(declaration.records().size(), 2);
        QCOMPARE(declaration.records()[0].type, "GI");
        QCOMPARE(declaration.records()[0].fieldIds, (QStringList{"RN", "GN"}));
        QCOMPARE(declaration.records()[1].type, "PS");
        // This LR had no FL. The type is still declared, with an empty list.
        QVERIFY(declaration.records()[1].fieldIds.isEmpty());
        // RN and GN of the latest GI. The fields of the replaced LR are no longer counted, which
        // matters for the limit on fields per link.
        QCOMPARE(declaration.fieldCount(), 2);
    }

    // What a link may declare is bounded; an LR beyond a bound is refused,
    // and the link goes on with what came before it.
    void declarationsAreBounded_data()
    {
        scriptColumns();
        // n field identifiers, all different where n allows.
        const auto ids = [](qsizetype n) {
            // Counts in two letters: 0 gives AA, 1 gives AB, 26 gives BA. After 26 * 26 = 676 the
            // identifiers begin to repeat.
            QString list;
            for (qsizetype i = 0; i < n; ++i) {
                list += QChar(char16_t(u'A' + i / 26 % 26));
                list += QChar(char16_t(u'A' + i % 26));
            }
            return list;
        };
        // n record types, AA onwards, each with the given identifiers.
        const auto types = [](qsizetype n, const QString &fields) {
            // Numbered the same way but without wrapping round, so n must not exceed 676. GI would
            // be number 6 * 26 + 8 = 164, counted from 0; the rows that add GI as a new type need
            // fewer types than that to be there already.
            QStringList script;
            for (qsizetype i = 0; i < n; ++i)
                script.append(QString("recv LR|RI%1%2|FL%3|")
                                  .arg(QChar(char16_t(u'A' + i / 26)))
                                  .arg(QChar(char16_t(u'A' + i % 26)))
                                  .arg(fields));
            return script;
        };
        const qsizetype perType = LinkMachine::MaxFieldsPerType;
        // The rows for a full link need this division to come out even. With a remainder,
        // fullTypes full records would leave room for a few more fields, and the one field too
        // many would be accepted.
        const qsizetype fullTypes = LinkMachine::MaxDeclaredFields / perType;
        // A refused LR is reported twice, as an event and as a notice, with the same reason.
        const auto refusal = [](const QString &type, const QString &reason) {
            return QStringList{"raise Dropped(declaration of " + type + " refused: " + reason + ")",
                               "notice declaration of " + type + " refused: " + reason};
        };
        const QString tooManyIds
            = QString("%1 field identifiers, more than %2 for one record type").arg(perType + 1).arg(perType);
        // No line appears for the LR itself, which means that it was accepted.
        QTest::newRow("as many fields as one type may have")
            << QStringList{"connect"} << QStringList{"recv LR|RIGI|FL" + ids(perType) + "|", "recv LA|"}
            << QStringList{LinkAlive, "notice declared  : GI", "raise LinkStart"};
        // The GI is refused as a whole, not cut to the limit, so the notice lists just the RE that
        // came before it.
        QTest::newRow("one field more") << QStringList{"connect", "recv LR|RIRE|FLRNCS|"}
                                        << QStringList{"recv LR|RIGI|FL" + ids(perType + 1) + "|", "recv LA|"}
                                        << refusal("GI", tooManyIds)
                + QStringList{LinkAlive, "notice declared  : RE", "raise LinkStart"};
        // The refused LR must not harm the earlier one: the record still goes out with CS, and
        // without DN.
        QTest::newRow("a type declared again with too many keeps its fields")
            << QStringList{"connect", "recv LR|RIRE|FLCS|"}
            << QStringList{"recv LR|RIRE|FL" + ids(perType + 1) + "|", "recv LA|", "op RE|RN101|DNY|CS2|"}
            << refusal("RE", tooManyIds)
                + QStringList{LinkAlive, "notice declared  : RE", "raise LinkStart", "send RE|RN101|CS2|"};
        // ZY takes the last free place. Its second LR brings no new type and is accepted even
        // though the link is full.
        QTest::newRow("as many types as a link may have")
            << QStringList{"connect"} + types(LinkMachine::MaxRecordTypes - 1, "RN")
            << QStringList{"recv LR|RIZY|FLRN|", "recv LR|RIZY|FLRNGN|"} << QStringList{};
        // ZZ would be a new type and is refused. AA is known already, so it may still change.
        QTest::newRow("one type more")
            << QStringList{"connect"} + types(LinkMachine::MaxRecordTypes, "RN")
            << QStringList{"recv LR|RIZZ|FLRN|", "recv LR|RIAA|FLRNGN|"}
            << refusal("ZZ", QString("more than %1 record types on one link").arg(LinkMachine::MaxRecordTypes));
        QTest::newRow("as many fields as a link may have")
            << QStringList{"connect"} + types(fullTypes - 1, ids(perType))
            << QStringList{"recv LR|RIGI|FL" + ids(perType) + "|"} << QStringList{};
        QTest::newRow("one field more on the link")
            << QStringList{"connect"} + types(fullTypes, ids(perType)) << QStringList{"recv LR|RIGI|FLRN|"}
            << refusal("GI", QString("more than %1 field identifiers on one link").arg(LinkMachine::MaxDeclaredFields));
        // AA goes from perType fields to one and frees perType - 1, which is exactly what GI then
        // takes. If the old fields of AA stayed in the count, the GI would be refused.
        QTest::newRow("a type declared again gives back its fields")
            << QStringList{"connect"} + types(fullTypes, ids(perType))
            << QStringList{"recv LR|RIAA|FLRN|", "recv LR|RIGI|FL" + ids(perType - 1) + "|"} << QStringList{};
        // Neither LR counts as a description, so there is no "declared" notice, but the link comes
        // up.
        QTest::newRow("a record type is two characters")
            << QStringList{"connect"} << QStringList{"recv LR|RIGIX|FLRN|", "recv LR|RIG|FLRN|", "recv LA|"}
            << QStringList{"raise Dropped(link record whose record type (RI) is not two characters)",
                           "raise Dropped(link record whose record type (RI) is not two characters)", LinkAlive,
                           "raise LinkStart"};
    }
    void declarationsAreBounded() { checkScript(); }

    void resync_data()
    {
        scriptColumns();
        // Shown with "resync" in front, as the records of a resync carry a flag that sets them
        // apart from ordinary ones.
        const QString ds = "resync DS|" + Stamp, de = "resync DE|" + Stamp;
        const QStringList threeGuests = {"op " + *records::checkin("101", "Anna", "EA", false),
                                         "op " + *records::checkin("101", "Bo", "EA", true),
                                         "op " + *records::checkin("305", "Cleo", "DE", false)};
        QTest::newRow("no guests") << Described << QStringList{"recv DR|" + Stamp}
                                   << QStringList{ds, de, "notice resync sent, 0 guests"};
        // SF is added to the GI of a resync as its last field. It marks the guest as part of the
        // resync and is missing from a normal check-in.
        QTest::newRow("one guest") << Described + QStringList{"op " + *records::checkin("101", "Anna", "EA", false)}
                                   << QStringList{"recv DR|"}
                                   << QStringList{ds, "resync GI|RN101|GNAnna|GLEA|GSN|G#1|SF|", de,
                                                  "notice resync sent, 1 guests"};
        // Anna has left, and the others keep the numbers 2 and 3. The operator's resync gives the
        // same records as a DR from the interface.
        QTest::newRow("many guests, one left")
            << Described + threeGuests + QStringList{"op " + *records::checkout("101", false)} << QStringList{"resync"}
            << QStringList{ds, "resync GI|RN101|GNBo|GLEA|GSY|G#2|SF|", "resync GI|RN305|GNCleo|GLDE|GSN|G#3|SF|", de,
                           "notice resync sent, 2 guests"};
        // The GI is cut to GN, with RN kept as elsewhere. SF goes out although it was not
        // declared, and so do DS and DE.
        QTest::newRow("declared fields only")
            << QStringList{"connect", "recv LR|RIGI|FLGN|", "recv LA|", "op GI|RN101|GNAnna|GLEA|GSN|"}
            << QStringList{"resync"}
            << QStringList{ds, "resync GI|RN101|GNAnna|SF|", de, "notice resync sent, 1 guests"};
        QTest::newRow("nothing declared")
            << Undescribed + threeGuests << QStringList{"resync"} << QStringList{ds,
                                                                                 "resync GI|RN101|GNAnna|GLEA|GSN|SF|",
                                                                                 "resync GI|RN101|GNBo|GLEA|GSY|SF|",
                                                                                 "resync GI|RN305|GNCleo|GLDE|GSN|SF|",
                                                                                 de,
                                                                                 "notice resync sent, 3 guests"};
        // Guests that cannot be told are not counted, but DS and DE still frame the empty resync,
        // so the interface gets an answer to its DR.
        QTest::newRow("GI not declared") << QStringList{"connect", "recv LR|RIGO|", "recv LA|"}
                                         << QStringList{"recv DR|"}
                                         << QStringList{ds, de, "notice resync sent, 0 guests"};
        // One at a time: the one going out carries the whole hotel already.
        const QString anna = "op " + *records::checkin("101", "Anna", "EA", false);
        const QString stillGoing = "a database resync is still going out";
        // The machine hands all records over at once, but they take time to leave. Until "handed"
        // reports that the DE is out, another request is turned away: the interface's DR as a
        // Dropped event, the operator's as a refusal. After that a new DR is served in full.
        QTest::newRow("a DR while a resync goes out")
            << Described + QStringList{anna} << QStringList{"recv DR|", "recv DR|", "resync", "handed", "recv DR|"}
            << QStringList{ds,
                           "resync GI|RN101|GNAnna|GLEA|GSN|G#1|SF|",
                           de,
                           "notice resync sent, 1 guests",
                           "raise Dropped(" + stillGoing + ")",
                           "notice refused DR: " + stillGoing,
                           ds,
                           "resync GI|RN101|GNAnna|GLEA|GSN|G#1|SF|",
                           de,
                           "notice resync sent, 1 guests"};
        // "handed" never comes for the first resync, because its connection is gone. The new link
        // must not wait for it.
        QTest::newRow("a new connection forgets the resync going out")
            << Described + QStringList{"recv DR|"} << QStringList{"gone", "connect", "recv LA|", "resync"}
            << QStringList{"notice gone, 0 held",         "send LS|" + Stamp, LinkAlive, "raise LinkStart", ds, de,
                           "notice resync sent, 0 guests"};
        // The RE shows as "send", not "resync": the flag ends with the DE.
        QTest::newRow("records after a resync are no part of it")
            << Described + QStringList{anna} << QStringList{"resync", "op RE|RN101|DNY|"}
            << QStringList{ds, "resync GI|RN101|GNAnna|GLEA|GSN|G#1|SF|", de, "notice resync sent, 1 guests",
                           "send RE|RN101|DNY|"};
        QTest::newRow("operator's resync with the link down")
            << QStringList{"connect"} << QStringList{"resync"} << QStringList{"notice refused DR: the link is not up"};
    }
    void resync() { checkScript(); }

    void receivedInCodePage()
    {
        // The codec is given to the machine when it is made. forName() returns something that can
        // be empty, and it is dereferenced here without a check, so the name must be a known one.
        LinkMachine machine(*WireCodec::forName("CP850"));
        // run() frames its records in ISO 8859-1. That does no harm here, as the setup is plain
        // ASCII and reads the same in both code pages.
        run(machine, Undescribed);
        // 0x81 is u with diaeresis in code page 850.
        const Actions actions = machine.received(QByteArray("\x02RE|RNM\x81hle|RS1|\x03"), Start);
        QCOMPARE(actions.size(), 1u);
        QCOMPARE(show(actions[0]), QString("raise RoomStatus(Mühle, 1)"));
    }

    // The code page of the wire.
    // Frames in, warnings out: a row for each rule that raises it, and the
    // near-misses that must not.
    void conformance_data()
    {
        scriptColumns();
        // Ends in the middle of a field, so that a row adds its own number and bar. The stamp
        // equals Start, which keeps the clock rule quiet.
        const QString ps = "recv PS|RN204|PTC|TA150|DA240315|TI063000|P#";
        // Begins with a guest in 204 and everything declared that the interface sends, so that a
        // row shows the one rule it breaks.
        auto row = [&](const char *name, const QStringList &script, const QStringList &expected) {
            QTest::newRow(name) << Conforming << script << expected;
        };
        // Holds the counterexample for many rules at once. The wake-up is answered after the bench
        // asked for it, the resync is handed over before anything else is sent, and the link check
        // at second 400 is stamped 06:36:40. The connection closes after an LE.
        QTest::newRow("a whole conforming session") << QStringList{}
                                                    << Conforming
                + QStringList{ps + "1|",
                              "recv PS|RN204|PTM|MA17|M#250|DA240315|TI063000|P#2|",
                              "recv PS|RN204|PTT|MP3|DU42|DD0612345678|DA240315|TI062900|P#3|",
                              "recv PS|RN204|PTC|TA-150|DA240315|TI063000|P#4|",
                              "op WR|RN204|DA240316|TI070000|",
                              "recv WA|RN204|DA240316|TI070000|ASOK|",
                              "recv RE|RN204|CS1|",
                              "at 1",
                              "recv DR|" + Stamp,
                              "handed",
                              "at 400",
                              "recv LS|DA240315|TI063640|",
                              "recv LE|DA240315|TI063640|",
                              "gone"} << QStringList{};
        QTest::newRow("handshake-without-description")
            << QStringList{} << QStringList{"connect", "recv LA|" + Stamp}
            << QStringList{"handshake-without-description: the link came up without LD or LR"};
        // With an LD the detail names just the missing LR, and an LS brings the link up as an LA
        // would.
        QTest::newRow("handshake-without-description: LD alone")
            << QStringList{} << QStringList{"connect", "recv LD|IFPBX|", "recv LS|" + Stamp}
            << QStringList{"handshake-without-description: the link came up without LR"};
        QTest::newRow("handshake-out-of-order")
            << QStringList{}
            << QStringList{"connect", "recv LR|RIPS|FLRN|", "recv LD|IFPBX|", "recv LA|" + Stamp}
            // The LD starts the description afresh: the LR before it is lost.
            << QStringList{"handshake-out-of-order: LR before any LD",
                           "handshake-without-description: the link came up without LR"};
        // The bench's LA went out at second 0 as the answer to the interface's own. A second LA
        // right after it looks like an answer to an answer.
        row("alive-answered-with-alive", {"at 1", "recv LA|" + Stamp},
            {"alive-answered-with-alive: LA 1 s after the bench's LA, which needs no answer"});
        // The same rule in mid-link: the LS at 100 is answered at 100, so the LA at 101 comes one
        // second after the bench's.
        row("alive-answered-with-alive, after a link check",
            {"at 100", "recv LS|DA240315|TI063140|", "at 101", "recv LA|DA240315|TI063141|"},
            {"alive-answered-with-alive: LA 1 s after the bench's LA, which needs no answer"});
        row("near-miss: an LA 3 s after ours", {"at 3", "recv LA|" + Stamp}, {});
        // 309 - 10 = 299 s, one second short of the 300 that must lie between link checks. The
        // stamp 06:35:09 fits second 309, so no clock warning joins in.
        row("alive-check-too-often", {"at 10", "recv LS|" + Stamp, "at 309", "recv LS|DA240315|TI063509|"},
            {"alive-check-too-often: LS 299 s after the last link check (at most one in 300 s)"});
        // 310 - 10 = 300 s, exactly the distance asked for.
        row("near-miss: link checks 5 minutes apart",
            {"at 10", "recv LS|" + Stamp, "at 310", "recv LS|DA240315|TI063510|"}, {});
        QTest::newRow("record-before-link")
            << QStringList{} << QStringList{"connect", "recv LD|IFPBX|", "recv PS|RN204|PTC|TA1|P#1|"}
            << QStringList{"record-before-link: PS before the link is up"};
        row("record-undeclared", {"recv XL|RN204|"}, {"record-undeclared: XL was not declared in an LR"});
        // Like the sending side: a link without any LR has no list that a record could be missing
        // from.
        QTest::newRow("near-miss: nothing declared, nothing undeclared")
            << QStringList{"connect", "recv LA|" + Stamp, "op GI|RN204|"} << QStringList{"recv RE|RN204|CS1|"}
            << QStringList{};
        // RS comes twice in the record but is named once, and the unknown XX follows in the order
        // of the record. The warning covers the whole record, not one per field.
        row("field-undeclared", {"recv RE|RN204|CS1|RS3|XXy|RS4|"}, {"field-undeclared: RS, XX not declared for RE"});
        // The record has DA and TI twice, a valid pair from ps and a bad pair after it, so the
        // fields are checked one by one and not just the first of each kind. The faults of one
        // record are joined in one warning.
        row("field-format: date and time", {ps + "1|DA240230|TI246000|"},
            {"field-format: DA \"240230\" is no date (yymmdd); TI \"246000\" is no time (hhmmss)"});
        // MP and DU both count as numbers here, and an empty value is not digits either.
        row("field-format: numbers", {"recv PS|RN204|PTT|MP3x|DU|DA240315|TI063000|P#1|"},
            {"field-format: MP \"3x\" is not digits; DU \"\" is not digits"});
        row("field-format: amount", {"recv PS|RN204|PTC|TAabc|DA240315|TI063000|P#1|"},
            {"field-format: TA \"abc\" is not digits"});
        // The two cases are told apart: no RN in the record, and an RN with nothing after it.
        row("field-format: room", {"recv RE|CS1|", "recv RE|RN|CS1|"},
            {"field-format: RN is missing", "field-format: RN is empty"});
        // 09:30 against 06:30 on the bench is 180 minutes. The call cannot lie in the future.
        row("clock-skew: a posting ahead", {"recv PS|RN204|PTC|TA1|DA240315|TI093000|P#1|"},
            {"clock-skew: DA/TI 180 min ahead of the bench"});
        // 06:24 against 06:30, six minutes. A link check carries the interface's present time, so
        // being behind counts as well.
        row("clock-skew: a link check behind", {"recv LS|DA240315|TI062400|"},
            {"clock-skew: DA/TI 6 min behind the bench"});
        // A posting from the day before is no skew, since calls may be reported late. Five minutes
        // on a link check are still within the limit; the row above shows that six are not.
        row("near-miss: a posting of the past, a link check 5 min ahead",
            {"recv PS|RN204|PTC|TA1|DA240314|TI063000|P#1|", "recv LS|DA240315|TI063500|"}, {});
        // The posting breaks no other rule, so the missing P# stands alone.
        row("posting-without-sequence", {"recv PS|RN204|PTC|TA1|DA240315|TI063000|"},
            {"posting-without-sequence: PS without P#: its answer cannot be matched"});
        // A missing PT and an unknown one break the same rule with a different detail, even though
        // TA alone is enough for the posting to be taken.
        row("posting-type-unknown",
            {"recv PS|RN204|PT1|TA1|DA240315|TI063000|P#1|", "recv PS|RN204|TA1|DA240315|TI063000|P#2|"},
            {"posting-type-unknown: PT \"1\" is not C, M or T", "posting-type-unknown: PT is missing"});
        // Each PT asks for its own field: C for TA, M for M# and T for one of MP and DU.
        row("posting-fields-missing",
            {"recv PS|RN204|PTC|DA240315|TI063000|P#1|", "recv PS|RN204|PTM|MA1|DA240315|TI063000|P#2|",
             "recv PS|RN204|PTT|DA240315|TI063000|P#3|"},
            {"posting-fields-missing: PT C without TA", "posting-fields-missing: PT M without M#",
             "posting-fields-missing: PT T without MP or DU"});
        // P#7 comes back after P#8, so the numbers of the whole link are remembered, not just the
        // last one.
        row("posting-duplicate-sequence", {ps + "7|", ps + "8|", ps + "7|"},
            {"posting-duplicate-sequence: P#7 was used before on this link"});
        // The first fourteen lines of Conforming are the handshake up to its LA. The check-in
        // after them is left out, since the guest is still in the hotel. The numbers used are
        // forgotten with the old link.
        QTest::newRow("near-miss: a P# again on a new link")
            << Conforming
            << QStringList{ps + "7|", "recv LE|" + Stamp, "gone"} + Conforming.mid(0, 14) + QStringList{ps + "7|"}
            << QStringList{};
        // The check-out empties the room before the posting comes in.
        row("posting-no-guest", {"op GO|RN204|GSN|", ps + "1|"},
            {"posting-no-guest: no guest is checked in to room 204"});
        row("wakeup-answer-unmatched", {"recv WA|RN204|DA240316|TI070000|ASOK|"},
            {"wakeup-answer-unmatched: no wake-up is pending for room 204 at 2024-03-16 07:00:00"});
        // The wake-up was asked for and then cancelled by the bench, so the answer finds nothing
        // pending at that time.
        row("wakeup-answer-unmatched: cancelled",
            {"op WR|RN204|DA240316|TI070000|", "op WC|RN204|DA240316|TI070000|",
             "recv WA|RN204|DA240316|TI070000|ASOK|"},
            {"wakeup-answer-unmatched: no wake-up is pending for room 204 at 2024-03-16 07:00:00"});
        // Four ways to miss. The XL sent by "op" went out as a bare record and left no message
        // with the guest; message 2 belongs to Anna and not to G#2; room 305 is empty; and after
        // the deletion message 2 is gone.
        QTest::newRow("message-unmatched")
            << Guesthouse << QStringList{"op XL|RN101|MI1|MTHi|",  "message 101 2 Ho",   "recv XM|RN101|MI1|",
                                         "recv XD|RN101|G#2|MI2|", "recv XD|RN305|MI2|", "message-delete 101 2",
                                         "recv XM|RN101|G#1|MI2|"}
            << QStringList{"message-unmatched: no message 1 was left for the guest in room 101",
                           "message-unmatched: no message 2 was left for the guest in room 101",
                           "message-unmatched: no message 2 was left for the guest in room 305",
                           "message-unmatched: no message 2 was left for the guest in room 101"};
        // MI02 finds message 2, so the numbers are compared as numbers and not as text.
        QTest::newRow("near-miss: messages the hotel left")
            << Guesthouse << QStringList{"message 101 2 Ho", "recv XM|RN101|MI2|", "recv XD|RN101|G#1|MI02|"}
            << QStringList{};
        // A wake-up that the interface asked for is pending as much as one that the bench sent.
        row("near-miss: a wake-up the interface asked for",
            {"recv WR|RN204|DA240316|TI070000|", "recv WA|RN204|DA240316|TI070000|ASOK|"}, {});
        // 609 - 10 = 599 s. The "handed" in between ends the first resync; without it the second
        // DR would be turned away as one too many at a time.
        row("resync-repeated", {"at 10", "recv DR|" + Stamp, "handed", "at 609", "recv DR|DA240315|TI064000|"},
            {"resync-repeated: DR 599 s after the last one (at most one in 600 s)"});
        // A link check may come during a resync, a posting may not. P#2 arrives after the DE was
        // handed over and raises no warning.
        row("record-during-resync", {"at 1", "recv DR|" + Stamp, "recv LS|" + Stamp, ps + "1|", "handed", ps + "2|"},
            {"record-during-resync: PS between the bench's DS and DE"});
        row("link-dropped-without-end", {"gone"}, {"link-dropped-without-end: the connection closed without LE"});
        // The bench sent LE itself, so the closing that follows needs none from the interface.
        row("near-miss: the bench ends the link", {"end", "gone"}, {});
        QStringList flood;
        // Twelve postings that break the same rule. They have no P#, so the rule on repeated
        // numbers does not mix in.
        for (int i = 0; i < 12; ++i)
            flood.append("recv PS|RN204|PTC|TA1|DA240315|TI063000|");
        const QString unmatched = "posting-without-sequence: PS without P#: its answer cannot be matched";
        // Nine plain lines, the tenth marked as the last shown, and two that are just counted: 9 +
        // 1 + 2 = 12.
        row("a flood: ten shown, the rest counted", flood,
            QStringList(9, unmatched)
                + QStringList{unmatched + " [last shown]", unmatched + " [counted]", unmatched + " [counted]"});
    }
    void conformance()
    {
        QFETCH(QStringList, setup);
        QFETCH(QStringList, script);
        QFETCH(QStringList, expected);
        LinkMachine machine;
        run(machine, setup);
        // The same steps as checkScript(), but asking for the warnings. The actions these scripts
        // cause are not compared here.
        QCOMPARE(run(machine, script, Shown::Warnings), expected);
    }

    void warningCounts()
    {
        LinkMachine machine;
        // The link comes up without a description, then one posting breaks two rules, and the
        // connection closes without LE. The counts can still be read after "gone".
        run(machine, {"connect", "recv LA|" + Stamp, "recv PS|RN1|PTC|TA1|", "gone"});
        // One counter per rule, indexed by the numeric value of Rule.
        const auto &counts = machine.warningCounts();
        QCOMPARE(counts[std::size_t(Rule::HandshakeWithoutDescription)], 1);
        QCOMPARE(counts[std::size_t(Rule::PostingWithoutSequence)], 1);
        QCOMPARE(counts[std::size_t(Rule::LinkDroppedWithoutEnd)], 1);
        // The sum shows that no further rule was counted: three from the lines above and one for
        // the empty room. The missing DA and TI of the posting add nothing.
        QCOMPARE(std::accumulate(counts.begin(), counts.end(), qsizetype(0)), 4); // and posting-no-guest
    }

    void codecEncode_data()
    {
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        const QString umlauts = "Müller Köln Straße";
        // A character beyond U+FFFF takes two UTF-16 units in a QString. The rows below expect one
        // "?" for it, not one for each unit.
        const QString rocket = QString::fromUcs4(U"a\U0001F680b");
        // The literal is cut before the "e" because a hex escape goes on as long as hex digits
        // follow: "\xdfe" would be read as a single, larger number.
        QTest::newRow("latin1 umlauts") << "ISO-8859-1" << umlauts
                                        << QByteArray("M\xfcller K\xf6ln Stra\xdf"
                                                      "e");
        QTest::newRow("cp850 umlauts") << "CP850" << umlauts
                                       << QByteArray("M\x81ller K\x94ln Stra\xe1"
                                                     "e");
        QTest::newRow("cp437 umlauts") << "cp437" << umlauts
                                       << QByteArray("M\x81ller K\x94ln Stra\xe1"
                                                     "e");
        QTest::newRow("cp1252 euro") << "windows-1252" << QString("5 €") << QByteArray("5 \x80");
        QTest::newRow("utf-8") << "UTF-8" << QString("Kö €") << QByteArray("K\xc3\xb6 \xe2\x82\xac");
        QTest::newRow("latin1 cannot hold the euro") << "latin1" << QString("5 € ü") << QByteArray("5 ? \xfc");
        // Two characters that cannot be held give two question marks, so the length of the text is
        // kept.
        QTest::newRow("cp850 cannot hold the euro") << "CP850" << QString("5 €€") << QByteArray("5 ??");
        QTest::newRow("latin1, outside the BMP") << "ISO8859-1" << rocket << QByteArray("a?b");
        QTest::newRow("cp850, outside the BMP") << "CP850" << rocket << QByteArray("a?b");
        QTest::newRow("utf-8, outside the BMP") << "UTF-8" << rocket
                                                << QByteArray("a\xf0\x9f\x9a\x80"
                                                              "b");
        // Half of a surrogate pair is no character. It becomes one "?" and must not swallow the x
        // after it.
        QTest::newRow("latin1, lone surrogate") << "latin1" << QString(QChar(0xd800)) + "x" << QByteArray("?x");
        QTest::newRow("cp850, lone surrogate") << "CP850" << QString(QChar(0xdc00)) + "x" << QByteArray("?x");
        // The bytes 02 and 03 frame a record on the wire, so a codec has to leave them alone. That
        // is worth a row, as code page 437 and 850 tables may show pictures for them.
        QTest::newRow("control characters pass") << "CP850" << QString("\x02LS|\x03") << QByteArray("\x02LS|\x03");
    }

    void codecEncode()
    {
        QFETCH(QString, codePage);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        const auto codec = WireCodec::forName(codePage);
        // Ends the test for this row if the name is not known, so that the line below does not use
        // an empty result.
        QVERIFY(codec);
        QCOMPARE(codec->encode(text), bytes);
    }

    void codecDecode_data()
    {
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // U+FFFD stands for bytes that make no character. The rows expect it to be visible in the
        // text; nothing is dropped in silence.
        const QString replacement(QChar::ReplacementCharacter);
        QTest::newRow("latin1") << "ISO-8859-1" << QByteArray("M\xfcller") << QString("Müller");
        QTest::newRow("cp850 umlauts") << "CP850"
                                       << QByteArray("M\x81ller K\x94ln Stra\xe1"
                                                     "e")
                                       << QString("Müller Köln Straße");
        QTest::newRow("cp437 box") << "CP437" << QByteArray("\xc9\xcd") << QString("╔═");
        QTest::newRow("cp1252 euro") << "CP1252" << QByteArray("5 \x80") << QString("5 €");
        // The bad byte costs one replacement, and the z after it is read normally.
        QTest::newRow("cp1252, a byte it leaves undefined")
            << "CP1252" << QByteArray("a\x81z") << "a" + replacement + "z";
        QTest::newRow("utf-8") << "utf8" << QByteArray("K\xc3\xb6") << QString("Kö");
        QTest::newRow("utf-8, stray byte shown") << "UTF-8" << QByteArray("a\xffz") << "a" + replacement + "z";
        // The start of a two-byte character with nothing after it. The codec does not keep it for
        // the next call, it shows a replacement at once.
        QTest::newRow("utf-8, cut at the end") << "UTF-8" << QByteArray("a\xc3") << "a" + replacement;
        // Multi-byte code pages through iconv: whole, and cut at the end.
        QTest::newRow("cp932, trail byte 0x7c") << "CP932" << QByteArray("RN\x83\x7c|") << QString("RNポ|");
        // The same for a double-byte code page: the lead byte 83 alone, without its trail byte.
        QTest::newRow("cp932, cut at the end") << "CP932" << QByteArray("a\x83") << "a" + replacement;
        QTest::newRow("gb18030, four bytes") << "GB18030" << QByteArray("\x81\x30\x81\x30") << QString("\u0080");
        // Three of four bytes are there, and the unfinished character becomes a single
        // replacement, not one for each byte.
        QTest::newRow("gb18030, cut after three") << "GB18030" << QByteArray("a\x81\x30\x81") << "a" + replacement;
        QTest::newRow("nothing") << "CP850" << QByteArray() << QString();
    }

    void codecDecode()
    {
        QFETCH(QString, codePage);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        const auto codec = WireCodec::forName(codePage);
        QVERIFY(codec);
        QCOMPARE(codec->decode(bytes), text);
    }

    void codecNames_data()
    {
        // The shown column is the codec's own spelling of the name, which may differ from the one
        // asked for.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown"); // empty: not taken
        QTest::addColumn<bool>("asciiApart"); // no ASCII byte inside a character
        QTest::newRow("latin1") << "latin1"
                                << "ISO-8859-1" << true;
        // Blanks around the name are ignored and the case does not matter.
        QTest::newRow("iso with blanks") << " iso-8859-1 "
                                         << "ISO-8859-1" << true;
        QTest::newRow("utf8") << "Utf8"
                              << "UTF-8" << true;
        QTest::newRow("cp850") << "cp850"
                               << "CP850" << true;
        QTest::newRow("cp437, its controls as pictures") << "CP437"
                                                         << "CP437" << true;
        QTest::newRow("windows-1252") << "Windows-1252"
                                      << "WINDOWS-1252" << true;
        QTest::newRow("euc-jp: every byte of a character high") << "EUC-JP"
                                                                << "EUC-JP" << true;
        // 7c is the byte of the bar that separates the fields. In such a code page a search for it
        // in the raw bytes could hit the second half of a character.
        QTest::newRow("cp932: 0x7c as a trail byte") << "CP932"
                                                     << "CP932" << false;
        QTest::newRow("big5") << "BIG5"
                              << "BIG5" << false;
        QTest::newRow("gbk") << "GBK"
                             << "GBK" << false;
        QTest::newRow("gb18030") << "GB18030"
                                 << "GB18030" << false;
        // This encoding switches character sets with escape sequences, and after a switch bytes in
        // the ASCII range stand for other characters.
        QTest::newRow("iso-2022-jp: ESC shifts") << "ISO-2022-JP"
                                                 << "ISO-2022-JP" << false;
        // For a name that is not taken the last column has no meaning, as codecNames() checks it
        // only when there is a codec.
        QTest::newRow("unknown") << "CP9999"
                                 << "" << true;
        QTest::newRow("empty") << ""
                               << "" << true;
        // iconv itself would accept a suffix like this one. It is refused because a name must be a
        // plain code page.
        QTest::newRow("iconv options") << "CP850//TRANSLIT"
                                       << "" << true;
        // The records are built from ASCII identifiers, bars and control bytes, so a code page
        // must keep ASCII as single, unchanged bytes. UTF-16 uses two bytes for each.
        QTest::newRow("ASCII changed") << "UTF-16"
                                       << "" << true;
        QTest::newRow("EBCDIC") << "IBM037"
                                << "" << true;
        QTest::newRow("not ASCII") << "CP85ö"
                                   << "" << true;
    }

    void codecNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QFETCH(bool, asciiApart);
        const auto codec = WireCodec::forName(name);
        // An unknown name gives no codec and compares as an empty string, so one comparison covers
        // both the taken and the refused names.
        QCOMPARE(codec ? codec->name() : QString(), shown);
        if (codec)
            QCOMPARE(codec->keepsAsciiApart(), asciiApart);
    }

    // The wire's code page when none is chosen: every byte is the character
    // of its number, and what ISO 8859-1 cannot hold is one "?".
    void defaultCodecIsLatin1()
    {
        QByteArray everyByte;
        QString everyCharacter;
        // Runs through the 256 values of a byte and builds the bytes and the characters of the
        // same numbers side by side.
        for (int b = 0; b < 256; ++b) {
            everyByte.append(char(b));
            everyCharacter.append(QChar(b));
        }
        const WireCodec codec;
        QCOMPARE(codec.decode(everyByte), everyCharacter);
        // Back again without loss, control characters and the range 80 to 9f included.
        QCOMPARE(codec.encode(everyCharacter), everyByte);
        // FC is the ü in ISO 8859-1; the euro sign has no place there and turns into the question
        // mark.
        QCOMPARE(codec.encode(u"ü€"), QByteArray("\xfc?"));
        QVERIFY(codec.keepsAsciiApart());
    }
};

// Builds a main() without an application object. None is needed: the machine gets its time as an
// argument, and no test waits for a timer or an event loop.
QTEST_APPLESS_MAIN(TestStandardLink)
#include "tst_standardlink.moc"

#include "machinescript.h"

#include "hotel/rooms.h"

#include "classic/records.h"
#include "wire/framer.h"

#include <QTest>

using namespace vantrel;
using namespace vantrel::standard;
using namespace vantrel::inbound;

namespace machinescript {

const QDateTime Start(QDate(2024, 3, 15), QTime(6, 30, 0));
const QString Stamp = "DA240315|TI063000|";

QString show(const QDateTime &t)
{
    return t.toString(Qt::ISODate);
}
QString show(double number)
{
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

// One line per event, as compact as the tables need.
QString show(const Event &event)
{
    return std::visit(
        [](const auto &e) -> QString {
            using T = std::decay_t<decltype(e)>;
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

QString show(const Notice &notice)
{
    return std::visit(
        [](const auto &n) -> QString {
            using T = std::decay_t<decltype(n)>;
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
            else if constexpr (std::is_same_v<T, ConnectionReplaced>)
                return "connection replaced";
            else if constexpr (std::is_same_v<T, GuestService>)
                return "guest service " + n.room + " " + n.service + (n.user.isEmpty() ? "" : " by " + n.user);
            else if constexpr (std::is_same_v<T, RoomReport>) {
                QStringList parts;
                for (const auto &[name, value] : {std::pair{"PU", n.persons},
                                                  {"ID", n.user},
                                                  {"PP", n.printer},
                                                  {"CT", n.printText},
                                                  {"VM", n.voiceMail}}) {
                    if (!value.isEmpty())
                        parts.append(name + ("=" + value));
                }
                return "room " + n.room + ": " + (parts + n.fields).join(' ');
            } else if constexpr (std::is_same_v<T, VirtualNumberAnswer>)
                return "VA " + n.room + " EN" + n.number + ": " + n.status + " " + n.text
                    + (n.pin.isEmpty() ? "" : " PIN " + n.pin);
            else if constexpr (std::is_same_v<T, VirtualNumberNotGiven>)
                return "no virtual number in " + n.room + ": " + n.reason;
            else if constexpr (std::is_same_v<T, LinkConfigured>)
                return "configured " + n.record;
            else if constexpr (std::is_same_v<T, GuestRequest>)
                return n.type + " " + n.room + (n.message.isEmpty() ? "" : " MI" + n.message) + ": " + n.status
                    + (n.reason.isEmpty() ? "" : " " + n.reason);
            else if constexpr (std::is_same_v<T, Authentication>)
                return n.outcome == Authentication::Authentic ? QString("authentic")
                    : n.outcome == Authentication::NotChecked ? QString("CG not checked")
                                                              : "not authentic: " + n.reason;
            else if constexpr (std::is_same_v<T, PostingInquiry>)
                return QString("inquiry %1 \"%2\": %3 listed, %4%5")
                    .arg(n.workstation, n.inquiry)
                    .arg(n.matches)
                    .arg(n.status, n.reason.isEmpty() ? "" : " " + n.reason);
            else if constexpr (std::is_same_v<T, PostingRequest>)
                return QString("posting %1 RN%2 G#%3 %4 %5: %6%7")
                    .arg(n.workstation, n.room, n.reservation, n.payment)
                    .arg(n.amount)
                    .arg(n.status, n.reason.isEmpty() ? "" : " " + n.reason);
            else if constexpr (std::is_same_v<T, RemoteCheckout>)
                return QString("checkout RN%1 G#%2 %3: %4 %5")
                    .arg(n.room, n.reservation)
                    .arg(n.balance)
                    .arg(n.status, n.reason);
            else if constexpr (std::is_same_v<T, KeyAnswer>)
                return n.type + " " + n.encoder + "/" + n.station + " to " + (n.request.isEmpty() ? "-" : n.request)
                    + " " + n.room + (n.reservation.isEmpty() ? "" : " G#" + n.reservation) + ": " + n.status + " "
                    + n.text + (n.card.isEmpty() ? "" : " [" + n.card.join(' ') + "]");
            else if constexpr (std::is_same_v<T, LocatorRequest>)
                return n.type + " " + n.room + " G#" + n.reservation + ": " + n.status + " " + n.text
                    + (n.until.isEmpty() ? "" : " until " + n.until);
            else
                return QString("%1: %2%3")
                    .arg(ruleId(n.rule), n.detail,
                         n.countOnLink < Conformance::ShownPerRule        ? ""
                             : n.countOnLink == Conformance::ShownPerRule ? " [last shown]"
                                                                          : " [counted]");
        },
        notice);
}

QString show(const Action &action)
{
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
            else if constexpr (std::is_same_v<T, BillWaits>)
                return "bill";
            else
                return "close";
        },
        action);
}

bool isWarning(const Action &action)
{
    const auto *notice = std::get_if<Notice>(&action);
    return notice && std::holds_alternative<Warning>(*notice);
}

Actions sendRecord(LinkMachine &machine, const QString &record)
{
    const HotelChange change = machine.sharedHotel()->operatorRecord(record);
    if (!change.refused.isEmpty())
        return {Notice{RecordRefused{record, change.refused}}};
    Actions actions = machine.deliver(change);
    if (!change.unnumbered.isEmpty())
        actions.emplace_back(Notice{VirtualNumberNotGiven{RecordFields::of(record).text(u"RN"), change.unnumbered}});
    return actions;
}

QString tell(LinkMachine &machine, const HotelChange &change, Actions &actions)
{
    if (!change.refused.isEmpty())
        return change.refused;
    actions = machine.deliver(change);
    return {};
}

QStringList run(LinkMachine &machine, const QStringList &script, Shown shown)
{
    QStringList transcript;
    QDateTime now = Start;
    Hotel &hotel = *machine.sharedHotel();
    for (const QString &line : script) {
        const QString argument = line.section(' ', 1);
        Actions actions;
        QString refused; // by the hotel, of the operator's command
        if (line.startsWith("at "))
            now = Start.addSecs(argument.toInt());
        else if (line == "connect")
            actions = machine.connected(now);
        else if (line.startsWith("recv "))
            actions = machine.received(frameRecord(argument), now);
        else if (line.startsWith("op "))
            actions = sendRecord(machine, argument);
        else if (line == "resync")
            actions = machine.resync(now);
        else if (line == "handed")
            machine.resyncHandedOver();
        else if (line.startsWith("tick "))
            actions = machine.tick(Start.addMSecs(qRound64(argument.toDouble() * 1000)));
        else if (line == "gone")
            actions = machine.disconnected();
        else if (line.startsWith("authkey "))
            machine.setAuthKey(QByteArray::fromBase64(argument.toLatin1()));
        else if (line == "end")
            actions = machine.endLink(now);
        else if (line == "drop")
            actions = machine.dropLink();
        else if (line.startsWith("silence "))
            machine.setSilenceLimit(line.section(' ', 1, 1).toLongLong(), line.section(' ', 2) == "close");
        else if (line.startsWith("did ")) {
            // The hotel's virtual numbers, as --did-range gives them.
            const auto read = virtualNumberRangeOf(argument);
            if (const auto *range = std::get_if<VirtualNumberRange>(&read))
                hotel.virtualNumbers = *range;
            else
                refused = std::get<QString>(read);
        } else if (line.startsWith("configure ")) {
            // "configure ID METHOD,METHOD A1,A2,A3": what an LC tells.
            const QStringList w = argument.split(' ');
            LinkConfiguration configuration;
            configuration.hotelId = w.value(0);
            configuration.paymentMethods = w.value(1).split(',');
            const QStringList versions = w.value(2).split(',');
            configuration.pmsVersion = versions.value(0);
            configuration.programVersion = versions.value(1);
            configuration.driverVersion = versions.value(2);
            refused = configuration.problem();
            if (refused.isEmpty())
                machine.setLinkConfiguration(configuration);
        } else if (line.startsWith("rooms ")) {
            const auto read = roomsOfList(argument);
            refused = std::holds_alternative<QString>(read) ? std::get<QString>(read)
                                                            : hotel.addRooms(std::get<QStringList>(read));
        } else if (line.startsWith("business "))
            hotel.businessDate = QDate::fromString(argument, Qt::ISODate);
        else if (line.startsWith("guestdata ")) {
            // The room, then each field as the record has it: GV2 TVTN.
            QList<std::pair<QString, QString>> data;
            for (const QString &field : argument.split(' ').mid(1))
                data.append({field.first(2), field.sliced(2)});
            refused = tell(machine, hotel.guestData(argument.section(' ', 0, 0), data), actions);
        } else if (line.startsWith("key ")) {
            // "key new|delete|change|read [ROOM] [words]", with the desk's encoder 1 and station FD1:
            // new takes "count N", "duplicate", "oneshot"; change "to ROOM", "departure YYMMDD".
            const QStringList w = argument.split(' ');
            KeyOrder order{KeyOrder::New, 1, "1", "FD1"};
            QString to, departure;
            for (qsizetype i = 2; i < w.size(); ++i) {
                if (w[i] == "count")
                    order.count = w[++i].toInt();
                else if (w[i] == "duplicate")
                    order.kind = KeyOrder::Duplicate;
                else if (w[i] == "oneshot")
                    order.kind = KeyOrder::OneShot;
                else if (w[i] == "to")
                    to = w[++i];
                else if (w[i] == "departure")
                    departure = w[++i];
            }
            const HotelChange change = w[0] == "new" ? hotel.makeKeys(w[1], order, now)
                : w[0] == "delete"                   ? hotel.deleteKeys(w[1], order, now)
                : w[0] == "change"                   ? hotel.changeKeys(w[1], to, departure, order, now)
                                                     : hotel.readKey(order, now);
            refused = tell(machine, change, actions);
        } else if (line.startsWith("keys ")) {
            // The keys the hotel keeps for a room, by type.
            QStringList types;
            for (const Key &key : hotel.keys.value(argument))
                types.append(key.type + (key.reservation ? "#" + QString::number(key.reservation) : ""));
            if (shown == Shown::Actions)
                transcript.append("keys " + argument + ": " + (types.isEmpty() ? "none" : types.join(' ')));
        } else if (line.startsWith("locator ")) {
            // "locator ROOM TEXT [HHMM]" or "locator ROOM clear"
            const QStringList w = argument.split(' ');
            refused = w[1] == "clear"
                ? hotel.clearLocator(w[0])
                : hotel.setLocator(w[0], w[1],
                                   w.size() > 2 ? std::optional(QTime::fromString(w[2], "HHmm")) : std::nullopt, now);
        } else if (line.startsWith("nopost "))
            refused = hotel.setNoPost(line.section(' ', 1, 1), line.section(' ', 2) == "on");
        else if (line.startsWith("remote-checkout "))
            hotel.remoteCheckout = argument == "on";
        else if (line == "audit start" || line == "audit end")
            refused = tell(machine, line == "audit start" ? hotel.auditStart(now) : hotel.auditEnd(now), actions);
        else if (line.startsWith("roomchange ") || line.startsWith("namechange ") || line.startsWith("equipment ")
                 || line.startsWith("message ") || line.startsWith("message-delete ")) {
            // The hotel's commands, words as the command language has them.
            const QStringList w = argument.split(' ');
            HotelChange change;
            if (line.startsWith("roomchange "))
                change = hotel.roomChange(w[0], w[1], w.value(2) == "share");
            else if (line.startsWith("namechange "))
                change = hotel.nameChange(w[0], w[1], w.size() > 2 ? std::optional(w[2]) : std::nullopt);
            else if (line.startsWith("message "))
                change = hotel.leaveMessage(w[0], w[1].toLongLong(), w[2], now);
            else if (line.startsWith("message-delete "))
                change = hotel.deleteMessage(w[0], w[1].toLongLong(), now);
            else {
                EquipmentChange equipment;
                for (qsizetype i = 1; i + 1 < w.size(); i += 2) {
                    if (w[i] == "cos")
                        equipment.classOfService = w[i + 1].toInt();
                    else if (w[i] == "dnd")
                        equipment.doNotDisturb = w[i + 1] == "on";
                    else
                        equipment.messageLamp = w[i + 1] == "on";
                }
                change = hotel.setEquipment(w[0], equipment);
            }
            refused = tell(machine, change, actions);
        } else if (line.startsWith("answer ")) {
            // "answer postings AS [COUNT]", "answer delay S", "answer none", "answer normal"
            AnswerMode mode = machine.answerMode();
            const QStringList words = argument.split(' ');
            if (words[0] == "postings") {
                mode.postings = words[1] == "normal" ? QString() : words[1];
                mode.postingsLeft = words.value(2).toLongLong();
            } else if (words[0] == "delay") {
                mode.delaySeconds = words[1].toLongLong();
            } else if (words[0] == "none") {
                mode.silent = true;
            } else {
                mode = {};
            }
            machine.setAnswerMode(mode);
        } else
            qFatal("unknown script line %s", qPrintable(line));
        if (!refused.isEmpty() && shown == Shown::Actions)
            transcript.append("refused: " + refused);
        for (const Action &action : actions) {
            if (std::holds_alternative<BillWaits>(action) && shown == Shown::Actions) {
                // The bill's records as a host takes them, the last with what the log tells.
                BillRecord piece;
                while (!piece.done) {
                    piece = machine.nextBillRecord(now);
                    transcript.append("send " + piece.record);
                }
                machine.billHandedOver();
                transcript.append("notice " + show(Notice(*piece.done)));
            } else if (!isWarning(action) && shown == Shown::Actions)
                transcript.append(show(action));
            else if (isWarning(action) && shown == Shown::Warnings)
                transcript.append(show(std::get<Notice>(action)));
        }
    }
    return transcript;
}

QStringList runLinks(const QList<std::pair<QString, LinkMachine *>> &links, const QStringList &script)
{
    QStringList transcript;
    for (const QString &line : script) {
        const QString name = line.section(": ", 0, 0);
        const QString command = line.section(": ", 1);
        if (name != "all") {
            const auto link = std::find_if(links.begin(), links.end(), [&](const auto &l) { return l.first == name; });
            for (const QString &shown : run(*link->second, {command}))
                transcript.append(name + ": " + shown);
            continue;
        }
        Hotel &hotel = *links.first().second->sharedHotel();
        const QStringList w = command.section(' ', 1).split(' ');
        const HotelChange change = command.startsWith("op ") ? hotel.operatorRecord(command.section(' ', 1))
                                                             : hotel.leaveMessage(w[0], w[1].toLongLong(), w[2], Start);
        if (!change.refused.isEmpty()) {
            transcript.append("refused: " + change.refused);
            continue;
        }
        // As the program tells its links of a change: where there are
        // several, each passes over what its interface did not declare.
        const bool several = links.size() > 1;
        for (const auto &[linkName, machine] : links) {
            for (const Action &action : machine->deliver(change, several)) {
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
    "recv LR|RIPS|FLRNPTTAP#DATICTDD|",
    "recv LR|RIPA|FLASP#RNCTDATI|",
    "recv LR|RIXL|FLRNG#MIMTDATI|",
    "recv LR|RIXD|FLRNG#MIDATI|",
    "recv LR|RIXM|FLRNG#MIDATI|",
    "recv LR|RIXR|FLRNG#DATI|",
    "recv LR|RIXT|FLASRNG#MIMTCTDATI|",
    "recv LR|RIXI|FLRNG#F#DCBIBDFDDATI|",
    "recv LR|RIXB|FLASRNG#BACTDATI|",
    "recv LA|",
    "op GI|RN101|GNAnna|GLEA|GSN|",
    "op GI|RN101|GNBo|GLDE|GSY|",
};

const QStringList PointOfSale = {
    "connect",
    "recv LD|IFPO|V#1.0|" + Stamp,
    "recv LR|RIPR|FLP#WSPMPIMX$2RNG#GNTAS1S2T1D1TPSCC#SOIDCTDATI|",
    "recv LR|RIPL|FLP#WSSOIDRNG#GNGD|",
    "recv LR|RIPA|FLASP#WSSOIDC#RNG#GNCTDATI|",
    "recv LR|RIXC|FLRNG#BAASCTDATI|",
    "recv LR|RIGI|FLRNG#GNGLGS|",
    "recv LR|RIGO|FLRNG#GS|",
    "recv LA|" + Stamp,
    "business 2024-03-15",
    "op GI|RN214|GNGuest, Ann|GLEA|GSN|",
    "op GI|RN214|GNGuest, Ben|GLEA|GSY|",
    "op GI|RN305|GNBerg, Cy|GLEA|GSN|GA240314|GD240315|",
};

// Guesthouse with one record type declared otherwise.
QStringList guesthouseWith(const QString &type, const QString &fields)
{
    QStringList script = Guesthouse;
    for (QString &line : script) {
        if (line.startsWith("recv LR|RI" + type + "|"))
            line = "recv LR|RI" + type + "|FL" + fields + "|";
    }
    return script;
}

void scriptColumns()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("expected");
}

void checkScript()
{
    QFETCH(QStringList, setup);
    QFETCH(QStringList, script);
    QFETCH(QStringList, expected);
    LinkMachine machine;
    run(machine, setup);
    QCOMPARE(run(machine, script), expected);
}

} // namespace machinescript

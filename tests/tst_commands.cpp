#include "commands/commands.h"
#include "commandtext.h"

#include <QTest>

using namespace pmsbench;

Q_DECLARE_METATYPE(pmsbench::ParsedLine)

namespace {

void row(const char *name, const QString &line, const ParsedLine &expected)
{
    QTest::newRow(name) << line << expected;
}

ParsedLine error(const QString &message)
{
    return CommandError{message};
}

QString describe(const ParsedLine &parsed)
{
    if (const auto *command = std::get_if<Command>(&parsed))
        return commandText(*command);
    if (const auto *e = std::get_if<CommandError>(&parsed))
        return QStringLiteral("error: ") + e->message;
    return QStringLiteral("nothing");
}

} // namespace

const QString GuestWords = "arrival, departure, first, title, vip, group, profile, cos, nopost, minibar, tv, video, "
                           "a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, keyoptions, suites";

class TestCommands : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        using namespace command;
        QTest::addColumn<QString>("line");
        QTest::addColumn<ParsedLine>("expected");
        const QDate march15(2024, 3, 15);
        const QTime half6(6, 30, 0);

        row("blank", "   ", NoCommand{});
        row("empty", "", NoCommand{});
        row("comment", "  # checkin 101 a b", NoCommand{});
        row("start", "start", Command(Start{}));
        row("start on a port", "start 5011", Command(Start{"5011"}));
        row("start, port text kept", "start abc", Command(Start{"abc"}));
        row("check-in", "checkin 101 Guest EA", Command(CheckIn{"101", "Guest", "EA", false}));
        row("check-in, language text cut to its code", "checkin 101 Guest \"FR French\"",
            Command(CheckIn{"101", "Guest", "FR", false}));
        row("check-in, quoted name, shared", "checkin 101 \"Test Guest\" GE share",
            Command(CheckIn{"101", "Test Guest", "GE", true}));
        row("check-in, empty quoted room", "checkin \"\" Guest EA", Command(CheckIn{"", "Guest", "EA", false}));
        row("check-in, separator kept", "checkin 1|2 Guest EA", Command(CheckIn{"1|2", "Guest", "EA", false}));
        row("check-in, tabs separate", "checkin\t101\tGuest\tEA", Command(CheckIn{"101", "Guest", "EA", false}));
        row("check-out", "checkout 101", Command(CheckOut{"101", false}));
        row("check-out, shared", "checkout 101 share", Command(CheckOut{"101", true}));
        row("wake-up", "wakeup 101 240315 063000", Command(WakeupCall{"101", march15, half6}));
        row("wake-up cancel", "wakeup-cancel 101 240315 063000", Command(WakeupCancel{"101", march15, half6}));
        row("wake-up, leap day", "wakeup 101 240229 000000",
            Command(WakeupCall{"101", QDate(2024, 2, 29), QTime(0, 0)}));
        row("bar", "bar 101", Command(PhoneBarring{"101", true}));
        row("unbar", "unbar 101", Command(PhoneBarring{"101", false}));
        row("dnd on", "dnd 205 on", Command(DoNotDisturb{"205", true}));
        row("dnd off", "dnd 205 off", Command(DoNotDisturb{"205", false}));
        row("room change", "roomchange", Command(RoomChange{}));
        row("room change of a guest", "roomchange 101 205", Command(RoomChange{"101", "205", false}));
        row("room change of a sharer", "roomchange 101 205 share", Command(RoomChange{"101", "205", true}));
        row("name change", "namechange 101 \"Anna Berg\"", Command(NameChange{"101", "Anna Berg", ""}));
        row("name change, language text cut to its code", "namechange 101 Anna French",
            Command(NameChange{"101", "Anna", "Fr"}));
        row("equipment, every field", "equipment 101 lamp on cos 3 dnd off", Command(Equipment{"101", 3, false, true}));
        row("equipment, one field", "equipment 101 cos 0", Command(Equipment{"101", 0, std::nullopt, std::nullopt}));
        row("message delete", "message-delete 101 7", Command(MessageDelete{"101", 7}));
        row("message", "message 101 -7 \"call the desk\"", Command(Message{"101", -7, "call the desk"}));
        row("link", "link", Command(ShowLink{}));
        row("link enable", "link enable", Command(LinkEnable{}));
        row("link enable a link", "link enable pms", Command(LinkEnable{"pms"}));
        row("resync", "resync", Command(Resync{}));
        row("rooms and ranges", "rooms 101-103,Suite1,A08-A10",
            Command(Rooms{"101-103,Suite1,A08-A10", {"101", "102", "103", "Suite1", "A08", "A09", "A10"}}));
        row("a range of one room", "rooms 7-7", Command(Rooms{"7-7", {"7"}}));
        row("no-post on", "nopost 204 on", Command(NoPost{"204", true}));
        row("no-post off", "nopost 204 off", Command(NoPost{"204", false}));
        row("answer postings until normal", "answer postings NG", Command(Answer{Answer::Postings, "NG", 0, 0, {}}));
        row("answer postings, count, lower case", "answer postings ry 3",
            Command(Answer{Answer::Postings, "RY", 3, 0, {}}));
        row("answer postings normal", "answer postings normal", Command(Answer{Answer::Postings, "", 0, 0, {}}));
        row("answer postings with a point-of-sale's refusal", "answer postings co 1",
            Command(Answer{Answer::Postings, "CO", 1, 0, {}}));
        row("answer delay", "answer delay 30", Command(Answer{Answer::Delay, "", 0, 30, {}}));
        row("answer delay 0", "answer delay 0", Command(Answer{Answer::Delay, "", 0, 0, {}}));
        row("answer none", "answer none", Command(Answer{Answer::None, "", 0, 0, {}}));
        row("answer delay on one link", "answer delay pms 30", Command(Answer{Answer::Delay, "", 0, 30, "pms"}));
        row("drop", "drop", Command(Fault{Fault::Drop, std::nullopt, 0}));
        row("drop a link", "drop pms", Command(Fault{Fault::Drop, "pms", 0}));
        row("end", "end", Command(Fault{Fault::End, std::nullopt, 0}));
        row("garble a link", "garble pbx", Command(Fault{Fault::Garble, "pbx", 0}));
        row("stall", "stall 5", Command(Fault{Fault::Stall, std::nullopt, 5}));
        row("stall a link", "stall pms 0", Command(Fault{Fault::Stall, "pms", 0}));
        row("serial nak", "serial nak", Command(SerialFault{SerialFault::Nak, std::nullopt, 1}));
        row("serial no-ack on a link, thrice", "serial no-ack pbx 3", Command(SerialFault{SerialFault::NoAck, "pbx", 3}));
        row("serial bad-lrc twice", "serial bad-lrc 2", Command(SerialFault{SerialFault::BadLrc, std::nullopt, 2}));
        row("answer normal", "answer normal", Command(Answer{Answer::Normal, "", 0, 0, {}}));
        row("audit start", "audit start", Command(Audit{true}));
        row("audit end", "audit end", Command(Audit{false}));
        row("guests", "guests", Command(Guests{}));
        row("clear", "clear", Command(ClearLog{}));
        row("quit", "quit", Command(Quit{}));
        row("line end left by a terminal", "quit\r", Command(Quit{}));

        row("unknown command", "checkinn 101",
            error("unknown command \"checkinn\"; commands: start, checkin, guestdata, checkout, wakeup, wakeup-cancel, "
                  "bar, unbar, dnd, roomchange, namechange, equipment, message, message-delete, link, resync, rooms, "
                  "nopost, answer, drop, end, stall, garble, audit, "
                  "guests, clear, quit, remote-checkout, key, locator, serial"));
        row("names are case-sensitive", "QUIT",
            error(
                "unknown command \"QUIT\"; commands: start, checkin, guestdata, checkout, wakeup, wakeup-cancel, bar, "
                "unbar, dnd, roomchange, namechange, equipment, message, message-delete, link, resync, rooms, nopost, "
                "answer, drop, end, stall, garble, audit, "
                "guests, clear, quit, remote-checkout, key, locator, serial"));
        row("controls spelled in quotes", "message 101 1 \"a<0x0a>b <STX><ETX><0x1B><0x7f>\"",
            Command(Message{"101", 1, QString("a\nb \x02\x03\x1b\x7f")}));
        row("spellings outside quotes, and of no control, as written", "message 101 1 a<0x0a>\"<0x41><0x0a<STX\"",
            Command(Message{"101", 1, "a<0x0a>\"<0x41><0x0a<STX\""}));
        row("open quote", "checkin \"101 a b",
            error("cannot read \"checkin \"101 a b\": a double quote is not closed"));
        row("too few words", "checkin 101",
            error("checkin: takes at least 3 words, not 1; usage: checkin ROOM NAME LANG [share] [GUESTDATA]"));
        row("too many words", "quit now", error("quit: takes 0 words, not 1; usage: quit"));
        row("start with two ports", "start 1 2", error("start: takes 0 to 1 words, not 2; usage: start [PORT]"));
        row("share misspelt", "checkin 101 a EA shared",
            error("checkin: \"shared\" is not a word of the guest's data (" + GuestWords
                  + "); usage: checkin ROOM NAME LANG [share] [GUESTDATA]"));
        const auto guestError = [](const QString &what) {
            return error("checkin: " + what + "; usage: checkin ROOM NAME LANG [share] [GUESTDATA]");
        };
        row("check-in with the guest's data",
            "checkin 101 \"Anna Berg\" EA arrival 270103 departure 270106 vip 2 group G17",
            Command(CheckIn{"101",
                            "Anna Berg",
                            "EA",
                            false,
                            {{"arrival", "270103"}, {"departure", "270106"}, {"vip", "2"}, {"group", "G17"}}}));
        row("check-in with every word, share first",
            "checkin 101 Anna EA share first Anna title \"Dr. med.\" "
            "profile P9 cos 3 nopost minibar ML tv TX video VB a0 x a9 \"two words\"",
            Command(CheckIn{"101",
                            "Anna",
                            "EA",
                            true,
                            {{"first", "Anna"},
                             {"title", "Dr. med."},
                             {"profile", "P9"},
                             {"cos", "3"},
                             {"nopost", ""},
                             {"minibar", "ML"},
                             {"tv", "TX"},
                             {"video", "VB"},
                             {"a0", "x"},
                             {"a9", "two words"}}}));
        row("arrival not a date", "checkin 101 a EA arrival 270230",
            guestError("the arrival \"270230\" is not a date YYMMDD"));
        row("departure of five digits", "checkin 101 a EA departure 27010",
            guestError("the departure \"27010\" is not a date YYMMDD"));
        row("departure before arrival", "checkin 101 a EA arrival 270105 departure 270104",
            guestError("the departure is before the arrival"));
        row("vip of 21 characters", "checkin 101 a EA vip 123456789012345678901",
            guestError("the vip \"123456789012345678901\" is not 1 to 20 ASCII characters"));
        row("vip not ASCII", "checkin 101 a EA vip \u00e9",
            guestError("the vip \"\u00e9\" is not 1 to 20 ASCII characters"));
        row("cos out of range", "checkin 101 a EA cos 4", guestError("the cos \"4\" is not 0, 1, 2 or 3"));
        row("unknown minibar right", "checkin 101 a EA minibar MX",
            guestError("the minibar \"MX\" is not MU, MN or ML"));
        row("unknown tv right", "checkin 101 a EA tv tu", guestError("the tv \"tu\" is not TU, TM, TX or TN"));
        row("unknown video right", "checkin 101 a EA video VC", guestError("the video \"VC\" is not VA, VB or VN"));
        row("word twice", "checkin 101 a EA vip 1 vip 2", guestError("vip is given twice"));
        row("word without its value", "checkin 101 a EA group", guestError("group takes 1 to 10 ASCII characters"));
        row("empty value", "checkin 101 a EA first \"\"",
            guestError("the first \"\" is not a name of 1 to 80 characters"));
        row("value with the separator", "checkin 101 a EA a3 x|y",
            guestError("the a3 \"x|y\" holds \"|\" or a control character"));
        row("value with a control character", "checkin 101 a EA title \"a<0x0a>b\"",
            guestError("the title \"a<0x0a>b\" holds \"|\" or a control character"));
        row("share after the guest's data", "checkin 101 a EA vip 1 share",
            guestError("\"share\" is not a word of the guest's data (" + GuestWords + ")"));
        row("guest data change", "guestdata 101 departure 270110 tv TN",
            Command(GuestData{"101", {{"departure", "270110"}, {"tv", "TN"}}}));
        row("guest data change without data", "guestdata 101",
            error("guestdata: takes at least 2 words, not 1; usage: guestdata ROOM GUESTDATA"));
        row("guest data change, unknown right", "guestdata 101 video VX",
            error("guestdata: the video \"VX\" is not VA, VB or VN; usage: guestdata ROOM GUESTDATA"));
        row("check-out share misspelt", "checkout 101 yes",
            error("checkout: \"yes\" is not \"share\"; usage: checkout ROOM [share]"));
        row("date of five digits", "wakeup 101 24031 063000",
            error("wakeup: \"24031\" is not a date YYMMDD; usage: wakeup ROOM YYMMDD HHMMSS"));
        row("date with a sign", "wakeup 101 +40315 063000",
            error("wakeup: \"+40315\" is not a date YYMMDD; usage: wakeup ROOM YYMMDD HHMMSS"));
        row("no such day", "wakeup-cancel 101 230229 063000",
            error("wakeup-cancel: \"230229\" is not a date YYMMDD; usage: wakeup-cancel ROOM YYMMDD HHMMSS"));
        row("no such hour", "wakeup 101 240315 243000",
            error("wakeup: \"243000\" is not a time HHMMSS; usage: wakeup ROOM YYMMDD HHMMSS"));
        row("time of seven digits", "wakeup 101 240315 0630000",
            error("wakeup: \"0630000\" is not a time HHMMSS; usage: wakeup ROOM YYMMDD HHMMSS"));
        row("dnd neither on nor off", "dnd 205 ON", error("dnd: \"ON\" is neither on nor off; usage: dnd ROOM on|off"));
        row("message number not whole", "message 101 1.5 hi",
            error("message: \"1.5\" is not a whole number; usage: message ROOM NUMBER TEXT"));
        const char answerUsage[] = "usage: answer postings OK|NG|NP|NA|RY|UR|DM|CO|DN|IA|FX [COUNT] | answer postings normal | "
                                   "answer delay [LINK] SECONDS | answer none | answer normal";
        const auto answerError = [&](const char *problem) {
            return error((QByteArray("answer: ") + problem + "; " + answerUsage).constData());
        };
        // Each bad list is refused whole, naming what is wrong.
        const auto roomsError
            = [](const QString &why) -> ParsedLine { return CommandError{"rooms: " + why + "; usage: rooms LIST"}; };
        row("rooms: a range backwards", "rooms 101-120,220-201", roomsError("\"220-201\" runs backwards"));
        row("rooms: a range too long", "rooms 101-10101", roomsError("\"101-10101\" names more than 10000 rooms"));
        QStringList tenThousand;
        for (int i = 1; i <= 10000; ++i)
            tenThousand.append(QString::number(i));
        row("near-miss: a range of 10,000 rooms", "rooms 1-10000", Command(Rooms{"1-10000", tenThousand}));
        row("rooms: a bar", "rooms 101,1|2", roomsError("\"1|2\" holds a \"|\", a blank or a control character"));
        row("rooms: a blank", "rooms \"101, 102\"",
            roomsError("\" 102\" holds a \"|\", a blank or a control character"));
        row("rooms: an empty room", "rooms 101,,102", roomsError("a room between commas is empty"));
        row("rooms: no number at an end", "rooms A-B",
            roomsError("\"A-B\" is no range: both ends end in a number after "
                       "the same text"));
        row("rooms: ends of other texts", "rooms A1-B9",
            roomsError("\"A1-B9\" is no range: both ends end in a number "
                       "after the same text"));
        row("rooms: zeros of another width", "rooms 0101-120",
            roomsError("\"0101-120\" is no range: its ends have leading zeros but not as many digits"));
        row("rooms: a number past 64 bits", "rooms 1-99999999999999999999",
            roomsError("\"1-99999999999999999999\" names more than 10000 rooms"));
        row("rooms without a list", "rooms", error("rooms: takes 1 word, not 0; usage: rooms LIST"));
        row("no-post neither on nor off", "nopost 204 yes",
            error("nopost: \"yes\" is neither on nor off; usage: nopost ROOM on|off"));
        row("no-post without a room", "nopost on", error("nopost: takes 2 words, not 1; usage: nopost ROOM on|off"));
        row("remote check-out on", "remote-checkout on", Command(RemoteCheckout{true}));
        row("remote check-out off", "remote-checkout off", Command(RemoteCheckout{false}));
        row("remote check-out neither on nor off", "remote-checkout no",
            error("remote-checkout: \"no\" is neither on nor off; usage: remote-checkout on|off"));
        row("answer with an unknown status", "answer postings XX 2",
            answerError("\"XX\" is not a posting answer status (OK, NG, NP, NA, RY, UR, DM, CO, DN, IA or FX)"));
        row("answer postings without a status", "answer postings",
            answerError("postings takes a status (OK, NG, NP, NA, RY, UR, DM, CO, DN, IA or FX) or normal"));
        row("answer count 0", "answer postings NG 0", answerError("\"0\" is not a positive count"));
        row("answer count negative", "answer postings NG -1", answerError("\"-1\" is not a positive count"));
        row("answer count not a number", "answer postings NG two", answerError("\"two\" is not a positive count"));
        row("answer postings normal with a count", "answer postings normal 2",
            answerError("\"postings normal\" takes no count"));
        row("negative delay", "answer delay -5", answerError("\"-5\" is not a delay in whole seconds from 0 to 3600"));
        row("delay beyond an hour", "answer delay 3601",
            answerError("\"3601\" is not a delay in whole seconds from 0 to 3600"));
        row("delay not whole", "answer delay 1.5",
            answerError("\"1.5\" is not a delay in whole seconds from 0 to 3600"));
        row("delay without seconds", "answer delay",
            answerError("delay takes the seconds, after a link's name where one is given"));
        row("delay on a link without seconds", "answer delay pms",
            answerError("\"pms\" is not a delay in whole seconds from 0 to 3600"));
        const auto stallError = [](const char *problem) {
            return error((QByteArray("stall: ") + problem + "; usage: stall [LINK] SECONDS").constData());
        };
        row("stall negative", "stall -1", stallError("\"-1\" is not a stall in whole seconds from 0 to 3600"));
        row("stall beyond an hour", "stall pms 3601",
            stallError("\"3601\" is not a stall in whole seconds from 0 to 3600"));
        const auto serialError = [](const char *problem) {
            return error((QByteArray("serial: ") + problem + "; usage: serial nak|no-ack|bad-lrc [LINK] [COUNT]").constData());
        };
        row("serial fault unknown", "serial ack", serialError("\"ack\" is none of nak, no-ack, bad-lrc"));
        row("serial count zero", "serial nak 0", serialError("\"0\" is not a count from 1 to 1000"));
        row("serial count not a number", "serial nak pbx x", serialError("\"x\" is not a count"));
        row("stall without seconds", "stall", stallError("takes 1 to 2 words, not 0"));
        row("stall, seconds before the link", "stall 5 pms",
            stallError("\"pms\" is not a stall in whole seconds from 0 to 3600"));
        row("drop two links", "drop pms pbx", error("drop: takes 0 to 1 words, not 2; usage: drop [LINK]"));
        row("link, not enable", "link disable pms",
            error("link: \"disable\" is not enable; usage: link [enable [LINK]]"));
        row("answer none with more", "answer none please", answerError("\"none\" takes no further words"));
        row("answer something else", "answer loudly",
            answerError("\"loudly\" is none of postings, delay, none, normal"));
        row("answer alone", "answer",
            error((QByteArray("answer: takes 1 to 3 words, not 0; ") + answerUsage).constData()));
        row("audit neither start nor end", "audit begin",
            error("audit: \"begin\" is neither start nor end; usage: audit start|end"));
        row("guests with a word", "guests 101", error("guests: takes 0 words, not 1; usage: guests"));
        const auto equipmentError = [](const char *problem) {
            return error(
                (QByteArray("equipment: ") + problem + "; usage: equipment ROOM [cos 0-3] [dnd on|off] [lamp on|off]")
                    .constData());
        };
        row("room change with one room", "roomchange 101",
            error("roomchange: takes no rooms, or the room the guest leaves and the room it moves to; usage: "
                  "roomchange [FROM TO [share]]"));
        row("room change, share misspelt", "roomchange 101 205 shared",
            error("roomchange: \"shared\" is not \"share\"; usage: roomchange [FROM TO [share]]"));
        row("name change without a name", "namechange 101 \"\"",
            error("namechange: the name is empty; usage: namechange ROOM NAME [LANG]"));
        row("equipment with nothing to set", "equipment 101",
            error("equipment: takes 3 to 7 words, not 1; usage: equipment ROOM [cos 0-3] [dnd on|off] [lamp on|off]"));
        row("class of service 4", "equipment 101 cos 4", equipmentError("\"4\" is not a class of service 0 to 3"));
        row("class of service negative", "equipment 101 cos -1",
            equipmentError("\"-1\" is not a class of service 0 to 3"));
        row("class of service 01", "equipment 101 cos 01", equipmentError("\"01\" is not a class of service 0 to 3"));
        row("lamp neither on nor off", "equipment 101 lamp yes", equipmentError("\"yes\" is neither on nor off"));
        row("equipment value missing", "equipment 101 cos 1 dnd",
            equipmentError("each of cos, dnd and lamp takes a value"));
        row("equipment field twice", "equipment 101 dnd on dnd off", equipmentError("dnd is given twice"));
        row("equipment field unknown", "equipment 101 volume 3",
            equipmentError("\"volume\" is none of cos, dnd, lamp"));
        row("message delete, number not whole", "message-delete 101 x",
            error("message-delete: \"x\" is not a whole number; usage: message-delete ROOM NUMBER"));
        row("message number beyond 32 bits", "message 101 2147483648 hi",
            error("message: \"2147483648\" is not a whole number; usage: message ROOM NUMBER TEXT"));
        row("check-in with keys", "checkin 101 Anna EA keys 2 departure 270106",
            Command(CheckIn{"101", "Anna", "EA", false, {{"departure", "270106"}}, 2}));
        row("check-in with key options and suites", "checkin 101 Anna EA keyoptions \"1 0 1\" suites 102;103",
            Command(CheckIn{"101", "Anna", "EA", false, {{"keyoptions", "1 0 1"}, {"suites", "102;103"}}}));
        row("check-in, keys out of range", "checkin 101 a EA keys 11",
            guestError("\"11\" is not a count of keys from 1 to 10"));
        row("check-in, keys of none", "checkin 101 a EA keys 0",
            guestError("\"0\" is not a count of keys from 1 to 10"));
        row("check-in, keys twice", "checkin 101 a EA keys 1 keys 2", guestError("keys is given twice"));
        const QString keyUsage = "usage: key new ROOM [count N] [encoder KC] [station WS] [oneshot|duplicate] | key "
                                 "delete ROOM [encoder KC] [station WS] | key change ROOM [to NEWROOM] [departure "
                                 "YYMMDD] [encoder KC] [station WS] | key read [encoder KC] [station WS]";
        const auto keyError = [&](const QString &what) { return error("key: " + what + "; " + keyUsage); };
        row("key new", "key new 101", Command(Key{Key::New, "101", 1, Key::NewKeys, {}, {}}));
        row("key new with every word", "key new 101 count 3 encoder E2 station FD2 duplicate",
            Command(Key{Key::New, "101", 3, Key::Duplicates, "E2", "FD2"}));
        row("key new, one-shot", "key new 101 oneshot", Command(Key{Key::New, "101", 1, Key::OneShot, {}, {}}));
        row("key delete", "key delete 101 encoder 2", Command(Key{Key::Delete, "101", 1, Key::NewKeys, "2", {}}));
        row("key change", "key change 101 to 205 departure 270110",
            Command(Key{Key::Change, "101", 1, Key::NewKeys, {}, {}, "205", "270110"}));
        row("key read", "key read station FD3", Command(Key{Key::Read, "", 1, Key::NewKeys, {}, "FD3"}));
        row("key count out of range", "key new 101 count 11", keyError("\"11\" is not a count of keys from 1 to 10"));
        row("key count not a number", "key new 101 count two", keyError("\"two\" is not a count of keys from 1 to 10"));
        row("key change, a date that does not read", "key change 101 departure 270230",
            keyError("\"270230\" is not a date YYMMDD"));
        row("key change with nothing to change", "key change 101",
            keyError("change takes to NEWROOM, departure YYMMDD or both"));
        row("key: both key types", "key new 101 oneshot duplicate", keyError("the key type is given twice"));
        row("key: a word of another request", "key delete 101 count 2",
            keyError("\"count\" is none of encoder, station"));
        row("key: an encoder too long", "key new 101 encoder 123456789",
            keyError("\"123456789\" is not an encoder of 1 to 8 characters without \"|\""));
        row("key: a station with the separator", "key read station a|b",
            keyError("\"a|b\" is not a workstation of 1 to 16 characters without \"|\""));
        row("key: unknown request", "key copy 101", keyError("\"copy\" is none of new, delete, change, read"));
        row("key: no room", "key new", keyError("new takes the room"));
        const QString locatorUsage = "usage: locator ROOM TEXT [until HHMM] | locator ROOM clear";
        row("locator", "locator 101 \"Pool bar\" until 1600", Command(Locator{"101", "Pool bar", QTime(16, 0)}));
        row("locator without until", "locator 101 Spa", Command(Locator{"101", "Spa", {}}));
        row("locator clear", "locator 101 clear", Command(Locator{"101", {}, {}}));
        row("locator, a time that does not read", "locator 101 Spa until 2460",
            error("locator: \"2460\" is not a time HHMM; " + locatorUsage));
        row("locator, until misspelt", "locator 101 Spa till 1600",
            error("locator: \"till\" is not \"until\"; " + locatorUsage));
    }

    void parse()
    {
        QFETCH(QString, line);
        QFETCH(ParsedLine, expected);
        const ParsedLine parsed = parseCommand(line);
        QVERIFY2(parsed == expected,
                 qPrintable(describe(parsed) + QStringLiteral(" instead of ") + describe(expected)));
    }

    // The headless line of every command reads back as the same command.
    void commandTextReadsBack_data()
    {
        QTest::addColumn<Command>("command");
        using namespace command;
        QTest::newRow("check-in") << Command(CheckIn{"101", "Test Guest", "FR", true});
        QTest::newRow("wake-up") << Command(WakeupCall{"101", QDate(2024, 3, 15), QTime(6, 30)});
        QTest::newRow("message") << Command(Message{"7", 3, "hello there"});
        QTest::newRow("dnd") << Command(DoNotDisturb{"205", false});
        QTest::newRow("no-post") << Command(NoPost{"204", true});
        QTest::newRow("rooms") << Command(Rooms{"101-102,Suite1", {"101", "102", "Suite1"}});
        QTest::newRow("answer postings") << Command(Answer{Answer::Postings, "NP", 2, 0, {}});
        QTest::newRow("answer delay") << Command(Answer{Answer::Delay, "", 0, 12, {}});
        QTest::newRow("room change") << Command(RoomChange{"1 01", "205", true});
        QTest::newRow("name change") << Command(NameChange{"101", "Anna Berg", "FR"});
        QTest::newRow("equipment") << Command(Equipment{"101", 2, true, std::nullopt});
        QTest::newRow("message delete") << Command(MessageDelete{"101", 3});
        QTest::newRow("answer delay on a link") << Command(Answer{Answer::Delay, "", 0, 12, "pms"});
        QTest::newRow("stall on a link") << Command(Fault{Fault::Stall, "pms", 3});
        QTest::newRow("garble") << Command(Fault{Fault::Garble, std::nullopt, 0});
        QTest::newRow("end on a quoted link") << Command(Fault{Fault::End, "a link", 0});
        QTest::newRow("a message of two lines") << Command(Message{"101", 1, QString("two\nlines\r\x02")});
        QTest::newRow("a name with a tab") << Command(CheckIn{"101", "A\tB", "EA", false});
        QTest::newRow("check-in with the guest's data")
            << Command(CheckIn{"101",
                               "Anna Berg",
                               "EA",
                               true,
                               {{"vip", "2"}, {"nopost", ""}, {"title", "Dr. med."}, {"arrival", "270103"}}});
        QTest::newRow("guest data change") << Command(GuestData{"1 01", {{"a5", "with blanks"}, {"cos", "0"}}});
        QTest::newRow("check-in with keys") << Command(CheckIn{"101", "Anna", "EA", false, {{"vip", "1"}}, 3});
        QTest::newRow("key new") << Command(Key{Key::New, "1 01", 2, Key::OneShot, "E 1", "FD1"});
        QTest::newRow("key change") << Command(Key{Key::Change, "101", 1, Key::NewKeys, {}, {}, "205", "270110"});
        QTest::newRow("key read") << Command(Key{Key::Read, "", 1, Key::NewKeys, "2", {}});
        QTest::newRow("locator") << Command(Locator{"101", "Pool bar", QTime(16, 0)});
        QTest::newRow("locator clear") << Command(Locator{"101", {}, {}});
    }

    void commandTextReadsBack()
    {
        QFETCH(Command, command);
        QCOMPARE(parseCommand(commandText(command)), ParsedLine(command));
    }
};

QTEST_MAIN(TestCommands)
#include "tst_commands.moc"

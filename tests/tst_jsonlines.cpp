/*
 * Checks how log lines turn into JSON, first on LogLine values built in the test and then on the
 * output of the running program. The tables pair a line from a logline function with the exact
 * text expected from jsonLine(), or push awkward characters through a line and read them back with
 * Qt's own parser. The last test starts the real binary, plays the interface on a TCP port, types
 * commands on standard input and parses what comes out on standard output. There the waits between
 * the steps fix the order of events, because the socket and standard input are separate channels.
 */
#include "headless/jsonlines.h"
#include "log/logline.h"

#include "testpeer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

using namespace pmsbench;

// Returns an empty object when the text is broken or its top level is no object, and only prints a
// warning. A caller must therefore notice the failure itself, by isEmpty() or by comparing
// members, since a missing member reads back as an empty string or zero.
QJsonObject parsed(const QString &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    // A well-formed array also ends up here, and errorString() then reports no error; the printed
    // JSON is what shows the cause.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qWarning().noquote() << "not a JSON object:" << json << error.errorString();
    return document.object();
}

// An object as the rows write it, over several lines, as the output writes
// it: on one line, without the blanks between members.
QString compact(const char *json)
{
    // Takes out a line feed and the blanks right after it, nothing else. So a raw string may be
    // broken only where the output has no blank: between members, not inside a text. A blank
    // before the break or within a line stays.
    static const QRegularExpression lineBreak(QStringLiteral("\n *"));
    return QString::fromUtf8(json).remove(lineBreak);
}

// UTC has no daylight-saving gaps, so each date and time given here exists on whatever machine
// runs the test. The expected strings carry neither "Z" nor an offset: 2024-03-15T06:30:00 is
// written as it stands.
QDateTime zoneless(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// Accepts 0x20 to 0x7e, so a line feed, a tab, DEL and anything beyond ASCII fail it. It looks at
// UTF-16 units, and both halves of a surrogate pair fail as well. An empty text passes.
bool isOneAsciiLine(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
}

} // namespace

// Qt Test calls a slot ending in _data first and then runs the slot of the same name once for each
// row it added. A failed QVERIFY or QCOMPARE returns from the slot, which ends that row but not
// the rows after it.
class TestJsonLines : public QObject
{
    Q_OBJECT

private slots:
    // Sets the locale that a default-constructed QLocale takes in this process, so number
    // formatting that relies on it does not change with the machine. The program started in the
    // last test is a process of its own and is not touched by this.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // Every kind of line, its values typed, its text the log's own.
    void everyEventKind_data()
    {
        // The column names and types must match the QFETCH lines of everyEventKind(), which look
        // them up by name at run time.
        QTest::addColumn<LogLine>("line");
        QTest::addColumn<QString>("expected");
        QTest::newRow("start requested") << logline::startRequested("5010") << compact(R"({"event":"startRequested",
            "port":"5010","text":"Request of Emulator start, please wait for success message"})");
        QTest::newRow("start hint") << logline::startHint()
                                    << compact(R"({"event":"startHint","text":"Please start now Corvane"})");
        QTest::newRow("link started") << logline::linkStarted() << compact(R"({"event":"linkStarted",
            "text":"Success of Emulator start, please use now desired functions"})");
        QTest::newRow("link ended") << logline::linkEnded()
                                    << compact(R"({"event":"linkEnded","text":"End of communication"})");
        QTest::newRow("room status") << logline::roomStatus("101", "2") << compact(R"({"event":"roomStatus",
            "room":"101","status":"2","text":"New Roomstatus at room 101 Status 2"})");
        QTest::newRow("wakeup request") << logline::wakeupRequest("101", zoneless(2024, 3, 15, 6, 30, 0))
                                        << compact(
                                               R"({"event":"wakeupRequest","room":"101","time":"2024-03-15T06:30:00",
            "text":"Wake Up Request from Room 101 at 2024/03/15 06:30:00"})");
        QTest::newRow("wakeup cancel") << logline::wakeupCancel("101", zoneless(2024, 3, 15, 6, 30, 0))
                                       << compact(R"({"event":"wakeupCancel","room":"101","time":"2024-03-15T06:30:00",
            "text":"Cancel of Wake Up Request from Room 101 at 2024/03/15 06:30:00"})");
        // The {} is an invalid QDateTime and stands for no particular time. It becomes null in the
        // JSON, not an empty string, and the text changes from one request at a time to every
        // request of the room.
        QTest::newRow("wakeup cancel of every wake-up of the room")
            << logline::wakeupCancel("101", {}) << compact(R"({"event":"wakeupCancel","room":"101","time":null,
            "text":"Cancel of every Wake Up Request of Room 101"})");
        // The JSON keeps the service's token as it was passed, while the text spells it out as "do
        // not disturb on".
        QTest::newRow("guest service") << logline::guestService("101", "doNotDisturb", "hk07")
                                       << compact(R"({"event":"guestService","room":"101","service":"doNotDisturb",
            "user":"hk07","text":"Guest service in room 101: do not disturb on, by hk07"})");
        // The voice mail value stays whole in its member, and the text splits it: 0103 becomes 01
        // unread and 03 read. The quotes round the print text must reach the JSON escaped, hence
        // three backslashes before a quote in these ordinary literals.
        QTest::newRow("room report")
            << logline::roomReport("101", "2", "hk07", "0", "Bulb broken", "0103", {"CS2"})
            << compact(
                   "{\"event\":\"roomReport\",\"room\":\"101\",\"persons\":\"2\",\"user\":\"hk07\","
                   "\"printer\":\"0\",\"printText\":\"Bulb broken\",\"voiceMail\":\"0103\",\"fields\":[\"CS2\"],"
                   "\"text\":\"Room 101 reports: 2 persons, voice mail 01 unread, 03 read, print \\\"Bulb broken\\\" "
                   "at printer 0, CS2, by hk07\"}");
        QTest::newRow("wakeup answer, success") << logline::wakeupAnswer("101", zoneless(2024, 3, 15, 6, 30, 0), "OK")
                                                << compact(R"({"event":"wakeupAnswer","room":"101",
            "time":"2024-03-15T06:30:00","answer":"OK","success":true,
            "text":"Success Wake Up Answer from Room 101 at 2024/03/15 06:30:00"})");
        // The comparison with "OK" is case-sensitive: "ok" is passed on unchanged as the answer
        // but gives success false and the other wording.
        QTest::newRow("wakeup answer, other") << logline::wakeupAnswer("101", zoneless(2024, 3, 15, 6, 30, 0), "ok")
                                              << compact(R"({"event":"wakeupAnswer","room":"101",
            "time":"2024-03-15T06:30:00","answer":"ok","success":false,
            "text":"No Success Wake Up Answer from Room 101 at 2024/03/15 06:30:00"})");
        // Charge and posting number are JSON numbers, whereas the dialed number is a string and so
        // keeps its leading zero. The literal is closed and reopened after "Date: " because
        // compact() would let a line break there swallow nothing but the break, and the blank must
        // be seen to stay.
        QTest::newRow("phone charge")
            << logline::phoneCharge("204", 12.5, zoneless(2015, 6, 14, 9, 30, 5), "0612345678", 317)
            << compact(R"({"event":"phoneCharge","room":"204","charge":12.5,"callTime":"2015-06-14T09:30:05",
            "dialedNumber":"0612345678","postingNo":317,"text":"New Phone Charge on room 204 Charge :12.5 Date: )"
                       R"(2015/06/14 09:30:05 Dialed Number :0612345678 Posting No :317"})");
        // The lowest int is written as a subtraction because 2147483648 does not fit an int, and
        // the minus sign is applied only after the literal has its type. The row also shows that
        // an empty dialed number stays as an empty string.
        QTest::newRow("negative charge, lowest posting number")
            << logline::phoneCharge("1", -0.01, zoneless(2000, 1, 1, 0, 0, 0), "", -2147483647 - 1)
            << compact(R"({"event":"phoneCharge","room":"1","charge":-0.01,"callTime":"2000-01-01T00:00:00",
            "dialedNumber":"","postingNo":-2147483648,"text":"New Phone Charge on room 1 Charge :-0.01 Date: )"
                       R"(2000/01/01 00:00:00 Dialed Number : Posting No :-2147483648"})");
        // Unlike the phone charge, the posting number here is a string, so 0319 keeps its zero, as
        // does article 0012. Only the amount is a number.
        QTest::newRow("minibar charge")
            << logline::minibarCharge("204", "0012", 2, zoneless(2015, 6, 14, 21, 15, 0), "0319")
            << compact(R"({"event":"minibarCharge","room":"204","article":"0012","amount":2,
            "callTime":"2015-06-14T21:15:00","postingNo":"0319","text":"New Minibar Charge on room 204 )"
                       R"(Article No: 0012 Amount: 2 Date:2015/06/14 21:15:00 Posting No: 0319"})");
        // Date and time come in separately and are joined into the same form the other times have,
        // with seconds. The text leaves the seconds out.
        QTest::newRow("wakeup call") << logline::wakeupCall("101", QDate(2024, 3, 15), QTime(6, 30))
                                     << compact(R"({"event":"wakeupCall","room":"101","time":"2024-03-15T06:30:00",
            "text":"New wakeup call on room 101 2024-03-15 06:30"})");
        QTest::newRow("wakeup call cancel") << logline::wakeupCallCancel("102", QDate(2024, 3, 15), QTime(6, 30))
                                            << compact(R"({"event":"wakeupCallCancel","room":"102",
            "time":"2024-03-15T06:30:00","text":"cancel wakeup call on room 102 2024-03-15 06:30"})");
        QTest::newRow("bar") << logline::phoneBarring("101", true) << compact(R"({"event":"phoneBarring",
            "room":"101","barred":true,"text":"Phone barring on room 101"})");
        QTest::newRow("unbar") << logline::phoneBarring("101", false) << compact(R"({"event":"phoneBarring",
            "room":"101","barred":false,"text":"Phone unbarring on room 101"})");
        QTest::newRow("dnd on") << logline::doNotDisturb("205", true) << compact(R"({"event":"doNotDisturb",
            "room":"205","on":true,"text":"Phone DND= True on room 205"})");
        QTest::newRow("dnd off") << logline::doNotDisturb("205", false) << compact(R"({"event":"doNotDisturb",
            "room":"205","on":false,"text":"Phone DND= False on room 205"})");
        QTest::newRow("record sent") << logline::recordSent("GO|RN101|GSN|") << compact(R"({"event":"recordSent",
            "record":"GO|RN101|GSN|","text":"sent GO|RN101|GSN|"})");
        QTest::newRow("record received") << logline::recordReceived("LS|") << compact(R"({"event":"recordReceived",
            "record":"LS|","text":"received LS|"})");
        // The list of record types becomes a JSON array, while the text joins it with a comma and
        // a blank.
        QTest::newRow("link declared") << logline::linkDeclared("PBX", "2.1", {"GI", "PS"})
                                       << compact(R"({"event":"linkDeclared","interface":"PBX","version":"2.1",
            "recordTypes":["GI","PS"],"text":"Interface PBX 2.1 declared: GI, PS"})");
        // The raw string needs a delimiter of its own, here j, because the text ends in a bracket
        // followed by a quote, which would close a plain R"( literal too early.
        QTest::newRow("record held") << logline::recordHeld("GO|RN101|", 2) << compact(R"j({"event":"recordHeld",
            "record":"GO|RN101|","held":2,"text":"Waiting for the link: GO|RN101| (2 held)"})j");
        QTest::newRow("record refused") << logline::recordRefused("XL|RN1|", "not declared")
                                        << compact(R"({"event":"recordRefused","record":"XL|RN1|",
            "reason":"not declared","text":"Not sent: XL|RN1| - not declared"})");
        QTest::newRow("handshake timed out") << logline::handshakeTimedOut() << compact(R"({"event":"handshakeTimedOut",
            "text":"The interface did not complete the link start in time; the connection is closed"})");
        QTest::newRow("connection replaced")
            << logline::connectionReplaced() << compact(R"({"event":"connectionReplaced",
            "text":"A new connection takes the place of the one before it, which is closed"})");
        // A count of 1 takes the singular "guest" in the text; the member stays a plain number.
        QTest::newRow("resync sent") << logline::resyncSent(1) << compact(R"({"event":"resyncSent","guests":1,
            "text":"Database resync sent: 1 guest"})");
        QTest::newRow("interface gone") << logline::interfaceGone(0) << compact(R"({"event":"interfaceGone","held":0,
            "text":"The interface has gone; listening again on the same port"})");
        // The number sent comes before the total, both in the call and in the object. Swapping the
        // two ints would still compile, and only this expectation would show it.
        QTest::newRow("resync incomplete") << logline::resyncIncomplete(4000, 120000)
                                           << compact(R"({"event":"resyncIncomplete","sent":4000,"guests":120000,
            "text":"Database resync cut short: 4000 of 120000 guests sent, no DE"})");
        QTest::newRow("declaration refused")
            << logline::declarationRefused("GI", "more than 256 record types on one link")
            << compact(
                   R"({"event":"declarationRefused","recordType":"GI","reason":"more than 256 record types on one link",
            "text":"Declaration of GI refused: more than 256 record types on one link"})");
        // The record closes the text in brackets, so this raw string also needs the j delimiter.
        QTest::newRow("conformance warning")
            << logline::conformanceWarning("clock-skew", "DA/TI 180 min ahead of the bench", "PS|RN1|")
            << compact(R"j({"event":"conformance","rule":"clock-skew","detail":"DA/TI 180 min ahead of the bench",
            "record":"PS|RN1|","text":"Interface warning clock-skew: DA/TI 180 min ahead of the bench (PS|RN1|)"})j");
        QTest::newRow("conformance counted") << logline::furtherWarningsCounted("clock-skew")
                                             << compact(R"({"event":"conformanceCounted","rule":"clock-skew",
            "text":"Interface warning clock-skew: further ones on this link are only counted"})");
        QTest::newRow("listening failed")
            << logline::listeningFailed("port 5010 is already in use")
            << compact(R"({"event":"listeningFailed","reason":"port 5010 is already in use",
            "text":"Cannot listen again: port 5010 is already in use; no interface can connect any more"})");
        QTest::newRow("hotel not saved")
            << logline::hotelNotSaved("/var/lib/bench/hotel.db", "disk I/O error")
            << compact(R"({"event":"hotelNotSaved","file":"/var/lib/bench/hotel.db","reason":"disk I/O error",
            "text":"Hotel not saved to /var/lib/bench/hotel.db: disk I/O error; it is kept in memory from now on"})");
        QTest::newRow("command refused")
            << logline::commandRefused("nopost", "room 305 has no guest")
            << compact(R"({"event":"commandRefused","command":"nopost","reason":"room 305 has no guest",
            "text":"nopost refused: room 305 has no guest"})");
        QTest::newRow("posting answers") << logline::postingAnswers("NG", 2)
                                         << compact(R"({"event":"postingAnswers","status":"NG","count":2,
            "text":"The next 2 posting answers carry NG"})");
        // A stall has a length but no record, and the garble row below is the reverse. Both
        // objects still have the same members, with "" or 0 where a value has no meaning for that
        // fault.
        QTest::newRow("fault: stall") << logline::fault("stall", "pms", 5, "")
                                      << compact(R"({"event":"fault","fault":"stall","link":"pms","seconds":5,
            "record":"","text":"Link pms: stalled for 5 s: nothing is read or sent"})");
        QTest::newRow("fault: garble") << logline::fault(
            "garble", "pms", 0,
            "ZZ|RN101|") << compact(R"({"event":"fault","fault":"garble","link":"pms","seconds":0,"record":"ZZ|RN101|",
            "text":"Link pms: sent a frame that is no valid record: ZZ|RN101|"})");
        // With 1 both noun and verb are singular: "1 record leaves".
        QTest::newRow("stall ended") << logline::stallEnded(1) << compact(R"({"event":"stallEnded","waited":1,
            "text":"The stall is over: 1 record leaves now"})");
        QTest::newRow("not authentic") << logline::interfaceNotAuthentic("no CG in the LD")
                                       << compact("{\"event\":\"interfaceNotAuthentic\",\"reason\":\"no CG in the LD\","
                                                  "\"text\":\"The interface is not authentic: no CG in the LD; no LC "
                                                  "or LA sent, the link is off until \\\"link enable\\\"\"}");
        QTest::newRow("link enabled") << logline::linkEnabled("pms") << compact(R"({"event":"linkEnabled","link":"pms",
            "text":"Link pms enabled: the next connection is taken"})");
        QTest::newRow("night audit ended")
            << logline::nightAudit(false, QDate(2024, 3, 16))
            << compact(R"({"event":"nightAudit","running":false,"businessDate":"2024-03-16",
            "text":"Night audit ended: the business date is 2024-03-16"})");
        // The text doubles as the column heading for the guest lines, so its order has to agree
        // with the columns in the rows that follow.
        QTest::newRow("hotel")
            << logline::hotelHeader(QDate(2024, 3, 15), true, 2)
            << compact("{\"event\":\"hotel\",\"businessDate\":\"2024-03-15\",\"auditRunning\":true,"
                       "\"guests\":2,\"text\":\"Hotel on business date 2024-03-15 (night audit running), "
                       "2 guests: room | name | language | G# | share | no-post | wake-ups | messages | balance | keys "
                       "| locator | virtual number | data\"}");
        // The braces fill the guest's members in order of declaration, where the balance 12.5
        // follows the wake-up count directly; the output puts the messages between them. Members
        // left out at the end stay empty, which gives "none" for the virtual number and no data
        // column in the text.
        QTest::newRow("guest") << logline::hotelGuest(
            {"101", "Anna Berg", "EA", 7, true, false, 1, 12.5, 2, 2, "Pool bar until 16:00"})
                               << compact(R"({"event":"guest","room":"101","name":"Anna Berg","language":"EA",
            "reservation":7,"share":true,"noPost":false,"wakeups":1,"messages":2,"balance":12.5,"keys":2,
            "locator":"Pool bar until 16:00","virtualNumber":"","virtualPin":"","data":"",
            "text":"101 | Anna Berg | EA | 7 | yes | no | 1 | 2 | 12.5 | 2 | Pool bar until 16:00 | none"})");
        // An empty locator is "" in the JSON but "-" in the text, so the columns still line up.
        // The data column is added to the text only when there is data, as a comparison with the
        // row above shows.
        QTest::newRow("guest with data")
            << logline::hotelGuest({"101", "Anna Berg", "EA", 7, false, false, 0, 0, 0, 0, "", "", "", "GA240315 GD240318 GV2"})
            << compact(R"({"event":"guest","room":"101","name":"Anna Berg","language":"EA",
            "reservation":7,"share":false,"noPost":false,"wakeups":0,"messages":0,"balance":0,"keys":0,"locator":"",
            "virtualNumber":"","virtualPin":"","data":"GA240315 GD240318 GV2",
            "text":"101 | Anna Berg | EA | 7 | no | no | 0 | 0 | 0 | 0 | - | none | GA240315 GD240318 GV2"})");
        // The last two arguments are empty: the object still has "to" and "departure", while the
        // text passes over them. For two new keys the text names both key types, N for the first
        // and then D.
        QTest::newRow("key request")
            << logline::keyRequest("KR", "101", 2, "new", "1", "FD1", "", "")
            << compact("{\"event\":\"keyRequest\",\"request\":\"KR\",\"room\":\"101\",\"count\":2,"
                       "\"keyType\":\"new\",\"encoder\":\"1\",\"station\":\"FD1\",\"to\":\"\",\"departure\":\"\","
                       "\"text\":\"Keys asked for room 101: 2 new keys (KT N, then D) at encoder 1, station FD1\"}");
        QTest::newRow("key answer, negative")
            << logline::keyAnswer("KA", "KR N", "101", "1", "1", "FD1", "BY", "encoder busy", {"$2A1B2"})
            << compact("{\"event\":\"keyAnswer\",\"type\":\"KA\",\"request\":\"KR N\",\"room\":\"101\","
                       "\"reservation\":\"1\",\"encoder\":\"1\",\"station\":\"FD1\",\"status\":\"BY\","
                       "\"answerText\":\"encoder busy\",\"card\":[\"$2A1B2\"],\"text\":\"Key answer from encoder 1, "
                       "station FD1, to KR N for room 101, G# 1: BY (encoder busy) encoder busy [$2A1B2]; not "
                       "retried, the operator decides\"}");
        // Without a room the text names only the reservation, and the empty room remains a member
        // of the object.
        QTest::newRow("locator asked for nobody")
            << logline::locator("LP", "", "99", "NG", "guest not found", "")
            << compact("{\"event\":\"locator\",\"request\":\"LP\",\"room\":\"\",\"reservation\":\"99\","
                       "\"status\":\"NG\",\"place\":\"guest not found\",\"until\":\"\","
                       "\"text\":\"Locator asked, G# 99: NG guest not found\"}");
        QTest::newRow("guest request refused")
            << logline::guestRequest("XM", "101", "9", "NM", "message not found")
            << compact(R"({"event":"guestRequest","request":"XM","room":"101","message":"9","status":"NM",
            "reason":"message not found","text":"Message request for room 101, message 9: NM message not found"})");
        QTest::newRow("posting inquiry answered with a list")
            << logline::postingInquiry("POS8", "214", 2, "OK", "")
            << compact("{\"event\":\"postingInquiry\",\"workstation\":\"POS8\",\"inquiry\":\"214\",\"matches\":2,"
                       "\"status\":\"OK\",\"reason\":\"\",\"text\":\"Posting inquiry from POS8 for \\\"214\\\": 2 guests "
                       "listed\"}");
        // With no match the text gives status and reason in place of the number of guests listed
        // in the row before.
        QTest::newRow("posting inquiry finding nobody")
            << logline::postingInquiry("POS8", "Zed", 0, "NG", "no guest matches")
            << compact("{\"event\":\"postingInquiry\",\"workstation\":\"POS8\",\"inquiry\":\"Zed\",\"matches\":0,"
                       "\"status\":\"NG\",\"reason\":\"no guest matches\",\"text\":\"Posting inquiry from POS8 for "
                       "\\\"Zed\\\": NG no guest matches\"}");
        QTest::newRow("posting request")
            << logline::postingRequest("POS8", "214", "2", "ROOM", 29.8, "DM", "the parts add up to 2180")
            << compact("{\"event\":\"postingRequest\",\"workstation\":\"POS8\",\"room\":\"214\",\"reservation\":\"2\","
                       "\"payment\":\"ROOM\",\"amount\":29.8,\"status\":\"DM\",\"reason\":\"the parts add up to 2180\","
                       "\"text\":\"Posting request from POS8 for room 214, G# 2, ROOM 29.8: DM the parts add up to 2180\"}");
        QTest::newRow("remote check-out")
            << logline::remoteCheckout("305", "3", 12.5, "OK", "check-out started")
            << compact("{\"event\":\"remoteCheckout\",\"room\":\"305\",\"reservation\":\"3\",\"balance\":12.5,"
                       "\"status\":\"OK\",\"reason\":\"check-out started\",\"text\":\"Remote check-out of room 305, G# 3, "
                       "balance 12.5: OK check-out started\"}");
        QTest::newRow("remote check-out off")
            << logline::remoteCheckoutSetting(false)
            << compact(R"({"event":"remoteCheckoutSetting","on":false,"text":"Remote check-out off: XC is answered NF"})");
        // Three states are kept apart: nullopt means not set and gives "" in the JSON and no
        // mention in the text, whereas false means switched off and gives "off" in both. The class
        // of service goes in as a number and comes out as the string "2".
        QTest::newRow("equipment, some of it")
            << logline::equipment("101", 2, std::nullopt, false)
            << compact(R"({"event":"equipment","room":"101","classOfService":"2","doNotDisturb":"","messageLamp":"off",
            "text":"Telephone of room 101 set: class of service 2, message lamp off"})");
        // The closing bracket of the command-line hint stands right before the quote, so the j
        // delimiter is needed here too.
        QTest::newRow("standard mode only")
            << logline::standardModeOnly("resync") << compact(R"j({"event":"standardModeOnly","command":"resync",
            "text":"resync belongs to the standard link mode (--link-mode standard)"})j");
        QTest::newRow("command error")
            << logline::commandError("bar", "bar: takes 1 word, not 0; usage: bar ROOM")
            << compact(R"j({"event":"commandError","line":"bar","error":"bar: takes 1 word, not 0; usage: bar ROOM",
            "text":"bar: takes 1 word, not 0; usage: bar ROOM"})j");
        // The link is set on a finished line, since the logline functions do not take it here. It
        // comes right after "event" and leaves the text alone; the plain start hint further up has
        // no "link" member at all.
        LogLine ofOneLink = logline::startHint();
        ofOneLink.link = "pbx";
        QTest::newRow("a line of one of several links")
            << ofOneLink << compact(R"({"event":"startHint","link":"pbx","text":"Please start now Corvane"})");
        QTest::newRow("summary") << logline::summary(3, 1)
                                 << compact(R"({"event":"summary","passed":3,"failed":1,"text":"3 passed, 1 failed"})");
        // Number and PIN are separate members in the JSON but share one column in the text: "4500
        // PIN 3861".
        QTest::newRow("guest with a virtual number and its PIN")
            << logline::hotelGuest({"101", "Anna Berg", "EA", 7, false, false, 0, 0, 0, 0, "", "4500", "3861"})
            << compact(R"({"event":"guest","room":"101","name":"Anna Berg","language":"EA",
            "reservation":7,"share":false,"noPost":false,"wakeups":0,"messages":0,"balance":0,"keys":0,"locator":"",
            "virtualNumber":"4500","virtualPin":"3861","data":"",
            "text":"101 | Anna Berg | EA | 7 | no | no | 0 | 0 | 0 | 0 | - | 4500 PIN 3861"})");
        QTest::newRow("virtual number answer")
            << logline::virtualNumberAnswer("520", "4520", "OK", "assigned", "3861")
            << compact(
                   R"({"event":"virtualNumberAnswer","room":"520","number":"4520","status":"OK","answerText":"assigned",
            "pin":"3861","text":"Virtual number 4520 of room 520 answered: OK assigned, PIN 3861"})");
        QTest::newRow("virtual number not given")
            << logline::virtualNumberNotGiven("101", "every number of 4500-4501 is taken")
            << compact(R"({"event":"virtualNumberNotGiven","room":"101","reason":"every number of 4500-4501 is taken",
            "text":"The guest in room 101 is checked in without a virtual number: every number of 4500-4501 is taken"})");
        QTest::newRow("link configuration sent")
            << logline::linkConfigurationSent("LC|RPROOM,CASH|PH1|")
            << compact(R"({"event":"linkConfigurationSent","record":"LC|RPROOM,CASH|PH1|",
            "text":"Link configuration sent: LC|RPROOM,CASH|PH1|"})");
    }

    // Each object as it is written, byte for byte: "event", the values in
    // the order of the kind's shape, then "text".
    void everyEventKind()
    {
        QFETCH(LogLine, line);
        QFETCH(QString, expected);
        // Guards the table itself: a row with a slip in its hand-written JSON would otherwise fail
        // only as a mismatch, or pass if the output had the same slip.
        QVERIFY(!parsed(expected).isEmpty());
        const auto shapes = jsonShapes();
        // Ties the line to the list of published shapes by its event name alone. The members and
        // their order are checked by the string comparison below.
        QVERIFY2(std::any_of(shapes.begin(), shapes.end(), [&](const JsonShape &s) { return line.event == s.event; }),
                 qPrintable(line.event + " has no shape"));
        const QString json = jsonLine(line);
        QVERIFY2(isOneAsciiLine(json), qPrintable(json));
        // Compares strings, not parsed objects: QJsonObject keeps its keys sorted, so a change in
        // the order of members would go unnoticed there.
        QCOMPARE(json, expected);
    }

    // Whatever a value holds, it comes back as it was, from one line of ASCII.
    void hostileValuesAreEscaped_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("double quote") << "1\"2";
        QTest::newRow("backslash") << "1\\2";
        // Put in unescaped, this value would close the string after 1 and add a second "event"
        // member of the sender's choosing.
        QTest::newRow("a forged field") << "1\",\"event\":\"linkEnded";
        QTest::newRow("line feed and carriage return") << "1\n{\"event\":\"x\"}\r";
        // The escape \x1b ends at the bracket because that is no hex digit. A hex escape in C++
        // takes in as many digits as follow, so mind the next character when changing this.
        QTest::newRow("C0 controls") << QString("\x01\x02\x03\x07\x1b[2J\x1f");
        // Built from a QChar because a QString made from a C string stops at the first NUL.
        QTest::newRow("NUL") << QString(QChar(0)) + "x";
        // JSON allows DEL unescaped, so a parser would not object to it; the check for one ASCII
        // line is what demands the escape.
        QTest::newRow("DEL") << "a\x7f";
        QTest::newRow("C1 controls") << QString(QChar(0x85)) + QChar(0x9b) + "2J";
        QTest::newRow("latin-1 letters") << QString("Ren") + QChar(0xe9) + QChar(0xff);
        QTest::newRow("beyond the code page") << QString::fromUtf8("\u20ac \U0001F600");
        // Both are legal inside a JSON string, yet some readers take them for the end of a line,
        // which would break the rule of one object a line.
        QTest::newRow("line separators") << QString(QChar(0x2028)) + QChar(0x2029);
    }

    // The same value goes into room and status, so two members and the text built from them are
    // tested at once. The text is compared with line.text(), not with the value, as it holds more
    // than the value.
    void hostileValuesAreEscaped()
    {
        QFETCH(QString, value);
        const LogLine line = logline::roomStatus(value, value);
        const QString json = jsonLine(line);
        QVERIFY2(isOneAsciiLine(json), qPrintable(json));
        const QJsonObject back = parsed(json);
        QCOMPARE(back.value("room").toString(), value);
        QCOMPARE(back.value("status").toString(), value);
        QCOMPARE(back.value("text").toString(), line.text());
        QCOMPARE(back.value("event").toString(), QString("roomStatus"));
        // The four are event, room, status and text, so a smuggled member with a new name would
        // raise the count. One that repeats a name would not, because an object holds each key
        // once; the check of the event value is there for that case.
        QCOMPARE(back.size(), 4);
    }

    // The link command's lines: the state, then one line per declared record.
    void linkDeclarationLines()
    {
        QStringList objects;
        // PS is declared without fields to show the empty case: an empty array, and a text that
        // keeps the blank after the colon.
        for (const LogLine &line : logline::linkDeclaration(true, "PBX", "2.1", {{"GI", {"RN", "GN"}}, {"PS", {}}}))
            objects.append(jsonLine(line));
        QCOMPARE(objects,
                 (QStringList{
                     compact(R"({"event":"linkState","up":true,"interface":"PBX","version":"2.1",
                                  "text":"The link is up: Interface PBX 2.1"})"),
                     compact(R"({"event":"declaredRecord","type":"GI","fields":["RN","GN"],"text":"GI: RN GN"})"),
                     compact(R"({"event":"declaredRecord","type":"PS","fields":[],"text":"PS: "})"),
                 }));
        // With the link down there is just the state line, and it leaves out interface and version
        // instead of writing them empty.
        QCOMPARE(logline::linkDeclaration(false, "", "", {}).size(), 1);
        QCOMPARE(jsonLine(logline::linkDeclaration(false, "", "", {}).at(0)),
                 compact(R"({"event":"linkState","up":false,"text":"The link is not up"})"));
    }

    // The real program: what the interface sends, hostile values and all,
    // comes out as JSON objects, one a line, with the traffic beside them.
    void headlessJsonOverTheWire()
    {
        // The number is needed before the start, because the program is told to listen on it and
        // the peer connects to it.
        const quint16 port = freePort();
        QProcess bench;
        bench.start(QStringLiteral(PMSBENCH_BINARY),
                    {"--headless", "--port", QString::number(port), "--format", "json", "--trace"});
        TestPeer peer;
        // start() returns before the program listens, so early attempts to connect may be refused.
        // They are repeated until one succeeds or five seconds have passed.
        QVERIFY(QTest::qWaitFor([&] { return peer.connectTo(port); }, 5000));
        peer.sendRecord("LS|");
        // Waits for the answer to LS, so that the link start is under way before the other records
        // follow. That answer is the LA record checked near the end.
        QVERIFY(peer.waitForFrames(1));
        // A quote, a backslash, a control character and two characters above ASCII. There is no |
        // among them, since that separates the fields of a record and would cut the room number
        // short.
        const QString hostile = QString("1\"\\\x07") + QChar(0xe9) + QChar(0x85);
        peer.sendRecord("RE|RN" + hostile + "|CS2|");
        peer.sendRecord("WR|RN101|DA240315|TI063000|");
        peer.sendRecord("WC|RN101|DA240315|TI063000|");
        peer.sendRecord("WA|RN101|DA240315|TI063000|ASOK|");
        // Traced through to the checks below: TA1250 comes out as the charge 12.5, P#317 as the
        // number 317, and the PTM record's DA150614 with TI211500 as 2015-06-14T21:15:00.
        peer.sendRecord("PS|PTC|RN204|P#317|DA150614|TI093005|DD0612345678|DU000142|TA1250|");
        peer.sendRecord("PS|PTM|RN204|P#0319|DA150614|TI211500|MA0012|M#2|");
        QByteArray out;
        // Reading drains the process's buffer, so the pieces are gathered in out, which later
        // holds the whole output for parsing. The count must match exactly: if there are more
        // occurrences than asked for, the wait runs out and fails.
        const auto outputHas = [&](const QByteArray &text, int count = 1) {
            return QTest::qWaitFor(
                [&] {
                    out += bench.readAllStandardOutput();
                    return out.count(text) == count;
                },
                5000);
        };
        // The minibar charge is the last of the records sent so far. Waiting for it keeps the
        // commands typed next from overtaking them, which would upset the expected order of
        // events.
        QVERIFY(outputHas("\"minibarCharge\""));
        bench.write("wakeup 101 240315 063000\nwakeup-cancel 101 240315 063000\nbar 101\ndnd 205 on\n");
        // Five frames are the answer to LS and one for each of the four commands. LE must not go
        // out earlier, as it ends the link the commands need.
        QVERIFY(peer.waitForFrames(5));
        peer.sendRecord("LE|");
        // Eight records were sent by the peer: LS, RE, WR, WC, WA, two PS and LE.
        QVERIFY(outputHas("\"recordReceived\"", 8));
        QVERIFY(outputHas("\"linkEnded\""));

        QList<QJsonObject> objects;
        for (const QByteArray &line : out.split('\n')) {
            // The output ends with a line feed, so split() yields an empty last piece that is no
            // object.
            if (line.isEmpty())
                continue;
            // Latin-1 maps each byte to one character, so a byte above 0x7f in the output stays
            // visible to the check instead of being decoded away.
            QVERIFY2(isOneAsciiLine(QString::fromLatin1(line)), line.constData());
            objects.append(parsed(QString::fromLatin1(line)));
        }
        QStringList events;
        // The recordSent and recordReceived objects are left out by their common prefix, so the
        // list below covers the log events alone and need not say where the traffic falls between
        // them.
        for (const QJsonObject &o : std::as_const(objects))
            if (!o.value("event").toString().startsWith("record"))
                events.append(o.value("event").toString());
        QCOMPARE(events,
                 (QStringList{"startRequested", "startHint", "linkStarted", "roomStatus", "wakeupRequest",
                              "wakeupCancel", "wakeupAnswer", "phoneCharge", "minibarCharge", "wakeupCall",
                              "wakeupCallCancel", "phoneBarring", "doNotDisturb", "linkEnded"}));
        // The event must be present, because the result of the search is dereferenced without a
        // test for end(). The comparison above has returned already if a log event is missing, and
        // recordReceived was waited for.
        const auto first = [&](const QString &event) {
            return *std::find_if(objects.begin(), objects.end(),
                                 [&](const QJsonObject &o) { return o.value("event").toString() == event; });
        };
        QCOMPARE(first("roomStatus").value("room").toString(), hostile);
        QCOMPARE(first("phoneCharge").value("charge").toDouble(), 12.5);
        QCOMPARE(first("phoneCharge").value("postingNo").toInteger(), 317);
        QCOMPARE(first("minibarCharge").value("callTime").toString(), QString("2015-06-14T21:15:00"));
        QCOMPARE(first("recordReceived").value("record").toString(), QString("LS|"));
        QVERIFY(first("recordSent").value("record").toString().startsWith("LA|DA"));
        // The traffic line must carry the record as the peer sent it, hostile room number
        // included, and not only the room parsed from it.
        QVERIFY(std::any_of(objects.begin(), objects.end(), [&](const QJsonObject &o) {
            return o.value("record").toString() == "RE|RN" + hostile + "|CS2|";
        }));
        // Ends the program and waits until it is gone before the QProcess goes out of scope. When
        // a check fails earlier, the QProcess destructor does the killing.
        bench.kill();
        bench.waitForFinished();
    }
};

// Gives the test a QCoreApplication, whose event loop the process and the waits need, without
// requiring a display. The moc file is included below because a class with Q_OBJECT is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(TestJsonLines)
#include "tst_jsonlines.moc"

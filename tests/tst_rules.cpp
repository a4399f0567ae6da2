/*
 * Plays scripted link sessions into a link machine and compares the interface warnings that come
 * out with the ones expected. Each row of the main table carries a setup, a script and the
 * expected warnings; the machine keeps its state from the setup into the script, so what a script
 * raises depends on what the setup declared, checked in and timed. The setup's own warnings are
 * dropped, so rows that judge the opening of a link put it in the script. Further tests look at
 * the bound on awaited inquiries, the memory of recent posting numbers, the citations of the rules
 * and the counts per rule.
 */
#include "machinescript.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <deque>
#include <numeric>

using namespace vantrel;
using namespace vantrel::standard;
using namespace machinescript;

// The rules an interface is judged by, and the count of what it broke.
class TestRules : public QObject
{
    Q_OBJECT

private slots:
    // Frames in, warnings out: a row for each rule that raises it, and the
    // near-misses that must not.
    void conformance_data()
    {
        // The columns must exist before the first newRow(). Each row then streams its three lists
        // in the order setup, script, expected, the names conformance() fetches them by.
        scriptColumns();
        // The string stops right after the code P#, so a row adds the number and the closing bar:
        // ps + "7|" ends in P#7|.
        const QString ps = "recv PS|RN204|PTC|TA150|DA240315|TI063000|P#";
        // For rows that start on a link Conforming has already opened. Rows with another opening,
        // or with the opening itself under test, call newRow() directly.
        auto row = [&](const char *name, const QStringList &script, const QStringList &expected) {
            QTest::newRow(name) << Conforming << script << expected;
        };
        // The setup is empty and Conforming is part of the script, so a warning raised while the
        // link opens would fail the row too. The stamps follow the bench's clock, which stands at
        // 06:30:00 at second 0: at 400 s the LS and LE say 06:36:40. The negative amount TA-150
        // has to pass as digits.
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
        // An LS brings the link up here, where the row above uses an LA, and the warning names
        // just the record that is missing.
        QTest::newRow("handshake-without-description: LD alone")
            << QStringList{} << QStringList{"connect", "recv LD|IFPBX|", "recv LS|" + Stamp}
            << QStringList{"handshake-without-description: the link came up without LR"};
        QTest::newRow("handshake-out-of-order")
            << QStringList{}
            << QStringList{"connect", "recv LR|RIPS|FLRN|", "recv LD|IFPBX|", "recv LA|" + Stamp}
            // The LD starts the description afresh: the LR before it is lost.
            << QStringList{"handshake-out-of-order: LR before any LD",
                           "handshake-without-description: the link came up without LR"};
        row("alive-answered-with-alive", {"at 1", "recv LA|" + Stamp},
            {"alive-answered-with-alive: LA 1 s after the bench's LA, which needs no answer"});
        // The bench answers the LS at 100 s with an LA of its own, and the second is counted from
        // that answer, not from the LA that opened the link.
        row("alive-answered-with-alive, after a link check",
            {"at 100", "recv LS|DA240315|TI063140|", "at 101", "recv LA|DA240315|TI063141|"},
            {"alive-answered-with-alive: LA 1 s after the bench's LA, which needs no answer"});
        // With the rows at 1 s this brackets the time within which an LA counts as an answer to
        // the bench's LA.
        row("near-miss: an LA 3 s after ours", {"at 3", "recv LA|" + Stamp}, {});
        // 309 - 10 = 299 s, one second short of the interval. The stamp of the second LS moves
        // along with the clock, 06:35:09, so that no clock-skew joins the warning.
        row("alive-check-too-often", {"at 10", "recv LS|" + Stamp, "at 309", "recv LS|DA240315|TI063509|"},
            {"alive-check-too-often: LS 299 s after the last link check (at most one in 300 s)"});
        // 310 - 10 = 300 s: an interval of exactly the limit is allowed.
        row("near-miss: link checks 5 minutes apart",
            {"at 10", "recv LS|" + Stamp, "at 310", "recv LS|DA240315|TI063510|"}, {});
        QTest::newRow("record-before-link")
            << QStringList{} << QStringList{"connect", "recv LD|IFPBX|", "recv PS|RN204|PTC|TA1|P#1|"}
            << QStringList{"record-before-link: PS before the link is up"};
        // The key is set before the connection, so the LD is judged with it. The LD and LR are
        // both there, which leaves the missing CG as the one thing to warn of.
        QTest::newRow("authentication-failed")
            << QStringList{"authkey jC9KnhPQe2Xh8Eo8nSt+WA=="}
            << QStringList{"connect", "recv LD|IFPBX|RT4|", "recv LR|RIGI|FLRNGN|", "recv LA|"}
            << QStringList{"authentication-failed: no CG in the LD"};
        QTest::newRow("near-miss: a CG without a key")
            << QStringList{}
            << QStringList{"connect", "recv LD|IFPBX|RT4|CGFidCryptAB;x|", "recv LR|RIGI|FLRNGN|", "recv LA|"}
            << QStringList{};
        row("record-undeclared", {"recv XL|RN204|"}, {"record-undeclared: XL was not declared in an LR"});
        // DR, DS and DE have a fixed format, as the link records do.
        QTest::newRow("near-miss: a DR without an LR for it")
            << Described << QStringList{"recv DR|" + Stamp} << QStringList{};
        // The missing description does raise a warning, but in the setup, where it is dropped. The
        // script then shows that a link without any LR has no declarations to hold an RE against.
        QTest::newRow("near-miss: nothing declared, nothing undeclared")
            << QStringList{"connect", "recv LA|" + Stamp, "op GI|RN204|"} << QStringList{"recv RE|RN204|CS1|"}
            << QStringList{};
        // RS comes twice in the record and is named once; CS is declared and stays out of the
        // list.
        row("field-undeclared", {"recv RE|RN204|CS1|RS3|XXy|RS4|"}, {"field-undeclared: RS, XX not declared for RE"});
        // February 30 is no date even in the leap year 2024, and neither hour 24 nor minute 60
        // exists. All faults of one record are joined in one warning, and a stamp that cannot be
        // read raises no clock-skew.
        row("field-format: date and time", {ps + "1|DA240230|TI246000|"},
            {"field-format: DA \"240230\" is no date (yymmdd); TI \"246000\" is no time (hhmmss)"});
        row("field-format: numbers", {"recv PS|RN204|PTT|MP3x|DU|DA240315|TI063000|P#1|"},
            {"field-format: MP \"3x\" is not digits; DU \"\" is not digits"});
        row("field-format: amount", {"recv PS|RN204|PTC|TAabc|DA240315|TI063000|P#1|"},
            {"field-format: TA \"abc\" is not digits"});
        // A field that is absent and one that is there without a value get different texts.
        row("field-format: room", {"recv RE|CS1|", "recv RE|RN|CS1|"},
            {"field-format: RN is missing", "field-format: RN is empty"});
        // 09:30 against the bench's 06:30 makes the 180 minutes.
        row("clock-skew: a posting ahead", {"recv PS|RN204|PTC|TA1|DA240315|TI093000|P#1|"},
            {"clock-skew: DA/TI 180 min ahead of the bench"});
        row("clock-skew: a link check behind", {"recv LS|DA240315|TI062400|"},
            {"clock-skew: DA/TI 6 min behind the bench"});
        // A posting may be a day old, since postings are held against the clock for being ahead; a
        // link check is judged both ways. Five minutes off is still within the tolerance, six in
        // the row above are not.
        row("near-miss: a posting of the past, a link check 5 min ahead",
            {"recv PS|RN204|PTC|TA1|DA240314|TI063000|P#1|", "recv LS|DA240315|TI063500|"}, {});
        row("posting-without-sequence", {"recv PS|RN204|PTC|TA1|DA240315|TI063000|"},
            {"posting-without-sequence: PS without P#: its answer cannot be matched"});
        // P# is optional in a PS where neither PS nor PA declares it.
        QTest::newRow("near-miss: a PS without P#, none declared")
            << QStringList{"connect", "recv LD|IFPBX|V#2.1|" + Stamp, "recv LR|RIPS|FLRNPTTADATI|",
                           "recv LR|RIPA|FLASRNDATI|", "recv LA|" + Stamp, "op GI|RN204|GNAnna|"}
            << QStringList{"recv PS|RN204|PTC|TA1|DA240315|TI063000|"} << QStringList{};
        // A value outside C, M and T and a PT that is absent fall under the same rule with
        // different texts.
        row("posting-type-unknown",
            {"recv PS|RN204|PT1|TA1|DA240315|TI063000|P#1|", "recv PS|RN204|TA1|DA240315|TI063000|P#2|"},
            {"posting-type-unknown: PT \"1\" is not C, M or T", "posting-type-unknown: PT is missing"});
        row("posting-fields-missing",
            {"recv PS|RN204|PTC|DA240315|TI063000|P#1|", "recv PS|RN204|PTM|MA1|DA240315|TI063000|P#2|",
             "recv PS|RN204|PTT|DA240315|TI063000|P#3|"},
            {"posting-fields-missing: PT C without TA", "posting-fields-missing: PT M without M#",
             "posting-fields-missing: PT T without MP or DU"});
        // The repeat need not follow directly: P#8 lies between the two P#7.
        row("posting-duplicate-sequence", {ps + "7|", ps + "8|", ps + "7|"},
            {"posting-duplicate-sequence: P#7 was used before on this link"});
        // Numbers are compared by value. Leading zeros change nothing, even 60,000 of them, and
        // the warning prints the plain 7.
        row("posting-duplicate-sequence: the number, however written",
            {ps + "0007|", ps + QString(60'000, u'0') + "7|"},
            {"posting-duplicate-sequence: P#7 was used before on this link"});
        QStringList window;
        // Fills the memory of posting numbers exactly to its bound, 1 to PostingNumbersKept,
        // without pushing one out.
        for (qsizetype i = 1; i <= Conformance::PostingNumbersKept; ++i)
            window.append(ps + QString::number(i) + "|");
        row("posting-duplicate-sequence: among the last ones", window + QStringList{ps + "2|"},
            {"posting-duplicate-sequence: P#2 was used before on this link"});
        // P#1001 pushes out the oldest number, 1, which may then come again. The row holds only
        // while PostingNumbersKept is below 1001: with a larger window P#1001 would itself be a
        // repeat.
        row("near-miss: a P# that came round again", window + QStringList{ps + "1001|", ps + "1|"}, {});
        // A P# that is not digits is not remembered, so its second use is again a matter of format
        // and not a duplicate.
        row("near-miss: a P# that is no number twice", {ps + "7x|", ps + "7x|"},
            {"field-format: P# \"7x\" is not digits", "field-format: P# \"7x\" is not digits"});
        // mid(0, 14) takes the first 14 steps of Conforming to open the link a second time. The
        // count is tied to that list: a step added to its opening has to be added here and in the
        // other rows that reconnect.
        QTest::newRow("near-miss: a P# again on a new link")
            << Conforming
            << QStringList{ps + "7|", "recv LE|" + Stamp, "gone"} + Conforming.mid(0, 14) + QStringList{ps + "7|"}
            << QStringList{};
        // A link that drops without LE forgets its posting numbers as well; the drop itself is the
        // one warning.
        QTest::newRow("near-miss: a P# again after the connection dropped")
            << Conforming << QStringList{ps + "7|", "gone"} + Conforming.mid(0, 14) + QStringList{ps + "7|"}
            << QStringList{"link-dropped-without-end: the connection closed without LE"};
        const QString notAwaited = "posting-not-awaited: PS before the PA of the previous one";
        // The answer to P#1 is held for 5 s, so P#2 comes too early. By the tick at 5 s the
        // answers have left, and P#3 raises nothing.
        row("posting-not-awaited: the answer held back by a delay",
            {"answer delay 5", ps + "1|", ps + "2|", "tick 5", "at 5", ps + "3|"}, {notAwaited});
        row("posting-not-awaited: no answer at all", {"answer none", ps + "1|", ps + "2|"}, {notAwaited});
        row("near-miss: each PS after the PA of the last", {ps + "1|", ps + "2|", ps + "3|"}, {});
        // One below the smallest and one above the largest number allowed; the next row takes the
        // largest itself.
        row("field-format: P# outside 1 to 99999999", {ps + "0|", ps + "100000000|"},
            {"field-format: P# 0 is not from 1 to 99999999", "field-format: P# 100000000 is not from 1 to 99999999"});
        row("near-miss: the largest P#", {ps + "99999999|"}, {});
        // The GO checks the guest out first, so the posting finds room 204 empty.
        row("posting-no-guest", {"op GO|RN204|GSN|", ps + "1|"},
            {"posting-no-guest: no guest is checked in to room 204"});
        row("wakeup-answer-unmatched", {"recv WA|RN204|DA240316|TI070000|ASOK|"},
            {"wakeup-answer-unmatched: no wake-up is pending for room 204 at 2024-03-16 07:00:00"});
        row("wakeup-answer-unmatched: cancelled",
            {"op WR|RN204|DA240316|TI070000|", "op WC|RN204|DA240316|TI070000|",
             "recv WA|RN204|DA240316|TI070000|ASOK|"},
            {"wakeup-answer-unmatched: no wake-up is pending for room 204 at 2024-03-16 07:00:00"});
        // The XL sent with op leaves no message in the books, so MI1 is unknown. Message 2 exists
        // when the first XD comes, but that names G# 2, not the guest it was left for. Room 305
        // has no message, and after message-delete even the right G# finds nothing.
        QTest::newRow("message-unmatched")
            << Guesthouse << QStringList{"op XL|RN101|MI1|MTHi|",  "message 101 2 Ho",   "recv XM|RN101|MI1|",
                                         "recv XD|RN101|G#2|MI2|", "recv XD|RN305|MI2|", "message-delete 101 2",
                                         "recv XM|RN101|G#1|MI2|"}
            << QStringList{"message-unmatched: no message 1 was left for the guest in room 101",
                           "message-unmatched: no message 2 was left for the guest in room 101",
                           "message-unmatched: no message 2 was left for the guest in room 305",
                           "message-unmatched: no message 2 was left for the guest in room 101"};
        // MI02 finds message 2, so the numbers are compared by value. Reading the message with XM
        // does not use it up: the XD after it still finds it.
        QTest::newRow("near-miss: messages the hotel left")
            << Guesthouse << QStringList{"message 101 2 Ho", "recv XM|RN101|MI2|", "recv XD|RN101|G#1|MI02|"}
            << QStringList{};
        // The empty DA and TI raise no format warning in a WC, and the wake-up is gone afterwards,
        // as the unmatched WA shows.
        row("near-miss: a WC without date and time, for every wake-up of the room",
            {"op WR|RN204|DA240316|TI070000|", "recv WC|RN204|DA|TI|", "recv WA|RN204|DA240316|TI070000|ASOK|"},
            {"wakeup-answer-unmatched: no wake-up is pending for room 204 at 2024-03-16 07:00:00"});
        // A WR from the interface makes a wake-up pending just as one from the hotel does.
        row("near-miss: a wake-up the interface asked for",
            {"recv WR|RN204|DA240316|TI070000|", "recv WA|RN204|DA240316|TI070000|ASOK|"}, {});
        // 609 - 10 = 599 s, one second too early; the row with 610 s meets the limit exactly and
        // passes.
        row("resync-repeated", {"at 10", "recv DR|" + Stamp, "handed", "at 609", "recv DR|DA240315|TI064000|"},
            {"resync-repeated: DR 599 s after the last one (at most one in 600 s)"});
        // A DR at every reconnect is the fault: the time counts on the link.
        row("resync-repeated: after a reconnect",
            QStringList{"at 10", "recv DR|" + Stamp, "handed", "recv LE|" + Stamp, "gone", "at 60"}
                + Conforming.mid(0, 14) + QStringList{"recv DR|DA240315|TI063100|"},
            {"resync-repeated: DR 50 s after the last one (at most one in 600 s)"});
        row("near-miss: resyncs 10 minutes apart",
            {"at 10", "recv DR|" + Stamp, "handed", "at 610", "recv DR|DA240315|TI064010|"}, {});
        // The warning is bounded by the resync: the LS inside it is a link record and passes, P#1
        // is reported, and after "handed" P#2 is accepted again.
        row("record-during-resync", {"at 1", "recv DR|" + Stamp, "recv LS|" + Stamp, ps + "1|", "handed", ps + "2|"},
            {"record-during-resync: PS between the bench's DS and DE"});
        row("link-dropped-without-end", {"gone"}, {"link-dropped-without-end: the connection closed without LE"});
        // One tick just before the 2 s are up and one on them give a single warning between them.
        row("link-end-unanswered", {"end", "tick 1.999", "tick 2"},
            {"link-end-unanswered: no LE within 2 s of the bench's LE"});
        // The bench had already sent its LE, so the closing counts as a missing answer and not as
        // a dropped link as well.
        row("link-end-unanswered: closed instead", {"end", "gone"},
            {"link-end-unanswered: the connection closed without answering the bench's LE"});
        row("near-miss: the bench ends the link, the interface answers", {"end", "at 1", "recv LE|" + Stamp, "gone"},
            {});
        // The script opens with a second connect while the first link is still up. Being replaced
        // by the bench's side of things is not reported as a drop without LE.
        row("near-miss: a new connection replaces the link", Conforming, {});
        // Point-of-sale and remote check-out.
        const QString ask = "recv PR|WSPOS8|PMROOM|PI214|DA240315|TI063000|P#1|";
        // G# 1 in room 214 is the guest the answer to the inquiry above returns, so the posting
        // conforms after that inquiry and breaks a rule without it.
        const QString post = "recv PR|WSPOS8|PMROOM|RN214|G#1|TA2980|DA240315|TI063000|P#2|";
        const auto shop = [](const char *name, const QStringList &script, const QStringList &expected) {
            QTest::newRow(name) << PointOfSale << script << expected;
        };
        // The parts carry their number in the code: S1 2000, D1 -200 and T1 1180 add up to 2980,
        // the value of TA.
        shop("near-miss: an inquiry, its posting and a remote check-out",
             {ask, "recv PR|WSPOS8|PMROOM|RN214|G#1|TA2980|S12000|D1-200|T11180|DA240315|TI063000|P#2|",
              "recv XC|RN305|G#3|BA0|DA240315|TI063000|"},
             {});
        shop("posting-without-inquiry", {post},
             {"posting-without-inquiry: no inquiry on this link returned G# 1 in room 214"});
        shop("posting-without-inquiry: the inquiry returned another room",
             {ask, QString(post).replace("RN214|G#1", "RN305|G#3")},
             {"posting-without-inquiry: no inquiry on this link returned G# 3 in room 305"});
        // What inquiries returned outlives the link, unlike the posting numbers. mid(0, 9) is the
        // part of PointOfSale that opens the link again.
        shop("near-miss: a posting after a reconnection rests on the inquiry before it",
             QStringList{ask, "recv LE|" + Stamp, "gone"} + PointOfSale.mid(0, 9) + QStringList{post}, {});
        shop("near-miss: a payment in cash needs no inquiry", {"recv PR|WSBAR1|PMCASH|TA450|DA240315|TI063000|P#7|"},
             {});
        // T1180 reads as T1 with the value 180, so the parts are 2000 + 180 = 2180 against a TA of
        // 2980.
        shop("posting-sum-mismatch",
             {ask, "recv PR|WSPOS8|PMROOM|RN214|G#1|TA2980|S12000|T1180|DA240315|TI063000|P#2|"},
             {"posting-sum-mismatch: the parts add up to 2180, TA is 2980"});
        // The answer leaves at 61 s, one second past the limit. It still counts as an inquiry that
        // returned the guest, so the rule about missing inquiries stays quiet.
        shop("posting-after-late-answer", {"answer delay 61", ask, "tick 61", "at 61", post},
             {"posting-after-late-answer: the inquiry that returned G# 1 in room 214 was answered after 60 s, when "
              "the interface had given it up"});
        shop("near-miss: an inquiry answered after 60 s exactly", {"answer delay 60", ask, "tick 60", "at 60", post},
             {});
        // The first inquiry is incomplete and returns no guest, so the posting after it draws two
        // warnings: one for TA and one for the inquiry it lacks.
        shop("posting-fields-missing: a PR without WS and PM, a posting without TA",
             {"recv PR|PI214|DA240315|TI063000|P#1|", "recv PR|WSPOS8|PMROOM|RN214|G#1|DA240315|TI063000|P#2|"},
             {"posting-fields-missing: inquiry without WS, PM", "posting-fields-missing: posting request without TA",
              "posting-without-inquiry: no inquiry on this link returned G# 1 in room 214"});
        // A G# that cannot be read stops at the format warning and is not looked up among the
        // inquiries.
        shop("field-format: a PR whose G# is no number, one whose MX is not one digit",
             {"recv PR|WSPOS8|PMROOM|RN214|G#x1|TA100|DA240315|TI063000|P#2|",
              "recv PR|WSPOS8|PMROOM|PI214|MX0|DA240315|TI063000|P#3|"},
             {"field-format: G# \"x1\" is not digits", "field-format: MX \"0\" is not 1 to 9"});
        shop("field-format: an XC without BA, one whose BA is no number, one whose G# is none",
             {"recv XC|RN305|G#3|DA240315|TI063000|", "recv XC|RN305|G#3|BA1.00|DA240315|TI063000|",
              "recv XC|RN305|G#x3|BA0|DA240315|TI063000|"},
             {"field-format: BA is missing", "field-format: BA \"1.00\" is not digits",
              "field-format: G# \"x3\" is not digits"});
        QStringList flood;
        // Two more than the ten warnings of one rule that are shown in full: the tenth is marked
        // as the last shown, the eleventh and twelfth as counted.
        for (int i = 0; i < 12; ++i)
            flood.append("recv PS|RN204|PTC|TA1|DA240315|TI063000|");
        const QString unmatched = "posting-without-sequence: PS without P#: its answer cannot be matched";
        row("a flood: ten shown, the rest counted", flood,
            QStringList(9, unmatched)
                + QStringList{unmatched + " [last shown]", unmatched + " [counted]", unmatched + " [counted]"});
        const QStringList described{"connect", "recv LD|IFPBX|V#2.1|" + Stamp};
        // FL is a run of two-character codes: FLGNG#GS declares GN, G# and GS, so RN is lacking.
        // The missing fields of one LR share one warning, and each LR gets its own.
        QTest::newRow("declaration-incomplete: an LR without a mandatory field, one warning per LR")
            << QStringList{}
            << described
                   + QStringList{"recv LR|RIGI|FLGNG#GS|", "recv LR|RIPS|FLRNPTTAP#|", "recv LR|RIXI|FLRNG#BIBDDC|",
                                 "recv LR|RIVA|FLENASRNG#|", "recv LA|" + Stamp}
            << QStringList{"declaration-incomplete: the LR of GI lacks RN",
                           "declaration-incomplete: the LR of PS lacks DA, TI",
                           "declaration-incomplete: the LR of XI lacks F#, FD",
                           "declaration-incomplete: the LR of VA lacks CT, ES, EP"};
        // Declaring EN makes further fields mandatory, a different set for each record type. The
        // XM has no EN and passes.
        QTest::newRow("declaration-incomplete: virtual numbers without the rest of theirs")
            << QStringList{}
            << described
                   + QStringList{"recv LR|RIGI|FLRNENG#GS|", "recv LR|RIGO|FLRNENESEP|",
                                 "recv LR|RIGC|FLRNROG#GSENESEPEO|", "recv LR|RIXM|FLRNG#|", "recv LA|" + Stamp}
            << QStringList{"declaration-incomplete: the LR of GI lacks ES, EP",
                           "declaration-incomplete: the LR of GO lacks G#, GS",
                           "declaration-incomplete: the LR of GC lacks ET, EI"};
        QTest::newRow("near-miss: every mandatory field declared, in any order, with more")
            << QStringList{}
            << described
                   + QStringList{"recv LR|RIGI|FLG#GSRNGN|", "recv LR|RIWA|FLASTIDARN|",
                                 "recv LR|RIPA|FLP#ASRNCTDATIWS|", "recv LA|" + Stamp}
            << QStringList{};
    }
    void conformance()
    {
        // Each row gets a fresh machine, so nothing carries over between rows. The result of the
        // first run() is thrown away on purpose; the second is compared as a whole list, so a
        // warning too many or in another order fails as well.
        QFETCH(QStringList, setup);
        QFETCH(QStringList, script);
        QFETCH(QStringList, expected);
        LinkMachine machine;
        run(machine, setup);
        QCOMPARE(run(machine, script, Shown::Warnings), expected);
    }

    // The inquiries awaiting their answer are kept to their bound: the answer
    // of one forgotten is taken as in time, however late it leaves.
    void inquiriesAwaitedAreBounded()
    {
        LinkMachine machine;
        QStringList guests;
        // The loop runs to the bound inclusive and so makes one guest more than inquiries can be
        // remembered: rooms B0 up to B<bound>.
        for (int i = 0; i <= int(Conformance::InquiriesAwaited); ++i)
            guests.append(QString("op GI|RNB%1|GNGuest|GLEA|GSN|").arg(i));
        run(machine, PointOfSale + guests + QStringList{"answer delay 61"});
        QStringList inquiries;
        // Asked in the order of the rooms, so the inquiry for B0 is the oldest and the one
        // forgotten when the last comes in.
        for (int i = 0; i <= int(Conformance::InquiriesAwaited); ++i)
            inquiries.append(QString("recv PR|WSPOS8|PMROOM|PIB%1|DA240315|TI063000|P#%2|").arg(i).arg(i + 1));
        // All the answers leave together after 61 s, beyond the 60 s limit. Normal answers are
        // then restored so that the delay does not touch the postings.
        run(machine, inquiries + QStringList{"tick 61", "at 61", "answer normal"});
        // PointOfSale has taken G# 1 to 3, so the guest of room B0 has G# 4 and that of B1 has G#
        // 5. The P# start at 5000 to stay clear of the inquiries' numbers.
        const auto posting = [](int guest) {
            return QString("recv PR|WSPOS8|PMROOM|RNB%1|G#%2|TA100|DA240315|TI063000|P#%3|")
                .arg(guest)
                .arg(4 + guest)
                .arg(5000 + guest);
        };
        // The posting for B0 passes because its late inquiry was forgotten; the one for B1 is
        // still remembered and is reported.
        QCOMPARE(run(machine, {posting(0), posting(1)}, Shown::Warnings),
                 QStringList{"posting-after-late-answer: the inquiry that returned G# 5 in room B1 was answered after "
                             "60 s, when the interface had given it up"});
    }

    // The window of the last numbers against a plain list of them: numbers
    // that come again within it and after it, near each other and far apart,
    // forgotten in every order the flat table can hold them in.
    void recentNumbersKeepTheLastOnes()
    {
        constexpr qsizetype Kept = 50;
        RecentNumbers recent(Kept);
        std::deque<qint64> last;
        // A fixed seed makes each run use the same numbers; the multiplication wraps around, which
        // is defined for unsigned types.
        quint64 state = 12345;
        for (int i = 0; i < 50'000; ++i) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            // Every third number has 20 bits and is mostly new. The others lie in 0 to 159, about
            // three times the window, so repeats fall both inside and outside it.
            const qint64 number = i % 3 == 0 ? qint64(state >> 44) : qint64((state >> 33) % 160);
            const bool seen = std::find(last.begin(), last.end(), number) != last.end();
            // seenBefore() answers and remembers in one call, so it must be called exactly once
            // for each number.
            QCOMPARE(recent.seenBefore(number), seen);
            // A number seen again is not appended anew: a repeat does not make it younger, and it
            // leaves the window by its first use.
            if (!seen) {
                last.push_back(number);
                if (qsizetype(last.size()) > Kept)
                    last.pop_front();
            }
        }
    }

    // Each rule names the section of the standard it rests on, as --rules prints it.
    void everyRuleCitesTheStandard()
    {
        // A section such as 2.11, a title without digits, then pages as "(p. 4)" or "(pp. 4-6)".
        // There is no anchor at the end, so more text may follow the pages.
        static const QRegularExpression section(QStringLiteral("^FIAS \\d+\\.\\d+, [a-zA-Z#, -]+ \\((pp?\\. )[0-9, -]+\\)"));
        for (const RuleInfo &rule : rules())
            QVERIFY2(section.match(QLatin1StringView(rule.basis)).hasMatch(), rule.id);
    }

    void warningCounts()
    {
        LinkMachine machine;
        // The LR before any LD, the LA without a description, the PS without P#, its empty room
        // and the closing without LE each break one rule.
        run(machine, {"connect", "recv LR|RIPS|FLRNPTTAP#DATI|", "recv LA|" + Stamp, "recv PS|RN1|PTC|TA1|", "gone"});
        const auto &counts = machine.warningCounts();
        QCOMPARE(counts[std::size_t(Rule::HandshakeWithoutDescription)], 1);
        QCOMPARE(counts[std::size_t(Rule::PostingWithoutSequence)], 1);
        QCOMPARE(counts[std::size_t(Rule::LinkDroppedWithoutEnd)], 1);
        // The sum also catches a warning counted under a rule the lines above do not look at.
        QCOMPARE(std::accumulate(counts.begin(), counts.end(), qsizetype(0)), 5); // and posting-no-guest, handshake-out-of-order
    }
};

// No application object and no event loop are needed: time moves by the steps "at" and "tick" of a
// script, not by a real clock.
QTEST_APPLESS_MAIN(TestRules)
#include "tst_rules.moc"

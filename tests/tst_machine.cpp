/*
 * Drives the bench's side of a link through scripts of short text commands and compares the
 * transcript it gives back. A row usually holds commands that bring a fresh LinkMachine into a
 * state, the commands under test, and the records sent, events raised and notices expected from
 * them, in order. Time moves only by the script's "at" and "tick" commands, so limits are tested
 * to the millisecond without waiting. Some tables compare rule warnings apart from actions, and a
 * few tests use the machine directly to check its bounds, its declaration or its code page. Later
 * tables rest on the handshake, since most features need a link that is up and a known
 * declaration.
 */
#include "classic/records.h"
#include "machinescript.h"
#include "standard/cryptogram.h"
#include "wire/wirecodec.h"

#include <QTest>

using namespace vantrel;
using namespace vantrel::standard;
using namespace machinescript;

// The link machine: the handshake, the answers to postings, the operator's
// records on their way out, the declaration and the database resync.
class TestMachine : public QObject
{
    Q_OBJECT

    // A table of what a script does and what the interface is warned of.
    static void actionsAndWarningsColumns()
    {
        // Setup brings the machine into its state and is not compared. Warnings and actions both
        // belong to the script column, so a row that expects no warning must say so with an empty
        // list.
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("warnings");
        QTest::addColumn<QStringList>("actions");
    }
    static void checkActionsAndWarnings()
    {
        QFETCH(QStringList, setup);
        QFETCH(QStringList, script);
        QFETCH(QStringList, warnings);
        QFETCH(QStringList, actions);
        // One run returns either the warnings or the actions, and a run changes the machine. So
        // the setup and the script are played twice, on two fresh machines, instead of twice on
        // one.
        LinkMachine warned;
        run(warned, setup);
        QCOMPARE(run(warned, script, Shown::Warnings), warnings);
        LinkMachine acting;
        run(acting, setup);
        QCOMPARE(run(acting, script), actions);
    }

private slots:
    void handshake_data()
    {
        // Each row streams three lists: setup, script, expected transcript. What the setup itself
        // causes is left out of the comparison, which is why rows with "connect" in the setup do
        // not list the LS that connecting sends.
        scriptColumns();
        // These two lines follow the LA that completes a described handshake: first the notice
        // with name, version and record types, then the event. Rows append them to whatever
        // completes the opening.
        const QStringList declared = {"notice declared PBX 2.1: GI PS", "raise LinkStart"};
        QTest::newRow("LD, LR, LA after our LS")
            << QStringList{}
            << QStringList{"connect", "recv LD|IFPBX|V#2.1|" + Stamp, "recv LR|RIGI|FLRNGN|", "recv LR|RIPS|FLRNTA|",
                           "recv LA|" + Stamp}
            << QStringList{"send LS|" + Stamp, LinkAlive} + declared;
        // The interface's LS crossing ours starts the link from its side:
        // answered with LS, the link waits for the description.
        QTest::newRow("interface answers with LS, then describes itself")
            << QStringList{"connect"}
            << QStringList{"recv LS|" + Stamp, "recv LD|IFPBX|V#2.1|", "recv LR|RIGI|", "recv LR|RIPS|", "recv LA|"}
            << QStringList{"send LS|" + Stamp, LinkAlive} + declared;
        // The LS is answered with an LS, but neither LA nor LinkStart follows. The tick stops at
        // 59 s, just short of the handshake limit, so that no timeout gets into the expected list.
        QTest::newRow("near-miss: an LS before the start brings no link up")
            << QStringList{"connect"} << QStringList{"recv LS|" + Stamp, "tick 59"} << QStringList{"send LS|" + Stamp};
        // Each of the three LS is treated differently. The first is answered with our LS, the
        // second ends the opening, with LA and LinkStart, and the third is a link check that gets
        // an LA alone. Answering each LS with another would keep two such sides going round for
        // ever.
        QTest::newRow("an interface that answers every LS with LS: one LS back per connection")
            << QStringList{"connect"} << QStringList{"recv LS|", "recv LS|", "recv LS|"}
            << QStringList{"send LS|" + Stamp, LinkAlive, "raise LinkStart", LinkAlive};
        // The setup has already used up the one LS answer of its connection. After "gone" and
        // "connect" the transcript shows two LS: the one sent on connecting and the answer to the
        // interface's.
        QTest::newRow("once per connection, not once per run")
            << QStringList{"connect", "recv LS|"} << QStringList{"gone", "connect", "recv LS|"}
            << QStringList{"notice gone, 0 held", "send LS|" + Stamp, "send LS|" + Stamp};
        // Without any description the link still starts, but there is no "declared" notice,
        // because there is nothing to tell.
        QTest::newRow("interface answers with LA, no LD")
            << QStringList{"connect"} << QStringList{"recv LA|" + Stamp} << QStringList{LinkAlive, "raise LinkStart"};
        // An LS that comes after a description ends the opening just as an LA does.
        QTest::newRow("LD and LR, then LS instead of LA")
            << QStringList{"connect", "recv LD|IFPBX|V#2.1|", "recv LR|RIGI|", "recv LR|RIPS|"}
            << QStringList{"recv LS|"} << QStringList{LinkAlive} + declared;
        // The LD suffices for the notice; with no LR the list behind the colon stays empty.
        QTest::newRow("LD alone is a description")
            << QStringList{"connect", "recv LD|IFPBX|V#2.1|"} << QStringList{"recv LA|"}
            << QStringList{LinkAlive, "notice declared PBX 2.1: ", "raise LinkStart"};
        QTest::newRow("LS mid-link is a link check")
            << Undescribed << QStringList{"recv LS|" + Stamp, "recv LS|"} << QStringList{LinkAlive, LinkAlive};
        QTest::newRow("LA mid-link gets no answer") << Described << QStringList{"recv LA|" + Stamp} << QStringList{};
        // The second LR for GI replaces the first instead of adding to it. Its list has RN and GL
        // only, so GN, which the first one allowed, is cut from the record that goes out.
        QTest::newRow("LR for a type twice: the latest counts")
            << QStringList{"connect", "recv LR|RIGI|FLRNGN|", "recv LR|RIXL|FLRNMT|", "recv LR|RIGI|FLRNGL|",
                           "recv LA|"}
            << QStringList{"op GI|RN101|GNAnna|GLEA|GSN|"} << QStringList{"send GI|RN101|GLEA|"};
        // The name OLD and the type XL of the first description do not show up in the notice: an
        // LD clears what was described before it.
        QTest::newRow("a second LD starts the description again")
            << QStringList{"connect", "recv LD|IFOLD|", "recv LR|RIXL|"}
            << QStringList{"recv LD|IFPBX|V#2.1|", "recv LR|RIGI|", "recv LR|RIPS|", "recv LA|"}
            << QStringList{LinkAlive} + declared;
        QTest::newRow("LR without RI") << QStringList{"connect"} << QStringList{"recv LR|FLRNGN|"}
                                       << QStringList{"raise Dropped(link record without a record type (RI))"};
        // Postings and resync requests are dropped, not kept for later, until the handshake is
        // complete.
        QTest::newRow("records before the link is up")
            << QStringList{"connect"} << QStringList{"recv PS|PTC|RN101|TA150|" + Stamp, "recv DR|"}
            << QStringList{"raise Dropped(the link is not up yet)", "raise Dropped(the link is not up yet)"};
        QTest::newRow("description mid-link") << Described << QStringList{"recv LD|IFPBX|", "recv LR|RIXL|"}
                                              << QStringList{"raise Dropped(link description while the link is up)",
                                                             "raise Dropped(link description while the link is up)"};
        // The interface's LE is answered with ours and the connection is closed, but the machine
        // stays in a closing state until "gone". A record that arrives in between, here an LS, is
        // dropped and gets no answer.
        QTest::newRow("LE ends the link")
            << Undescribed << QStringList{"recv LE|" + Stamp, "recv LS|", "gone"}
            << QStringList{"raise LinkEnd", "send LE|" + Stamp, "close",
                           "raise Dropped(no link: the connection is closing)", "notice gone, 0 held"};
        // The LE is answered and the connection closed as on an up link, but LinkEnd is not
        // raised, since no LinkStart went before it.
        QTest::newRow("LE before the link is up")
            << QStringList{"connect"} << QStringList{"recv LE|"}
            << QStringList{"raise Dropped(link end before the link was up)", "send LE|" + Stamp, "close"};
        // Described does not take XL, yet the XL goes out: the new link opened with a bare LA, so
        // nothing is declared on it and records go as built. The old declaration would have
        // refused it.
        QTest::newRow("a new connection starts a new link")
            << Described << QStringList{"gone", "connect", "recv LA|", "op XL|RN101|MI1|MTHello|"}
            << QStringList{"notice gone, 0 held", "send LS|" + Stamp, LinkAlive, "raise LinkStart",
                           "send XL|RN101|MI1|MTHello|"};
        // A second interface on the port takes the place of the first,
        // whose declaration goes with it (Described does not take XL).
        QTest::newRow("a new connection replaces the one before it")
            << Described << QStringList{"connect", "recv LA|", "op XL|RN101|MI1|MTHello|"}
            << QStringList{"notice connection replaced", "send LS|" + Stamp, LinkAlive, "raise LinkStart",
                           "send XL|RN101|MI1|MTHello|"};
        // Record types are compared with their case, so "ls" is not LS. An empty type and a wholly
        // empty record end in the same drop, which makes four drops for the four records.
        QTest::newRow("unknown and lower-case types")
            << Undescribed << QStringList{"recv XY|RN101|", "recv ls|", "recv |", "recv "}
            << QStringList(4, "raise Dropped(unknown record type)");
    }
    void handshake() { checkScript(); }

    // Connection authentication: with a key, the handshake's end lets in
    // only an interface whose LD proved that it holds it; one that did not
    // gets neither LA nor anything else, and its connection closes.
    void authentication_data()
    {
        scriptColumns();
        // The key command comes before "connect" in the rows that use it. The same key, decoded
        // from its base64 text, makes the expected cryptograms below.
        const QString key = "authkey jC9KnhPQe2Xh8Eo8nSt+WA==";
        const QByteArray keyBytes = QByteArray::fromBase64("jC9KnhPQe2Xh8Eo8nSt+WA==");
        const QByteArray iv = QByteArray::fromHex("5a1e93c07d4b28f6a0c3e715b94d6228");
        // The cryptogram holds the date and time of the bench's last LS as twelve digits: DA240315
        // and TI063000 become 240315063000. The one named late is a second off, so it is right
        // only for an LS stamped 063001.
        const QString right = "CG" + cryptogramOf(keyBytes, iv, u"240315063000");
        const QString late = "CG" + cryptogramOf(keyBytes, iv, u"240315063001");
        // What follows once the interface has been let in. The rows put the authentication notice
        // and the LC before it, because both come ahead of the bench's LA.
        const QStringList up = {LinkAlive, "notice declared PBX 2.1: GI", "raise LinkStart"};
        const QString off = "close";
        // RT1 asks for the payment methods: the LC goes out once the interface is authentic.
        const QStringList configured = {"send LC|RPROOM,CASH|PH1|", "notice configured LC|RPROOM,CASH|PH1|"};
        QTest::newRow("the right cryptogram")
            << QStringList{key, "connect"}
            << QStringList{"recv LD|IFPBX|V#2.1|RT1|" + right + "|", "recv LR|RIGI|FLRNGN|", "recv LA|"}
            << QStringList{"notice authentic"} + configured + up;
        // The judgement falls when the LA arrives, not at the LD, so the LD and the LR pass
        // without a word. The notice names both times, the connection closes, and the second LA
        // finds a link that is already closing.
        QTest::newRow("a cryptogram of another LS: no LA")
            << QStringList{key, "connect"}
            << QStringList{"recv LD|IFPBX|V#2.1|RT1|" + late + "|", "recv LR|RIGI|FLRNGN|", "recv LA|", "recv LA|"}
            << QStringList{"notice not authentic: another date and time: CG holds 240315063001, the bench's last LS "
                           "was 240315063000",
                           off, "raise Dropped(no link: the connection is closing)"};
        // The cryptogram is the right one, but an LD without RT is refused all the same.
        QTest::newRow("no RT") << QStringList{key, "connect"}
                               << QStringList{"recv LD|IFPBX|V#2.1|" + right + "|", "recv LA|"}
                               << QStringList{"notice not authentic: no RT in the LD", off};
        QTest::newRow("no LD at all") << QStringList{key, "connect"} << QStringList{"recv LA|"}
                                      << QStringList{"notice not authentic: no LD, so no RT and no CG", off};
        // The setup spends the LS that is answered with LS. The one in the script would complete
        // the opening, so it has to pass the same check as an LA; otherwise it would be a way
        // round the key.
        QTest::newRow("an LS that ends the opening is judged as an LA")
            << QStringList{key, "connect", "recv LS|"} << QStringList{"recv LS|"}
            << QStringList{"notice not authentic: no LD, so no RT and no CG", off};
        // The interface started the link: the CG holds our answering LS.
        QTest::newRow("the interface's own LS, then the right cryptogram")
            << QStringList{key, "connect"}
            << QStringList{"at 1", "recv LS|", "recv LD|IFPBX|V#2.1|RT1|" + late + "|", "recv LR|RIGI|FLRNGN|",
                           "recv LA|"}
            << QStringList{"send LS|DA240315|TI063001|", "notice authentic"} + configured
                   + QStringList{"send LA|DA240315|TI063001|", "notice declared PBX 2.1: GI", "raise LinkStart"};
        // The setup's first connection fails for want of an LD. The second has its own LS, LD and
        // cryptogram and comes up, so a refusal does not outlast its connection.
        QTest::newRow("a new connection is judged afresh")
            << QStringList{key, "connect", "recv LA|", "gone", "connect"}
            << QStringList{"recv LD|IFPBX|V#2.1|RT1|" + right + "|", "recv LR|RIGI|FLRNGN|", "recv LA|"}
            << QStringList{"notice authentic"} + configured + up;
        // With no key set the wrong cryptogram does not matter: a notice says that it was not
        // checked, and the link comes up as usual.
        QTest::newRow("without a key a CG is not checked")
            << QStringList{"connect"}
            << QStringList{"recv LD|IFPBX|V#2.1|RT1|" + late + "|", "recv LR|RIGI|FLRNGN|", "recv LA|"}
            << QStringList{"notice CG not checked"} + configured + up;
    }
    void authentication() { checkScript(); }

    void timeout_data()
    {
        scriptColumns();
        const QStringList closed = {"notice handshake timed out", "close"};
        // The limit to the millisecond, each side in a row of its own.
        QTest::newRow("silent for 59.999 s") << QStringList{"connect"} << QStringList{"tick 59.999"} << QStringList{};
        // The limit is inclusive: nothing happens at 59.999 s, and at exactly 60 s the notice and
        // the close come.
        QTest::newRow("silent for 60 s") << QStringList{"connect"} << QStringList{"tick 60"} << closed;
        // The close has been asked for but "gone" has not come yet. Later ticks must not ask for
        // it again.
        QTest::newRow("closed once") << QStringList{"connect", "tick 60"} << QStringList{"tick 61", "tick 120"}
                                     << QStringList{};
        // Receiving an LD does not complete the handshake; only an LA or LS that ends the opening
        // takes the connection out of reach of this limit.
        QTest::newRow("half a description is no handshake")
            << QStringList{"connect", "recv LD|IFPBX|"} << QStringList{"tick 90"} << closed;
        QTest::newRow("a link that is up stays") << Described << QStringList{"tick 3600"} << QStringList{};
        QTest::newRow("no connection") << QStringList{} << QStringList{"tick 3600"} << QStringList{};
    }
    void timeout() { checkScript(); }

    // The silence limit: a warning once per silence of an up link, and with
    // close the bench's LE; the bench's own drop breaks no rule.
    void silence_data()
    {
        actionsAndWarningsColumns();
        // The limit is set before the connection is made and holds for the link that then comes
        // up.
        const QStringList limit30 = QStringList{"silence 30"} + Described;
        const QString silent30 = "interface-silent: nothing from the interface for 30 s";
        QTest::newRow("silent for 29.999 s") << limit30 << QStringList{"tick 29.999"} << QStringList{} << QStringList{};
        QTest::newRow("silent for 30 s") << limit30 << QStringList{"tick 30"} << QStringList{silent30} << QStringList{};
        // Without a memory of the warning each tick past 30 s would repeat it; an hour of silence
        // gives one.
        QTest::newRow("once per silence")
            << limit30 << QStringList{"tick 30", "tick 31", "tick 3600"} << QStringList{silent30} << QStringList{};
        // The LS at 40 s ends the first silence and starts the count anew, so the next warning is
        // due at 40 + 30 = 70 s. The tick at 69.999 checks that it does not come early.
        QTest::newRow("again after the interface spoke")
            << limit30 << QStringList{"tick 30", "at 40", "recv LS|DA240315|TI063040|", "tick 69.999", "tick 70"}
            << QStringList{silent30, silent30} << QStringList{"send LA|DA240315|TI063040|"};
        // Any record proves that the interface is alive, not just a link check: an RE resets the
        // count in the same way.
        QTest::newRow("again after a record that is no link check")
            << limit30 << QStringList{"tick 30", "at 40", "recv RE|RN204|CS1|", "tick 69.999", "tick 70"}
            << QStringList{silent30, silent30} << QStringList{"notice room 204: CS1"};
        // At 30 s the bench sends its LE and then waits 2 s for the other one. Nothing happens at
        // 31.999, and at 32 the connection is closed with a second warning about the missing LE.
        QTest::newRow("close: LE, and the close once it is unanswered")
            << QStringList{"silence 30 close"} + Described
            << QStringList{"at 30", "tick 30", "tick 31.999", "tick 32", "gone"}
            << QStringList{silent30, "link-end-unanswered: no LE within 2 s of the bench's LE"}
            << QStringList{"send LE|DA240315|TI063030|", "close", "notice gone, 0 held"};
        QTest::newRow("near-miss: no limit") << Described << QStringList{"tick 3600"} << QStringList{} << QStringList{};
        // 59 s is well past the silence limit of 30 s but below the 60 s of the handshake, so
        // neither speaks up.
        QTest::newRow("near-miss: a handshake is not an up link")
            << QStringList{"silence 30", "connect"} << QStringList{"tick 59"} << QStringList{} << QStringList{};
        // Unlike "end", a drop closes at once without sending an LE. The second drop finds the
        // connection already closing and does nothing, and no warning blames the interface.
        QTest::newRow("drop: closed without LE, no rule broken")
            << limit30 << QStringList{"drop", "drop", "gone"} << QStringList{}
            << QStringList{"close", "notice gone, 0 held"};
        QTest::newRow("near-miss: drop with no connection")
            << QStringList{} << QStringList{"drop"} << QStringList{} << QStringList{};
    }
    void silence() { checkActionsAndWarnings(); }

    void endingAndLeaving_data()
    {
        scriptColumns();
        // The bench's LE waits for the interface's, 2 s at most.
        QTest::newRow("bench ends an up link") << Described << QStringList{"end", "end", "recv LE|" + Stamp, "gone"}
                                               << QStringList{"send LE|" + Stamp, "close", "notice gone, 0 held"};
        // An LE is sent even though the link was not up yet, and the close follows 2 s later, as
        // on an up link.
        QTest::newRow("bench ends during the handshake")
            << QStringList{"connect"} << QStringList{"end", "tick 1.999", "tick 2"}
            << QStringList{"send LE|" + Stamp, "close"};
        // The close is asked for once, at 2 s; the tick at 3 s adds nothing while "gone" is still
        // awaited.
        QTest::newRow("the bench's LE unanswered")
            << Described << QStringList{"end", "tick 1.999", "tick 2", "tick 3", "gone"}
            << QStringList{"send LE|" + Stamp, "close", "notice gone, 0 held"};
        // While the interface's LE is awaited the two directions differ. An incoming posting is
        // still booked and answered, since it was on its way before the interface saw our LE. A
        // link check is dropped, and the operator's own GO is held for the next link instead of
        // going out behind an LE.
        QTest::newRow("a posting that crossed our LE is taken; link records wait for the LE")
            << Described + QStringList{"op GI|RN204|GNAnna|GLEA|GSN|"}
            << QStringList{"end", "recv PS|RN204|TA150|P#1|DA240315|TI063000|", "recv LS|", "op GO|RN204|GSN|",
                           "recv LE|"}
            << QStringList{"send LE|" + Stamp,
                           "raise ByValue(204, 1.5, 2024-03-15T06:30:00Z, , 1)",
                           "send PA|ASOK|P#1|RN204|DA240315|TI063000|",
                           "raise Dropped(the link is ending: the interface's LE is awaited)",
                           "notice held GO|RN204|GSN| (1)",
                           "close"};
        // The tick at 2 s would have closed the old connection. It must not close the new one, so
        // the wait for an LE goes with the connection it belonged to.
        QTest::newRow("a new connection while the bench's LE waits")
            << Described << QStringList{"end", "connect", "tick 2"}
            << QStringList{"send LE|" + Stamp, "notice connection replaced", "send LS|" + Stamp};
        QTest::newRow("nothing to end") << QStringList{} << QStringList{"end", "gone"} << QStringList{};
        // "gone" counts the held record but does not throw it away. It leaves on the next
        // connection, after LinkStart and a notice of how many are released.
        QTest::newRow("held records outlive the connection")
            << QStringList{"connect", "op GI|RN101|GNAnna|GLEA|GSN|"} << QStringList{"gone", "connect", "recv LA|"}
            << QStringList{"notice gone, 1 held", "send LS|" + Stamp,   LinkAlive,
                           "raise LinkStart",     "notice releasing 1", "send GI|RN101|GNAnna|GLEA|GSN|"};
    }
    void endingAndLeaving() { checkScript(); }

    void postings_data()
    {
        scriptColumns();
        // The posting's own date and time, which go into the raised event. Answers carry the
        // bench's clock instead, 06:30:00, so a mix-up of the two would show.
        const QString call = "2024-03-15T09:30:05Z";
        const QString answerStamp = "|DA240315|TI063000|";
        auto ok = [&](const QString &postingNo, const QString &room) {
            return "send PA|ASOK|P#" + postingNo + "|RN" + room + answerStamp;
        };
        // A posting that cannot be taken is answered with status UR and the reason in CT. Number
        // and room are echoed as they came, even when they are what could not be read.
        auto refused = [&](const QString &postingNo, const QString &room, const QString &reason) {
            return "send PA|ASUR|P#" + postingNo + "|RN" + room + "|CT" + reason + answerStamp;
        };
        const QString guest204 = "op GI|RN204|GNAnna|GLEA|GSN|";
        // Every row has a declared PA and a guest in 204. Without the guest the hotel would answer
        // NG and the rows could not show a plain OK.
        auto row = [&](const char *name, const QString &record, const QStringList &expected) {
            QTest::newRow(name) << Described + QStringList{guest204} << QStringList{"recv " + record} << expected;
        };
        // Value: the interface's own order, the classic order, and others.
        row("value, as a real interface writes it", "PS|DA240315|DD0612345678|DU000142|PTC|RN204|TI093005|P#1|TA150|",
            {"raise ByValue(204, 1.5, " + call + ", 0612345678, 1)", ok("1", "204")});
        row("value, classic order", "PS|PTC|RN204|P#317|DA240315|TI093005|DD0612345678|DU000142|TA1250|",
            {"raise ByValue(204, 12.5, " + call + ", 0612345678, 317)", ok("317", "204")});
        // TA is in hundredths, so 1250 is raised as 12.5. There is no DD here, and the dialled
        // number is raised empty.
        row("value, TA first", "PS|TA1250|P#317|TI093005|RN204|DA240315|",
            {"raise ByValue(204, 12.5, " + call + ", , 317)", ok("317", "204")});
        // With several kinds present TA decides, then MP, then DU. The record has MP7 and DU12 in
        // front of TA100, so position plays no part.
        row("value wins over pulses and duration", "PS|MP7|DU12|TA100|RN204|DA240315|TI093005|P#2|",
            {"raise ByValue(204, 1, " + call + ", , 2)", ok("2", "204")});
        // Pulses.
        row("pulses, classic order", "PS|MP7|RN204|P#318|DA240315|TI093005|DD0612345678|",
            {"raise ByPulses(204, 7, " + call + ", 0612345678, 318)", ok("318", "204")});
        row("pulses, last", "PS|P#318|DD0612345678|TI093005|DA240315|RN204|PTC|MP7|",
            {"raise ByPulses(204, 7, " + call + ", 0612345678, 318)", ok("318", "204")});
        row("pulses wins over duration", "PS|DU99|MP3|RN204|DA240315|TI093005|P#5|",
            {"raise ByPulses(204, 3, " + call + ", , 5)", ok("5", "204")});
        // Duration.
        row("duration, classic order", "PS|PTT|RN204|DA240315|TI093005|DD0612345678|DU000142|",
            {"raise ByDuration(204, " + call + ", 0612345678, 142)"});
        // DU000142 is raised as 142: the digits are read as one number, not as hours, minutes and
        // seconds, which would give 102. The event for a duration carries no posting number; P#9
        // is used for the answer only.
        row("duration, with P#, shuffled", "PS|DU000142|P#9|TI093005|DD0612345678|RN204|DA240315|",
            {"raise ByDuration(204, " + call + ", 0612345678, 142)", ok("9", "204")});
        // An identifier is the first two characters after a separator. DDTA150 is therefore a DD
        // whose value is "TA150", and the posting is charged by DU60.
        row("an identifier inside a value is no field", "PS|DDTA150|DU60|RN204|DA240315|TI093005|P#3|",
            {"raise ByDuration(204, " + call + ", TA150, 60)", ok("3", "204")});
        // The second TA, RN, DA and P# would give another amount, room, date and number. All of
        // them are passed over, in the event and in the answer alike.
        row("a repeated identifier: the first one counts",
            "PS|TA150|RN204|DA240315|TI093005|P#6|TA999|RN305|DA250101|P#7|",
            {"raise ByValue(204, 1.5, " + call + ", , 6)", ok("6", "204")});
        // Minibar.
        row("minibar, classic order", "PS|PTM|RN204|P#0319|DA240315|TI093005|MA0012|M#2|",
            {"raise Minibar(204, 0012, 2, " + call + ", 0319)", ok("0319", "204")});
        // PT M is judged before TA, so the amount of 500 does not turn this into a posting by
        // value. Article and posting number are kept as text with their leading zeros.
        row("minibar, PT last, TA present", "PS|M#2|TA500|MA0012|RN204|TI093005|DA240315|P#0319|PTM|",
            {"raise Minibar(204, 0012, 2, " + call + ", 0319)", ok("0319", "204")});
        // The value of PT is compared with its case. An M# alone does not make a minibar posting,
        // so no kind is left.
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
        row("negative amount", "PS|TA-150|RN204|DA240315|TI093005|P#8|",
            {"raise ByValue(204, -1.5, " + call + ", , 8)", ok("8", "204")});
        // The event holds the number 8, but the answer gives P#0008 back as it was written, so the
        // interface can match it with its own text.
        row("leading zeros", "PS|TA-0000150|RN204|DA240315|TI093005|P#0008|",
            {"raise ByValue(204, -1.5, " + call + ", , 8)", ok("0008", "204")});
        // Fifteen digits is the limit for TA. A double keeps any decimal number of fifteen digits,
        // so the value in hundredths still prints exactly as 9999999999999.99.
        row("fifteen digits", "PS|TA999999999999999|RN204|DA240315|TI093005|P#8|",
            {"raise ByValue(204, 9999999999999.99, " + call + ", , 8)", ok("8", "204")});
        // The refusal quotes the value between quotation marks, which makes blanks and empty
        // values visible in the log.
        const auto notAnAmount = [&](const QString &value) {
            return QStringList{"raise Dropped(TA \"" + value
                                   + "\" is not an amount in hundredths (digits with an optional leading minus))",
                               refused("8", "204", "invalid amount")};
        };
        // This row and the seven after it hold values that a general number parser may well accept
        // or half accept: 1e9 would become a thousand million, " 150" would be trimmed to 150. The
        // format allows digits with an optional leading minus and nothing else, so each is refused
        // with the same reason.
        row("amount of letters", "PS|TAabc|RN204|DA240315|TI093005|P#8|", notAnAmount("abc"));
        row("amount with an exponent", "PS|TA1e9|RN204|DA240315|TI093005|P#8|", notAnAmount("1e9"));
        row("amount with a point", "PS|TA1.50|RN204|DA240315|TI093005|P#8|", notAnAmount("1.50"));
        row("amount with a plus", "PS|TA+150|RN204|DA240315|TI093005|P#8|", notAnAmount("+150"));
        row("amount with a blank", "PS|TA 150|RN204|DA240315|TI093005|P#8|", notAnAmount(" 150"));
        row("minus alone", "PS|TA-|RN204|DA240315|TI093005|P#8|", notAnAmount("-"));
        row("minus after the digits", "PS|TA150-|RN204|DA240315|TI093005|P#8|", notAnAmount("150-"));
        row("empty amount", "PS|TA|RN204|DA240315|TI093005|P#8|", notAnAmount(""));
        // The form is right but there is one digit too many, so the reason is "out of range" and
        // not "invalid amount".
        row("sixteen digits", "PS|TA1000000000000000|RN204|DA240315|TI093005|P#8|",
            {"raise Dropped(TA \"1000000000000000\" has more than 15 digits)", refused("8", "204", "TA out of range")});
        // Forty digits would overflow a 64-bit number. The row expects the same refusal by length,
        // with no wrapped value booked.
        row("digits beyond any number", "PS|TA-" + QString(40, '9') + "|RN204|DA240315|TI093005|P#8|",
            {"raise Dropped(TA \"-" + QString(40, '9') + "\" has more than 15 digits)",
             refused("8", "204", "TA out of range")});
        // Pulses are a count and may not be negative, unlike TA and M#.
        row("pulses with a minus", "PS|MP-3|RN204|DA240315|TI093005|P#8|",
            {"raise Dropped(MP \"-3\" is not digits)", refused("8", "204", "invalid pulses")});
        row("duration of letters", "PS|DUabc|RN204|DA240315|TI093005|P#8|",
            {"raise Dropped(DU \"abc\" is not digits)", refused("8", "204", "invalid duration")});
        row("minibar amount with a point", "PS|PTM|M#2.0|MA0012|RN204|DA240315|TI093005|P#8|",
            {"raise Dropped(M# \"2.0\" is not digits with an optional leading minus)",
             refused("8", "204", "invalid amount")});
        // A negative amount takes articles back and is booked as it is.
        row("minibar amount taken back", "PS|PTM|M#-2|MA0012|RN204|DA240315|TI093005|P#8|",
            {"raise Minibar(204, 0012, -2, " + call + ", 8)", ok("8", "204")});
        row("posting number of letters", "PS|TA150|RN204|DA240315|TI093005|P#x1|",
            {"raise Dropped(P# \"x1\" is not digits)", refused("x1", "204", "invalid posting number")});
        // A minibar posting's number is raised as text, as 0319 shows above, and yet it must be
        // digits here too.
        row("posting number of a minibar posting", "PS|PTM|M#1|MA0012|RN204|DA240315|TI093005|P#-1|",
            {"raise Dropped(P# \"-1\" is not digits)", refused("-1", "204", "invalid posting number")});
        // A field with nothing after its identifier is there, empty.
        row("empty posting number", "PS|DU60|RN204|DA240315|TI093005|P#|",
            {"raise Dropped(P# \"\" is not digits)", refused("", "204", "invalid posting number")});
        // An RN with nothing behind it is not an error of form: the posting is booked for the
        // empty room, and the hotel then answers NG because nobody is in it.
        row("empty room", "PS|TA150|RN|DA240315|TI093005|P#5|",
            {"raise ByValue(, 1.5, " + call + ", , 5)", "send PA|ASNG|P#5|RN|CTno guest in room" + answerStamp});
        // 240231 would be 31 February. The digits are well formed, but they name no day, so no
        // timestamp can be made of them.
        row("impossible date", "PS|TA150|RN204|DA240231|TI093005|P#8|",
            {"raise Dropped(no valid timestamp in DA \"240231\" TI \"093005\")",
             refused("8", "204", "invalid date or time")});
        row("pulses not whole", "PS|MP7.5x|RN204|DA240315|TI093005|P#8|",
            {"raise Dropped(MP \"7.5x\" is not digits)", refused("8", "204", "invalid pulses")});
        // 3000000000 is above 2147483647, the largest 32-bit int, and is refused instead of
        // wrapping to a negative amount.
        row("minibar amount beyond 32 bits", "PS|PTM|M#3000000000|RN204|DA240315|TI093005|P#8|",
            {"raise Dropped(M# \"3000000000\" is outside the 32-bit range)", refused("8", "204", "M# out of range")});
        // The answer still quotes all eleven digits, because it echoes the text of the field and
        // not the number that failed.
        row("posting number beyond 32 bits", "PS|TA150|RN204|DA240315|TI093005|P#99999999999|",
            {"raise Dropped(P# \"99999999999\" is outside the 32-bit range)",
             refused("99999999999", "204", "P# out of range")});
        // A missing P# differs from an empty one: the posting is booked with number 0, and there
        // is no answer, since nothing could be matched with it.
        row("no P#, no answer", "PS|TA150|RN204|DA240315|TI093005|", {"raise ByValue(204, 1.5, " + call + ", , 0)"});
        row("dropped without P#, no answer", "PS|RN204|",
            {"raise Dropped(posting of no known kind: no PT M, TA, MP or DU)"});

        // With nothing declared the bench sends operator records as built, but it does not send
        // PA. Both postings are handled as usual, one booked and one dropped, and only the answers
        // are left out.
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
        QTest::newRow("PA declared, PS not: taken and answered")
            << QStringList{"connect", "recv LR|RIPA|FLASP#RNCTDATI|", "recv LR|RIGI|FLRNGN|", "recv LA|", guest204}
            << QStringList{"recv PS|TA150|RN204|DA240315|TI093005|P#1|", "recv PS|RN204|P#2|"}
            << QStringList{"raise ByValue(204, 1.5, " + call + ", , 1)", ok("1", "204"),
                           "raise Dropped(posting of no known kind: no PT M, TA, MP or DU)",
                           refused("2", "204", "unknown posting kind")};
        // As sent, where PA declares them: C# is not declared here.
        QTest::newRow("PA echoes WS, SO and ID of the posting")
            << QStringList{"connect", "recv LR|RIPA|FLASP#RNWSSOID|", "recv LR|RIGI|FLRNGN|", "recv LA|", guest204}
            << QStringList{"recv PS|TA150|RN204|DA240315|TI093005|P#1|SO020|C#45|WSbar 2|IDanna|"}
            << QStringList{"raise ByValue(204, 1.5, " + call + ", , 1)",
                           "send PA|ASOK|P#1|RN204|WSbar 2|SO020|IDanna|"};
        // PA was declared with AS and P#, so CT, DA and TI are left out. RN stays although the
        // list does not name it.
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
        const auto ps = [](const QString &room, int postingNo) {
            return QString("recv PS|TA150|RN%1|DA240315|TI093005|P#%2|").arg(room).arg(postingNo);
        };
        // The event is raised for every posting that can be read, whatever the hotel then answers;
        // a refused guest does not stop it.
        const auto taken = [&](const QString &room, int postingNo) {
            return QString("raise ByValue(%1, 1.5, %2, , %3)").arg(room, call).arg(postingNo);
        };
        // The stamp is the time at which the answer was made. It has a default because the clock
        // stands at the start in most rows.
        const auto pa = [](const QString &status, int postingNo, const QString &room, const QString &reason = {},
                           const QString &stamp = "DA240315|TI063000|") {
            return QString("send PA|AS%1|P#%2|RN%3|").arg(status).arg(postingNo).arg(room)
                + (reason.isEmpty() ? QString() : "CT" + reason + "|") + stamp;
        };
        // This reason is given when the operator's status differs from what the hotel would have
        // said. Where the two agree, the hotel's own reason stays.
        const QString byOperator = "answer set by the operator";
        QTest::newRow("OK with a guest in the room")
            << hotel << QStringList{ps("204", 1)} << QStringList{taken("204", 1), pa("OK", 1, "204")};
        QTest::newRow("NG without a guest in the room")
            << hotel << QStringList{ps("305", 1)}
            << QStringList{taken("305", 1), pa("NG", 1, "305", "no guest in room")};
        QTest::newRow("NG after the check-out") << hotel + QStringList{"op GO|RN204|GSN|"} << QStringList{ps("204", 1)}
                                                << QStringList{taken("204", 1), pa("NG", 1, "204", "no guest in room")};
        // The flag belongs to the guest in the room. Taking it off brings back OK without another
        // check-in.
        QTest::newRow("NP with the no-post flag, OK again without")
            << hotel << QStringList{"nopost 204 on", ps("204", 1), "nopost 204 off", ps("204", 2)}
            << QStringList{taken("204", 1), pa("NP", 1, "204", "guest takes no postings"), taken("204", 2),
                           pa("OK", 2, "204")};
        // The refused command leaves nothing behind: the posting for 204 that follows is answered
        // OK.
        QTest::newRow("no-post for an empty room is refused")
            << hotel << QStringList{"nopost 305 on", ps("204", 1)}
            << QStringList{"refused: room 305 has no guest", taken("204", 1), pa("OK", 1, "204")};
        // Three reasons to refuse meet in this posting: an unreadable amount, a running audit and
        // an empty room. UR wins, because the other two can only be judged for a posting that was
        // understood.
        QTest::newRow("UR for a posting that cannot be read, before anything else")
            << hotel << QStringList{"audit start", "recv PS|TAabc|RN305|DA240315|TI093005|P#1|"}
            << QStringList{"send NS|" + Stamp,
                           "raise Dropped(TA \"abc\" is not an amount in hundredths (digits with an optional "
                           "leading minus))",
                           pa("UR", 1, "305", "invalid amount")};
        // The audit is judged before the guest: 305 is empty and would get NG, but gets NA while
        // the audit runs.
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
        QTest::newRow("NA before NP: a guest who takes no postings during the night audit")
            << hotel << QStringList{"nopost 204 on", "audit start", ps("204", 1)}
            << QStringList{"send NS|" + Stamp, taken("204", 1), pa("NA", 1, "204", "night audit running")};
        QTest::newRow("audit twice, end without start")
            << hotel << QStringList{"audit end", "audit start", "audit start"}
            << QStringList{"refused: no night audit is running", "send NS|" + Stamp,
                           "refused: the night audit is already running"};
        // This row starts from Described alone, without the NS and NE that the other setups add.
        // The two records are refused aloud, but the hotel's state changes, as the NA in between
        // shows.
        QTest::newRow("NS and NE not declared: the audit runs all the same")
            << Described + QStringList{"op GI|RN204|GNAnna|GLEA|GSN|"}
            << QStringList{"audit start", ps("204", 1), "audit end"}
            << QStringList{"notice refused NS|" + Stamp + ": the interface did not declare NS", taken("204", 1),
                           pa("NA", 1, "204", "night audit running"),
                           "notice refused NE|" + Stamp + ": the interface did not declare NE"};
        // NS is an operator record like others: without a connection it waits for the next link.
        QTest::newRow("NS held while the link is down")
            << QStringList{} << QStringList{"audit start"} << QStringList{"notice held NS|" + Stamp + " (1)"};
        // The operator's answers.
        QTest::newRow("the next two answers NG, then the hotel's again")
            << hotel << QStringList{"answer postings NG 2", ps("204", 1), ps("305", 2), ps("204", 3)}
            << QStringList{taken("204", 1), pa("NG", 1, "204", byOperator),
                           taken("305", 2), pa("NG", 2, "305", "no guest in room"),
                           taken("204", 3), pa("OK", 3, "204")};
        // With no count the status stays until it is set back to normal.
        QTest::newRow("RY until set back")
            << hotel
            << QStringList{"answer postings RY", ps("204", 1), ps("204", 2), "answer postings normal", ps("204", 3)}
            << QStringList{taken("204", 1), pa("RY", 1, "204", byOperator),
                           taken("204", 2), pa("RY", 2, "204", byOperator),
                           taken("204", 3), pa("OK", 3, "204")};
        // Room 305 is empty, so the hotel would say NG with a reason. The forced OK drops that
        // reason, and the count of 1 is used up before the second posting.
        QTest::newRow("a forced OK carries no reason")
            << hotel << QStringList{"answer postings OK 1", ps("305", 1), ps("305", 2)}
            << QStringList{taken("305", 1), pa("OK", 1, "305"), taken("305", 2),
                           pa("NG", 2, "305", "no guest in room")};
        // The first posting gets no answer at all, so the count of 1 is still there for the next
        // one, which can be answered.
        QTest::newRow("a posting without P# uses up no count")
            << hotel
            << QStringList{"answer postings NP 1", "recv PS|TA150|RN204|DA240315|TI093005|", ps("204", 1), ps("204", 2)}
            << QStringList{"raise ByValue(204, 1.5, " + call + ", , 0)", taken("204", 1),
                           pa("NP", 1, "204", byOperator), taken("204", 2), pa("OK", 2, "204")};
        // The posting is booked but its answer is not saved up: setting the answers back to normal
        // does not send it later.
        QTest::newRow("silent until normal")
            << hotel << QStringList{"answer none", ps("204", 1), "answer normal", ps("204", 2)}
            << QStringList{taken("204", 1), taken("204", 2), pa("OK", 2, "204")};
        // The first answer is made at 0 s and due at 5, the second is made at 2 s and due at 7;
        // each is checked a millisecond before. The second carries 063002, so the stamp tells when
        // the hotel decided, not when the record left.
        QTest::newRow("delayed answers leave when due, in order")
            << hotel << QStringList{"answer delay 5", ps("204", 1), "at 2",       ps("305", 2),
                                    "tick 4.999",     "tick 5",     "tick 6.999", "tick 7"}
            << QStringList{taken("204", 1), taken("305", 2), pa("OK", 1, "204"),
                           pa("NG", 2, "305", "no guest in room", "DA240315|TI063002|")};
        // The second posting is answered without delay, but sending it at once would overtake the
        // first. Both leave at 5 s in the order of their postings.
        QTest::newRow("an answer without delay waits behind the delayed ones")
            << hotel << QStringList{"answer delay 5", ps("204", 1), "answer normal", ps("204", 2), "tick 5"}
            << QStringList{taken("204", 1), taken("204", 2), pa("OK", 1, "204"), pa("OK", 2, "204")};
        // The tick at 10 s is well past the due time, but the answer belonged to the old
        // connection and must not turn up on the new one.
        QTest::newRow("delayed answers die with the link")
            << hotel << QStringList{"answer delay 5", ps("204", 1), "gone", "connect", "recv LA|", "tick 10"}
            << QStringList{taken("204", 1), "notice gone, 0 held", "send LS|" + Stamp, LinkAlive, "raise LinkStart"};
    }
    void hotelAnswers() { checkScript(); }

    // However long the delay, a flood of postings holds a bounded number of
    // answers, and a bounded text: an answer echoes the posting's room.
    void delayedAnswersAreBounded_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<qsizetype>("postings");
        QTest::addColumn<qsizetype>("held");
        QTest::addColumn<QString>("why");
        // One posting more than may wait. The answers are short, so the bound on their number is
        // met long before the one on their text.
        QTest::newRow("in number") << QString("204") << LinkMachine::MaxDelayed + 1 << LinkMachine::MaxDelayed
                                   << QString("10000 answers already wait for their delay");
        // A room of 60,000 characters makes each answer 60,055 characters long, and 8388608 /
        // 60055 leaves room for 139 of them. The 140th is refused at 139 x 60055 = 8347645
        // characters, far below the bound in number. The length can be worked out from one sample
        // because P#1000 up to P#1139 all have four digits.
        const QString room(60'000, u'1');
        const qsizetype answer = QString("PA|ASNG|P#1000|RN%1|CTno guest in room|DA240315|TI063000|").arg(room).size();
        const qsizetype fit = LinkMachine::MaxDelayedCharacters / answer;
        QTest::newRow("in text")
            << room << fit + 1 << fit
            << QString("answers of %1 characters already wait for their delay, at most 8388608").arg(fit * answer);
    }
    void delayedAnswersAreBounded()
    {
        QFETCH(QString, room);
        QFETCH(qsizetype, postings);
        QFETCH(qsizetype, held);
        QFETCH(QString, why);
        LinkMachine machine;
        // The delay of an hour keeps all answers waiting while the flood comes in, as the clock
        // does not move in between.
        run(machine, Described + QStringList{"answer delay 3600"});
        QStringList flood;
        for (qsizetype i = 0; i < postings; ++i)
            flood.append(QString("recv PS|TA1|RN%1|DA240315|TI093005|P#%2|").arg(room).arg(1000 + i));
        const QStringList transcript = run(machine, flood);
        QCOMPARE(machine.delayedCount(), held);
        // Only the last answer is refused, and its number is that of the last posting. The refusal
        // quotes the whole record and the bound that was met.
        QCOMPARE(transcript.last(),
                 QString("notice refused PA|ASNG|P#%1|RN%2|CTno guest in room|DA240315|TI063000|: %3")
                     .arg(1000 + postings - 1)
                     .arg(room, why));
        // They leave when due, in order, and make room again.
        const QStringList released = run(machine, {"tick 3600"});
        QCOMPARE(released.size(), held);
        QVERIFY(released.first().startsWith("send PA|ASNG|P#1000|"));
        QCOMPARE(machine.delayedCount(), 0);
        // The delay is still set, so the repeated posting's answer waits again. That it is
        // accepted shows that the release gave back the room in both counts.
        run(machine, {flood.last()});
        QCOMPARE(machine.delayedCount(), 1);
    }

    void roomsAndWakeups_data()
    {
        scriptColumns();
        const QString wake = "2024-03-16T07:00:00Z";
        // Each of these rows expects exactly one line, so a record that caused a second event or
        // notice would fail.
        auto row = [&](const char *name, const QString &record, const QString &expected) {
            QTest::newRow(name) << Described << QStringList{"recv " + record} << QStringList{expected};
        };
        row("room status", "RE|RN101|RS2|", "raise RoomStatus(101, 2)");
        row("room status, fields swapped", "RE|RS3|RN101|", "raise RoomStatus(101, 3)");
        // Nothing of an RE goes unseen: what it carries besides a maid status
        // is told as what it means.
        row("room record without RS: what it carries", "RE|RN101|CS2|", "notice room 101: CS2");
        row("do not disturb from the interface", "RE|RN101|RS8|IDhk07|",
            "notice guest service 101 doNotDisturb by hk07");
        row("make-up room", "RE|RN101|RS9|", "notice guest service 101 makeUpRoom");
        row("guest service off", "RE|RN101|RS10|", "notice guest service 101 off");
        row("voice mail counts", "RE|RN101|VM0201|", "notice room 101: VM=0201");
        row("a text to print", "RE|RN101|PP0|CTBulb broken|", "notice room 101: PP=0 CT=Bulb broken");
        // An RS that is there but empty is raised as an empty status and is not treated as a
        // missing one.
        row("empty room status", "RE|RN101|RS|", "raise RoomStatus(101, )");
        // The maid status goes out as the event, and what else the record carries follows in a
        // notice. RS and RN are not repeated there.
        QTest::newRow("a maid status with persons and user")
            << Described << QStringList{"recv RE|RN101|RS4|PU2|IDhk07|"}
            << QStringList{"raise RoomStatus(101, 4)", "notice room 101: PU=2 ID=hk07"};
        // The user alone is not worth a notice: ID shows up only together with something else the
        // record tells.
        QTest::newRow("a maid status with its user alone")
            << Described << QStringList{"recv RE|RN101|RS4|IDhk07|"} << QStringList{"raise RoomStatus(101, 4)"};
        // "R" is too short to hold an identifier and is skipped, and the fields after it are still
        // read.
        row("one letter is no field", "RE|RN101|R|RS1|", "raise RoomStatus(101, 1)");
        // The empty AS is passed on as an empty status; it is up to the receiver to take it as no
        // success.
        row("empty wake-up answer", "WA|AS|RN101|DA240316|TI070000|", "raise WakeupAnswered(101, " + wake + ", )");
        row("wake-up request", "WR|TI070000|RN101|DA240316|", "raise WakeupRequested(101, " + wake + ")");
        row("wake-up cancel", "WC|RN101|DA240316|TI070000|", "raise WakeupCancelled(101, " + wake + ")");
        row("wake-up answer", "WA|ASOK|RN101|DA240316|TI070000|", "raise WakeupAnswered(101, " + wake + ", OK)");
        // DA and TI are both there and both empty, and the event is raised without a time. This
        // holds for the cancel only; a request needs its moment.
        row("wake-up cancel without date and time: all of the room", "WC|RN101|DA|TI|", "raise WakeupCancelled(101, )");
        // Half a moment is an error and does not count as "all of the room", which would cancel
        // more than was asked for.
        row("wake-up cancel with a date alone", "WC|RN101|DA240316|TI|",
            "raise Dropped(no valid timestamp in DA \"240316\" TI \"\")");
        row("wake-up without time", "WR|RN101|DA240316|", "raise Dropped(no valid timestamp in DA \"240316\" TI \"\")");
    }
    void roomsAndWakeups() { checkScript(); }

    void operatorRecords_data()
    {
        scriptColumns();
        // The number in brackets is the count of waiting records after this one. They leave after
        // LinkStart, in the order they came.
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
        // Records are held as built and judged at the release, when the declaration is known. XL
        // is refused because it was not declared, and RE loses its DN. The two blanks in the
        // notice stand where the name and version of a missing LD would be.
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
        // A link without any LR is taken as one that accepts every type and field. One LR is
        // enough to make the declaration binding.
        QTest::newRow("nothing declared: all goes as built")
            << Undescribed << QStringList{"op XL|RN101|MI1|MTHello|", "op GI|RN101|GNAnna|GLEA|GSN|"}
            << QStringList{"send XL|RN101|MI1|MTHello|", "send GI|RN101|GNAnna|GLEA|GSN|"};
        // The LR names only CS, so DN is cut. RN stays regardless, since the record would mean
        // nothing without its room.
        QTest::newRow("undeclared fields left out, RN kept")
            << QStringList{"connect", "recv LR|RIRE|FLCS|", "recv LA|"} << QStringList{"op RE|RN101|DNY|CS2|"}
            << QStringList{"send RE|RN101|CS2|"};
        // With DN cut only the room would be left, and a record of RN alone says nothing; it is
        // refused instead of sent.
        QTest::newRow("none of its fields declared")
            << QStringList{"connect", "recv LR|RIRE|FLRNCS|", "recv LA|"} << QStringList{"op RE|RN101|DNY|"}
            << QStringList{"notice refused RE|RN101|DNY|: the interface declared none of its fields for RE"};
        // The guest's empty name is not a reason to drop GN. The G#1 at the end was not in the
        // command: the hotel gives the guest a number and adds it where it is declared.
        QTest::newRow("an empty value is sent as it is")
            << Described << QStringList{"op GI|RN101|GN|GLEA|GSN|"} << QStringList{"send GI|RN101|GN|GLEA|GSN|G#1|"};
        QTest::newRow("declared with an empty field list")
            << QStringList{"connect", "recv LR|RIRE|FL|", "recv LA|"} << QStringList{"op RE|RN101|DNY|"}
            << QStringList{"notice refused RE|RN101|DNY|: the interface declared none of its fields for RE"};
        // A type is exactly two characters before the first separator, so an empty record and
        // "XYZ" both fail.
        QTest::newRow("no record type") << Undescribed << QStringList{"op ", "op XYZ|RN1|"}
                                        << QStringList{"notice refused : it has no record type",
                                                       "notice refused XYZ|RN1|: it has no record type"};
    }
    void operatorRecords() { checkScript(); }

    void holdIsBounded()
    {
        LinkMachine machine;
        // Fills the hold exactly, with a different room in each record so that the order can be
        // checked at the release.
        for (int i = 1; i <= LinkMachine::MaxHeld; ++i)
            sendRecord(machine, QString("RE|RN%1|DNY|").arg(i));
        // When the hold is full the new record is refused, and the ones already waiting are kept.
        QCOMPARE(run(machine, {"op RE|RN0|DNN|"}),
                 QStringList{"notice refused RE|RN0|DNN|: 10000 records are already waiting for the link"});
        const QStringList released = run(machine, Undescribed);
        // The four lines ahead of the records are the LS, the LA, LinkStart and the notice of the
        // release, which is why index 3 is the notice and index 4 the first record.
        QCOMPARE(released.size(), 4 + LinkMachine::MaxHeld);
        QCOMPARE(released[3], "notice releasing 10000");
        QCOMPARE(released[4], "send RE|RN1|DNY|");
        QCOMPARE(released.last(), "send RE|RN10000|DNY|");
        QCOMPARE(machine.heldCount(), 0);
        // The hold is empty and the link up, so the record that was refused before now goes
        // straight out.
        QCOMPARE(run(machine, {"op RE|RN0|DNN|"}), QStringList{"send RE|RN0|DNN|"});
    }

    void declaration()
    {
        LinkMachine machine;
        // GI is declared twice with PS in between, and the first list ends in a single X that
        // makes no identifier. The checks below show that the later list replaces the first while
        // GI keeps its place ahead of PS.
        run(machine,
            {"connect", "recv LD|IFPBX|V#2.1|", "recv LR|RIGI|FLRNG#GNX|", "recv LR|RIPS|", "recv LR|RIGI|FLRNGN|"});
        // All of the description is in, but the link counts as up only with the closing LA.
        QVERIFY(!machine.isUp());
        run(machine, {"recv LA|"});
        QVERIFY(machine.isUp());
        const Declaration &declaration = machine.declaration();
        QCOMPARE(declaration.interfaceName, "PBX");
        QCOMPARE(declaration.version, "2.1");
        QCOMPARE(declaration.records().size(), 2);
        QCOMPARE(declaration.records()[0].type, "GI");
        QCOMPARE(declaration.records()[0].fieldIds, (QStringList{"RN", "GN"}));
        QCOMPARE(declaration.records()[1].type, "PS");
        QVERIFY(declaration.records()[1].fieldIds.isEmpty());
        // RN and GN of the later GI. The fields of the replaced list are no longer counted, and PS
        // adds none.
        QCOMPARE(declaration.fieldCount(), 2);
    }

    // What a link may declare is bounded; an LR beyond a bound is refused,
    // and the link goes on with what came before it.
    void declarationsAreBounded_data()
    {
        scriptColumns();
        // n field identifiers, all different where n allows.
        const auto ids = [](qsizetype n) {
            QString list;
            for (qsizetype i = 0; i < n; ++i) {
                // Counts in pairs of letters, as in AA, AB up to ZZ: index 27 gives BB. There are
                // 676 different pairs, after which the first letter starts over.
                list += QChar(char16_t(u'A' + i / 26 % 26));
                list += QChar(char16_t(u'A' + i % 26));
            }
            return list;
        };
        // n record types, AA onwards, each with the given identifiers.
        const auto types = [](qsizetype n, const QString &fields) {
            QStringList script;
            for (qsizetype i = 0; i < n; ++i)
                script.append(QString("recv LR|RI%1%2|FL%3|")
                                  .arg(QChar(char16_t(u'A' + i / 26)))
                                  .arg(QChar(char16_t(u'A' + i % 26)))
                                  .arg(fields));
            return script;
        };
        // The bounds are taken from the machine, so the rows move with them. Filling the link with
        // full types meets the total exactly only if that total is a multiple of the bound per
        // type.
        const qsizetype perType = LinkMachine::MaxFieldsPerType;
        const qsizetype fullTypes = LinkMachine::MaxDeclaredFields / perType;
        // A refused LR is told twice: as the event for a dropped record and as a notice. The link
        // goes on in both cases.
        const auto refusal = [](const QString &type, const QString &reason) {
            return QStringList{"raise Dropped(declaration of " + type + " refused: " + reason + ")",
                               "notice declaration of " + type + " refused: " + reason};
        };
        const QString tooManyIds
            = QString("%1 field identifiers, more than %2 for one record type").arg(perType + 1).arg(perType);
        QTest::newRow("as many fields as one type may have")
            << QStringList{"connect"} << QStringList{"recv LR|RIGI|FL" + ids(perType) + "|", "recv LA|"}
            << QStringList{LinkAlive, "notice declared  : GI", "raise LinkStart"};
        // The refused GI does not appear in the notice, and RE, declared before it, does.
        QTest::newRow("one field more") << QStringList{"connect", "recv LR|RIRE|FLRNCS|"}
                                        << QStringList{"recv LR|RIGI|FL" + ids(perType + 1) + "|", "recv LA|"}
                                        << refusal("GI", tooManyIds)
                + QStringList{LinkAlive, "notice declared  : RE", "raise LinkStart"};
        // An oversized list is refused as a whole and does not wipe the older one. The record sent
        // at the end still has the CS of the first LR, and DN is cut.
        QTest::newRow("a type declared again with too many keeps its fields")
            << QStringList{"connect", "recv LR|RIRE|FLCS|"}
            << QStringList{"recv LR|RIRE|FL" + ids(perType + 1) + "|", "recv LA|", "op RE|RN101|DNY|CS2|"}
            << refusal("RE", tooManyIds)
                + QStringList{LinkAlive, "notice declared  : RE", "raise LinkStart", "send RE|RN101|CS2|"};
        // ZY is the last type that fits. Declaring it again is no new type and passes although the
        // table is full.
        QTest::newRow("as many types as a link may have")
            << QStringList{"connect"} + types(LinkMachine::MaxRecordTypes - 1, "RN")
            << QStringList{"recv LR|RIZY|FLRN|", "recv LR|RIZY|FLRNGN|"} << QStringList{};
        // ZZ is one too many, while AA is already there and may be declared again, so only one
        // refusal is expected.
        QTest::newRow("one type more")
            << QStringList{"connect"} + types(LinkMachine::MaxRecordTypes, "RN")
            << QStringList{"recv LR|RIZZ|FLRN|", "recv LR|RIAA|FLRNGN|"}
            << refusal("ZZ", QString("more than %1 record types on one link").arg(LinkMachine::MaxRecordTypes));
        QTest::newRow("as many fields as a link may have")
            << QStringList{"connect"} + types(fullTypes - 1, ids(perType))
            << QStringList{"recv LR|RIGI|FL" + ids(perType) + "|"} << QStringList{};
        // The type itself would be allowed and its list is short; it is the sum over all types
        // that has no room for one more identifier.
        QTest::newRow("one field more on the link")
            << QStringList{"connect"} + types(fullTypes, ids(perType)) << QStringList{"recv LR|RIGI|FLRN|"}
            << refusal("GI", QString("more than %1 field identifiers on one link").arg(LinkMachine::MaxDeclaredFields));
        // AA shrinks from a full list to RN alone, which frees all but one of its fields. GI takes
        // exactly that many, so it fits only if the replaced list is subtracted.
        QTest::newRow("a type declared again gives back its fields")
            << QStringList{"connect"} + types(fullTypes, ids(perType))
            << QStringList{"recv LR|RIAA|FLRN|", "recv LR|RIGI|FL" + ids(perType - 1) + "|"} << QStringList{};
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
        // Records that belong to a resync are shown with the word "resync" in place of "send". DS
        // opens and DE closes every one of them.
        const QString ds = "resync DS|" + Stamp, de = "resync DE|" + Stamp;
        // Anna and Bo share room 101, Cleo is in 305. Bo's last argument marks a sharer and comes
        // out as GSY, the others as GSN. The hotel numbers them 1 to 3 in this order.
        const QStringList threeGuests = {"op " + *records::checkin("101", "Anna", "EA", false),
                                         "op " + *records::checkin("101", "Bo", "EA", true),
                                         "op " + *records::checkin("305", "Cleo", "DE", false)};
        // DS and DE go out even with nothing between them, so the interface learns that the hotel
        // is empty.
        QTest::newRow("no guests") << Described << QStringList{"recv DR|" + Stamp}
                                   << QStringList{ds, de, "notice resync sent, 0 guests"};
        QTest::newRow("one guest") << Described + QStringList{"op " + *records::checkin("101", "Anna", "EA", false)}
                                   << QStringList{"recv DR|"}
                                   << QStringList{ds, "resync GI|RN101|GNAnna|GLEA|GSN|G#1|SF|", de,
                                                  "notice resync sent, 1 guests"};
        // Only Anna leaves 101. Bo keeps G#2 rather than moving up, and the room still has a
        // guest, so no GO is sent for it.
        QTest::newRow("many guests, one left")
            << Described + threeGuests + QStringList{"op " + *records::checkout("101", false)} << QStringList{"resync"}
            << QStringList{ds, "resync GI|RN101|GNBo|GLEA|GSY|G#2|SF|", "resync GI|RN305|GNCleo|GLDE|GSN|G#3|SF|", de,
                           "notice resync sent, 2 guests"};
        // GL, GS and G# are cut because only GN was declared. RN and the SF that marks a resync
        // record stay in either case.
        QTest::newRow("declared fields only")
            << QStringList{"connect", "recv LR|RIGI|FLGN|", "recv LA|", "op GI|RN101|GNAnna|GLEA|GSN|"}
            << QStringList{"resync"}
            << QStringList{ds, "resync GI|RN101|GNAnna|SF|", de, "notice resync sent, 1 guests"};
        // All fields go out as they were given, but without G#: the hotel's number is added only
        // where the interface asked for it.
        QTest::newRow("nothing declared")
            << Undescribed + threeGuests << QStringList{"resync"} << QStringList{ds,
                                                                                 "resync GI|RN101|GNAnna|GLEA|GSN|SF|",
                                                                                 "resync GI|RN101|GNBo|GLEA|GSY|SF|",
                                                                                 "resync GI|RN305|GNCleo|GLDE|GSN|SF|",
                                                                                 de,
                                                                                 "notice resync sent, 3 guests"};
        // The guests cannot be told, so the DS and DE stand alone and the notice counts none.
        QTest::newRow("GI not declared") << QStringList{"connect", "recv LR|RIGO|", "recv LA|"}
                                         << QStringList{"recv DR|"}
                                         << QStringList{ds, de, "notice resync sent, 0 guests"};
        // One at a time: the one going out carries the whole hotel already.
        const QString anna = "op " + *records::checkin("101", "Anna", "EA", false);
        const QString stillGoing = "a database resync is still going out";
        // The second DR comes while the first is still in the output, and so does the operator's
        // request; one is dropped, the other refused. "handed" tells the machine that the resync
        // has left, and the next DR is served again.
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
        // "handed" does not come for a connection that is gone. Without the reset on a new one, no
        // resync could be started again.
        QTest::newRow("a new connection forgets the resync going out")
            << Described + QStringList{"recv DR|"} << QStringList{"gone", "connect", "recv LA|", "resync"}
            << QStringList{"notice gone, 0 held",         "send LS|" + Stamp, LinkAlive, "raise LinkStart", ds, de,
                           "notice resync sent, 0 guests"};
        // The RE may go out behind a resync that is still leaving. It is shown as an ordinary send
        // and so does not count towards it.
        QTest::newRow("records after a resync are no part of it")
            << Described + QStringList{anna} << QStringList{"resync", "op RE|RN101|DNY|"}
            << QStringList{ds, "resync GI|RN101|GNAnna|GLEA|GSN|G#1|SF|", de, "notice resync sent, 1 guests",
                           "send RE|RN101|DNY|"};
        // The hotel tells of its free rooms too: a GO with SF for each.
        QTest::newRow("a room left vacant")
            << Described + threeGuests + QStringList{"op " + *records::checkout("305", false)} << QStringList{"resync"}
            << QStringList{ds,
                           "resync GI|RN101|GNAnna|GLEA|GSN|G#1|SF|",
                           "resync GI|RN101|GNBo|GLEA|GSY|G#2|SF|",
                           "resync GO|RN305|SF|",
                           de,
                           "notice resync sent, 2 guests"};
        // Room 101 is named and occupied: it goes out once, as Anna's GI, and not as vacant too.
        // Ranges work for names with a letter in front, as A1-A2 shows.
        QTest::newRow("rooms the operator named, in the order of their numbers")
            << Described + QStringList{"rooms 99,A1-A2,101-102", anna} << QStringList{"resync"}
            << QStringList{ds,
                           "resync GI|RN101|GNAnna|GLEA|GSN|G#1|SF|",
                           "resync GO|RN99|SF|",
                           "resync GO|RNA1|SF|",
                           "resync GO|RNA2|SF|",
                           "resync GO|RN102|SF|",
                           de,
                           "notice resync sent, 1 guests"};
        // DR, DS and DE have a fixed format: they need no LR.
        QTest::newRow("a DR from an interface that declared none of DR, DS, DE")
            << QStringList{"connect", "recv LR|RIGI|FLRNGN|", "recv LR|RIGO|FLRN|", "recv LA|", "rooms 102", anna}
            << QStringList{"recv DR|"}
            << QStringList{ds, "resync GI|RN101|GNAnna|SF|", "resync GO|RN102|SF|", de, "notice resync sent, 1 guests"};
        // Room 102 is vacant and known, but a GO for it would not be understood. The guests still
        // go out.
        QTest::newRow("GO not declared: no vacant room")
            << QStringList{"connect", "recv LR|RIGI|FLRNGN|", "recv LA|", "rooms 102", anna} << QStringList{"resync"}
            << QStringList{ds, "resync GI|RN101|GNAnna|SF|", de, "notice resync sent, 1 guests"};
        // The three lists are a range that runs backwards, one of more than 10000 rooms, and a
        // name with the separator that would break up a record. Described takes GO, so a single
        // room kept from any of them would show up as a GO here.
        QTest::newRow("a bad list changes nothing")
            << Described + QStringList{"rooms 120-101", "rooms 1-10001", "rooms 1|2"} << QStringList{"resync"}
            << QStringList{ds, de, "notice resync sent, 0 guests"};
        QTest::newRow("operator's resync with the link down")
            << QStringList{"connect"} << QStringList{"resync"} << QStringList{"notice refused DR: the link is not up"};
    }
    void resync() { checkScript(); }

    // Point-of-sale: the inquiry (PR with PI) answered PL or PA, the posting
    // (PR with TA) answered PA as the hotel decides, or not at all without
    // an inquiry that returned its guest.
    void pointOfSale_data()
    {
        scriptColumns();
        // The fields every inquiry of these rows begins with. The answers give WS, SO and ID back,
        // so the till can tell which of its requests is meant.
        const QString inquiry = "recv PR|SO12|WSPOS8|IDcashier1|PMROOM|DA240315|TI063000|";
        const auto ask
            = [&](const QString &fields, int postingNo) { return inquiry + fields + QString("P#%1|").arg(postingNo); };
        // A posting has no SO or ID here, and its answers show neither: only what the request
        // carried is echoed.
        const auto post = [](const QString &fields, int postingNo) {
            return "recv PR|WSPOS8|PMROOM|DA240315|TI063000|" + fields + QString("P#%1|").arg(postingNo);
        };
        // All rows start from the same link and the same guests: Ann (G#1) and Ben (G#2) in 214,
        // leaving on the 16th, and Cy (G#3) in 305, leaving on the 15th, which is today.
        const auto row = [](const char *name, const QStringList &script, const QStringList &expected) {
            QTest::newRow(name) << PointOfSale << script << expected;
        };
        // PL has no list structure of its own: RN, G#, GN and GD are repeated for each guest, and
        // an RN begins the next one.
        row("an inquiry by room lists its guests", {ask("PI214|", 1)},
            {"notice inquiry POS8 \"214\": 2 listed, OK",
             "send PL|P#1|WSPOS8|SO12|IDcashier1|RN214|G#1|GNGuest, Ann|GD240316|RN214|G#2|GNGuest, Ben|GD240316|"});
        row("an inquiry by the start of a name, ignoring case", {ask("PIguest|", 1), ask("PIBERG|", 2)},
            {"notice inquiry POS8 \"guest\": 2 listed, OK",
             "send PL|P#1|WSPOS8|SO12|IDcashier1|RN214|G#1|GNGuest, Ann|GD240316|RN214|G#2|GNGuest, Ben|GD240316|",
             "notice inquiry POS8 \"BERG\": 1 listed, OK",
             "send PL|P#2|WSPOS8|SO12|IDcashier1|RN305|G#3|GNBerg, Cy|GD240315|"});
        row("MX: at most that many", {ask("PIGuest|MX1|", 1)},
            {"notice inquiry POS8 \"Guest\": 1 listed, OK",
             "send PL|P#1|WSPOS8|SO12|IDcashier1|RN214|G#1|GNGuest, Ann|GD240316|"});
        // Names are stored as "Guest, Ann", and the text must match from the beginning. A failed
        // inquiry is answered with PA, not with an empty PL, and gives the inquired text back in
        // RN.
        row("near-miss: an inquiry by a part inside a name finds nobody", {ask("PIAnn|", 1)},
            {"notice inquiry POS8 \"Ann\": 0 listed, NG no guest matches",
             "send PA|P#1|WSPOS8|SO12|IDcashier1|ASNG|RNAnn|CTno guest matches|DA240315|TI063000|"});
        row("a key card the hotel does not know", {ask("$2123456789|", 1)},
            {"notice inquiry POS8 \"123456789\": 0 listed, NG key card not known to the hotel",
             "send PA|P#1|WSPOS8|SO12|IDcashier1|ASNG|RN|CTkey card not known to the hotel|DA240315|TI063000|"});
        // MX is one digit from 1 to 9. "12" is refused rather than cut to 1 or taken as no limit.
        row("an inquiry that cannot be read: MX past one digit", {ask("PI214|MX12|", 1)},
            {"notice inquiry POS8 \"214\": 0 listed, UR MX is not 1 to 9",
             "send PA|P#1|WSPOS8|SO12|IDcashier1|ASUR|RN214|CTMX is not 1 to 9|DA240315|TI063000|"});
        // A PS without P# gets no answer, but this inquiry does: UR with an empty P#, as the till
        // is waiting for a list.
        row("an inquiry without P#", {inquiry + "PI214|"},
            {"notice inquiry POS8 \"214\": 0 listed, UR P# is missing",
             "send PA|P#|WSPOS8|SO12|IDcashier1|ASUR|RN214|CTP# is missing|DA240315|TI063000|"});
        // The parts must add up to TA: S1 is 2000, D1 is -200 and T1 is 1180, together 2980. The
        // identifier is two characters, so "S12000" is S1 with 2000.
        row("a posting after its inquiry, booked",
            {ask("PI214|", 1), post("RN214|G#2|GNGuest, Ben|TA2980|S12000|D1-200|T11180|", 2)},
            {"notice inquiry POS8 \"214\": 2 listed, OK",
             "send PL|P#1|WSPOS8|SO12|IDcashier1|RN214|G#1|GNGuest, Ann|GD240316|RN214|G#2|GNGuest, Ben|GD240316|",
             "notice posting POS8 RN214 G#2 ROOM 2980: OK",
             "send PA|P#2|WSPOS8|ASOK|RN214|G#2|GNGuest, Ben|DA240315|TI063000|"});
        // The guest exists and the posting can be read, but no inquiry on this link returned the
        // guest. It is noted and left without an answer, and nothing is booked.
        row("a posting no inquiry returned is not answered", {post("RN214|G#2|TA2980|", 2)},
            {"notice posting POS8 RN214 G#2 ROOM 2980: ignored no inquiry returned this guest"});
        // The inquiry did return this guest, so the posting is judged and answered. It gets NG
        // because the guest is no longer in the hotel.
        row("near-miss: a posting for a guest who left after the inquiry",
            {ask("PIBerg|", 1), "op GO|RN305|GSN|", post("RN305|G#3|TA500|", 2)},
            {"notice inquiry POS8 \"Berg\": 1 listed, OK",
             "send PL|P#1|WSPOS8|SO12|IDcashier1|RN305|G#3|GNBerg, Cy|GD240315|", "send GO|RN305|GSN|G#3|",
             "notice posting POS8 RN305 G#3 ROOM 500: NG guest not found",
             "send PA|P#2|WSPOS8|ASNG|RN305|G#3|CTguest not found|DA240315|TI063000|"});
        // "T1180" is T1 with 180, not 1180, so the parts give 2000 + 180 = 2180 against a TA of
        // 2980.
        row("subtotals that do not add up to TA", {ask("PI214|", 1), post("RN214|G#1|TA2980|S12000|T1180|", 2)},
            {"notice inquiry POS8 \"214\": 2 listed, OK",
             "send PL|P#1|WSPOS8|SO12|IDcashier1|RN214|G#1|GNGuest, Ann|GD240316|RN214|G#2|GNGuest, Ben|GD240316|",
             "notice posting POS8 RN214 G#1 ROOM 2980: DM the parts add up to 2180",
             "send PA|P#2|WSPOS8|ASDM|RN214|G#1|GNGuest, Ann|CTthe parts add up to 2180|DA240315|TI063000|"});
        // The forced status is used up by the first posting; the second one, the same but for its
        // number, is decided by the hotel.
        row("answer postings applies to posting requests",
            {ask("PI214|", 1), "answer postings NP 1", post("RN214|G#1|TA100|", 2), post("RN214|G#1|TA100|", 3)},
            {"notice inquiry POS8 \"214\": 2 listed, OK",
             "send PL|P#1|WSPOS8|SO12|IDcashier1|RN214|G#1|GNGuest, Ann|GD240316|RN214|G#2|GNGuest, Ben|GD240316|",
             "notice posting POS8 RN214 G#1 ROOM 100: NP answer set by the operator",
             "send PA|P#2|WSPOS8|ASNP|RN214|G#1|GNGuest, Ann|CTanswer set by the operator|DA240315|TI063000|",
             "notice posting POS8 RN214 G#1 ROOM 100: OK",
             "send PA|P#3|WSPOS8|ASOK|RN214|G#1|GNGuest, Ann|DA240315|TI063000|"});
        row("answer postings CO: the credit limit, which the hotel never answers itself",
            {ask("PIBerg|", 1), "answer postings CO 1", post("RN305|G#3|TA100|", 2)},
            {"notice inquiry POS8 \"Berg\": 1 listed, OK",
             "send PL|P#1|WSPOS8|SO12|IDcashier1|RN305|G#3|GNBerg, Cy|GD240315|",
             "notice posting POS8 RN305 G#3 ROOM 100: CO answer set by the operator",
             "send PA|P#2|WSPOS8|ASCO|RN305|G#3|GNBerg, Cy|CTanswer set by the operator|DA240315|TI063000|"});
        // Only a charge to the room needs a guest. For cash there is no RN, no G# and no inquiry,
        // and the answer is OK with an empty RN.
        row("a payment in cash needs no inquiry and books on no folio",
            {"recv PR|WSBAR1|PMCASH|TA450|DA240315|TI063000|P#7|"},
            {"notice posting BAR1 RN G# CASH 450: OK", "send PA|P#7|WSBAR1|ASOK|RN|DA240315|TI063000|"});
        // The amount that could not be read is shown as 0 in the notice, while the reason and the
        // UR tell the truth of it. An unread request is answered without the guest's name.
        row("a posting whose TA does not read", {ask("PI214|", 1), post("RN214|G#1|TA29.80|", 2)},
            {"notice inquiry POS8 \"214\": 2 listed, OK",
             "send PL|P#1|WSPOS8|SO12|IDcashier1|RN214|G#1|GNGuest, Ann|GD240316|RN214|G#2|GNGuest, Ben|GD240316|",
             "notice posting POS8 RN214 G#1 ROOM 0: UR invalid amount",
             "send PA|P#2|WSPOS8|ASUR|RN214|G#1|CTinvalid amount|DA240315|TI063000|"});
        // There was no inquiry here, and yet the answer is UR and not silence: a request that
        // cannot be read is refused before the guest is looked up.
        row("a posting whose G# does not read", {post("RN214|G#x1|TA100|", 2)},
            {"notice posting POS8 RN214 G#x1 ROOM 100: UR invalid G#",
             "send PA|P#2|WSPOS8|ASUR|RN214|G#x1|CTinvalid G#|DA240315|TI063000|"});
        // The XC at the end is the proof: it gives a balance of 0 and is accepted, so the 100 of
        // the unanswered posting did not get onto the folio. The till got no OK and may not count
        // on the charge.
        row("answer none: a posting request neither answered nor booked",
            {ask("PIBerg|", 1), "answer none", post("RN305|G#3|TA100|", 2), "answer normal",
             "recv XC|RN305|G#3|BA0|DA240315|TI063000|"},
            {"notice inquiry POS8 \"Berg\": 1 listed, OK",
             "send PL|P#1|WSPOS8|SO12|IDcashier1|RN305|G#3|GNBerg, Cy|GD240315|",
             "notice posting POS8 RN305 G#3 ROOM 100: OK not answered (answer none)",
             "notice checkout RN305 G#3 0: OK check-out started",
             "send XC|RN305|G#3|ASOK|CTcheck-out started|DA240315|TI063000|", "send GO|RN305|GSN|G#3|",
             "share GO|RN305|GSN|"});
        // The number is too large to hold but is echoed in full in the PA. The amount shows as 0
        // although TA was well formed, because the request as a whole was refused.
        row("a P# past 32 bits", {"recv PR|WSPOS8|PMROOM|RN214|G#1|TA100|DA240315|TI063000|P#99999999999|"},
            {"notice posting POS8 RN214 G#1 ROOM 0: UR P# out of range",
             "send PA|P#99999999999|WSPOS8|ASUR|RN214|G#1|CTP# out of range|DA240315|TI063000|"});
        row("a room charge without RN", {post("G#1|TA100|", 2)},
            {"notice posting POS8 RN G#1 ROOM 100: UR RN is missing",
             "send PA|P#2|WSPOS8|ASUR|RN|G#1|CTRN is missing|DA240315|TI063000|"});
        // A room may have several guests, so the room alone does not say whose folio is meant.
        row("a room charge without G#", {post("RN214|TA100|", 2)},
            {"notice posting POS8 RN214 G# ROOM 100: UR G# is missing",
             "send PA|P#2|WSPOS8|ASUR|RN214|CTG# is missing|DA240315|TI063000|"});
        // The audit starts after the inquiry. The posting is turned down with NA although its
        // guest was returned, and the interface is not told of the audit because it did not
        // declare NS.
        row("the night audit", {ask("PI214|", 1), "audit start", post("RN214|G#1|TA100|", 2)},
            {"notice inquiry POS8 \"214\": 2 listed, OK",
             "send PL|P#1|WSPOS8|SO12|IDcashier1|RN214|G#1|GNGuest, Ann|GD240316|RN214|G#2|GNGuest, Ben|GD240316|",
             "notice refused NS|DA240315|TI063000|: the interface did not declare NS",
             "notice posting POS8 RN214 G#1 ROOM 100: NA night audit running",
             "send PA|P#2|WSPOS8|ASNA|RN214|G#1|CTnight audit running|DA240315|TI063000|"});
        row("no-post", {ask("PI214|", 1), "nopost 214 on", post("RN214|G#1|TA100|", 2)},
            {"notice inquiry POS8 \"214\": 2 listed, OK",
             "send PL|P#1|WSPOS8|SO12|IDcashier1|RN214|G#1|GNGuest, Ann|GD240316|RN214|G#2|GNGuest, Ben|GD240316|",
             "notice posting POS8 RN214 G#1 ROOM 100: NP guest takes no postings",
             "send PA|P#2|WSPOS8|ASNP|RN214|G#1|GNGuest, Ann|CTguest takes no postings|DA240315|TI063000|"});
    }
    void pointOfSale() { checkScript(); }

    // A PL lists the matches that fit one record whole.
    void inquiryListFitsOneRecord()
    {
        LinkMachine machine;
        QStringList guests;
        // Nine sharers with names of 300 characters, so each entry in the list takes a little more
        // than 300 characters and the nine together do not fit.
        for (int i = 0; i < 9; ++i)
            guests.append(QString("op GI|RN501|GN%1|GLEA|GSY|").arg(QString(300, QChar(u'a' + i))));
        run(machine, PointOfSale + guests);
        const QStringList sent = run(machine, {"recv PR|WSPOS8|PMROOM|PI501|DA240315|TI063000|P#1|"});
        QCOMPARE(sent.size(), 2);
        // Six of the nine are listed. The notice counts what was sent, not what matched.
        QCOMPARE(sent[0], "notice inquiry POS8 \"501\": 6 listed, OK");
        QVERIFY(sent[1].startsWith("send PL|"));
        // Counting the room finds whole entries; together with the length check it shows that
        // guests were left out and the record was not cut in the middle of one.
        QCOMPARE(sent[1].count("RN501|"), 6);
        // The 5 takes off the word "send " and its blank, which belong to the transcript and not
        // to the record.
        QVERIFY(sent[1].size() - 5 <= LinkMachine::MaxRecordCharacters);
    }

    // The guests inquiries returned are kept for postings up to their
    // bound, the oldest forgotten first.
    void inquiredGuestsAreBounded_data()
    {
        QTest::addColumn<int>("others");
        QTest::addColumn<QString>("answer");
        // Guest 305 is inquired first and the others after it. With one fewer than the bound, 305
        // is the last that still fits; with the full bound of others it has been pushed out.
        QTest::newRow("near-miss: the last one kept") << int(Conformance::InquiredGuestsKept) - 1 << "PA|P#2|WSPOS8|ASOK|";
        QTest::newRow("forgotten past the bound") << int(Conformance::InquiredGuestsKept) << "";
    }
    void inquiredGuestsAreBounded()
    {
        QFETCH(int, others);
        QFETCH(QString, answer);
        LinkMachine machine;
        run(machine, PointOfSale);
        // The guests are added to a copy of the hotel, which is then put back into the machine.
        // The link stays up meanwhile, and no GI goes out for them.
        Hotel hotel = machine.hotel();
        for (int i = 0; i < others; ++i)
            hotel.checkIn({QString("A%1").arg(i), "Guest", "EA", false, 100 + i, false, {}, {}, 0, {}});
        machine.restoreHotel(std::move(hotel));
        run(machine, {"recv PR|WSPOS8|PMROOM|PI305|DA240315|TI063000|P#1|"});
        // Each inquiry returns one new guest, A0, A1 and so on, and so moves 305 one place nearer
        // to being forgotten.
        for (int i = 0; i < others; ++i)
            run(machine, {QString("recv PR|WSPOS8|PMROOM|PIA%1|DA240315|TI063000|P#%2|").arg(i).arg(10 + i)});
        const QStringList sent = run(machine, {"recv PR|WSPOS8|PMROOM|RN305|G#3|TA100|DA240315|TI063000|P#2|"});
        // If 305 is still remembered there are two lines, the notice and the PA. If it has been
        // forgotten there is only the notice, as a posting without an inquiry is not answered.
        QCOMPARE(sent.size(), answer.isEmpty() ? 1 : 2);
        QCOMPARE(sent.last().startsWith("send " + answer), !answer.isEmpty());
    }

    // Remote check-out: XC answered with AS and CT; after OK the guest's GO.
    void remoteCheckout_data()
    {
        scriptColumns();
        const auto xc = [](const QString &fields) { return "recv XC|DA240315|TI063000|" + fields; };
        const auto row = [](const char *name, const QStringList &script, const QStringList &expected) {
            QTest::newRow(name) << PointOfSale << script << expected;
        };
        // Cy leaves today and owes nothing, so BA0 is right. The order matters to the interface:
        // first the answer to its XC, then the GO for the guest.
        row("OK on the departure day with the folio's balance, then GO", {xc("RN305|G#3|BA0|")},
            {"notice checkout RN305 G#3 0: OK check-out started",
             "send XC|RN305|G#3|ASOK|CTcheck-out started|DA240315|TI063000|", "send GO|RN305|GSN|G#3|",
             "share GO|RN305|GSN|"});
        // The reason names the hotel's own balance in whole units, 0.00, while BA is in
        // hundredths.
        row("near-miss: a wrong balance", {xc("RN305|G#3|BA1250|")},
            {"notice checkout RN305 G#3 1250: BM balance is 0.00",
             "send XC|RN305|G#3|ASBM|CTbalance is 0.00|DA240315|TI063000|"});
        // The inquiry and the posting put 1250 on the folio, and the BA must then be 1250. With
        // BA0, which is right in the row above, it would be refused.
        row("the balance of what was posted",
            {"recv PR|WSPOS8|PMROOM|PI305|DA240315|TI063000|P#1|",
             "recv PR|WSPOS8|PMROOM|RN305|G#3|TA1250|DA240315|TI063000|P#2|", xc("RN305|G#3|BA1250|")},
            {"notice inquiry POS8 \"305\": 1 listed, OK", "send PL|P#1|WSPOS8|RN305|G#3|GNBerg, Cy|GD240315|",
             "notice posting POS8 RN305 G#3 ROOM 1250: OK",
             "send PA|P#2|WSPOS8|ASOK|RN305|G#3|GNBerg, Cy|DA240315|TI063000|",
             "notice checkout RN305 G#3 1250: OK check-out started",
             "send XC|RN305|G#3|ASOK|CTcheck-out started|DA240315|TI063000|", "send GO|RN305|GSN|G#3|",
             "share GO|RN305|GSN|"});
        // Ann's departure is the 16th and the bench's date the 15th. The reason gives both in the
        // form of the record's own dates.
        row("near-miss: a day other than the departure day", {xc("RN214|G#1|BA0|")},
            {"notice checkout RN214 G#1 0: CD departure 240316 is not today 240315",
             "send XC|RN214|G#1|ASCD|CTdeparture 240316 is not today 240315|DA240315|TI063000|"});
        row("remote check-out off",
            {"remote-checkout off", xc("RN305|G#3|BA0|"), "remote-checkout on", xc("RN305|G#3|BA0|")},
            {"notice checkout RN305 G#3 0: NF remote check-out not enabled",
             "send XC|RN305|G#3|ASNF|CTremote check-out not enabled|DA240315|TI063000|",
             "notice checkout RN305 G#3 0: OK check-out started",
             "send XC|RN305|G#3|ASOK|CTcheck-out started|DA240315|TI063000|", "send GO|RN305|GSN|G#3|",
             "share GO|RN305|GSN|"});
        // The GC is refused because the interface did not declare it, but the hotel has taken the
        // setting: the XC is turned down for it.
        row("a guest who may only view the bill", {"guestdata 305 VRVB", xc("RN305|G#3|BA0|")},
            {"notice refused GC|RN305|VRVB|: the interface did not declare GC",
             "notice checkout RN305 G#3 0: FX guest may only view the bill",
             "send XC|RN305|G#3|ASFX|CTguest may only view the bill|DA240315|TI063000|"});
        row("near-miss: a G# that is not digits", {xc("RN305|G#x3|BA0|")},
            {"notice checkout RN305 G#x3 0: UR invalid G#",
             "send XC|RN305|G#x3|ASUR|CTinvalid G#|DA240315|TI063000|"});
        // G#3 exists, but in 305. Room and number must belong together, or a mistyped room would
        // check out someone else.
        row("a guest who is not in the room", {xc("RN214|G#3|BA0|")},
            {"notice checkout RN214 G#3 0: NG guest not found",
             "send XC|RN214|G#3|ASNG|CTguest not found|DA240315|TI063000|"});
        // The notice shows 0 for the missing balance, which happens to be right, and yet this is
        // UR: a missing BA is not taken as nothing owed.
        row("without BA", {xc("RN305|G#3|")},
            {"notice checkout RN305 G#3 0: UR BA is missing",
             "send XC|RN305|G#3|ASUR|CTBA is missing|DA240315|TI063000|"});
        row("a BA that does not read", {xc("RN305|G#3|BA1.00|")},
            {"notice checkout RN305 G#3 0: UR invalid balance",
             "send XC|RN305|G#3|ASUR|CTinvalid balance|DA240315|TI063000|"});
        // The interface was not told of an OK, so the guest must not leave. The same XC is
        // accepted once answers are back to normal, which shows that the guest was still there.
        row("answer none: no answer, the guest stays",
            {"answer none", xc("RN305|G#3|BA0|"), "answer normal", xc("RN305|G#3|BA0|")},
            {"notice checkout RN305 G#3 0: OK not answered (answer none): the guest stays",
             "notice checkout RN305 G#3 0: OK check-out started",
             "send XC|RN305|G#3|ASOK|CTcheck-out started|DA240315|TI063000|", "send GO|RN305|GSN|G#3|",
             "share GO|RN305|GSN|"});
        // The hotel checks the guest out at once, as the early "share" line shows, but the GO for
        // this link waits behind the delayed XC. Otherwise the interface would see the guest leave
        // before its request was answered.
        row("answer delay: the GO follows the answer", {"answer delay 5", xc("RN305|G#3|BA0|"), "tick 5"},
            {"notice checkout RN305 G#3 0: OK check-out started", "share GO|RN305|GSN|",
             "send XC|RN305|G#3|ASOK|CTcheck-out started|DA240315|TI063000|", "send GO|RN305|GSN|G#3|"});
    }
    void remoteCheckout() { checkScript(); }
    // Key services: the operator's requests go out as the encoder declared
    // them, each waits for its KA, and an OK keeps the keys it made.
    void keys_data()
    {
        actionsAndWarningsColumns();
        // An encoder that declares all the key records, with one guest in 101 who has fixed dates.
        // Each record type has its own field list, and the expected records below keep to it.
        const QStringList encoder = {
            "connect",
            "recv LD|IFDL|V#1.0|" + Stamp,
            "recv LR|RIGI|FLRNG#GNGLGSGAGD|",
            "recv LR|RIGO|FLRNG#|",
            "recv LR|RIKR|FLWSKCRNKTG#GNGAGDKOSIDATI|",
            "recv LR|RIKD|FLWSKCRNG#DATI|",
            "recv LR|RIKM|FLWSKCRNROG#GNGAGDDATI|",
            "recv LR|RIKA|FLWSKCASCTG#$2|",
            "recv LR|RIKZ|FLWSKCRNG#GDDTASCTDATI|",
            "recv LA|" + Stamp,
            "op GI|RN101|GNAnna|GLEA|GSN|GA240315|GD240318|",
        };
        // %1 stands for the key type KT: N for a new key, D for a duplicate. Encoder 1 and
        // workstation FD1 are used when the command names none.
        const QString kr = "send KR|WSFD1|KC1|RN101|KT%1|G#1|GNAnna|GA240315|GD240318|" + Stamp;
        const QString ok = "recv KA|WSFD1|KC1|ASOK|CTkey encoded|";
        const QString okNotice = "notice KA 1/FD1 to KR %1 101 G#1: OK key encoded";
        // One request goes out per key. Only the first may be KT N, because a new key cancels the
        // ones before it; three of them would leave one that works.
        QTest::newRow("count 3: the first KT N, the rest KT D")
            << encoder << QStringList{"key new 101 count 3"} << QStringList{}
            << QStringList{kr.arg("N"), kr.arg("D"), kr.arg("D")};
        QTest::newRow("near-miss: duplicates only, KT D each")
            << encoder << QStringList{"key new 101 count 2 duplicate"} << QStringList{}
            << QStringList{kr.arg("D"), kr.arg("D")};
        // KT O is for opening the room once, so the guest's number and dates are left out although
        // the encoder declared them.
        QTest::newRow("a one-shot key carries no G# nor stay")
            << encoder << QStringList{"key new 101 oneshot"} << QStringList{}
            << QStringList{"send KR|WSFD1|KC1|RN101|KTO|GNAnna|" + Stamp};
        // Two OKs in the setup give the room an N and a D. The new KT N is confirmed, and of the
        // three keys only the latest is left in the list.
        QTest::newRow("KA OK keeps each key; KT N cancels the room's earlier keys")
            << encoder + QStringList{"key new 101 count 2", ok, ok}
            << QStringList{"keys 101", "key new 101", ok, "keys 101"} << QStringList{}
            << QStringList{"keys 101: N#1 D#1", kr.arg("N"), okNotice.arg("N"), "keys 101: N#1"};
        // The BY answers the request for good: the tick at 60 s brings neither a second KR nor a
        // warning that a KA is missing.
        QTest::newRow("a negative KA keeps nothing and is not retried")
            << encoder
            << QStringList{"key new 101", "recv KA|WSFD1|KC1|ASBY|CTencoder busy|", "tick 0", "tick 60", "keys 101"}
            << QStringList{}
            << QStringList{kr.arg("N"), "notice KA 1/FD1 to KR N 101 G#1: BY encoder busy", "keys 101: none"};
        QTest::newRow("a KA that answers nothing")
            << encoder << QStringList{ok}
            << QStringList{"key-answer-unasked: no KR, KD or KM waits for a KA from "
                           "encoder 1, workstation FD1"}
            << QStringList{"notice KA 1/FD1 to - : OK key encoded"};
        // The KR went to encoder 1, the KA comes from 2. It is warned of as unasked, and since it
        // confirms nothing the room still has no key.
        QTest::newRow("near-miss: a KA for another encoder's request answers nothing")
            << encoder + QStringList{"key new 101"} << QStringList{"recv KA|WSFD1|KC2|ASOK|CTkey encoded|", "keys 101"}
            << QStringList{"key-answer-unasked: no KR, KD or KM waits for a KA from encoder 2, workstation FD1"}
            << QStringList{"notice KA 2/FD1 to - : OK key encoded", "keys 101: none"};
        // All the ticks together give one warning, although the last is far past the limit. The
        // request is still remembered after it, and the late OK is matched and keeps its key.
        QTest::newRow("no KA within 30 s, warned once; a late KA still answers it")
            << encoder + QStringList{"key new 101"}
            << QStringList{"tick 0.5", "tick 30.499", "tick 30.5", "tick 90", ok, "keys 101"}
            << QStringList{"key-answer-missing: no KA within 30 s of KR"}
            << QStringList{okNotice.arg("N"), "keys 101: N#1"};
        // Eleven commands of ten keys make 110 requests, ten more than may wait for a KA. Each
        // command sends one KT N and nine KT D.
        QStringList elevenRequests, elevenTimesTen;
        for (int i = 0; i < 11; ++i) {
            elevenRequests.append("key new 101 count 10");
            elevenTimesTen += QStringList{kr.arg("N")} + QStringList(9, kr.arg("D"));
        }
        // The ten oldest requests are given up, one warning for each. The tenth is marked as the
        // last that is shown, so that a flood does not fill the log.
        const QString forgotten = "key-answer-missing: no KA before 100 later key requests; KR is no longer awaited";
        QTest::newRow("past 100 waiting, the oldest is no longer awaited, and said so")
            << encoder << elevenRequests << QStringList(9, forgotten) + QStringList{forgotten + " [last shown]"}
            << elevenTimesTen;
        // A KA without WS is matched by its encoder alone and still confirms the key. The missing
        // fields are warned of, and their places in the notice stay empty.
        QTest::newRow("a KA without WS and CT: a field-format warning, and it answers the encoder's request")
            << encoder + QStringList{"key new 101"} << QStringList{"recv KA|KC1|ASOK|", "keys 101"}
            << QStringList{"field-format: KA without WS, CT"}
            << QStringList{"notice KA 1/ to KR N 101 G#1: OK ", "keys 101: N#1"};
        // "XX" uses up the request like any other answer, but only OK keeps a key.
        QTest::newRow("a KA whose AS is no status is shown, and keeps nothing")
            << encoder + QStringList{"key new 101"} << QStringList{"recv KA|WSFD1|KC1|ASXX|CTwhat|", "keys 101"}
            << QStringList{"field-format: AS \"XX\" is not an answer status"}
            << QStringList{"notice KA 1/FD1 to KR N 101 G#1: XX what", "keys 101: none"};
        // The keys are not dropped when the KD is sent but when the encoder confirms it, as they
        // would still open the door if it failed.
        QTest::newRow("KD: the room's keys go once the encoder says OK")
            << encoder + QStringList{"key new 101", ok} << QStringList{"key delete 101", ok, "keys 101"}
            << QStringList{}
            << QStringList{"send KD|WSFD1|KC1|RN101|G#1|" + Stamp, "notice KA 1/FD1 to KD 101 G#1: OK key encoded",
                           "keys 101: none"};
        // Two keys were made, but by the same encoder and workstation, so one KD covers both. It
        // follows the GO without a command from the operator.
        QTest::newRow("the guest who leaves takes its keys: one KD for the encoder and workstation that made them")
            << encoder + QStringList{"key new 101 count 2", ok, ok} << QStringList{"op GO|RN101|GSN|", ok, "keys 101"}
            << QStringList{}
            << QStringList{"send GO|RN101|G#1|", "send KD|WSFD1|KC1|RN101|G#1|",
                           "notice KA 1/FD1 to KD 101 G#1: OK key encoded", "keys 101: none"};
        QTest::newRow("near-miss: a guest without keys leaves without a KD")
            << encoder << QStringList{"op GO|RN101|GSN|"} << QStringList{} << QStringList{"send GO|RN101|G#1|"};
        // RN is the new room and RO the old one, and the new departure replaces the 18th. After
        // the OK both keys are listed under 205 and none under 101.
        QTest::newRow("KM: the keys move to the new room")
            << encoder + QStringList{"key new 101 count 2", ok, ok}
            << QStringList{"key change 101 to 205 departure 240320", ok, "keys 101", "keys 205"} << QStringList{}
            << QStringList{"send KM|WSFD1|KC1|RN205|RO101|G#1|GNAnna|GA240315|GD240320|" + Stamp,
                           "notice KA 1/FD1 to KM 205 G#1: OK key encoded", "keys 101: none", "keys 205: N#1 D#1"};
        // A KZ that the encoder sends is no answer to a key request, hence the dash. It shows what
        // is on the card, but does not put a key into the hotel's list for 305.
        QTest::newRow("KZ: the key the encoder read, shown only")
            << encoder
            << QStringList{"key read", "recv KZ|WSFD1|KC1|RN305|G#7001|GD250318|DT11:00|ASOK|CTread ok|", "keys 305"}
            << QStringList{}
            << QStringList{"send KZ|WSFD1|KC1|" + Stamp,
                           "notice KZ 1/FD1 to - 305 G#7001: OK read ok [GD250318 DT11:00]", "keys 305: none"};
        // A delete needs a known room and not a guest, so its refusal has a reason of its own. The
        // other two need the guest's data.
        QTest::newRow("refused: a room without a guest, a room the hotel does not know")
            << encoder << QStringList{"key new 999", "key delete 999", "key change 999 departure 240320"}
            << QStringList{}
            << QStringList{"refused: room 999 has no guest", "refused: room 999 is not known to the hotel",
                           "refused: room 999 has no guest"};
        QTest::newRow("refused: a departure before the arrival")
            << encoder << QStringList{"key change 101 departure 240301"} << QStringList{}
            << QStringList{"refused: the departure 240301 is before the arrival 240315"};
        // KO and SI come from the guest's own GI and are copied into the KR as they are, because
        // this encoder declared both.
        QTest::newRow("the guest's key options and suites go out where declared")
            << encoder + QStringList{"op GI|RN102|GNBo|GLEA|GSN|GA240315|GD240316|KO1 0 1|SI103;104|"}
            << QStringList{"key new 102"} << QStringList{}
            << QStringList{"send KR|WSFD1|KC1|RN102|KTN|G#2|GNBo|GA240315|GD240316|KO1 0 1|SI103;104|" + Stamp};
        // The guest has no dates of its own. The business day gives the arrival, 240315, and the
        // departure is set to the next day, 240316. The request is refused before it is sent, so
        // no KA is awaited.
        QTest::newRow("KR not declared: refused aloud")
            << QStringList{"business 2024-03-15", "connect", "recv LR|RIGI|FLRNG#GN|", "recv LA|",
                           "op GI|RN101|GNAnna|GLEA|GSN|"}
            << QStringList{"key new 101"} << QStringList{}
            << QStringList{"notice refused KR|WSFD1|KC1|RN101|KTN|G#1|GNAnna|GA240315|GD240316|" + Stamp
                           + ": the interface did not declare KR"};
    }
    void keys() { checkActionsAndWarnings(); }

    // Locators: the interface sets, clears and asks; the hotel keeps one
    // per guest until its LT and answers LP.
    void locators_data()
    {
        actionsAndWarningsColumns();
        QStringList frontDesk = Guesthouse;
        // Puts each LR in front of the closing LA. Behind it they would be dropped as a
        // description of a link that is already up.
        for (const char *lr :
             {"recv LR|RILO|FLG#RNCTLTDATI|", "recv LR|RILF|FLG#RNDATI|", "recv LR|RILP|FLG#ASCTLTRNDATI|"})
            frontDesk.insert(frontDesk.indexOf("recv LA|"), lr);
        // A locator for guest 1, set at 06:30 and valid until 16:00 of the same day.
        const QString lo = "recv LO|G#1|RN101|CTPool bar|DA240315|TI063000|LT1600|";
        QTest::newRow("LO, then LP: OK with the place and its expiry")
            << frontDesk << QStringList{lo, "recv LP|G#1|"} << QStringList{}
            << QStringList{"notice LO 101 G#1: OK Pool bar until 1600",
                           "send LP|G#1|ASOK|CTPool bar|LT1600|RN101|" + Stamp,
                           "notice LP 101 G#1: OK Pool bar until 1600"};
        QTest::newRow("LF, then LP: NM") << frontDesk + QStringList{lo} << QStringList{"recv LF|G#1|", "recv LP|G#1|"}
                                         << QStringList{}
                                         << QStringList{"notice LF 101 G#1: OK Pool bar",
                                                        "send LP|G#1|ASNM|CTno locator|RN101|" + Stamp,
                                                        "notice LP 101 G#1: NM no locator"};
        // Nobody has G#99, so the answer has no room to give. NG, no such guest, is kept apart
        // from NM, a guest without a locator.
        QTest::newRow("an LP for nobody: NG")
            << frontDesk << QStringList{"recv LP|G#99|"} << QStringList{}
            << QStringList{"send LP|G#99|ASNG|CTguest not found|" + Stamp, "notice LP  G#99: NG guest not found"};
        // The second guest of 101 has no locator although the room's other guest may have: it is
        // kept by G#, and the RN in the answer is looked up from that.
        QTest::newRow("near-miss: a guest without a locator: NM")
            << frontDesk << QStringList{"recv LP|G#2|"} << QStringList{}
            << QStringList{"send LP|G#2|ASNM|CTno locator|RN101|" + Stamp, "notice LP 101 G#2: NM no locator"};
        // The second LO has no RN, and the notice still names 101, found by G#. Spa replaces Pool
        // bar along with its expiry.
        QTest::newRow("one locator per guest: the latest holds")
            << frontDesk + QStringList{lo} << QStringList{"recv LO|G#1|CTSpa|TI063000|LT1700|", "recv LP|G#1|"}
            << QStringList{}
            << QStringList{"notice LO 101 G#1: OK Spa until 1700", "send LP|G#1|ASOK|CTSpa|LT1700|RN101|" + Stamp,
                           "notice LP 101 G#1: OK Spa until 1700"};
        // The clock starts at 06:30:00, so 899 s is 06:44:59 and 900 s is 06:45:00. The locator is
        // gone at its LT and not a second or a minute later.
        QTest::newRow("past its LT a locator is gone")
            << frontDesk + QStringList{"recv LO|G#1|CTGym|TI063000|LT0645|"}
            << QStringList{"at 899", "recv LP|G#1|", "at 900", "recv LP|G#1|"} << QStringList{}
            << QStringList{
                   "send LP|G#1|ASOK|CTGym|LT0645|RN101|DA240315|TI064459|", "notice LP 101 G#1: OK Gym until 0645",
                   "send LP|G#1|ASNM|CTno locator|RN101|DA240315|TI064500|", "notice LP 101 G#1: NM no locator"};
        // 06:00 has passed when the LO comes at 06:30, so it is taken as six o'clock of the next
        // day. Read as today's, the locator would be gone at once; at 07:30 it is still there.
        QTest::newRow("an LT before now is tomorrow's")
            << frontDesk + QStringList{"recv LO|G#1|CTBar|TI063000|LT0600|"} << QStringList{"at 3600", "recv LP|G#1|"}
            << QStringList{}
            << QStringList{"send LP|G#1|ASOK|CTBar|LT0600|RN101|DA240315|TI073000|",
                           "notice LP 101 G#1: OK Bar until 0600"};
        // Two faults are told in one warning. An LO asks for no answer, so the notice with UR is
        // all that comes of it.
        QTest::newRow("LO without G#, LT of six digits: not taken, a field-format warning")
            << frontDesk << QStringList{"recv LO|RN214|CTPool bar|TI140000|LT160000|"}
            << QStringList{"field-format: LO without G#; LT \"160000\" is not a time HHMM"}
            << QStringList{"notice LO 214 G#: UR LO without G#; LT \"160000\" is not a time HHMM"};
        // An LP does want an answer, and gets UR with an empty G#. The RN it carried is not used
        // to guess at the guest, as a room may have more than one.
        QTest::newRow("LP without G#: answered UR")
            << frontDesk << QStringList{"recv LP|RN101|"} << QStringList{"field-format: LP without G#"}
            << QStringList{"send LP|G#|ASUR|CTLP without G#|RN101|" + Stamp, "notice LP 101 G#: UR LP without G#"};
        // "abc" turned into a number could end up as 0 and be reported as a guest not found. The
        // form is checked first, and an empty G# is treated in the same way.
        QTest::newRow("LP and LO with a G# that is not digits: UR, not a guest not found")
            << frontDesk << QStringList{"recv LP|G#abc|", "recv LO|G#|CTSpa|TI063000|LT1700|"}
            << QStringList{"field-format: G# \"abc\" is not digits", "field-format: G# \"\" is not digits"}
            << QStringList{"send LP|G#abc|ASUR|CTG# \"abc\" is not digits|" + Stamp,
                           "notice LP  G#abc: UR G# \"abc\" is not digits", "notice LO  G#: UR G# \"\" is not digits"};
        // A locator set by the operator by room serves an LP by guest number just as one sent by
        // the interface. The clear ends it in silence, and the next LP says NM.
        QTest::newRow("the operator's locator, answered to LP; and its end")
            << frontDesk << QStringList{"locator 101 Lobby 1800", "recv LP|G#1|", "locator 101 clear", "recv LP|G#1|"}
            << QStringList{}
            << QStringList{"send LP|G#1|ASOK|CTLobby|LT1800|RN101|" + Stamp, "notice LP 101 G#1: OK Lobby until 1800",
                           "send LP|G#1|ASNM|CTno locator|RN101|" + Stamp, "notice LP 101 G#1: NM no locator"};
        QTest::newRow("refused: a room without a guest, a guest without a locator")
            << frontDesk << QStringList{"locator 999 Lobby", "locator 101 clear"} << QStringList{}
            << QStringList{"refused: room 999 has no guest", "refused: the guest in room 101 has no locator"};
        // The interface asked with a record it had not declared. It is warned of, and the answer
        // cannot be sent for the same reason, but the notice still tells what the answer would
        // have been.
        QTest::newRow("LP not declared: refused aloud")
            << guesthouseWith("XB", "RNASBA") + QStringList{lo} << QStringList{"recv LP|G#1|"}
            << QStringList{"record-undeclared: LP was not declared in an LR"}
            << QStringList{"notice refused LP|G#1|ASOK|CTPool bar|LT1600|RN101|" + Stamp
                               + ": the interface did not declare LP",
                           "notice LP 101 G#1: OK Pool bar until 1600"};
    }
    void locators() { checkActionsAndWarnings(); }

    // An LD with request bits (RT) gets an LC after the interface's closing
    // LA and before ours, carrying exactly what the bits ask for and PH.
    void linkConfiguration_data()
    {
        scriptColumns();
        // Hotel H7 with three payment methods and three version numbers. The rows expect the
        // versions in A1, A2 and A3 in this order.
        const QStringList configured{"configure H7 ROOM,CASH,CARD 6.40,8.2.1,3.0", "connect"};
        const QStringList up{LinkAlive, "notice declared PBX 3.1: GI", "raise LinkStart"};
        const auto asked = [](const QString &rt) {
            return QStringList{"recv LD|IFPBX|V#3.1|" + rt + Stamp, "recv LR|RIGI|FLRNG#GNGLGS|", "recv LA|" + Stamp};
        };
        // 21 is 16 + 4 + 1, which asks for RP, A1 and A2. PH is not asked for by a bit and goes
        // into every LC. The LC stands before the LA in the list, so the interface has its
        // configuration when the link starts.
        QTest::newRow("RT21: RP, A1, A2 and PH")
            << configured << asked("RT21|")
            << QStringList{"send LC|RPROOM,CASH,CARD|A16.40|A28.2.1|PHH7|",
                           "notice configured LC|RPROOM,CASH,CARD|A16.40|A28.2.1|PHH7|"}
                + up;
        // 183 is 128 + 32 + 16 + 4 + 2 + 1. The LC has five fields besides PH for these six bits,
        // and a bit without a meaning adds nothing.
        QTest::newRow("RT183: every field, the unused bits ask for nothing")
            << configured << asked("RT183|")
            << QStringList{"send LC|RPROOM,CASH,CARD|A16.40|A28.2.1|A33.0|A060;10|PHH7|",
                           "notice configured LC|RPROOM,CASH,CARD|A16.40|A28.2.1|A33.0|A060;10|PHH7|"}
                + up;
        QTest::newRow("RT32: A3 alone, and PH")
            << configured << asked("RT32|")
            << QStringList{"send LC|A33.0|PHH7|", "notice configured LC|A33.0|PHH7|"} + up;
        QTest::newRow("RT0: PH alone") << configured << asked("RT0|")
                                       << QStringList{"send LC|PHH7|", "notice configured LC|PHH7|"} + up;
        // An RT that is not a number counts as no bits set, but as an RT all the same: the LC goes
        // out with PH, while an LD without RT gets none.
        QTest::newRow("near-miss: RT that does not read gets PH alone")
            << configured << asked("RTabc|") << QStringList{"send LC|PHH7|", "notice configured LC|PHH7|"} + up;
        QTest::newRow("no RT: no LC") << configured << asked("") << up;
        // Without a configure command the LC holds ROOM,CASH and hotel 1, which is what the
        // authentication rows expect as well.
        QTest::newRow("the defaults: ROOM,CASH and hotel 1")
            << QStringList{"connect"} << QStringList{"recv LD|IFPBX|V#3.1|RT1|", "recv LA|"}
            << QStringList{"send LC|RPROOM,CASH|PH1|", "notice configured LC|RPROOM,CASH|PH1|", LinkAlive,
                           "notice declared PBX 3.1: ", "raise LinkStart"};
        // The closing LS takes the same path as an LA, so the LC is not lost on interfaces that
        // end their description that way.
        QTest::newRow("an LS that ends the description gets the LC too")
            << configured << QStringList{"recv LD|IFPBX|V#3.1|RT1|", "recv LR|RIGI|FLRNG#GNGLGS|", "recv LS|"}
            << QStringList{"send LC|RPROOM,CASH,CARD|PHH7|", "notice configured LC|RPROOM,CASH,CARD|PHH7|"} + up;
        // The RT came on the first connection only. The second opens with a bare LA, and an LC
        // there would answer a question that was not asked.
        QTest::newRow("a new connection forgets the RT of the one before")
            << configured + QStringList{"recv LD|IFPBX|V#3.1|RT1|"} << QStringList{"connect", "recv LA|"}
            << QStringList{"notice connection replaced", "send LS|" + Stamp, LinkAlive, "raise LinkStart"};
        // The setup's hotel name contains the separator, and the script's list has an empty
        // method. Both commands are refused whole: even the hotel H7 of the second is not kept,
        // and the defaults go out.
        QTest::newRow("a configuration that cannot go into an LC changes nothing")
            << QStringList{"configure A|B ROOM 1"}
            << QStringList{"configure H7 ROOM,,CASH 1", "connect", "recv LD|IFPBX|V#3.1|RT1|", "recv LA|"}
            << QStringList{"refused: a payment method is empty",
                           "send LS|" + Stamp,
                           "send LC|RPROOM,CASH|PH1|",
                           "notice configured LC|RPROOM,CASH|PH1|",
                           LinkAlive,
                           "notice declared PBX 3.1: ",
                           "raise LinkStart"};
    }
    void linkConfiguration() { checkScript(); }

    // What the rules say of an RT and a VA whose fields do not read.
    void unreadableFieldsAreWarned_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("RT not digits") << QStringList{"connect", "recv LD|IFPBX|V#3.1|RT1x|", "recv LR|RIGI|FLRN|",
                                                      "recv LA|"}
                                       << QStringList{"field-format: RT \"1x\" is not 1 to 4 digits"};
        // 10000 is a number, but five digits are one too many for the field, so the warning is the
        // same as for letters.
        QTest::newRow("RT of five digits")
            << QStringList{"connect", "recv LD|IFPBX|V#3.1|RT10000|", "recv LR|RIGI|FLRN|", "recv LA|"}
            << QStringList{"field-format: RT \"10000\" is not 1 to 4 digits"};
        // A complete VA gives no warning, which shows that those in the rows below come from what
        // was changed and not from the record as such.
        QTest::newRow("a VA as the standard gives it")
            << QStringList{"connect", "recv LD|IFPBX|V#3.1|", "recv LR|RIVA|FLENASCTRNESEPG#GP|", "recv LA|",
                           "recv VA|EN4520|ASOK|CTassigned|RN520|ES1|EP1|G#7100|GP3861|"}
            << QStringList{};
        // Four fields are missing and named in one warning, in a fixed list, not in four separate
        // ones.
        QTest::newRow("near-miss: a VA without CT, ES, EP and G#")
            << QStringList{"connect", "recv LD|IFPBX|V#3.1|", "recv LR|RIVA|FLENASCTRNESEPG#GP|", "recv LA|",
                           "recv VA|EN4520|ASOK|RN520|"}
            << QStringList{"field-format: VA without CT, ES, EP, G#"};
        // Both faults are about values, and the fields are all there. They are joined with a
        // semicolon in the order G#, GP.
        QTest::newRow("a VA whose G# and GP do not read")
            << QStringList{"connect", "recv LD|IFPBX|V#3.1|", "recv LR|RIVA|FLENASCTRNESEPG#GP|", "recv LA|",
                           "recv VA|EN4520|ASOK|CTx|RN520|ES1|EP1|G#71a|GP1234567|"}
            << QStringList{"field-format: G# \"71a\" is not digits; GP \"1234567\" is longer than 6 characters"};
        // The VA itself is complete; it is warned of only because the LRs of this link name GI and
        // nothing else.
        QTest::newRow("a VA needs an LR") << QStringList{"connect", "recv LD|IFPBX|V#3.1|", "recv LR|RIGI|FLRNG#|",
                                                         "recv LA|", "recv VA|EN4520|ASOK|CTx|RN520|ES1|EP1|G#7|"}
                                          << QStringList{"record-undeclared: VA was not declared in an LR"};
    }
    void unreadableFieldsAreWarned()
    {
        QFETCH(QStringList, script);
        QFETCH(QStringList, expected);
        LinkMachine machine;
        // Only the warnings are compared here, as the handshake of each script would otherwise
        // have to be listed in every row.
        QCOMPARE(run(machine, script, Shown::Warnings), expected);
    }

    void receivedInCodePage()
    {
        // The machine is given its codec when it is made and uses it to turn the bytes of a record
        // into text.
        LinkMachine machine(*WireCodec::forName("CP850"));
        run(machine, Undescribed);
        // 0x81 is u with diaeresis in code page 850.
        const Actions actions = machine.received(QByteArray("\x02RE|RNM\x81hle|RS1|\x03"), Start);
        // The record is handed over as raw bytes with its STX and ETX, past the script's text
        // commands, so that the byte 0x81 reaches the decoder. Read as Latin-1 or UTF-8 it would
        // not become the letter expected below.
        QCOMPARE(actions.size(), 1u);
        QCOMPARE(show(actions[0]), QString("raise RoomStatus(Mühle, 1)"));
    }
};

// The scripts set the clock themselves and the machine is called directly, so no event loop and no
// application object is needed. The moc output follows because the test class is declared in this
// source file.
QTEST_APPLESS_MAIN(TestMachine)
#include "tst_machine.moc"

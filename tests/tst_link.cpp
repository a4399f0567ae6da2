#include "testpeer.h"

#include <vantrel/vantrel2.h>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>

#include <functional>
#include <memory>

using vantrel::LinkError;
using vantrel::VANTREL2;

using Call = std::function<void(VANTREL2 &)>;
// Makes Call known to Qt's type system, so that a data column can hold one and QFETCH can read it
// back by type.
Q_DECLARE_METATYPE(Call)

// The control on a free port with a test peer that has opened the link.
struct Link
{
    // Declared before the peer and so destroyed after it: when a test ends, the peer goes away
    // first and the control last.
    VANTREL2 control;
    TestPeer peer;
    // Zero until open sets it. Tests use it afterwards to show whether the control still listens
    // there, or to start it again on the same port.
    quint16 port = 0;
    QStringList messages; // what init showed the operator

    // The hook captures this object's address, so a Link has to stay where it was built.
    // Collecting the text lets a test check the one init failure that is shown to the operator
    // instead of thrown.
    Link()
    {
        control.setMessageHook([this](const QString &text) { messages.append(text); });
    }

    // Listens, connects the peer and waits for the answer to its link start,
    // so that the control has certainly accepted the peer.
    bool open()
    {
        port = freePort();
        // init comes before the peer connects because nothing listens on the port until then. It
        // throws LinkError if listening fails, which ends the test.
        control.init(QString::number(port));
        return peer.openLink(port);
    }

    // Records that arrive up to the fixed room-change record sent after them:
    // shows what a call sent, and that it sent nothing else.
    QStringList recordsUpToMarker()
    {
        // The marker turns "nothing else was sent" into something that can be waited for: records
        // leave in the order of the calls, so what the tested call sent stands in front of it. No
        // fixed delay is needed to show that a call sent nothing.
        control.guestchange();
        // On a timeout the result is one placeholder text that equals no expected record. A row
        // that expects an empty list therefore fails too, instead of passing because nothing came.
        if (!QTest::qWaitFor(
                [&] { return peer.records().contains(QStringLiteral("GC|RN102|GNDr. Quendal|RO101|GSN|G#12345|")); }))
            return {QStringLiteral("<marker never arrived>")};
        QStringList records = peer.records();
        // Drops the marker itself, then empties the peer's buffer so that a later call starts from
        // nothing. For a checkout the peer holds GO and GC, and the caller gets just GO.
        records.removeLast();
        peer.clearReceived();
        return records;
    }
};

class TestLink : public QObject
{
    Q_OBJECT

private slots:
    void methodsSendExactRecords_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QStringList>("expected");

        // The expected list is what the peer must receive in full. An empty list means that the
        // call must send nothing at all.
        auto row = [](const char *name, Call call, QStringList expected) { QTest::newRow(name) << call << expected; };
        row("wakeup request", [](VANTREL2 &c) { c.WakeupRequest("101", "240315", "063000"); },
            {"WR|RN101|DA240315|TI063000|"});
        // The wakeup methods have no check for an empty room: the record goes out with its field
        // names and no values, unlike the check-in, checkout, DND, barring and message methods
        // below.
        row("wakeup request, all empty", [](VANTREL2 &c) { c.WakeupRequest("", "", ""); }, {"WR|RN|DA|TI|"});
        row("wakeup cancel", [](VANTREL2 &c) { c.WakeupCancel("101", "240315", "063000"); },
            {"WC|RN101|DA240315|TI063000|"});
        row("checkin", [](VANTREL2 &c) { c.CheckinClient("101", "Test Guest", "EA", false); },
            {"GI|RN101|GNTest Guest|GLEA|GSN|"});
        row("checkin shared", [](VANTREL2 &c) { c.CheckinClient("101", "Test Guest", "FR", true); },
            {"GI|RN101|GNTest Guest|GLFR|GSY|"});
        // Just the empty string counts as no room. A single blank is sent as it is, so the control
        // must not trim the room before testing it.
        row("checkin, blank room is a room", [](VANTREL2 &c) { c.CheckinClient(" ", "", "", false); },
            {"GI|RN |GN|GL|GSN|"});
        row("checkin, empty room", [](VANTREL2 &c) { c.CheckinClient("", "X", "EA", true); }, {});
        // Values are not escaped. The bar in A|B goes out unchanged, so whoever reads the record
        // sees B as a field of its own; the row pins this down as the wire format.
        row("checkin, bar inside a value", [](VANTREL2 &c) { c.CheckinClient("101", "A|B", "EA", false); },
            {"GI|RN101|GNA|B|GLEA|GSN|"});
        row("checkout", [](VANTREL2 &c) { c.CheckoutClient("101", false); }, {"GO|RN101|GSN|"});
        row("checkout shared", [](VANTREL2 &c) { c.CheckoutClient("101", true); }, {"GO|RN101|GSY|"});
        row("checkout, empty room", [](VANTREL2 &c) { c.CheckoutClient("", true); }, {});
        row("dnd on", [](VANTREL2 &c) { c.SetDND("205", true); }, {"RE|RN205|DNY|"});
        row("dnd off", [](VANTREL2 &c) { c.SetDND("205", false); }, {"RE|RN205|DNN|"});
        row("dnd, empty room", [](VANTREL2 &c) { c.SetDND("", true); }, {});
        row("bar", [](VANTREL2 &c) { c.SetPhoneBarring("101", "0"); }, {"RE|RN101|CS0|"});
        row("unbar", [](VANTREL2 &c) { c.SetPhoneBarring("101", "3"); }, {"RE|RN101|CS3|"});
        row("barring, empty room", [](VANTREL2 &c) { c.SetPhoneBarring("", "0"); }, {});
        row("message", [](VANTREL2 &c) { c.SendMessageToPhone("101", 42, "Call home"); },
            {"XL|RN101|MI42|MTCall home|"});
        row("message number zero", [](VANTREL2 &c) { c.SendMessageToPhone("101", 0, ""); }, {"XL|RN101|MI0|MT|"});
        // The number is written as signed decimal text with no range check, so zero gives MI0 and
        // -7 gives MI-7.
        row("message number negative", [](VANTREL2 &c) { c.SendMessageToPhone("101", -7, "x"); },
            {"XL|RN101|MI-7|MTx|"});
        row("message, empty room", [](VANTREL2 &c) { c.SendMessageToPhone("", 1, "x"); }, {});
        row("room change twice",
            [](VANTREL2 &c) {
                c.guestchange();
                c.guestchange();
            },
            {"GC|RN102|GNDr. Quendal|RO101|GSN|G#12345|", "GC|RN102|GNDr. Quendal|RO101|GSN|G#12345|"});
    }

    void methodsSendExactRecords()
    {
        QFETCH(Call, call);
        QFETCH(QStringList, expected);
        Link link;
        QVERIFY(link.open());
        // The call runs on a link that is already open, so the record can leave at once; without a
        // peer it would be lost, as recordsWithoutPeerAreLost shows.
        call(link.control);
        QCOMPARE(link.recordsUpToMarker(), expected);
    }

    void roomChangeIsFortyThreeBytes()
    {
        Link link;
        QVERIFY(link.open());
        link.control.guestchange();
        QVERIFY(link.peer.waitForFrames(1));
        // Compares raw bytes, which the record list cannot do because it drops the framing. The
        // text is 41 characters, and STX in front and ETX behind make 43. It also relies on open
        // leaving the peer's buffer empty.
        QCOMPARE(link.peer.received(), QByteArray("\x02GC|RN102|GNDr. Quendal|RO101|GSN|G#12345|\x03"));
        QCOMPARE(link.peer.received().size(), 43);
    }

    void outsideLatin1BecomesQuestionMark()
    {
        Link link;
        QVERIFY(link.open());
        // The e with acute accent exists in Latin-1 and goes out as the single byte E9. The
        // Chinese character does not, and becomes one question mark rather than being dropped or
        // sent as several bytes.
        link.control.CheckinClient(QStringLiteral("101"), QStringLiteral("Ren\u00e9 \u4e2d"), "FR", false);
        QVERIFY(link.peer.waitForFrames(1));
        QCOMPARE(link.peer.received(), QByteArray("\x02GI|RN101|GNRen\xe9 ?|GLFR|GSN|\x03"));
    }

    // The traffic as it was on the wire: a record sent is told after the
    // method has returned, as it went out; one not sent is not told.
    void trafficIsTold()
    {
        Link link;
        // Both spies are attached before open, unlike in most tests here, so that the opening LS
        // and its LA answer are counted as the first entries.
        QSignalSpy sent(&link.control, &VANTREL2::RecordSent);
        QSignalSpy received(&link.control, &VANTREL2::RecordReceived);
        QVERIFY(link.open());
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("LS|"));
        QTRY_COMPARE(sent.size(), 1);
        QVERIFY(sent.at(0).at(0).toString().startsWith(QStringLiteral("LA|DA")));
        link.control.CheckinClient(QStringLiteral("101"), QStringLiteral("Ren\u00e9 \u4e2d"), "FR", false);
        // Still 1 directly after the call: the signal must not be raised from inside the method.
        // It arrives once the event loop runs, in the wait on the next line.
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent.wait());
        // The signal carries the text after conversion to Latin-1, with the question mark already
        // in place, and not the string the caller passed.
        QCOMPARE(sent.at(1).at(0).toString(), QStringLiteral("GI|RN101|GNRen\u00e9 ?|GLFR|GSN|"));
        // A control character inside a received record is passed on unchanged in the signal. The
        // spy's entry 0 is the LS from open, so this record is entry 1.
        link.peer.sendRecord(QStringLiteral("RE|RN1\x07|CS2|"));
        QVERIFY(received.wait());
        QCOMPARE(received.at(1).at(0).toString(), QStringLiteral("RE|RN1\x07|CS2|"));
        link.control.StopCom();
        link.control.CheckoutClient(QStringLiteral("101"), false);
        // Gives a wrongly raised signal time to show up. The count stays at 2, the LA and the GI,
        // because the checkout after StopCom was not sent.
        QTest::qWait(20);
        QCOMPARE(sent.size(), 2);
    }

    void recordsWithoutPeerAreLost()
    {
        VANTREL2 control;
        control.guestchange(); // before init
        const quint16 port = freePort();
        control.init(QString::number(port));
        control.CheckoutClient("101", false); // listening, nobody connected
        TestPeer peer;
        QVERIFY(peer.connectTo(port));
        // Both records were requested before a peer was there. If the control kept them for later,
        // they would reach this peer within the wait; it must receive nothing.
        QTest::qWait(50);
        QCOMPARE(peer.received(), QByteArray());
    }

    void messageLeavesArgumentsAlone()
    {
        Link link;
        QVERIFY(link.open());
        // Plain variables, as a host has them: a method that took them by
        // reference to change them would compile, and show here.
        qint32 number = 5;
        QString text = QStringLiteral("hi");
        link.control.SendMessageToPhone("101", number, text);
        QCOMPARE(link.recordsUpToMarker(), QStringList("XL|RN101|MI5|MThi|"));
        QCOMPARE(number, 5);
        QCOMPARE(text, QStringLiteral("hi"));
    }

    void linkStartIsAnsweredThenAnnounced_data()
    {
        QTest::addColumn<QString>("linkStart");
        QTest::newRow("with fields") << "LS|DA240315|TI063000|";
        QTest::newRow("without fields") << "LS";
    }

    void linkStartIsAnsweredThenAnnounced()
    {
        QFETCH(QString, linkStart);
        VANTREL2 control;
        QSignalSpy started(&control, &VANTREL2::CommunicationStarted);
        // The host answers the event with a record: it must follow the reply.
        connect(&control, &VANTREL2::CommunicationStarted, &control, [&] { control.guestchange(); });
        const quint16 port = freePort();
        control.init(QString::number(port));
        TestPeer peer;
        QVERIFY(peer.connectTo(port));
        // The stamp in the reply has whole seconds, so the window is widened by a second on both
        // sides, and its start is cut to a full second below. If the test starts at 12:00:05.700,
        // the earliest stamp accepted is 12:00:04.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        for (int round = 1; round <= 2; ++round) {
            peer.sendRecord(linkStart);
            // The frame count is cumulative. A round adds two frames, the LA reply and the
            // handler's GC, so the test waits for 2 and then for 4. A second link start on the
            // same connection is answered and announced again.
            QVERIFY(peer.waitForFrames(2 * round));
            QCOMPARE(started.size(), round);
        }
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);
        const QStringList records = peer.records();
        QCOMPARE(records.size(), 4);
        // Entries 0 and 2 are the replies, 1 and 3 the records sent by the handler.
        for (int i : {0, 2}) {
            // LA| is 3 characters and the DA and TI fields are 9 each, 21 in all. The date digits
            // therefore start at index 5 and the time digits at index 14. The two-digit year needs
            // the "20" in front to be parsed.
            QVERIFY2(records[i].startsWith("LA|DA") && records[i].size() == 21, qPrintable(records[i]));
            QCOMPARE(records[i + 1], QStringLiteral("GC|RN102|GNDr. Quendal|RO101|GSN|G#12345|"));
            const QDateTime stamp
                = QDateTime::fromString("20" + records[i].mid(5, 6) + records[i].mid(14, 6), "yyyyMMddHHmmss");
            QVERIFY2(stamp >= before.addMSecs(-before.time().msec()) && stamp <= after, qPrintable(records[i]));
        }
    }

    void recordsThatAreNotHandledYieldNothing_data()
    {
        // Raw bytes instead of records, because some rows break the framing itself: one lacks the
        // STX, one has nothing between STX and ETX, one never ends its frame.
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("link alive from the peer") << QByteArray("\x02LA|DA240315|TI063000|\x03");
        QTest::newRow("lower case") << QByteArray("\x02ls|DA240315|TI063000|\x03");
        QTest::newRow("without stx") << QByteArray("LS|DA240315|TI063000|\x03");
        QTest::newRow("empty frame") << QByteArray("\x02\x03");
        QTest::newRow("stx alone") << QByteArray("\x02");
        QTest::newRow("posting with other first field") << QByteArray("\x02PS|RN101|PTC|\x03");
    }

    void recordsThatAreNotHandledYieldNothing()
    {
        QFETCH(QByteArray, bytes);
        Link link;
        QVERIFY(link.open());
        QSignalSpy started(&link.control, &VANTREL2::CommunicationStarted);
        QSignalSpy ended(&link.control, &VANTREL2::EndOfCommunication);
        link.peer.send(bytes);
        QCOMPARE(link.recordsUpToMarker(), QStringList());
        QCOMPARE(started.size(), 0);
        QCOMPARE(ended.size(), 0);
        // Input that is not handled must not cost the peer its connection.
        QVERIFY(link.peer.isConnected());
    }

    void framesSplitAndMergedOverTheWire()
    {
        Link link;
        QVERIFY(link.open());
        QSignalSpy started(&link.control, &VANTREL2::CommunicationStarted);
        link.peer.send("\x02LS|DA2403");
        // The pause lets the first half arrive on its own, so the control has to keep an
        // unfinished frame between two reads.
        QTest::qWait(30);
        // The first bytes complete the open frame. The bytes between its ETX and the next STX are
        // skipped, and two more frames follow in the same chunk, which makes three link starts.
        link.peer.send("15|\x03garbage\x02LS|\x03\x02LS|\x03");
        QVERIFY(link.peer.waitForFrames(3));
        QCOMPARE(started.size(), 3);
    }

    // Thousands of records in one burst all arrive, answered in order.
    void floodIsAnsweredWhole()
    {
        Link link;
        QVERIFY(link.open());
        QSignalSpy started(&link.control, &VANTREL2::CommunicationStarted);
        QByteArray burst;
        for (int i = 0; i < 5000; ++i)
            burst += "\x02LS|\x03";
        link.peer.send(burst);
        // One answer is due per link start, so 5000 frames show that none was dropped or merged.
        // The second argument allows more time than the default wait.
        QVERIFY(link.peer.waitForFrames(5000, 20000));
        QCOMPARE(started.size(), 5000);
    }

    void linkEndAnnouncesThenCloses()
    {
        Link link;
        QVERIFY(link.open());
        QSignalSpy stopped(&link.control, &VANTREL2::CommunicationStopped);
        QSignalSpy ended(&link.control, &VANTREL2::EndOfCommunication);
        // What the host sends while handling the end still leaves before the close.
        connect(&link.control, &VANTREL2::EndOfCommunication, &link.control,
                [&] { link.control.CheckoutClient("101", false); });
        link.peer.sendRecord("LE|DA240315|TI070000|");
        QVERIFY(link.peer.waitForClosed());
        QCOMPARE(ended.size(), 1);
        // The checkout is the sole record, so the link end itself gets no answer.
        QCOMPARE(link.peer.records(), QStringList{"GO|RN101|GSN|"});
        QTest::qWait(30);
        // A link end sent by the peer is told as EndOfCommunication alone. Reporting the close
        // that follows as CommunicationStopped would make the host handle one ending twice.
        QCOMPARE(stopped.size(), 0);

        TestPeer again;
        // After a link end the control no longer listens; a new peer gets in once the host calls
        // init again.
        QVERIFY(!again.connectTo(link.port));
        link.control.init(QString::number(link.port));
        QVERIFY(again.connectTo(link.port));
    }

    void secondPeerIsRefused()
    {
        Link link;
        QVERIFY(link.open());
        TestPeer second;
        // The control serves one peer at a time. The newcomer is turned away and does not replace
        // the one that is connected.
        QVERIFY(!second.connectTo(link.port));
        // The first stays served.
        link.control.guestchange();
        QVERIFY(link.peer.waitForFrames(1));
    }

    void peerCloseIsReportedOnce()
    {
        Link link;
        QVERIFY(link.open());
        QSignalSpy stopped(&link.control, &VANTREL2::CommunicationStopped);
        link.peer.close();
        QVERIFY(QTest::qWaitFor([&] { return stopped.size() > 0; }));
        // Waits on after the first signal, so that a second report of the same close would be
        // counted.
        QTest::qWait(50);
        QCOMPARE(stopped.size(), 1);
        link.control.guestchange(); // lost, reported nowhere

        TestPeer again;
        // Losing the peer also ends listening. Reconnecting is left to the host, which has to call
        // init.
        QVERIFY(!again.connectTo(link.port));
        link.control.init(QString::number(link.port));
        QVERIFY(again.connectTo(link.port));
    }

    // Records sent just before the peer hangs up are all handled, and only
    // then is the hang-up reported.
    void recordsBeforeHangUpAreNotLost()
    {
        Link link;
        QVERIFY(link.open());
        QSignalSpy started(&link.control, &VANTREL2::CommunicationStarted);
        QList<int> order; // 1 started, 2 stopped
        connect(&link.control, &VANTREL2::CommunicationStarted, &link.control, [&] { order.append(1); });
        connect(&link.control, &VANTREL2::CommunicationStopped, &link.control, [&] { order.append(2); });
        QByteArray burst;
        for (int i = 0; i < 2000; ++i)
            burst += "\x02LS|\x03";
        link.peer.send(burst);
        // disconnectFromHost first writes out what is still buffered and then closes, so the whole
        // burst goes ahead of the hang-up. abort would discard it.
        link.peer.socket().disconnectFromHost();
        QVERIFY(QTest::qWaitFor([&] { return order.contains(2); }, 20000));
        // 2000 link starts and one stop. With the stop in last place, no record was handled after
        // the loss was told.
        QCOMPARE(order.size(), 2001);
        QCOMPARE(order.last(), 2);
    }

    // A host that answers each room status with a command, and a peer that
    // resets the connection while many of its records still wait in our
    // buffers: the first answer after the reset fails inside the method.
    // Every record that had reached us is still handled, and the loss of the
    // peer is reported after them, never from inside a method.
    void recordsBeforeResetAreNotLost()
    {
        constexpr int Records = 40000; // 680 kB: more than one read and Qt's read buffer
        Link link;
        QVERIFY(link.open());
        int statuses = 0;
        bool inMethod = false;
        bool raisedInMethod = false;
        int statusesAtStop = -1;
        connect(&link.control, &VANTREL2::RoomstatusChange, &link.control, [&] {
            ++statuses;
            // The flag is set just while SetPhoneBarring runs. If the control reported the loss
            // from inside that call, the stop handler would find it set and record that in
            // raisedInMethod.
            inMethod = true;
            link.control.SetPhoneBarring(QStringLiteral("101"), QStringLiteral("0"));
            inMethod = false;
        });
        connect(&link.control, &VANTREL2::CommunicationStopped, &link.control, [&] {
            raisedInMethod = raisedInMethod || inMethod;
            statusesAtStop = statuses;
        });
        QTcpSocket &peer = link.peer.socket();
        peer.write(QByteArray("\x02RE|RN101|RS2|\x03").repeated(Records));
        // Every byte has reached our side once the peer's system holds none unacknowledged.
        const int fd = int(peer.socketDescriptor());
        QVERIFY(QTest::qWaitFor(
            [&] {
                int unacknowledged = -1;
                // Two buffers must be empty: Qt's own, seen through bytesToWrite, and the system's
                // send queue, read with TIOCOUTQ. Starting from -1 keeps an untouched value from
                // passing as an empty queue.
                return peer.bytesToWrite() == 0 && ::ioctl(fd, TIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0;
            },
            20000));
        // Checks the premise, not the control. Had most of the records been handled already, the
        // reset would find little waiting and the test would prove nothing.
        QVERIFY2(statuses < Records / 2, "the test needs records waiting on our side at the reset");
        // Closing with a zero linger time resets the connection.
        const linger reset{1, 0};
        // Has to be set before abort, while the descriptor is still open. Without it the close
        // could be an orderly one and the control's writes would not meet a reset.
        QCOMPARE(::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
        peer.abort();
        QVERIFY(QTest::qWaitFor([&] { return statusesAtStop >= 0; }, 20000));
        QCOMPARE(statusesAtStop, Records);
        QVERIFY(!raisedInMethod);
    }

    // However much has been received, the event loop gets a turn after each
    // batch of records, whether they are answered or not.
    void floodLeavesTheEventLoopTurns_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::newRow("link starts, each answered") << QByteArray("\x02LS|\x03");
        QTest::newRow("room statuses") << QByteArray("\x02RE|RN101|RS2|\x03");
    }

    void floodLeavesTheEventLoopTurns()
    {
        QFETCH(QByteArray, record);
        constexpr int Records = 20000;
        constexpr int DispatchBatch = 256; // the control's batch
        Link link;
        QVERIFY(link.open());
        int handled = 0;
        connect(&link.control, &VANTREL2::CommunicationStarted, &link.control, [&] { ++handled; });
        connect(&link.control, &VANTREL2::RoomstatusChange, &link.control, [&] { ++handled; });
        int handledAtTurn = 0;
        int mostInOneTurn = 0;
        QTimer turns;
        // A timer with interval zero fires whenever the event loop comes round, so it marks the
        // turns the loop gets between batches.
        turns.setInterval(0);
        connect(&turns, &QTimer::timeout, &turns, [&] {
            // Counts the records handled since the previous turn. If handled stood at 256 then and
            // is 512 now, this turn gives 256, the most that is allowed; 600 would give 344 and
            // fail.
            mostInOneTurn = std::max(mostInOneTurn, handled - handledAtTurn);
            handledAtTurn = handled;
        });
        turns.start();
        link.peer.send(record.repeated(Records));
        QVERIFY(QTest::qWaitFor([&] { return handled == Records; }, 60000));
        QVERIFY2(mostInOneTurn <= DispatchBatch, qPrintable(QString::number(mostInOneTurn)));
    }

    // A peer that reads nothing while the operator goes on sending: what
    // waits to go out stays bounded, and each record over the bound is
    // refused whole and told to the host, after the method has returned.
    void sendQueueIsBounded()
    {
        // 60 MB of check-ins: more than the system's socket buffers and the
        // bound together can hold.
        constexpr int Records = 1000;
        const QString name(60000, u'x');
        Link link;
        QVERIFY(link.open());
        QStringList refused;
        bool inMethod = false;
        bool raisedInMethod = false;
        connect(&link.control, &VANTREL2::RecordNotSent, &link.control,
                [&](const QString &record, const QString &reason) {
                    raisedInMethod = raisedInMethod || inMethod;
                    QVERIFY2(reason.startsWith("the peer is not reading"), qPrintable(reason));
                    refused.append(record);
                });
        // The loop never returns to the event loop, so the peer reads nothing meanwhile and the
        // waiting data can only grow.
        for (int i = 0; i < Records; ++i) {
            inMethod = true;
            link.control.CheckinClient(QString::number(i), name, "EA", false);
            inMethod = false;
        }
        QVERIFY(QTest::qWaitFor([&] { return !refused.isEmpty(); }));
        QVERIFY(!raisedInMethod);
        // Taken once, so the refusals must have been told together by now. One told later would
        // leave this count too high, and the wait below would run out.
        const int accepted = Records - int(refused.size());
        // The peer reads at last: every record that was queued arrives whole.
        // Counting frame ends is cheap where cutting megabytes into frames on
        // every poll is not (under the sanitizers above all).
        QVERIFY(QTest::qWaitFor([&] { return link.peer.received().count('\x03') >= accepted; }, 60000));
        QTest::qWait(50);
        const QStringList records = link.peer.records();
        QCOMPARE(records.size(), accepted);
        for (const QString &record : refused)
            QVERIFY(!records.contains(record));
        // Rooms are numbered from 0 in the order of sending, so the accepted ones must be the
        // first in that order. With 100 accepted the last has room 99; a higher number would mean
        // a record got in after an earlier one was refused.
        QCOMPARE(records.last(), QStringLiteral("GI|RN%1|GN%2|GLEA|GSN|").arg(accepted - 1).arg(name));
    }

    // Many peers that read nothing: what waits to go out over all links stays
    // bounded too (256 MiB, where each link may hold 8 MiB), a record past it
    // is refused with the total as the reason, and a link whose peer reads
    // goes on sending.
    void processSendQueueIsBounded()
    {
        constexpr int Links = 40; // 40 times a link's own bound is past the bound of all
        constexpr int Records = 200; // 12 MB for each: past its own bound, whatever the system takes
        const QString name(60000, u'x');
        std::vector<std::unique_ptr<Link>> links;
        QStringList overAll;
        for (int i = 0; i < Links; ++i) {
            links.push_back(std::make_unique<Link>());
            Link &link = *links.back();
            QVERIFY(link.open());
            link.peer.setReading(false);
            connect(&link.control, &VANTREL2::RecordNotSent, &link.control,
                    [&](const QString &, const QString &reason) {
                        if (reason.startsWith("the peers are not reading"))
                            overAll.append(reason);
                    });
        }
        for (auto &link : links) {
            for (int r = 0; r < Records; ++r)
                link->control.CheckinClient(QString::number(r), name, "EA", false);
            QCoreApplication::processEvents(); // the refused ones are told, and let go
        }
        QVERIFY(QTest::qWaitFor([&] { return !overAll.isEmpty(); }));
        QVERIFY2(overAll.first().endsWith(" bytes wait to go out over all links, at most 268435456"),
                 qPrintable(overAll.first()));
        Link reading;
        QVERIFY(reading.open());
        reading.control.CheckinClient("101", "Anna", "EA", false);
        QVERIFY(reading.peer.waitForFrames(1));
        QCOMPARE(reading.peer.records().last(), "GI|RN101|GNAnna|GLEA|GSN|");
    }

    // The address init listens on: every address by default, or only the one given.
    void listenAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("overIPv4");
        QTest::addColumn<bool>("overIPv6");
        // The IPv6 column needs a machine with an IPv6 loopback. An empty address stands for
        // listening on both families.
        QTest::newRow("every address") << "" << true << true;
        QTest::newRow("IPv4 loopback") << "127.0.0.1" << true << false;
        QTest::newRow("IPv6 loopback") << "::1" << false << true;
        QTest::newRow("blanks around") << " 127.0.0.1 " << true << false;
    }

    void listenAddress()
    {
        QFETCH(QString, address);
        QFETCH(bool, overIPv4);
        QFETCH(bool, overIPv6);
        const auto connects = [](quint16 port, const QHostAddress &to) {
            QTcpSocket socket;
            socket.connectToHost(to, port);
            // Blocks without running the event loop. That is enough, because the system completes
            // a connection to a listening port before the program accepts it.
            return socket.waitForConnected(3000);
        };
        const QHostAddress loopbacks[]
            = {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)};
        for (const QHostAddress &to : loopbacks) {
            // A fresh control for each target, since one that has been given a peer would not take
            // the second. The address is set before init, which is when it is used.
            VANTREL2 control;
            control.setListenAddress(address);
            const quint16 port = freePort();
            control.init(QString::number(port));
            const bool expected = to.protocol() == QAbstractSocket::IPv4Protocol ? overIPv4 : overIPv6;
            QCOMPARE(connects(port, to), expected);
        }
    }

    void listenAddressThatIsNoAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("host name") << "localhost";
        QTest::newRow("octet too large") << "127.0.0.256";
        QTest::newRow("words") << "every";
        QTest::newRow("port added") << "127.0.0.1:5010";
    }

    void listenAddressThatIsNoAddress()
    {
        QFETCH(QString, address);
        VANTREL2 control;
        try {
            control.setListenAddress(address);
            // QFAIL returns from the test instead of throwing, so the handler below sees just what
            // the control threw.
            QFAIL("the address was taken");
        } catch (const LinkError &error) {
            // The message quotes the input as it was given. A name such as localhost is refused
            // too: the text is not looked up as a host name.
            QCOMPARE(error.message(), QStringLiteral("\"%1\" is not an IPv4 or IPv6 address").arg(address));
        }
    }

    void initWithEmptyPortLeavesTheLinkUp()
    {
        Link link;
        QVERIFY(link.open());
        // An empty port is the one bad value that does not throw: the text goes to the message
        // hook and the open link is left alone, as the record sent afterwards shows.
        link.control.init(QString());
        QCOMPARE(link.messages, QStringList{"Failed to init: no remote port or ip address"});
        link.control.guestchange();
        QVERIFY(link.peer.waitForFrames(1));
    }

    void initErrorsCloseTheLink_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("message");
        // A blank is not empty, so it takes the throwing path, in contrast to the test above.
        QTest::newRow("one blank") << " "
                                   << "\" \" is not a port number";
        QTest::newRow("letters") << "abc"
                                 << "\"abc\" is not a port number";
        QTest::newRow("fraction") << "50.5"
                                  << "\"50.5\" is not a port number";
        // Too large for 32 bits and still reported as out of range with its digits intact, not as
        // something that is no number.
        QTest::newRow("beyond 32 bits") << "99999999999"
                                        << "port 99999999999 is out of range (1 to 65535)";
        QTest::newRow("beyond tcp") << "65536"
                                    << "port 65536 is out of range (1 to 65535)";
        QTest::newRow("zero") << "0"
                              << "port 0 is out of range (1 to 65535)";
    }

    void initErrorsCloseTheLink()
    {
        QFETCH(QString, port);
        QFETCH(QString, message);
        Link link;
        QVERIFY(link.open());
        QSignalSpy stopped(&link.control, &VANTREL2::CommunicationStopped);
        try {
            link.control.init(port);
            QFAIL("init did not fail");
        } catch (const LinkError &error) {
            QCOMPARE(error.message(), message);
        }
        // The old link is gone although no new one was opened: a bad port costs the host its
        // connection. No stop is signalled, as the host learns of it from the exception.
        QVERIFY(link.peer.waitForClosed());
        QCOMPARE(stopped.size(), 0);
    }

    void initOnPortInUse()
    {
        QTcpServer other;
        // Port 0 lets the system choose a free one, and the server keeps it occupied until the
        // test ends.
        QVERIFY(other.listen(QHostAddress::Any, 0));
        VANTREL2 control;
        try {
            control.init(QString::number(other.serverPort()));
            QFAIL("init did not fail");
        } catch (const LinkError &error) {
            QCOMPARE(error.message(), QStringLiteral("port %1 is already in use").arg(other.serverPort()));
        }
    }

    void initOnLiveLinkMovesQuietly()
    {
        Link link;
        QVERIFY(link.open());
        QSignalSpy stopped(&link.control, &VANTREL2::CommunicationStopped);
        const quint16 newPort = freePort();
        link.control.init(QString::number(newPort));
        // The peer on the old port is cut off as part of the move. That was the host's own doing,
        // so it is not reported as a loss.
        QVERIFY(link.peer.waitForClosed());
        QTest::qWait(30);
        QCOMPARE(stopped.size(), 0);
        TestPeer next;
        QVERIFY(next.connectTo(newPort));
        next.sendRecord("LS|");
        QVERIFY(next.waitForFrames(1));
    }

    void stopComClosesQuietly()
    {
        VANTREL2 control;
        control.StopCom(); // nothing open: nothing happens
        Link link;
        QVERIFY(link.open());
        QSignalSpy stopped(&link.control, &VANTREL2::CommunicationStopped);
        link.control.StopCom();
        QVERIFY(link.peer.waitForClosed());
        QTest::qWait(30);
        QCOMPARE(stopped.size(), 0);
        TestPeer again;
        QVERIFY(!again.connectTo(link.port));
    }

    // A host may restart or stop the link from inside any event.
    void hostHandlersMayRestartTheLink_data()
    {
        QTest::addColumn<bool>("stopInstead");
        QTest::newRow("init") << false;
        QTest::newRow("StopCom") << true;
    }

    void hostHandlersMayRestartTheLink()
    {
        QFETCH(bool, stopInstead);
        Link link;
        QVERIFY(link.open());
        QSignalSpy started(&link.control, &VANTREL2::CommunicationStarted);
        connect(&link.control, &VANTREL2::CommunicationStarted, &link.control, [&] {
            // Runs while the control is still working through received records, so the link is
            // closed or replaced beneath that loop.
            if (stopInstead)
                link.control.StopCom();
            else
                link.control.init(QString::number(link.port));
        });
        // The records behind the first belong to the link the host closed.
        link.peer.send("\x02LS|\x03\x02LS|\x03\x02LS|\x03");
        QVERIFY(link.peer.waitForClosed());
        QTest::qWait(30);
        // Three link starts came in one chunk and one is announced. The other two must be dropped,
        // not handed to the link that init has just opened.
        QCOMPARE(started.size(), 1);
        TestPeer next;
        // The port tells the two rows apart: after init a new peer gets in, after StopCom nobody
        // listens.
        QCOMPARE(next.connectTo(link.port), !stopInstead);
    }

    void linkEndHandlerMayRestartTheLink()
    {
        Link link;
        QVERIFY(link.open());
        connect(&link.control, &VANTREL2::EndOfCommunication, &link.control,
                [&] { link.control.init(QString::number(link.port)); });
        link.peer.sendRecord("LE|");
        QVERIFY(link.peer.waitForClosed());
        TestPeer next;
        QVERIFY(next.connectTo(link.port));
        next.sendRecord("LS|");
        QVERIFY(next.waitForFrames(1));
    }

    void controlEndClosesTheLink()
    {
        // Held by pointer so that the control can be destroyed in mid-test, while the peer is
        // still there to see the connection close.
        auto control = std::make_unique<VANTREL2>();
        const quint16 port = freePort();
        control->init(QString::number(port));
        TestPeer peer;
        QVERIFY(peer.connectTo(port));
        peer.sendRecord("LS|");
        QVERIFY(peer.waitForFrames(1));
        control.reset();
        QVERIFY(peer.waitForClosed());
    }
};

// Supplies a main with a QCoreApplication, which gives sockets and timers their event loop without
// needing a display. The moc output is included below because the Q_OBJECT class is defined in
// this source file.
QTEST_GUILESS_MAIN(TestLink)
#include "tst_link.moc"

/*
 * Runs the whole link against a peer on a pseudo-terminal, with real time and an event loop. Most
 * tests first bring the link up with openStandardLink(), then clear the peer's lists so that their
 * counts start at zero. The peer's records are what the bench sent as frames, and its answers are
 * the ACK, NAK and ENQ bytes from the bench. A test waits for the expected number of either before
 * its next move, which keeps the two ends in step, and signal spies show what the link told its
 * user.
 */
#include "serialpeer.h"

#include <vantrel/vantrel2.h>

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

using vantrel::LinkMode;
using vantrel::LinkState;
using vantrel::VANTREL2;

namespace {

// The clock is read once for both fields, so date and time agree even at midnight.
QString stamp()
{
    const QDateTime now = QDateTime::currentDateTime();
    return QStringLiteral("DA%1|TI%2|").arg(now.toString(QStringLiteral("yyMMdd")), now.toString(QStringLiteral("HHmmss")));
}

// Ends with a separator and has no date or time yet: the tests append stamp() to complete it.
const QString Posting = QStringLiteral("PS|RN101|PTC|TA150|P#5|DD0123456|");

} // namespace

// The link on a serial line, with a pseudo-terminal pair for the cable and
// the interface's end played by a peer that keeps the serial rules.
class TestSerialLink : public QObject
{
    Q_OBJECT

private:
    // The standard start on the line: the bench's LS, then LD, LRs and LA,
    // each acknowledged by the bench, and the bench's LA.
    static bool openStandardLink(VANTREL2 &link, SerialPeer &peer)
    {
        // The mode is set before init(), and in this mode the bench speaks first.
        // classicModeOverTheLine() leaves it unset, and there the peer sends the LS.
        link.setLinkMode(LinkMode::Standard);
        link.init(peer.port());
        // The wait comes first in the condition, so first() is not called on an empty list.
        if (!peer.waitForRecords(1) || !peer.records().first().startsWith(u"LS|"))
            return false;
        const QStringList opening{QStringLiteral("LD|IFPB|V#1.0|") + stamp(), QStringLiteral("LR|RIGI|FLRNGNGLGSG#|"),
                                  QStringLiteral("LR|RIPS|FLRNPTTAP#DDDATI|"), QStringLiteral("LR|RIPA|FLASP#RNCT|"),
                                  QStringLiteral("LA|") + stamp()};
        for (const QString &record : opening) {
            // Counted before sending, so that the wait below is for the answer to this record and
            // not for an earlier one.
            const qsizetype answers = peer.answers().size();
            peer.sendRecord(record);
            if (!peer.waitForAnswers(answers + 1) || peer.answers().last() != u"ACK")
                return false;
        }
        // The bench's LS and LA are then the peer's first two records. A test that does not clear
        // the lists finds its own first record at index 2.
        return QTest::qWaitFor([&] { return link.linkState() == LinkState::Up; }) && peer.waitForRecords(2)
            && peer.records().at(1).startsWith(u"LA|");
    }

private slots:
    void wholeSessionWithPostingsAnswered()
    {
        // The line goes first, as the test ends: the link's last words find nobody.
        VANTREL2 link;
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        QSignalSpy charges(&link, &VANTREL2::PhoneChargeByValue);
        QVERIFY(openStandardLink(link, peer));
        // The port was given without settings, so this also pins the defaults.
        QVERIFY(link.serialLineState().contains(peer.deviceName() + QStringLiteral(" 9600 8N1")));
        // A pseudo-terminal has no modem lines, and the link must open all the same.
        QVERIFY(link.serialLineState().contains(QStringLiteral("modem lines not available")));
        QVERIFY(link.CheckInGuest(QStringLiteral("101"), QStringLiteral("Quendal"), QStringLiteral("EA"), false, {})
                    .isEmpty());
        // The third record, after the LS and LA of the start.
        QVERIFY(peer.waitForRecords(3));
        QVERIFY(peer.records().at(2).startsWith(u"GI|RN101|"));
        // Each posting has its own P#, so none is taken for a repeat of the one before. Their
        // answers are records 4, 5 and 6.
        for (int p = 1; p <= 3; ++p) {
            peer.sendRecord(QStringLiteral("PS|RN101|PTC|TA150|P#%1|DD0123456|").arg(p) + stamp());
            QVERIFY(peer.waitForRecords(3 + p));
            QVERIFY2(peer.records().last().startsWith(QStringLiteral("PA|ASOK|P#%1|").arg(p)),
                     qPrintable(peer.records().last()));
        }
        QCOMPARE(charges.size(), 3);
        QCOMPARE(peer.answers(), QStringList(8, QStringLiteral("ACK"))); // five to open, three postings
        // The peer notes for each record whether its check byte was right.
        QVERIFY(!peer.checksumsRight().contains(false));
    }

    // Every NAK brings the record again, four transmissions at most; then it
    // is given up and the link goes on.
    void nakStorm()
    {
        VANTREL2 link;
        SerialPeer peer;
        QSignalSpy givenUp(&link, &VANTREL2::RecordGivenUp);
        QVERIFY(openStandardLink(link, peer));
        // The peer stops answering by itself, so the NAKs below are the only answers the bench
        // gets. Clearing drops what the start left in the lists.
        peer.setAcknowledging(false);
        peer.clear();
        link.CheckinClient(QStringLiteral("101"), QStringLiteral("Quendal"), QStringLiteral("EA"), false);
        // The second guest is there to show that the link goes on: this record waits until the
        // first is given up.
        link.CheckinClient(QStringLiteral("102"), QStringLiteral("Ostrel"), QStringLiteral("EA"), false);
        // Each NAK (0x15) waits for its transmission, so that it answers that one. Three bring the
        // record again, the fourth gives it up, and the fifth record seen is the second guest's.
        for (int sent = 1; sent <= 4; ++sent) {
            QVERIFY(peer.waitForRecords(sent));
            peer.sendControl(0x15);
        }
        QVERIFY(peer.waitForRecords(5));
        // All four must be equal to the last character, date and time included: the record is
        // repeated, not built anew.
        QCOMPARE(peer.records().mid(0, 4), QStringList(4, peer.records().first()));
        QVERIFY(peer.records().first().startsWith(u"GI|RN101|"));
        QVERIFY(peer.records().at(4).startsWith(u"GI|RN102|"));
        QVERIFY(QTest::qWaitFor([&] { return !givenUp.isEmpty(); }));
        // The signal carries the record's text and the number of transmissions.
        QCOMPARE(givenUp.first().at(0).toString(), peer.records().first());
        QCOMPARE(givenUp.first().at(1).toInt(), 4);
        peer.setAcknowledging(true);
        // The second guest's record came while the peer was silent, so its ACK (0x06) is sent by
        // hand.
        peer.sendControl(0x06);
        QCOMPARE(link.linkState(), LinkState::Up);
        QVERIFY(!peer.checksumsRight().contains(false));
    }

    // The interface misses the bench's ACK and sends the posting again: it
    // is acknowledged and booked once.
    void lostAckBooksOnce()
    {
        VANTREL2 link;
        SerialPeer peer;
        QSignalSpy charges(&link, &VANTREL2::PhoneChargeByValue);
        QSignalSpy warnings(&link, &VANTREL2::ConformanceWarning);
        QVERIFY(openStandardLink(link, peer));
        peer.clear();
        // Stamped once and kept. A second stamp could differ by a second, and the posting would
        // then be a new record instead of a repeat.
        const QString posting = Posting + stamp();
        peer.sendRecord(posting);
        QVERIFY(peer.waitForAnswers(1));
        peer.sendRecord(posting);
        QVERIFY(peer.waitForAnswers(2));
        QCOMPARE(peer.answers(), QStringList({"ACK", "ACK"}));
        QVERIFY(QTest::qWaitFor([&] {
            return std::any_of(warnings.begin(), warnings.end(),
                               [](const QList<QVariant> &w) { return w.at(0).toString() == u"record-repeated"; });
        }));
        QVERIFY(peer.waitForRecords(1));
        // Gives a second charge or a second PA time to turn up. Without the pause the two counts
        // below could pass too early.
        QTest::qWait(200);
        QCOMPARE(charges.size(), 1);
        QCOMPARE(peer.records().size(), 1); // one PA
        QVERIFY(peer.records().first().startsWith(u"PA|"));
    }

    // A wrong LRC is answered NAK and the record not handled; ENQ repeats the
    // last answer.
    void checksumsAndEnquiries()
    {
        VANTREL2 link;
        SerialPeer peer;
        QSignalSpy charges(&link, &VANTREL2::PhoneChargeByValue);
        QSignalSpy warnings(&link, &VANTREL2::ConformanceWarning);
        QVERIFY(openStandardLink(link, peer));
        peer.clear();
        const QString posting = Posting + stamp();
        // The second argument makes the peer send a wrong check byte.
        peer.sendRecord(posting, false);
        QVERIFY(peer.waitForAnswers(1));
        // ENQ (0x05) is sent twice, after the refused and after the accepted posting, so the
        // answers read NAK, NAK, ACK, ACK. Each is awaited before the next sending.
        peer.sendControl(0x05);
        QVERIFY(peer.waitForAnswers(2));
        peer.sendRecord(posting);
        QVERIFY(peer.waitForAnswers(3));
        peer.sendControl(0x05);
        QVERIFY(peer.waitForAnswers(4));
        QCOMPARE(peer.answers(), QStringList({"NAK", "NAK", "ACK", "ACK"}));
        // One charge in all: the refused copy is not booked, and so the good one is not a repeat.
        QVERIFY(QTest::qWaitFor([&] { return charges.size() == 1; }));
        QVERIFY(std::any_of(warnings.begin(), warnings.end(),
                            [](const QList<QVariant> &w) { return w.at(0).toString() == u"checksum-wrong"; }));
    }

    // Noise, a break (read as NUL bytes) and a frame cut short change
    // nothing for the records after them.
    void noiseOnTheLine()
    {
        VANTREL2 link;
        SerialPeer peer;
        QSignalSpy charges(&link, &VANTREL2::PhoneChargeByValue);
        QVERIFY(openStandardLink(link, peer));
        peer.clear();
        QByteArray noise(4096, '\0');
        // As 37 and 251 share no factor, the values run through all of 0 to 250 every 251 bytes,
        // with 2 replaced by 'x'. ENQ, ACK and NAK are therefore among them and may draw answers,
        // so this test checks the charge and the state but not the answers.
        for (qsizetype i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 37 + 11) % 251 == 2 ? 'x' : (i * 37 + 11) % 251); // no STX
        // The cut frame has no ETX. The STX of the posting that follows has to start a new frame,
        // or the posting would be lost with it.
        peer.send(noise + QByteArray(16, '\0') + "\x02PS|RN101|cut");
        peer.sendRecord(Posting + stamp());
        QVERIFY(QTest::qWaitFor([&] { return charges.size() == 1; }));
        QCOMPARE(link.linkState(), LinkState::Up);
    }

    // Silence after a record brings an ENQ within 3 s.
    void silenceBringsAnEnquiry()
    {
        VANTREL2 link;
        SerialPeer peer;
        QSignalSpy warnings(&link, &VANTREL2::ConformanceWarning);
        QVERIFY(openStandardLink(link, peer));
        peer.setAcknowledging(false);
        peer.clear();
        link.CheckinClient(QStringLiteral("101"), QStringLiteral("Quendal"), QStringLiteral("EA"), false);
        QVERIFY(peer.waitForRecords(1));
        // The wait is longer than the 3 s after which the ENQ is due.
        QVERIFY(peer.waitForAnswers(1, 5000));
        QCOMPARE(peer.answers(), QStringList{"ENQ"});
        QVERIFY(std::any_of(warnings.begin(), warnings.end(), [](const QList<QVariant> &w) {
            return w.at(0).toString() == u"record-not-acknowledged";
        }));
        peer.setAcknowledging(true);
        // Settles the record that was left waiting, by hand since it came while the peer was
        // silent.
        peer.sendControl(0x06);
    }

    // Takes the three faults in turn on one open link, clearing the peer's lists before each.
    void faultsOnDemand()
    {
        VANTREL2 link;
        SerialPeer peer;
        QSignalSpy charges(&link, &VANTREL2::PhoneChargeByValue);
        QVERIFY(openStandardLink(link, peer));
        peer.clear();
        // An empty string means the fault was accepted. A refusal comes back as text, as at the
        // end of this test.
        QCOMPARE(link.InjectSerialFault(VANTREL2::SerialFault::Nak, 2), QString());
        const QString posting = Posting + stamp();
        // The same posting goes out three times. Two are refused by the fault and the third is
        // taken, hence one charge and no repeat.
        for (int i = 1; i <= 3; ++i) {
            peer.sendRecord(posting);
            QVERIFY(peer.waitForAnswers(i));
        }
        QCOMPARE(peer.answers(), QStringList({"NAK", "NAK", "ACK"}));
        QVERIFY(QTest::qWaitFor([&] { return charges.size() == 1; }));

        peer.clear();
        QCOMPARE(link.InjectSerialFault(VANTREL2::SerialFault::NoAck, 1), QString());
        // A new P#, since the posting before has been booked and would count as a repeat.
        const QString another = QStringLiteral("PS|RN101|PTC|TA150|P#6|DD0123456|") + stamp();
        peer.sendRecord(another);
        // Silence can only be shown by waiting. The ENQ afterwards gets NAK, and the charge count
        // stays at one because the posting is not sent again.
        QTest::qWait(300);
        QCOMPARE(peer.answers(), QStringList());
        peer.sendControl(0x05);
        QVERIFY(peer.waitForAnswers(1));
        QCOMPARE(peer.answers(), QStringList{"NAK"});
        QCOMPARE(charges.size(), 1);

        peer.clear();
        QCOMPARE(link.InjectSerialFault(VANTREL2::SerialFault::BadLrc, 1), QString());
        // With the peer silent, the NAK by hand brings the record a second time. The fault covered
        // one transmission, so that one has a right check byte.
        peer.setAcknowledging(false);
        link.CheckinClient(QStringLiteral("101"), QStringLiteral("Quendal"), QStringLiteral("EA"), false);
        QVERIFY(peer.waitForRecords(1));
        peer.sendControl(0x15);
        QVERIFY(peer.waitForRecords(2));
        QCOMPARE(peer.checksumsRight(), QList<bool>({false, true}));
        peer.setAcknowledging(true);
        peer.sendControl(0x06);

        // This link was never given a serial port, so it refuses the fault.
        VANTREL2 onTcp;
        QCOMPARE(onTcp.InjectSerialFault(VANTREL2::SerialFault::Nak, 1), QStringLiteral("the link is not on a serial line"));
    }

    // Three records given up in a row: the link is gone, and starts again
    // with LS once the device has opened again.
    void givingUpThriceStartsAgain()
    {
        VANTREL2 link;
        SerialPeer peer;
        QSignalSpy lost(&link, &VANTREL2::SerialLineLost);
        QSignalSpy gone(&link, &VANTREL2::InterfaceGone);
        QVERIFY(openStandardLink(link, peer));
        peer.setAcknowledging(false);
        peer.clear();
        for (const char *room : {"101", "102", "103"})
            link.CheckinClient(QString::fromLatin1(room), QStringLiteral("Quendal"), QStringLiteral("EA"), false);
        // Three records of four transmissions each make twelve NAKs. The last one ends the link.
        for (int sent = 1; sent <= 12; ++sent) {
            QVERIFY(peer.waitForRecords(sent));
            peer.sendControl(0x15);
        }
        QVERIFY(QTest::qWaitFor([&] { return !lost.isEmpty(); }));
        QCOMPARE(lost.first().at(1).toString(), QStringLiteral("3 records given up in a row"));
        QVERIFY(QTest::qWaitFor([&] { return !gone.isEmpty(); }));
        // The thirteenth record is the first after the device has opened again, and the longer
        // wait leaves time for that.
        QVERIFY(peer.waitForRecords(13, 5000));
        QVERIFY2(peer.records().last().startsWith(u"LS|"), qPrintable(peer.records().last()));
    }

    // The other end closes: the link says it is gone, and the bench goes on.
    void lineClosedAtTheOtherEnd()
    {
        // Held by pointer so that the test can close the peer's end while the link is still alive.
        auto peer = std::make_unique<SerialPeer>();
        VANTREL2 link;
        QSignalSpy lost(&link, &VANTREL2::SerialLineLost);
        QVERIFY(openStandardLink(link, *peer));
        // Kept before the peer goes, since the signal is compared with it afterwards.
        const QString device = peer->deviceName();
        peer.reset();
        QVERIFY(QTest::qWaitFor([&] { return !lost.isEmpty(); }));
        QCOMPARE(lost.first().at(0).toString(), device);
        // A line lost while up ends in Gone, whereas a refused init() leaves Closed.
        QVERIFY(QTest::qWaitFor([&] { return link.linkState() == LinkState::Gone; }));
        QVERIFY(link.serialLineState().endsWith(QStringLiteral("not open")));
    }

    void classicModeOverTheLine()
    {
        VANTREL2 link;
        SerialPeer peer;
        QSignalSpy started(&link, &VANTREL2::CommunicationStarted);
        QSignalSpy status(&link, &VANTREL2::RoomstatusChange);
        // Settings other than the defaults, to show that init() takes both the speed and the
        // format from the port text.
        link.init(peer.port(QStringLiteral("38400,8N2")));
        QVERIFY(link.serialLineState().contains(QStringLiteral(" 38400 8N2")));
        // Runs the event loop for a moment after init(), before the peer speaks first.
        QTest::qWait(100);
        peer.sendRecord(QStringLiteral("LS|"));
        QVERIFY(peer.waitForRecords(1));
        QVERIFY(peer.records().first().startsWith(u"LA|"));
        QCOMPARE(started.size(), 1);
        peer.sendRecord(QStringLiteral("RE|RN101|CS2|"));
        QVERIFY(QTest::qWaitFor([&] { return status.size() == 1; }));
        // Two answers, one for the LS and one for the RE. The peer's own ACK of the bench's LA is
        // not in this list.
        QVERIFY(peer.waitForAnswers(2));
        QCOMPARE(peer.answers(), QStringList({"ACK", "ACK"}));
    }

    void badSettingsAreRefused_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("message");
        // Each row breaks one part of the settings. The messages need only be contained in the
        // error's text.
        QTest::newRow("a speed not of the standard") << "14400" << "the speed 14400 is none of the standard's";
        QTest::newRow("nine data bits") << "9600,9N1" << "the line setting 9N1 is not data bits 7 or 8";
        QTest::newRow("parity M") << "9600,8M1" << "the line setting 8M1";
    }
    void badSettingsAreRefused()
    {
        QFETCH(QString, settings);
        QFETCH(QString, message);
        VANTREL2 link;
        SerialPeer peer;
        try {
            link.init(peer.port(settings));
            // Reached only if init() did not throw.
            QFAIL("init took them");
        } catch (const vantrel::LinkError &error) {
            QVERIFY2(error.message().contains(message), qPrintable(error.message()));
        }
        // A refused init() must leave the link as if it had not been opened.
        QCOMPARE(link.linkState(), LinkState::Closed);
    }

    void missingDeviceIsRefused()
    {
        VANTREL2 link;
        try {
            link.init(QStringLiteral("serial:/dev/no-such-tty"));
            QFAIL("init opened it");
        } catch (const vantrel::LinkError &error) {
            // Only the beginning is compared, so whatever follows the path is left open.
            QVERIFY2(error.message().startsWith(QStringLiteral("cannot open the serial device /dev/no-such-tty")),
                     qPrintable(error.message()));
        }
    }
};

// The waits and the link's signals need an event loop, but no window system.
QTEST_GUILESS_MAIN(TestSerialLink)
#include "tst_seriallink.moc"

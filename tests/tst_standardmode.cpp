#include "control/hotelstore.h"
#include "testpeer.h"

#include <vantrel/vantrel2.h>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using vantrel::LinkMode;
using vantrel::VANTREL2;

namespace {

// What a standard interface says after the PMS's link start: who it is, the
// records it takes and sends with their fields, and its link alive.
const QStringList Description{
    QStringLiteral("LD|IFPBX|V#2.1|DA240315|TI101500|"),
    QStringLiteral("LR|RIGI|FLRNGNGLGSG#|"),
    QStringLiteral("LR|RIGO|FLRNGSG#|"),
    QStringLiteral("LR|RIPS|FLDADDDUPTRNTIP#TA|"),
    QStringLiteral("LR|RIPA|FLASP#RNCTDATI|"),
    QStringLiteral("LR|RIDS|FLDATI|"),
    QStringLiteral("LR|RIDE|FLDATI|"),
    QStringLiteral("LA|DA240315|TI101500|"),
};

// A record without the date and time fields that change from run to run.
QString undated(const QString &record)
{
    QStringList fields = record.split(u'|');
    fields.removeIf([](const QString &field) { return field.startsWith(u"DA") || field.startsWith(u"TI"); });
    return fields.join(u'|');
}

QStringList undated(const QStringList &records)
{
    QStringList result;
    for (const QString &record : records)
        result.append(undated(record));
    return result;
}

// The control in the standard mode, listening on a free port.
struct StandardLink
{
    std::unique_ptr<VANTREL2> control = std::make_unique<VANTREL2>();
    quint16 port = freePort();

    explicit StandardLink(const QString &encoding = QStringLiteral("ISO-8859-1"))
    {
        control->setLinkMode(LinkMode::Standard);
        control->setEncoding(encoding);
        control->init(QString::number(port));
    }

    // Connects the peer, waits for the PMS's link start, describes the
    // interface and waits for the answering LA: the link is up.
    bool handshake(TestPeer &peer, const QStringList &description = Description)
    {
        if (!peer.connectTo(port) || !peer.waitForFrames(1) || !peer.records().first().startsWith(u"LS|DA"))
            return false;
        for (const QString &record : description)
            peer.sendRecord(record);
        const bool answered = peer.waitForFrames(2) && peer.records().at(1).startsWith(u"LA|DA");
        peer.clearReceived();
        return answered;
    }
};

// Checks in count guests, each with a long name, while the peer reads what
// goes out, and forgets it: a hotel whose resync is far bigger than what the
// bench's and the system's send buffers hold together (about 27 MB for
// 120,000 guests, where the bench would queue at most 8 MiB).
bool checkInGuests(VANTREL2 &control, TestPeer &peer, int count)
{
    const QString name = QStringLiteral("Guest ") + QString(200, u'n');
    for (int i = 0; i < count; ++i) {
        control.CheckinClient(QString::number(100000 + i), name, QStringLiteral("EA"), false);
        if (i % 500 == 0)
            QCoreApplication::processEvents();
    }
    const QByteArray last = "GI|RN" + QByteArray::number(100000 + count - 1) + '|';
    const bool arrived = QTest::qWaitFor([&] { return peer.received().contains(last); }, 30000);
    peer.clearReceived();
    return arrived;
}

// A hotel file with Anna in room 101, whose folio holds count charges of
// 12.34 with a long text: a bill of it is far bigger than the bench's and
// the system's send buffers hold together (about 19 MB for 100,000 items).
const QString LongText = QStringLiteral("charge ") + QString(150, u'c');

bool hotelWithFolio(const QString &path, int count)
{
    QString problem;
    const auto store = vantrel::HotelStore::open(path, &problem);
    if (!store)
        return false;
    vantrel::standard::Hotel hotel = store->load();
    hotel.checkIn({QStringLiteral("101"), QStringLiteral("Anna"), QStringLiteral("EA"), false, 1, false, {}, {}});
    hotel.lastReservation = 1;
    for (int i = 0; i < count; ++i)
        hotel.guests[0].book({QStringLiteral("charge"), 1234, 0, qint32(i + 1), QDateTime(), LongText});
    return store->save(hotel);
}

// The records of the frames in received that begin with the type.
qsizetype countRecords(const QByteArray &received, const QByteArray &type)
{
    return received.count('\x02' + type + '|');
}

} // namespace

class TestStandardMode : public QObject
{
    Q_OBJECT

private slots:
    void handshakeDeclaresTheInterface()
    {
        StandardLink link;
        QSignalSpy started(link.control.get(), &VANTREL2::CommunicationStarted);
        QSignalSpy declared(link.control.get(), &VANTREL2::LinkDeclared);
        TestPeer peer;
        QVERIFY(link.handshake(peer));
        QTRY_COMPARE(started.size(), 1);
        QCOMPARE(declared.size(), 1);
        QCOMPARE(declared[0][0].toString(), QStringLiteral("PBX"));
        QCOMPARE(declared[0][1].toString(), QStringLiteral("2.1"));
        QCOMPARE(declared[0][2].toStringList(), (QStringList{"GI", "GO", "PS", "PA", "DS", "DE"}));
        const vantrel::LinkDeclaration declaration = link.control->linkDeclaration();
        QVERIFY(declaration.up);
        QCOMPARE(declaration.records.at(0).fieldIds, (QStringList{"RN", "GN", "GL", "GS", "G#"}));

        // A link check mid-link is answered and raises nothing.
        peer.sendRecord(QStringLiteral("LS|DA240315|TI101600|"));
        QVERIFY(peer.waitForFrames(1));
        QVERIFY(peer.records().first().startsWith(u"LA|DA"));
        QTest::qWait(50);
        QCOMPARE(started.size(), 1);
    }

    void recordsWaitForTheLinkAndLeaveInOrder()
    {
        StandardLink link;
        QSignalSpy held(link.control.get(), &VANTREL2::RecordHeld);
        link.control->CheckinClient(QStringLiteral("101"), QStringLiteral("Quendal"), QStringLiteral("EA"), false);
        link.control->SetDND(QStringLiteral("101"), true);
        // Told from the event loop, never from inside the method.
        QCOMPARE(held.size(), 0);
        QTRY_COMPARE(held.size(), 2);
        QCOMPARE(held[1][1].value<qsizetype>(), 2);
        QCOMPARE(link.control->heldRecords(), 2);

        // Declared without DND: the check-in leaves with its G#, the DND is refused.
        QSignalSpy refused(link.control.get(), &VANTREL2::RecordRefused);
        TestPeer peer;
        QVERIFY(peer.connectTo(link.port));
        QVERIFY(peer.waitForFrames(1));
        for (const QString &record : Description)
            peer.sendRecord(record);
        QVERIFY(peer.waitForFrames(3));
        QCOMPARE(undated(peer.records().mid(1)), (QStringList{"LA|", "GI|RN101|GNQuendal|GLEA|GSN|G#1|"}));
        QTRY_COMPARE(refused.size(), 1);
        QCOMPARE(refused[0][1].toString(), QStringLiteral("the interface did not declare RE"));
        QCOMPARE(link.control->heldRecords(), 0);
    }

    void listensAgainWhenTheInterfaceGoes_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("link end") << "LE";
        QTest::newRow("close") << "close";
        QTest::newRow("reset") << "abort";
    }
    void listensAgainWhenTheInterfaceGoes()
    {
        QFETCH(QString, how);
        StandardLink link;
        QSignalSpy gone(link.control.get(), &VANTREL2::InterfaceGone);
        QSignalSpy ended(link.control.get(), &VANTREL2::EndOfCommunication);
        QSignalSpy stopped(link.control.get(), &VANTREL2::CommunicationStopped);
        TestPeer first;
        QVERIFY(link.handshake(first));

        if (how == u"LE") {
            // Answered with LE before the bench closes.
            first.sendRecord(QStringLiteral("LE|DA240315|TI120000|"));
            QVERIFY(first.waitForClosed());
            QCOMPARE(undated(first.records()), QStringList{"LE|"});
        } else if (how == u"close") {
            first.close();
        } else {
            first.socket().abort();
        }
        QTRY_COMPARE(gone.size(), 1);
        QCOMPARE(ended.size(), how == u"LE" ? 1 : 0);
        QCOMPARE(stopped.size(), 0);

        TestPeer again;
        QVERIFY(link.handshake(again));
    }

    void theBenchEndsTheLinkWithLinkEnd_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("StopCom") << "StopCom";
        QTest::newRow("init on another port") << "init";
        QTest::newRow("destruction") << "destroy";
        QTest::newRow("mode change") << "mode";
    }
    void theBenchEndsTheLinkWithLinkEnd()
    {
        QFETCH(QString, how);
        StandardLink link;
        TestPeer peer;
        QVERIFY(link.handshake(peer));
        QSignalSpy gone(link.control.get(), &VANTREL2::InterfaceGone);
        if (how == u"StopCom")
            link.control->StopCom();
        else if (how == u"init")
            link.control->init(QString::number(freePort()));
        else if (how == u"mode")
            link.control->setLinkMode(LinkMode::Classic);
        else
            link.control.reset();
        QVERIFY(peer.waitForClosed());
        QCOMPARE(undated(peer.records()), QStringList{"LE|"});
        if (link.control) {
            QTest::qWait(50);
            QCOMPARE(gone.size(), 0); // the operator's own doing
        }
    }

    // The window's message goes through the hotel: kept for the guest, with
    // its lamp; one for an empty room is refused as records are.
    void messageToPhoneIsKeptByTheHotel()
    {
        StandardLink link;
        QSignalSpy refused(link.control.get(), &VANTREL2::RecordRefused);
        QSignalSpy requests(link.control.get(), &VANTREL2::GuestRequestAnswered);
        TestPeer peer;
        QStringList description = Description;
        description.insert(description.size() - 1, QStringLiteral("LR|RIXL|FLRNG#MIMTDATI|"));
        description.insert(description.size() - 1, QStringLiteral("LR|RIRE|FLRNML|"));
        description.insert(description.size() - 1, QStringLiteral("LR|RIXM|FLRNG#MI|"));
        description.insert(description.size() - 1, QStringLiteral("LR|RIXT|FLRNG#MIMT|"));
        QVERIFY(link.handshake(peer, description));
        link.control->SendMessageToPhone(QStringLiteral("305"), 1, QStringLiteral("nobody"));
        QCOMPARE(refused.size(), 0);
        QTRY_COMPARE(refused.size(), 1);
        QCOMPARE(refused[0][0].toString(), QStringLiteral("XL|RN305|MI1|MTnobody|"));
        QCOMPARE(refused[0][1].toString(), QStringLiteral("room 305 has no guest"));

        link.control->CheckinClient(QStringLiteral("101"), QStringLiteral("Quendal"), QStringLiteral("EA"), false);
        link.control->SendMessageToPhone(QStringLiteral("101"), 7, QStringLiteral("Call the desk"));
        QVERIFY(peer.waitForFrames(3));
        QCOMPARE(
            undated(peer.records()),
            (QStringList{"GI|RN101|GNQuendal|GLEA|GSN|G#1|", "XL|RN101|MI7|MTCall the desk|G#1|", "RE|RN101|MLY|"}));
        QCOMPARE(link.control->hotel().guests.at(0).messagesWaiting, 1);
        peer.clearReceived();
        peer.sendRecord(QStringLiteral("XM|RN101|G#1|MI7|RT0|"));
        QVERIFY(peer.waitForFrames(1));
        QCOMPARE(peer.records(), QStringList{"XT|RN101|G#1|MI7|MTCall the desk|"});
        QTRY_COMPARE(requests.size(), 1);
        QCOMPARE(requests[0][3].toString(), QStringLiteral("OK"));
    }

    void postingsInDeclaredOrderAreAnswered()
    {
        StandardLink link;
        TestPeer peer;
        QVERIFY(link.handshake(peer));
        link.control->CheckinClient(QStringLiteral("101"), QStringLiteral("Quendal"), QStringLiteral("EA"), false);
        QVERIFY(peer.waitForFrames(1));
        peer.clearReceived();
        QSignalSpy charges(link.control.get(), &VANTREL2::PhoneChargeByValue);
        peer.sendRecord(QStringLiteral("PS|DA240315|DD0049301234|DU65|PTC|RN101|TI101700|P#7|TA150|"));
        QVERIFY(peer.waitForFrames(1));
        QCOMPARE(undated(peer.records().first()), QStringLiteral("PA|ASOK|P#7|RN101|"));
        QCOMPARE(charges.size(), 1);
        QCOMPARE(charges[0][0].toString(), QStringLiteral("101"));
        QCOMPARE(charges[0][1].toDouble(), 1.5); // TA counts hundredths, as in the classic mode
        QCOMPARE(charges[0][3].toString(), QStringLiteral("0049301234"));
        QCOMPARE(charges[0][4].toInt(), 7);
    }

    // HotelChanged comes from the event loop, never from inside a method,
    // once for what happened in one turn: three commands in a row, or a
    // posting from the interface, each give one.
    void hotelChangedComesOnceATurnFromTheEventLoop()
    {
        StandardLink link;
        TestPeer peer;
        QVERIFY(link.handshake(peer));
        QSignalSpy changed(link.control.get(), &VANTREL2::HotelChanged);
        QCoreApplication::processEvents(); // what the handshake raised
        changed.clear();
        link.control->CheckinClient(QStringLiteral("101"), QStringLiteral("Quendal"), QStringLiteral("EA"), false);
        link.control->CheckinClient(QStringLiteral("102"), QStringLiteral("Berg"), QStringLiteral("GE"), false);
        QCOMPARE(link.control->SetNoPost(QStringLiteral("102"), true), QString());
        QCOMPARE(changed.size(), 0);
        QCOMPARE(link.control->hotel().guests.size(), 2);
        QVERIFY(changed.wait());
        QCOMPARE(changed.size(), 1);
        QVERIFY(peer.waitForFrames(2));
        peer.clearReceived();

        changed.clear();
        peer.sendRecord(QStringLiteral("PS|DA240315|DD0049301234|DU65|PTC|RN101|TI101700|P#7|TA150|"));
        QVERIFY(peer.waitForFrames(1));
        QTRY_COMPARE(changed.size(), 1);
        QCOMPARE(link.control->hotel().guests.first().balance, 1.5);
    }

    void resyncSendsEveryOccupiedRoom()
    {
        StandardLink link;
        TestPeer peer;
        QVERIFY(link.handshake(peer));
        link.control->CheckinClient(QStringLiteral("101"), QStringLiteral("Quendal"), QStringLiteral("EA"), false);
        link.control->CheckinClient(QStringLiteral("102"), QStringLiteral("Varo"), QStringLiteral("GE"), false);
        QVERIFY(peer.waitForFrames(2));
        peer.clearReceived();
        QSignalSpy resynced(link.control.get(), &VANTREL2::ResyncSent);
        peer.sendRecord(QStringLiteral("DR|DA240315|TI101800|"));
        QVERIFY(peer.waitForFrames(4));
        QCOMPARE(
            undated(peer.records()),
            (QStringList{"DS|", "GI|RN101|GNQuendal|GLEA|GSN|G#1|SF|", "GI|RN102|GNVaro|GLGE|GSN|G#2|SF|", "DE|"}));
        QCOMPARE(resynced.size(), 1);
        QCOMPARE(resynced[0][0].value<qsizetype>(), 2);

        // The operator's resync: the same, its notice from the event loop.
        peer.clearReceived();
        link.control->Resync();
        QCOMPARE(resynced.size(), 1);
        QVERIFY(peer.waitForFrames(4));
        QTRY_COMPARE(resynced.size(), 2);
    }

    // A resync to an interface that reads nothing for a while: it waits for
    // the interface, then every guest goes out, DE last, and the count told
    // is the count sent; what the operator sends meanwhile follows the DE.
    // A resync that cannot finish (the operator stops the bench while the
    // interface reads nothing) sends no DE and says how far it got.
    void resyncGoesOutWholeOrSaysHowFar()
    {
        StandardLink link;
        TestPeer peer;
        QVERIFY(link.handshake(peer));
        // A receive buffer of a size of its own keeps the system from growing
        // it to tens of megabytes, which could hold a whole resync unread.
        peer.socket().setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 1024 * 1024);
        constexpr int Guests = 120000;
        QVERIFY(checkInGuests(*link.control, peer, Guests));
        QSignalSpy resynced(link.control.get(), &VANTREL2::ResyncSent);
        QSignalSpy incomplete(link.control.get(), &VANTREL2::ResyncIncomplete);
        QSignalSpy notSent(link.control.get(), &VANTREL2::RecordNotSent);

        peer.setReading(false);
        peer.sendRecord(QStringLiteral("DR|DA240315|TI101800|"));
        QTest::qWait(700);
        link.control->CheckoutClient(QStringLiteral("100000"), false);
        QTest::qWait(300);
        QCOMPARE(resynced.size(), 0); // the DE has not gone yet: nothing to tell
        peer.setReading(true);
        const QByteArray checkout("\x02GO|RN100000|GSN|G#1|\x03");
        QVERIFY(QTest::qWaitFor([&] { return peer.received().contains(checkout); }, 30000));
        QByteArray received = peer.received();
        QCOMPARE(countRecords(received, "DS"), 1);
        QCOMPARE(countRecords(received, "GI"), Guests);
        QCOMPARE(countRecords(received, "DE"), 1);
        const qsizetype de = received.indexOf("\x02"
                                              "DE|");
        QVERIFY(received.lastIndexOf("\x02GI|") < de);
        QVERIFY(received.indexOf(checkout) > de);
        QTRY_COMPARE(resynced.size(), 1);
        QCOMPARE(resynced[0][0].value<qsizetype>(), Guests);
        QCOMPARE(incomplete.size(), 0);
        QCOMPARE(notSent.size(), 0);

        // The next one, cut short.
        peer.clearReceived();
        peer.setReading(false);
        link.control->Resync();
        QTest::qWait(700);
        link.control->StopCom();
        peer.setReading(true);
        QVERIFY(peer.waitForClosed(10000));
        QTRY_COMPARE(incomplete.size(), 1);
        QCOMPARE(resynced.size(), 1);
        const qsizetype sent = incomplete[0][0].value<qsizetype>();
        QCOMPARE(incomplete[0][1].value<qsizetype>(), Guests - 1);
        QVERIFY2(sent > 0 && sent < Guests - 1, qPrintable(QString::number(sent)));
        received = peer.received();
        QCOMPARE(countRecords(received, "DS"), 1);
        QCOMPARE(countRecords(received, "GI"), sent);
        QCOMPARE(countRecords(received, "DE"), 0);
        QVERIFY(received.endsWith("|\x03") && received.lastIndexOf("\x02LE|") > received.lastIndexOf("\x02GI|"));
    }

    // A bill to an interface that reads nothing for a while waits for it,
    // built as it goes out: then every item, and the XB with the balance of
    // them all, and the log is told so; nothing is lost on the way. A bill
    // that cannot finish (the operator stops the bench meanwhile) sends no
    // XB and says how far it got.
    void billGoesOutWholeOrSaysHowFar()
    {
        QTemporaryDir dir;
        constexpr int Items = 100000;
        QVERIFY(hotelWithFolio(dir.filePath("hotel.db"), Items));
        StandardLink link;
        link.control->keepHotelIn(dir.filePath("hotel.db"));
        TestPeer peer;
        QVERIFY(link.handshake(
            peer, {"LD|IFVM|V#1|", "LR|RIXR|FLRNG#|", "LR|RIXI|FLRNG#BIBDP#|", "LR|RIXB|FLASRNG#BACT|", "LA|"}));
        peer.socket().setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 1024 * 1024);
        QSignalSpy told(link.control.get(), &VANTREL2::GuestRequestAnswered);
        QSignalSpy notSent(link.control.get(), &VANTREL2::RecordNotSent);

        peer.setReading(false);
        peer.sendRecord(QStringLiteral("XR|RN101|"));
        QTest::qWait(700);
        QCOMPARE(told.size(), 0); // the XB has not gone yet: nothing to tell
        peer.setReading(true);
        const QByteArray balance("\x02XB|RN101|G#1|BA123400000|\x03");
        // An event loop of its own: one that sleeps between its rounds would
        // take the bill a turn at a time.
        QVERIFY(told.wait(30000));
        QTRY_VERIFY(peer.received().endsWith(balance));
        QByteArray received = peer.received();
        QCOMPARE(countRecords(received, "XI"), Items);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0], (QVariantList{"XR", "101", "", "OK", "with 100000 items, balance 1234000.00"}));
        QCOMPARE(notSent.size(), 0);

        // The next one, cut short.
        peer.clearReceived();
        peer.setReading(false);
        peer.sendRecord(QStringLiteral("XR|RN101|"));
        QTest::qWait(700);
        link.control->StopCom();
        peer.setReading(true);
        QVERIFY(peer.waitForClosed(10000));
        QTRY_COMPARE(told.size(), 2);
        received = peer.received();
        const qsizetype sent = countRecords(received, "XI");
        QVERIFY2(sent > 0 && sent < Items, qPrintable(QString::number(sent)));
        QCOMPARE(countRecords(received, "XB"), 0);
        QCOMPARE(told[1].mid(0, 4), (QVariantList{"XR", "101", "", "cut short"}));
        QVERIFY2(told[1][4].toString().startsWith(QStringLiteral("after %1 of 100000 items, no XB").arg(sent)),
                 qPrintable(told[1][4].toString()));
    }

    // The port is the bench's for the run: nobody else can take it while an
    // interface holds the link or after it has gone, and a second interface
    // takes the place of the first, as at a PMS, so that an interface can
    // rebuild a link that has half died.
    void portStaysTakenForTheRun()
    {
        StandardLink link;
        QSignalSpy gone(link.control.get(), &VANTREL2::InterfaceGone);
        QSignalSpy replaced(link.control.get(), &VANTREL2::ConnectionReplaced);
        QSignalSpy listeningFailed(link.control.get(), &VANTREL2::ListeningFailed);
        auto first = std::make_unique<TestPeer>();
        QVERIFY(link.handshake(*first));
        QTcpServer intruder;
        QVERIFY(!intruder.listen(QHostAddress::Any, link.port));
        QVERIFY(!intruder.listen(QHostAddress::LocalHost, link.port));

        for (int i = 0; i < 3; ++i) {
            auto next = std::make_unique<TestPeer>();
            QVERIFY(next->connectTo(link.port, 1000));
            QVERIFY(first->waitForClosed(2000));
            QVERIFY(next->waitForFrames(1));
            QVERIFY(next->records().first().startsWith(u"LS|DA"));
            first = std::move(next);
        }
        QTRY_COMPARE(replaced.size(), 3);
        QCOMPARE(gone.size(), 0);
        first->clearReceived();
        first->sendRecord(QStringLiteral("LA|DA240315|TI101600|"));
        QVERIFY(first->waitForFrames(1));
        QVERIFY(first->records().first().startsWith(u"LA|DA"));

        first->close();
        QTRY_COMPARE(gone.size(), 1);
        QVERIFY(!intruder.listen(QHostAddress::Any, link.port));
        TestPeer again;
        QVERIFY(link.handshake(again));
        QCOMPARE(listeningFailed.size(), 0);
    }

    // A character whose bytes come in two reads, in a code page that goes
    // through iconv and puts "|" (0x7C) inside characters: the standard mode
    // reads it whole, both ways.
    void multiByteCharacterSplitBetweenReads()
    {
        StandardLink link(QStringLiteral("CP932"));
        TestPeer peer;
        QVERIFY(link.handshake(peer));
        QSignalSpy status(link.control.get(), &VANTREL2::RoomstatusChange);
        peer.send("\x02RE|RN\x83");
        QTest::qWait(100);
        peer.send("\x7c|RS1|\x03");
        QTRY_COMPARE(status.size(), 1);
        QCOMPARE(status[0][0].toString(), QStringLiteral("ポ"));
        QCOMPARE(status[0][1].toString(), QStringLiteral("1"));

        link.control->CheckinClient(QStringLiteral("101"), QStringLiteral("ポ"), QStringLiteral("JA"), false);
        QVERIFY(peer.waitForFrames(1));
        QVERIFY2(peer.frames().first().contains("|GN\x83\x7c|"), peer.frames().first().constData());
    }

    // The classic mode reads records byte by byte: a code page that can hide
    // "|" in a character is refused when the link starts; UTF-8 is taken.
    void classicModeRefusesCodePagesThatHideSeparators()
    {
        VANTREL2 control;
        control.setEncoding(QStringLiteral("CP932"));
        const QString port = QString::number(freePort());
        QVERIFY_THROWS_EXCEPTION(vantrel::LinkError, control.init(port));
        control.setLinkMode(LinkMode::Standard);
        control.init(port);
        control.setLinkMode(LinkMode::Classic);
        control.setEncoding(QStringLiteral("UTF-8"));
        control.init(port);
    }

    // The code page holds both ways, in both modes; Latin-1 stays the default.
    void encodingBothWays_data()
    {
        QTest::addColumn<LinkMode>("mode");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QByteArray>("name"); // "Müller" on the wire
        QTest::newRow("classic, default") << LinkMode::Classic << "ISO-8859-1" << QByteArray("M\xfcller");
        QTest::newRow("classic, CP850") << LinkMode::Classic << "CP850" << QByteArray("M\x81ller");
        QTest::newRow("classic, UTF-8") << LinkMode::Classic << "UTF-8" << QByteArray("M\xc3\xbcller");
        QTest::newRow("standard, CP850") << LinkMode::Standard << "CP850" << QByteArray("M\x81ller");
        QTest::newRow("standard, UTF-8") << LinkMode::Standard << "UTF-8" << QByteArray("M\xc3\xbcller");
    }
    void encodingBothWays()
    {
        QFETCH(LinkMode, mode);
        QFETCH(QString, encoding);
        QFETCH(QByteArray, name);
        VANTREL2 control;
        control.setLinkMode(mode);
        control.setEncoding(encoding);
        const quint16 port = freePort();
        control.init(QString::number(port));
        TestPeer peer;
        QVERIFY(peer.connectTo(port));
        if (mode == LinkMode::Standard) {
            QVERIFY(peer.waitForFrames(1));
            peer.sendRecord(QStringLiteral("LA|"));
        } else {
            peer.sendRecord(QStringLiteral("LS|"));
        }
        QVERIFY(peer.waitForFrames(mode == LinkMode::Standard ? 2 : 1));
        peer.clearReceived();

        control.CheckinClient(QStringLiteral("101"), QStringLiteral("Müller"), QStringLiteral("GE"), false);
        QVERIFY(peer.waitForFrames(1));
        QVERIFY2(peer.frames().first().contains("|GN" + name + "|"), peer.frames().first().constData());

        QSignalSpy status(&control, &VANTREL2::RoomstatusChange);
        peer.send("\x02RE|RN" + name + "|RS1|\x03");
        QTRY_COMPARE(status.size(), 1);
        QCOMPARE(status[0][0].toString(), QStringLiteral("Müller"));
    }

    // Each fault as the interface sees it, in both modes: drop closes
    // without a word, end says LE first; after either the bench does what it
    // does after an interface that went (the standard mode listens again,
    // the classic mode does not). A garbled frame leaves the link up.
    void faultsAsTheInterfaceSeesThem_data()
    {
        QTest::addColumn<LinkMode>("mode");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("seen");
        QTest::addColumn<bool>("closed");
        QTest::newRow("standard, drop") << LinkMode::Standard << "drop" << QStringList{} << true;
        QTest::newRow("standard, end") << LinkMode::Standard << "end" << QStringList{"LE|"} << true;
        QTest::newRow("standard, garble") << LinkMode::Standard << "garble" << QStringList{"ZZ|RN101|"} << false;
        QTest::newRow("classic, drop") << LinkMode::Classic << "drop" << QStringList{} << true;
        QTest::newRow("classic, end") << LinkMode::Classic << "end" << QStringList{"LE|"} << true;
        QTest::newRow("classic, garble") << LinkMode::Classic << "garble" << QStringList{"ZZ|RN101|"} << false;
    }
    void faultsAsTheInterfaceSeesThem()
    {
        QFETCH(LinkMode, mode);
        QFETCH(QString, fault);
        QFETCH(QStringList, seen);
        QFETCH(bool, closed);
        const bool standard = mode == LinkMode::Standard;
        StandardLink link;
        TestPeer peer;
        if (standard) {
            QVERIFY(link.handshake(peer));
        } else {
            link.control->setLinkMode(LinkMode::Classic);
            link.control->init(QString::number(link.port));
            QVERIFY(peer.openLink(link.port));
        }
        VANTREL2 &control = *link.control;
        QTRY_COMPARE(control.linkState(), vantrel::LinkState::Up);
        QSignalSpy gone(&control, &VANTREL2::InterfaceGone);
        QSignalSpy stopped(&control, &VANTREL2::CommunicationStopped);
        QSignalSpy warnings(&control, &VANTREL2::ConformanceWarning);
        const QString refused = fault == u"drop" ? control.DropLink()
            : fault == u"end"                    ? control.EndLink()
                                                 : control.SendGarbled();
        QCOMPARE(refused, QString());
        if (closed) {
            // A standard interface answers the bench's LE, on which the bench closes.
            if (standard && fault == u"end" && peer.waitForFrames(1))
                peer.sendRecord(QStringLiteral("LE|DA240315|TI120000|"));
            QVERIFY(peer.waitForClosed());
            QCOMPARE(undated(peer.records()), seen);
            QTRY_COMPARE(control.linkState(), vantrel::LinkState::Gone);
            QCOMPARE(gone.size(), standard ? 1 : 0);
            QCOMPARE(stopped.size(), standard ? 0 : 1);
            QCOMPARE(warnings.size(), 0); // the bench's doing, not the interface's
            TestPeer next;
            if (standard)
                QVERIFY(link.handshake(next));
            else
                QVERIFY(!next.connectTo(link.port, 1000));
        } else {
            QVERIFY(peer.waitForFrames(1));
            QCOMPARE(peer.records(), seen);
            QVERIFY(peer.isConnected());
            QCOMPARE(control.linkState(), vantrel::LinkState::Up);
        }
    }

    // During a stall the interface gets nothing and is not read; afterwards
    // the operator's records leave in order, then the answers to what the
    // interface sent meanwhile.
    void stallLosesNothing_data()
    {
        QTest::addColumn<LinkMode>("mode");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("standard") << LinkMode::Standard
                                  << QStringList{"GI|RN102|GNB|GLEA|GSN|G#2|", "GI|RN103|GNC|GLEA|GSN|G#3|",
                                                 "PA|ASOK|P#7|RN101|"};
        QTest::newRow("classic") << LinkMode::Classic
                                 << QStringList{"GI|RN102|GNB|GLEA|GSN|", "GI|RN103|GNC|GLEA|GSN|", "LA|"};
    }
    void stallLosesNothing()
    {
        QFETCH(LinkMode, mode);
        QFETCH(QStringList, after);
        StandardLink link;
        TestPeer peer;
        VANTREL2 &control = *link.control;
        if (mode == LinkMode::Standard) {
            QVERIFY(link.handshake(peer));
            control.CheckinClient(QStringLiteral("101"), QStringLiteral("A"), QStringLiteral("EA"), false);
            QVERIFY(peer.waitForFrames(1));
            peer.clearReceived();
        } else {
            control.setLinkMode(LinkMode::Classic);
            control.init(QString::number(link.port));
            QVERIFY(peer.openLink(link.port));
        }
        QSignalSpy received(&control, &VANTREL2::RecordReceived);
        QSignalSpy ended(&control, &VANTREL2::StallEnded);
        QCOMPARE(control.StallLink(2), QString());
        control.CheckinClient(QStringLiteral("102"), QStringLiteral("B"), QStringLiteral("EA"), false);
        control.CheckinClient(QStringLiteral("103"), QStringLiteral("C"), QStringLiteral("EA"), false);
        peer.sendRecord(mode == LinkMode::Standard ? QStringLiteral("PS|DA240315|PTC|RN101|TI101700|P#7|TA150|")
                                                   : QStringLiteral("LS|"));
        QTest::qWait(300);
        QCOMPARE(peer.received(), QByteArray());
        QCOMPARE(received.size(), 0);
        QVERIFY(peer.waitForFrames(3, 5000));
        QCOMPARE(undated(peer.records()), after);
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended[0][0].value<qsizetype>(), 2);
        QCOMPARE(received.size(), 1);
    }

    void faultsRefused_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("reason");
        const QString none = QStringLiteral("no interface is connected");
        QTest::newRow("drop") << "drop" << 0 << none;
        QTest::newRow("end") << "end" << 0 << none;
        QTest::newRow("garble") << "garble" << 0 << none;
        QTest::newRow("stall") << "stall" << 1 << none;
        QTest::newRow("stall, negative") << "stall" << -1 << "a stall lasts 0 to 3600 s, not -1";
        QTest::newRow("stall, over an hour") << "stall" << 3601 << "a stall lasts 0 to 3600 s, not 3601";
    }
    void faultsRefused()
    {
        QFETCH(QString, fault);
        QFETCH(int, seconds);
        QFETCH(QString, reason);
        StandardLink link;
        VANTREL2 &control = *link.control;
        QCOMPARE(control.linkState(), vantrel::LinkState::Listening);
        const QString refused = fault == u"drop" ? control.DropLink()
            : fault == u"end"                    ? control.EndLink()
            : fault == u"garble"                 ? control.SendGarbled()
                                                 : control.StallLink(seconds);
        QCOMPARE(refused, reason);
        QCOMPARE(control.linkState(), vantrel::LinkState::Listening);
    }

    // A silent interface is warned about once; with closeSilent the bench
    // also ends the link and takes the next interface.
    void silentInterface_data()
    {
        QTest::addColumn<bool>("closeSilent");
        QTest::newRow("warned") << false;
        QTest::newRow("warned and ended") << true;
    }
    void silentInterface()
    {
        QFETCH(bool, closeSilent);
        StandardLink link;
        link.control->setSilenceLimit(1, closeSilent);
        QSignalSpy warnings(link.control.get(), &VANTREL2::ConformanceWarning);
        QSignalSpy gone(link.control.get(), &VANTREL2::InterfaceGone);
        TestPeer peer;
        QVERIFY(link.handshake(peer));
        // The description's old date and time are warned about too.
        const auto silentWarnings = [&] {
            return std::count_if(warnings.begin(), warnings.end(), [](const QList<QVariant> &warning) {
                return warning[0].toString() == u"interface-silent";
            });
        };
        QTRY_COMPARE_WITH_TIMEOUT(silentWarnings(), 1, 5000);
        if (closeSilent) {
            QVERIFY(peer.waitForClosed());
            QCOMPARE(undated(peer.records()), QStringList{"LE|"});
            QTRY_COMPARE(gone.size(), 1);
            TestPeer next;
            QVERIFY(link.handshake(next));
        } else {
            // Long enough for a warning each second of the silence to show:
            // the warning is once per silence.
            QTest::qWait(2500);
            QVERIFY(peer.isConnected());
            QCOMPARE(peer.received(), QByteArray());
        }
        QCOMPARE(silentWarnings(), 1);
    }

    // While the bench stalls, or its host has it pause reading, it reads
    // nothing, so the interface is not silent: its silence counts from the
    // moment the bench reads again.
    void readingNothingIsNoSilence_data()
    {
        QTest::addColumn<bool>("stall");
        QTest::newRow("a stall") << true;
        QTest::newRow("reading paused") << false;
    }
    void readingNothingIsNoSilence()
    {
        QFETCH(bool, stall);
        StandardLink link;
        link.control->setSilenceLimit(2, true);
        QSignalSpy warnings(link.control.get(), &VANTREL2::ConformanceWarning);
        QSignalSpy ended(link.control.get(), &VANTREL2::StallEnded);
        TestPeer peer;
        QVERIFY(link.handshake(peer));
        const auto silentWarnings = [&] {
            return std::count_if(warnings.begin(), warnings.end(), [](const QList<QVariant> &warning) {
                return warning[0].toString() == u"interface-silent";
            });
        };
        if (stall) {
            QCOMPARE(link.control->StallLink(3), QString());
            QVERIFY(ended.wait(5000));
        } else {
            link.control->setReadingPaused(true);
            QTest::qWait(3000);
            link.control->setReadingPaused(false);
        }
        QTest::qWait(1500);
        QCOMPARE(silentWarnings(), 0);
        QVERIFY(peer.isConnected());
        QTRY_COMPARE_WITH_TIMEOUT(silentWarnings(), 1, 3000);
        QVERIFY(peer.waitForClosed());
        QCOMPARE(undated(peer.records()), QStringList{"LE|"});
    }

    // Two links on one hotel: a check-in changes the hotel once and goes out
    // on each link as its interface declared it, in its own code page; a
    // posting on one link lands on the folio that the other shows in a bill;
    // a record type one interface did not declare goes to the other alone.
    void twoLinksShareOneHotel()
    {
        StandardLink pbx;
        StandardLink vm(QStringLiteral("UTF-8"));
        vm.control->shareHotelWith(*pbx.control);
        pbx.control->setHotelAudience({vm.control.get()});
        TestPeer pbxPeer;
        TestPeer vmPeer;
        QVERIFY(pbx.handshake(pbxPeer));
        QVERIFY(vm.handshake(vmPeer,
                             {"LD|IFVM|V#1|", "LR|RIGI|FLRNGNG#|", "LR|RIXR|FLRNG#|", "LR|RIXI|FLRNG#BIBD|",
                              "LR|RIXB|FLRNG#BA|", "LA|"}));
        QSignalSpy refused(vm.control.get(), &VANTREL2::RecordRefused);

        pbx.control->CheckinClient(QStringLiteral("101"), QStringLiteral("Müller"), QStringLiteral("GE"), false);
        QVERIFY(pbxPeer.waitForFrames(1));
        QVERIFY(vmPeer.waitForFrames(1));
        QCOMPARE(pbxPeer.frames(), QList<QByteArray>{"\x02GI|RN101|GNM\xfcller|GLGE|GSN|G#1|\x03"});
        QCOMPARE(vmPeer.frames(), QList<QByteArray>{"\x02GI|RN101|GNM\xc3\xbcller|G#1|\x03"});
        QCOMPARE(vm.control->hotel().guests.size(), 1);
        pbxPeer.clearReceived();
        vmPeer.clearReceived();

        pbxPeer.sendRecord(QStringLiteral("PS|RN101|TA250|P#7|DA240315|TI101700|"));
        QVERIFY(pbxPeer.waitForFrames(1));
        QCOMPARE(undated(pbxPeer.records()), QStringList{"PA|ASOK|P#7|RN101|"});
        vmPeer.sendRecord(QStringLiteral("XR|RN101|"));
        QVERIFY(vmPeer.waitForFrames(2));
        QCOMPARE(vmPeer.records(), (QStringList{"XI|RN101|G#1|BI250|BDdirect charge|", "XB|RN101|G#1|BA250|"}));
        pbxPeer.clearReceived();
        vmPeer.clearReceived();

        // The voice mail did not declare GO: the PBX alone hears of it, and
        // the next check-in is the first thing the voice mail hears.
        pbx.control->CheckoutClient(QStringLiteral("101"), false);
        pbx.control->CheckinClient(QStringLiteral("102"), QStringLiteral("Bo"), QStringLiteral("EA"), false);
        QVERIFY(pbxPeer.waitForFrames(2));
        QCOMPARE(pbxPeer.records(), (QStringList{"GO|RN101|GSN|G#1|", "GI|RN102|GNBo|GLEA|GSN|G#2|"}));
        QVERIFY(vmPeer.waitForFrames(1));
        QCOMPARE(vmPeer.records(), QStringList{"GI|RN102|GNBo|G#2|"});
        QCOMPARE(refused.size(), 0);
        QCOMPARE(vm.control->hotel().guests.size(), 1);
    }

    void unknownEncodingIsRefused()
    {
        VANTREL2 control;
        QVERIFY_THROWS_EXCEPTION(vantrel::LinkError, control.setEncoding(QStringLiteral("CP9999x")));
        QCOMPARE(control.encoding(), QStringLiteral("ISO-8859-1"));
    }
};

QTEST_MAIN(TestStandardMode)
#include "tst_standardmode.moc"

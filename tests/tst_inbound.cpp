#include "testpeer.h"
#include "workedrecords.h"

#include <vantrel/vantrel2.h>

#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>

#include <map>
#include <memory>

using vantrel::VANTREL2;

namespace {

QDateTime at(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// The control with a peer that has opened the link, and a spy on each of the
// control's signals.
struct Link
{
    VANTREL2 control;
    TestPeer peer;
    std::map<QByteArray, std::unique_ptr<QSignalSpy>> spies; // by signal name
    int linkStarts = 0;

    Link()
    {
        const QMetaObject &meta = VANTREL2::staticMetaObject;
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            const QMetaMethod method = meta.method(i);
            // The traffic signals tell of every record, the state signal of the
            // link itself; they are no event a record raises.
            if (method.methodType() == QMetaMethod::Signal && method.name() != "RecordSent"
                && method.name() != "RecordReceived" && method.name() != "LinkStateChanged")
                spies[method.name()] = std::make_unique<QSignalSpy>(&control, method);
        }
    }

    bool open()
    {
        const quint16 port = freePort();
        control.init(QString::number(port));
        return peer.openLink(port);
    }

    // Everything the peer sent so far has been dispatched: a link start sent
    // behind it has been answered.
    bool handled()
    {
        peer.sendRecord(QStringLiteral("LS|"));
        return peer.waitForFrames(++linkStarts);
    }

    // Signals raised since the link was opened, by name, the link starts left out.
    QMap<QByteArray, QList<QVariantList>> raised() const
    {
        QMap<QByteArray, QList<QVariantList>> result;
        for (const auto &[name, spy] : spies) {
            if (name != "CommunicationStarted" && !spy->isEmpty())
                result[name] = *spy;
        }
        return result;
    }
};

using Raised = QMap<QByteArray, QList<QVariantList>>;

// The signal an event of the decoder is raised as, with its arguments.
std::pair<QByteArray, QVariantList> signalOf(const vantrel::inbound::Event &event)
{
    using namespace vantrel::inbound;
    if (const auto *e = std::get_if<RoomStatus>(&event))
        return {"RoomstatusChange", {e->roomnumber, e->status}};
    if (const auto *e = std::get_if<WakeupRequested>(&event))
        return {"WakeupRequestFromGuest", {e->roomnumber, e->wakeuptime}};
    if (const auto *e = std::get_if<WakeupCancelled>(&event))
        return {"WakeupCancelFromGuest", {e->roomnumber, e->wakeuptime}};
    if (const auto *e = std::get_if<WakeupAnswered>(&event))
        return {"WakeupAnswer", {e->roomnumber, e->wakeuptime, e->wksuccess}};
    if (const auto *e = std::get_if<ChargeByDuration>(&event))
        return {"PhoneChargeByPMS", {e->roomnumber, e->calldate, e->dialedDigits, e->duration}};
    if (const auto *e = std::get_if<ChargeByValue>(&event))
        return {"PhoneChargeByValue", {e->roomnumber, e->charge, e->calldate, e->dialedDigits, e->postingNo}};
    if (const auto *e = std::get_if<ChargeByPulses>(&event))
        return {"PhoneChargeByPulses", {e->roomnumber, e->pulses, e->calldate, e->dialedDigits, e->postingNo}};
    if (const auto *e = std::get_if<MinibarPosting>(&event))
        return {"MinibarCharge", {e->roomnumber, e->articleno, e->amount, e->calldate, e->postingNo}};
    return {};
}

// Each kind of record from the peer, with the signal it raises.
void addRecordKinds()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QVariantList>("arguments");
    for (const WorkedRecord &worked : workedRecords()) {
        const auto [signal, arguments] = signalOf(worked.event);
        if (!signal.isEmpty())
            QTest::newRow(worked.name) << QString::fromLatin1(worked.record) << signal << arguments;
    }
    QTest::newRow("room status, character beyond ASCII")
        << QString("RE|RN10\u00e9|CS\u00e9|") << QByteArray("RoomstatusChange") << QVariantList{"10\u00e9", "\u00e9"};
}

} // namespace

class TestInbound : public QObject
{
    Q_OBJECT

private slots:
    void eachRecordRaisesItsSignal_data() { addRecordKinds(); }

    void eachRecordRaisesItsSignal()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, signal);
        QFETCH(QVariantList, arguments);
        Link link;
        QVERIFY(link.open());
        link.peer.sendRecord(record);
        QVERIFY(link.handled());
        QCOMPARE(link.raised(), (Raised{{signal, {arguments}}}));
    }

    // At a limit the record is dropped; the link stays up and the record
    // behind it, in the same read, is handled.
    void recordAtALimitRaisesNothing_data()
    {
        QTest::addColumn<QString>("record");
        QTest::newRow("date that is no date") << "WR|RN101|DA241315|TI063000|";
        QTest::newRow("no timestamp") << "WA|RN101|ASOK|";
        QTest::newRow("amount of one character") << "PS|PTC|RN204|P#317|DA150614|TI093005|TA5|";
        QTest::newRow("duration beyond 32 bits") << "PS|PTT|RN204|DA150614|TI093005|DU2147483648|";
        QTest::newRow("posting number beyond 32 bits") << "PS|PTC|P#99999999999|DA150614|TI093005|TA1250|";
        QTest::newRow("pulses that are no whole number") << "PS|MP7A|RN204|DA150614|TI094510|";
        QTest::newRow("minibar amount empty") << "PS|PTM|RN204|DA150614|TI211500|MA0012|M#|";
        QTest::newRow("room number never ended") << "RE|RN101";
    }

    void recordAtALimitRaisesNothing()
    {
        QFETCH(QString, record);
        Link link;
        QVERIFY(link.open());
        link.peer.send('\x02' + record.toLatin1() + "\x03\x02WR|RN102|DA240315|TI070000|\x03");
        QVERIFY(link.handled());
        QCOMPARE(link.raised(), (Raised{{"WakeupRequestFromGuest", {{"102", at(2024, 3, 15, 7, 0, 0)}}}}));
        QVERIFY(link.peer.isConnected());
    }

    // Records that arrive together are each handled, in the order they came.
    void recordsKeepTheirOrder()
    {
        Link link;
        QVERIFY(link.open());
        QList<QByteArray> order;
        QByteArray burst;
        const QStringList records{"RE|RN101|CS2|", "WR|RN101|DA240315|TI063000|",
                                  "PS|PTC|RN204|P#317|DA150614|TI093005|TA1250|", "RE|RN102|CS3|",
                                  "WR|RN102|DA240315|TI063000|"};
        for (const QString &record : records)
            burst += '\x02' + record.toLatin1() + '\x03';
        connect(&link.control, &VANTREL2::RoomstatusChange, this,
                [&](const QString &room) { order.append("RE " + room.toLatin1()); });
        connect(&link.control, &VANTREL2::WakeupRequestFromGuest, this,
                [&](const QString &room) { order.append("WR " + room.toLatin1()); });
        connect(&link.control, &VANTREL2::PhoneChargeByValue, this,
                [&](const QString &room) { order.append("PS " + room.toLatin1()); });
        link.peer.send(burst);
        QVERIFY(link.handled());
        QCOMPARE(order, (QList<QByteArray>{"RE 101", "WR 101", "PS 204", "RE 102", "WR 102"}));
    }
};

QTEST_GUILESS_MAIN(TestInbound)
#include "tst_inbound.moc"

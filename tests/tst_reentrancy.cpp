#include "testpeer.h"

#include <vantrel/vantrel2.h>

#include <QMetaMethod>
#include <QTest>

#include <functional>

using vantrel::VANTREL2;

namespace {

const QString GuestChange = QStringLiteral("GC|RN102|GNDr. Quendal|RO101|GSN|G#12345|");

enum class Action { Restart, Stop, SendRecord, Drop };

// Runs an action each time the event it is connected to is raised.
class HostHandler : public QObject
{
    Q_OBJECT

public:
    std::function<void()> action;
    int calls = 0;

public slots:
    void handle()
    {
        ++calls;
        action();
    }
};

QMetaMethod signalNamed(const QByteArray &name)
{
    const QMetaObject &meta = VANTREL2::staticMetaObject;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        if (meta.method(i).methodType() == QMetaMethod::Signal && meta.method(i).name() == name)
            return meta.method(i);
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Action)

// A host's handler may call init, StopCom, DropLink or a record method inside any
// event. The record that raised the event is followed by a second one of the
// same kind in the same block, so that the control goes on after the handler
// returns: nothing may touch a closed link or a freed socket, a record sent
// from the handler leaves, and what belonged to a closed link is not raised.
class TestReentrancy : public QObject
{
    Q_OBJECT

private slots:
    void handlersCallTheControl_data()
    {
        QTest::addColumn<QByteArray>("event");
        QTest::addColumn<QString>("record"); // empty: the peer hangs up instead
        QTest::addColumn<Action>("action");

        const QList<std::pair<const char *, const char *>> events{
            {"CommunicationStarted", "LS|"},
            {"EndOfCommunication", "LE|"},
            {"RoomstatusChange", "RE|RN101|CS2|"},
            {"WakeupRequestFromGuest", "WR|RN101|DA240315|TI063000|"},
            {"WakeupCancelFromGuest", "WC|RN101|DA240315|TI063000|"},
            {"WakeupAnswer", "WA|RN101|DA240315|TI063000|ASOK|"},
            {"PhoneChargeByPMS", "PS|PTT|RN204|DA150614|TI093005|DD0612345678|DU000142|"},
            {"PhoneChargeByValue", "PS|PTC|RN204|P#317|DA150614|TI093005|DD0612345678|DU000142|TA1250|"},
            {"PhoneChargeByPulses", "PS|MP7|RN204|P#318|DA150614|TI094510|DD0612345678|"},
            {"MinibarCharge", "PS|PTM|RN204|P#0319|DA150614|TI211500|MA0012|M#2|"},
            {"CommunicationStopped", ""},
        };
        const QList<std::pair<const char *, Action>> actions{{"init", Action::Restart},
                                                             {"StopCom", Action::Stop},
                                                             {"guestchange", Action::SendRecord},
                                                             {"DropLink", Action::Drop}};
        for (const auto &[event, record] : events) {
            for (const auto &[call, action] : actions)
                QTest::addRow("%s calls %s", event, call) << QByteArray(event) << QString::fromLatin1(record) << action;
        }
    }

    void handlersCallTheControl()
    {
        QFETCH(QByteArray, event);
        QFETCH(QString, record);
        QFETCH(Action, action);

        VANTREL2 control;
        const quint16 port = freePort();
        control.init(QString::number(port));
        TestPeer peer;
        QVERIFY(peer.connectTo(port));
        peer.sendRecord(QStringLiteral("LS|"));
        QVERIFY(peer.waitForFrames(1));
        peer.clearReceived();

        HostHandler handler;
        handler.action = [&] {
            switch (action) {
            case Action::Restart:
                control.init(QString::number(port));
                break;
            case Action::Stop:
                control.StopCom();
                break;
            case Action::SendRecord:
                control.guestchange();
                break;
            case Action::Drop:
                control.DropLink();
                break;
            }
        };
        const QMetaMethod signal = signalNamed(event);
        QVERIFY(signal.isValid());
        QVERIFY(connect(&control, signal, &handler,
                        handler.metaObject()->method(handler.metaObject()->indexOfSlot("handle()"))));

        const bool hangUp = record.isEmpty();
        if (hangUp) {
            peer.close();
        } else {
            const QByteArray frame = '\x02' + record.toLatin1() + '\x03';
            peer.send(frame + frame);
        }
        // A link end closes the link itself; the second record never counts.
        const bool linkGoesOn = !hangUp && event != "EndOfCommunication";
        const int expectedCalls = action == Action::SendRecord && linkGoesOn ? 2 : 1;
        QVERIFY(QTest::qWaitFor([&] { return handler.calls >= expectedCalls; }));
        QTest::qWait(50); // anything raised too many times would be raised by now
        QCOMPARE(handler.calls, expectedCalls);

        switch (action) {
        case Action::SendRecord:
            if (!hangUp) {
                QVERIFY(QTest::qWaitFor([&] { return peer.records().count(GuestChange) == expectedCalls; }));
                QCOMPARE(peer.isConnected(), linkGoesOn);
            }
            break;
        case Action::Drop:
        case Action::Stop: {
            QVERIFY(peer.waitForClosed());
            TestPeer next;
            QVERIFY(!next.connectTo(port));
            break;
        }
        case Action::Restart: {
            QVERIFY(peer.waitForClosed());
            TestPeer next;
            QVERIFY(next.connectTo(port));
            next.sendRecord(QStringLiteral("LS|"));
            QVERIFY(next.waitForFrames(1));
            break;
        }
        }
    }
};

QTEST_GUILESS_MAIN(TestReentrancy)
#include "tst_reentrancy.moc"

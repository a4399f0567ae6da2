#include "testpeer.h"
#include "wire/framer.h"

#include <vantrel/vantrel2.h>

#include <QTcpSocket>
#include <QTest>

using vantrel::Framer;
using vantrel::VANTREL2;

// Faults that the fuzzer and the soak programs found, kept from coming back.
class TestRobustness : public QObject
{
    Q_OBJECT

private slots:
    // QByteArray's growth used to round an open frame near the limit up to
    // twice the limit.
    void openFrameStaysWithinTheLimit_data()
    {
        QTest::addColumn<qsizetype>("piece");
        QTest::newRow("byte by byte") << qsizetype(1);
        QTest::newRow("odd pieces") << qsizetype(7);
        QTest::newRow("pages") << qsizetype(4096);
        QTest::newRow("whole") << Framer::MaxFrameSize;
    }

    void openFrameStaysWithinTheLimit()
    {
        QFETCH(qsizetype, piece);
        const QByteArray largest = '\x02' + QByteArray(Framer::MaxFrameSize - 2, 'a') + '\x03';
        Framer framer;
        qsizetype held = 0;
        for (qsizetype at = 0; at < largest.size(); at += piece) {
            framer.feed(largest.sliced(at, std::min(piece, largest.size() - at)));
            held = std::max(held, framer.heldBytes());
        }
        QVERIFY2(held <= Framer::MaxFrameSize, qPrintable(QString::number(held)));
        QVERIFY(framer.hasFrame());
        QCOMPARE(framer.takeFrame().toByteArray(), largest);
    }

    // A peer that floods link starts and reads none of the replies used to
    // make the replies queue up without bound. Now the control stops reading
    // while its replies back up, so TCP slows the peer down; once the peer
    // reads, every record is answered.
    void floodFromAPeerThatDoesNotRead()
    {
        constexpr int Records = 400000;
        VANTREL2 control;
        int started = 0;
        connect(&control, &VANTREL2::CommunicationStarted, &control, [&] { ++started; });
        const quint16 port = freePort();
        control.init(QString::number(port));
        QTcpSocket peer;
        peer.setReadBufferSize(1); // reads nothing to speak of
        peer.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(peer.waitForConnected(5000));
        QByteArray flood;
        for (int i = 0; i < Records; ++i)
            flood += "\x02LS|\x03";
        peer.write(flood);

        // Wait until the control has stopped answering.
        int last = -1;
        QVERIFY(QTest::qWaitFor(
            [&] {
                const bool still = started == last;
                last = started;
                return still && started > 0;
            },
            60000));
        QVERIFY2(started < Records, "every record was answered to a peer that reads nothing");

        peer.setReadBufferSize(0);
        qsizetype replies = 0;
        connect(&peer, &QTcpSocket::readyRead, &peer, [&] { replies += peer.readAll().count('\x03'); });
        replies += peer.readAll().count('\x03');
        QVERIFY(QTest::qWaitFor([&] { return replies == Records; }, 60000));
        QCOMPARE(started, Records);
    }
};

QTEST_GUILESS_MAIN(TestRobustness)
#include "tst_robustness.moc"

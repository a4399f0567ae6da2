#include "testpeer.h"
#include "wire/framer.h"

#include <vantrel/vantrel2.h>

#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>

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
        QByteArray received;
        qsizetype replyCount = 0;
        const auto take = [&] {
            const QByteArray bytes = peer.readAll();
            replyCount += bytes.count('\x03');
            received += bytes;
        };
        connect(&peer, &QTcpSocket::readyRead, &peer, take);
        take();
        QVERIFY(QTest::qWaitFor([&] { return replyCount == Records; }, 60000));
        QCOMPARE(started, Records);
        // Whatever part of a reply the system took at once, the rest
        // followed it: every reply is whole, one after the other.
        static const QRegularExpression reply("^\x02LA\\|DA\\d{6}\\|TI\\d{6}\\|$");
        QList<QByteArray> replies = received.split('\x03');
        QCOMPARE(replies.takeLast(), QByteArray());
        QVERIFY(std::all_of(replies.begin(), replies.end(),
                            [](const QByteArray &r) { return reply.match(QLatin1StringView(r)).hasMatch(); }));
    }
};

QTEST_GUILESS_MAIN(TestRobustness)
#include "tst_robustness.moc"

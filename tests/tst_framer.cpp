#include "wire/framer.h"

#include <QTest>

using vantrel::Discard;
using vantrel::Framer;

// Every case runs three ways: the input whole, byte by byte, and followed by
// bytes that open a frame that never ends (which must not change the result).
class TestFramer : public QObject
{
    Q_OBJECT

private:
    enum Way { Whole, ByteByByte, TrailingGarbage };

    static QList<QByteArray> run(const QByteArray &input, Way way, QList<Discard> *discards = nullptr)
    {
        Framer framer([discards](const Discard &d) {
            if (discards)
                discards->append(d);
        });
        if (way == ByteByByte) {
            for (char c : input)
                framer.feed(QByteArray(1, c));
        } else {
            framer.feed(input);
            if (way == TrailingGarbage)
                framer.feed("xx\x02LS|unfinished");
        }
        QList<QByteArray> frames;
        while (framer.hasFrame())
            frames.append(framer.takeFrame().toByteArray());
        return frames;
    }

private slots:
    void frames_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QList<QByteArray>>("expected");

        const QByteArray ls("\x02LS|DA240315|TI063000|\x03");
        const QByteArray wr("\x02WR|RN101|DA240315|TI063000|\x03");
        QTest::newRow("one frame") << ls << QList<QByteArray>{ls};
        QTest::newRow("two frames merged") << ls + wr << QList<QByteArray>{ls, wr};
        QTest::newRow("garbage between frames") << "ab" + ls + "\r\nzz" + wr + "tail" << QList<QByteArray>{ls, wr};
        QTest::newRow("stx restarts the frame") << QByteArray("\x02LS|half") + wr << QList<QByteArray>{wr};
        QTest::newRow("etx without stx") << QByteArray("LS|\x03") + ls << QList<QByteArray>{ls};
        QTest::newRow("empty frame") << QByteArray("\x02\x03") << QList<QByteArray>{QByteArray("\x02\x03")};
        QTest::newRow("no etx yet") << QByteArray("\x02LS|") << QList<QByteArray>{};
        QTest::newRow("high bytes pass") << QByteArray("\x02GN\xe9\xff\x03")
                                         << QList<QByteArray>{QByteArray("\x02GN\xe9\xff\x03")};

        const QByteArray largest = '\x02' + QByteArray(Framer::MaxFrameSize - 2, 'a') + '\x03';
        QTest::newRow("largest frame kept") << largest << QList<QByteArray>{largest};
        const QByteArray oversize = '\x02' + QByteArray(Framer::MaxFrameSize - 1, 'a') + '\x03';
        QTest::newRow("oversize frame then a good one") << oversize + ls << QList<QByteArray>{ls};
        QTest::newRow("oversize frame cut by stx") << QByteArray(oversize).chopped(1) + wr << QList<QByteArray>{wr};
    }

    void frames()
    {
        QFETCH(QByteArray, input);
        QFETCH(QList<QByteArray>, expected);
        QCOMPARE(run(input, Whole), expected);
        QCOMPARE(run(input, ByteByByte), expected);
        QCOMPARE(run(input, TrailingGarbage), expected);
    }

    void discardsAreReported_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("reason");
        QTest::addColumn<qsizetype>("size");
        QTest::newRow("outside") << QByteArray("junk\x02LS\x03") << int(Discard::OutsideFrame) << qsizetype(4);
        QTest::newRow("restarted") << QByteArray("\x02LS|\x02LS\x03") << int(Discard::Restarted) << qsizetype(4);
        QTest::newRow("oversize") << '\x02' + QByteArray(2 * Framer::MaxFrameSize, 'a') << int(Discard::Oversize)
                                  << Framer::MaxFrameSize - 1;
    }

    void discardsAreReported()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, reason);
        QFETCH(qsizetype, size);
        QList<Discard> discards;
        run(input, Whole, &discards);
        QCOMPARE(discards.size(), 1);
        QCOMPARE(int(discards[0].reason), reason);
        QCOMPARE(discards[0].size, size);
        QVERIFY(discards[0].sample.size() <= Discard::SampleSize);
    }

    // A peer that never sends ETX must not make the framer hold more than one frame's worth.
    void endlessFrameStaysBounded()
    {
        Framer framer;
        const QByteArray chunk(64 * 1024, 'x');
        framer.feed("\x02");
        for (int i = 0; i < 200; ++i) {
            framer.feed(chunk);
            QVERIFY2(framer.heldBytes() <= Framer::MaxFrameSize, qPrintable(QString::number(framer.heldBytes())));
        }
        framer.feed("\x03\x02LE|\x03");
        QCOMPARE(framer.pendingFrames(), 1);
        QCOMPARE(framer.takeFrame().toByteArray(), QByteArray("\x02LE|\x03"));
    }

    // One byte per character: a character outside ISO 8859-1 is one "?",
    // even where UTF-16 needs two units for it.
    void frameRecordEncodesLatin1_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("latin1 and euro") << QStringLiteral("GI|GN\u00e9\u20ac|") << QByteArray("\x02GI|GN\xe9?|\x03");
        QTest::newRow("emoji") << QStringLiteral("GI|GNA\U0001F600B|") << QByteArray("\x02GI|GNA?B|\x03");
        QTest::newRow("two emoji at the end") << QStringLiteral("MT\U0001F600\U0001F4DE") << QByteArray("\x02MT??\x03");
        QTest::newRow("lone high surrogate") << QStringView(u"A\xD83D"
                                                            u"B")
                                                    .toString()
                                             << QByteArray("\x02"
                                                           "A?B\x03");
        QTest::newRow("lone low surrogate") << QStringView(u"A\xDE00").toString()
                                            << QByteArray("\x02"
                                                          "A?\x03");
        QTest::newRow("high surrogates in a row")
            << QStringView(u"\xD83D\xD83D\xDE00").toString() << QByteArray("\x02??\x03");
        QTest::newRow("empty") << QString() << QByteArray("\x02\x03");
    }

    void frameRecordEncodesLatin1()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, frame);
        QCOMPARE(vantrel::frameRecord(record), frame);
    }

    void showControls()
    {
        QCOMPARE(vantrel::showControls("\x02LS|\r\n\x03"), QStringLiteral("<STX>LS|<0x0d><0x0a><ETX>"));
    }
};

QTEST_APPLESS_MAIN(TestFramer)
#include "tst_framer.moc"

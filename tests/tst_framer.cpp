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

    // Each read is a buffer of its own that the caller drops once it is fed,
    // and its memory is handed out again at once: a frame that points into a
    // read the framer did not keep shows the scribble (or, under the address
    // sanitizer, the use after free).
    static void feedAndDrop(Framer &framer, QByteArrayView bytes, QList<QByteArray> &scribbles)
    {
        framer.feed(QByteArray(bytes.data(), bytes.size()));
        scribbles.append(QByteArray(bytes.size(), '#'));
    }

    static QList<QByteArray> run(const QByteArray &input, Way way, QList<Discard> *discards = nullptr)
    {
        Framer framer([discards](const Discard &d) {
            if (discards)
                discards->append(d);
        });
        QList<QByteArray> scribbles;
        if (way == ByteByByte) {
            for (qsizetype i = 0; i < input.size(); ++i)
                feedAndDrop(framer, QByteArrayView(input).sliced(i, 1), scribbles);
        } else {
            feedAndDrop(framer, input, scribbles);
            if (way == TrailingGarbage)
                feedAndDrop(framer, "xx\x02LS|unfinished", scribbles);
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
        QTest::addColumn<QByteArray>("sample"); // the first bytes thrown away
        QTest::newRow("outside") << QByteArray("junk\x02LS\x03") << int(Discard::OutsideFrame) << qsizetype(4)
                                 << QByteArray("junk");
        QTest::newRow("outside, longer than a sample")
            << QByteArray(100, 'j') + "k\x02LS\x03" << int(Discard::OutsideFrame) << qsizetype(101)
            << QByteArray(Discard::SampleSize, 'j');
        QTest::newRow("restarted") << QByteArray("\x02LS|\x02LS\x03") << int(Discard::Restarted) << qsizetype(4)
                                   << QByteArray("\x02LS|");
        QByteArray oversize = '\x02' + QByteArray(2 * Framer::MaxFrameSize, 'a');
        oversize[1] = 'b';
        QTest::newRow("oversize") << oversize << int(Discard::Oversize) << Framer::MaxFrameSize - 1
                                  << "\x02"
                                     "b"
                + QByteArray(Discard::SampleSize - 2, 'a');
    }

    // Whole and byte by byte: the sample is the first bytes whichever read
    // they came in.
    void discardsAreReported()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, reason);
        QFETCH(qsizetype, size);
        QFETCH(QByteArray, sample);
        for (const Way way : {Whole, ByteByByte}) {
            QList<Discard> discards;
            run(input, way, &discards);
            QCOMPARE(discards.size(), 1);
            QCOMPARE(int(discards[0].reason), reason);
            QCOMPARE(discards[0].size, size);
            QCOMPARE(discards[0].sample, sample);
        }
    }

    // A peer that never sends ETX must not make the framer hold more than
    // one frame's worth, whatever the size of its reads: small reads make the
    // open frame grow step by step up to the limit.
    void endlessFrameStaysBounded_data()
    {
        QTest::addColumn<qsizetype>("readSize");
        QTest::newRow("1 byte") << qsizetype(1);
        QTest::newRow("100 bytes") << qsizetype(100);
        QTest::newRow("4093 bytes") << qsizetype(4093);
        QTest::newRow("64 KiB") << qsizetype(64 * 1024);
    }
    void endlessFrameStaysBounded()
    {
        QFETCH(qsizetype, readSize);
        Framer framer;
        const QByteArray chunk(readSize, 'x');
        framer.feed("\x02");
        qsizetype most = 0;
        for (qsizetype fed = 0; fed < 3 * Framer::MaxFrameSize; fed += readSize) {
            framer.feed(chunk);
            most = std::max(most, framer.heldBytes());
            QVERIFY2(framer.heldBytes() <= Framer::MaxFrameSize, qPrintable(QString::number(framer.heldBytes())));
        }
        if (readSize < Framer::MaxFrameSize)
            QVERIFY2(most > Framer::MaxFrameSize / 2, qPrintable(QString::number(most))); // it did grow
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

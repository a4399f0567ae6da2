/*
 * Checks the byte-level rules of the serial line without a device, an event loop or a clock: the
 * check byte, the cutting of received bytes into pieces, and the machine that acknowledges,
 * repeats and gives up. The machine's rows are scripts in which each step carries its own time in
 * milliseconds. step() turns a step's text into one call on the machine, described() turns the
 * outputs back into text, and acknowledgements() compares that with the row. One machine lives
 * through a whole row, so the order of its steps matters.
 */
#include "serial/serialrules.h"
#include "wire/wire.h"

#include <QTest>

using namespace vantrel;
using namespace vantrel::serial;

namespace {

// The frame still lacks its check byte: withChecksum() appends that, and pieces_data() adds a
// wrong one by hand.
QByteArray framed(const QByteArray &record)
{
    return STX + record + ETX;
}

// Takes a frame without its check byte and strips STX and ETX, so the frame must hold at least
// those two bytes. With a check byte left on, ETX would stay in the text.
QString recordOf(const QByteArray &frame)
{
    return QString::fromLatin1(frame.sliced(1, frame.size() - 2));
}

// What the machine asked for, one word or two each, so that a row reads as
// the line's traffic: "tx PS|P#1|" is a frame sent with its right check
// byte, "tx-bad" one sent with a wrong one.
QString described(const Outputs &outputs, bool dropping = false)
{
    QStringList words;
    for (const Output &output : outputs) {
        if (const auto *w = std::get_if<Write>(&output)) {
            // The three control bytes are matched as whole one-byte writes. Anything else is taken
            // for a frame with its check byte at the end.
            if (w->bytes == QByteArray(1, ACK))
                words << QStringLiteral("ACK");
            else if (w->bytes == QByteArray(1, NAK))
                words << QStringLiteral("NAK");
            else if (w->bytes == QByteArray(1, ENQ))
                words << QStringLiteral("ENQ");
            else {
                // The last byte is the check byte, so it comes off first. The sum then starts
                // after STX but takes in ETX, as in checksums().
                const QByteArray frame = w->bytes.chopped(1);
                const bool right = checksum(QByteArrayView(frame).sliced(1)) == w->bytes.back();
                words << (right ? QStringLiteral("tx ") : QStringLiteral("tx-bad ")) + recordOf(frame);
            }
        } else if (const auto *d = std::get_if<Deliver>(&output)) {
            // A frame handed up and a frame still waiting when the line closes both come as
            // Deliver, so only the caller's flag tells them apart.
            words << (dropping ? QStringLiteral("waiting ") : QStringLiteral("take ")) + recordOf(d->frame);
        } else if (const auto *g = std::get_if<GaveUp>(&output)) {
            words << QStringLiteral("gave-up %1 %2").arg(recordOf(g->frame)).arg(g->transmissions);
        } else if (const auto *lost = std::get_if<LineLost>(&output)) {
            words << QStringLiteral("lost");
            for (const QByteArray &frame : lost->dropped)
                words << QStringLiteral("dropped ") + recordOf(frame);
        } else if (const auto *f = std::get_if<LineFault>(&output)) {
            // Indexed by the fault's kind, so the order here must follow the enumerators of
            // LineFault. A kind added there needs its word here, or the index runs past the end.
            static const char *const kinds[] = {"not-acknowledged", "checksum-wrong", "repeated"};
            words << QStringLiteral("%1 %2").arg(QLatin1StringView(kinds[f->kind]), recordOf(f->frame));
        }
    }
    // No outputs give an empty string, which is how a row says that the machine must stay silent.
    return words.join(QStringLiteral(", "));
}

// One step of a row: "MS VERB [ARG]". send REC: the bench sends a record;
// frame REC / badframe REC: a record comes with its right or a wrong check
// byte; ack, nak, enq; noise TEXT: bytes that are none of these; tick; fault
// nak|noack|badlrc COUNT; speed BAUD: the line's; sendlong N: a record of N
// characters; backedup / flowing: the link above takes nothing
// more, or takes again; drop: the line closes ("waiting" each frame that
// was never acknowledged).
Outputs step(AckMachine &machine, const QString &text)
{
    // Words are split at single spaces, so neither a record nor noise can contain one.
    const QStringList words = text.split(u' ');
    const qint64 now = words.at(0).toLongLong();
    const QString verb = words.at(1);
    const QByteArray arg = words.size() > 2 ? words.at(2).toLatin1() : QByteArray();
    if (verb == u"send")
        return machine.send(framed(arg), now);
    // N counts the record only: 400 gives "XI|" and 397 x. Framing adds three bytes, and the
    // slow-line row needs all 403 of them for its time on the line. An N below 3 makes no sense
    // here.
    if (verb == u"sendlong")
        return machine.send(framed("XI|" + QByteArray(arg.toInt() - 3, 'x')), now);
    if (verb == u"speed") {
        machine.setLineSpeed(arg.toInt());
        return {};
    }
    if (verb == u"frame")
        return machine.received(withChecksum(framed(arg)), now);
    if (verb == u"badframe") {
        QByteArray bytes = withChecksum(framed(arg));
        // Flipping one bit always gives a value other than the right one, whatever the record.
        bytes.back() = char(bytes.back() ^ 0x20);
        return machine.received(bytes, now);
    }
    if (verb == u"ack")
        return machine.received(QByteArray(1, ACK), now);
    if (verb == u"nak")
        return machine.received(QByteArray(1, NAK), now);
    if (verb == u"enq")
        return machine.received(QByteArray(1, ENQ), now);
    if (verb == u"noise")
        return machine.received(arg, now);
    if (verb == u"tick")
        return machine.tick(now);
    // The frames are wrapped as Deliver only so that described() can print them. The machine
    // itself delivers nothing here.
    if (verb == u"drop") {
        Outputs waiting;
        for (QByteArray &frame : machine.dropWaiting())
            waiting.push_back(Deliver{std::move(frame)});
        return waiting;
    }
    if (verb == u"backedup" || verb == u"flowing") {
        machine.setBackedUp(verb == u"backedup");
        return {};
    }
    if (verb == u"fault") {
        // Any word other than nak or noack means a wrong check byte, so a misspelt fault is not
        // reported. The count in the fourth word is required.
        const Fault fault = arg == "nak" ? Fault::Nak : arg == "noack" ? Fault::NoAck : Fault::BadChecksum;
        machine.inject(fault, words.at(3).toInt());
        return {};
    }
    // A mistyped verb ends the whole program, so it can't pass as a step that produced nothing.
    qFatal("unknown step %s", qPrintable(text));
}

struct Row
{
    QString step;
    QString expected;
};

} // namespace

// Lets a list of rows be a column of test data. The macro specialises a Qt template, so it stands
// outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<Row>)

class TestSerial : public QObject
{
    Q_OBJECT

private slots:
    void checksums_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<char>("expected");
        // The check byte is the XOR of the record and ETX: '1' to '5' give 0x31, and with ETX
        // (0x03) that makes 0x32, the character '2'.
        QTest::newRow("the standard's check value") << QByteArray("12345") << '2';
        // 0x40 ^ 0x41 is 0x01, and with ETX 0x02. A reader that looked for STX by value alone
        // would see a new frame in this check byte.
        QTest::newRow("equal to STX") << QByteArray("@A") << STX;
        QTest::newRow("equal to ETX") << QByteArray("AA") << ETX;
        // 0x40 ^ 0x3F is 0x7F, and with ETX 0x7C, the field separator.
        QTest::newRow("equal to |") << QByteArray("@?") << '|';
        QTest::newRow("zero") << QByteArray("AB") << char(0);
    }
    void checksums()
    {
        QFETCH(QByteArray, data);
        QFETCH(char, expected);
        // ETX is added but STX is not: the sum covers the one and leaves out the other.
        QCOMPARE(checksum(data + ETX), expected);
        QCOMPARE(withChecksum(framed(data)), framed(data) + expected);
    }

    // The check byte is found by its place after ETX: whatever its value,
    // the frames around it come out whole, whole or byte by byte.
    void pieces_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        const auto on = [](const char *data) { return withChecksum(framed(data)); };
        QTest::newRow("check byte STX, then a frame") << on("@A") + on("LS|") << "frame @A, frame LS|";
        QTest::newRow("check byte ETX, then a frame") << on("AA") + on("LS|") << "frame AA, frame LS|";
        QTest::newRow("check byte |") << on("@?") + QByteArray(1, ACK) << "frame @?, ack";
        // The right check byte for LS| is 0x60, so 'x' (0x78) is wrong. The frame is still
        // reported, marked bad, and not turned into noise.
        QTest::newRow("wrong check byte") << framed("LS|") + 'x' << "bad LS|";
        QTest::newRow("answers between frames")
            << QByteArray(1, ACK) + on("LS|") + QByteArray(1, NAK) + QByteArray(1, ENQ) << "ack, frame LS|, nak, enq";
        QTest::newRow("noise around a frame") << QByteArray("zz") + on("LS|") + "qqq" << "other 2, frame LS|, other 3";
        // The new STX ends the unfinished frame, whose four bytes, STX included, count as noise.
        // The \x02 escape works only because L is no hex digit: before a record starting with A to
        // F it would swallow that letter.
        QTest::newRow("a frame started again") << QByteArray("\x02LS|") + on("LA|") << "other 4, frame LA|";
        QTest::newRow("an answer inside a frame ends it")
            << QByteArray("\x02LS|") + QByteArray(1, ACK) + on("LA|") << "other 4, ack, frame LA|";
    }
    void pieces()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        const auto show = [](const std::vector<Piece> &pieces) {
            QStringList words;
            for (const Piece &p : pieces) {
                switch (p.kind) {
                case Piece::Frame:
                    words << (p.checksumRight ? QStringLiteral("frame ") : QStringLiteral("bad ")) + recordOf(p.frame);
                    break;
                case Piece::Ack:
                    words << QStringLiteral("ack");
                    break;
                case Piece::Nak:
                    words << QStringLiteral("nak");
                    break;
                case Piece::Enq:
                    words << QStringLiteral("enq");
                    break;
                case Piece::Other:
                    words << QStringLiteral("other %1").arg(p.otherBytes);
                    break;
                }
            }
            return words.join(QStringLiteral(", "));
        };
        // A reader keeps an unfinished frame between calls to feed(), so each way of feeding gets
        // a reader of its own.
        LineReader whole;
        std::vector<Piece> wholePieces;
        whole.feed(bytes, wholePieces);
        QCOMPARE(show(wholePieces), expected);
        // Byte by byte, runs of noise are told a byte at a time.
        LineReader single;
        std::vector<Piece> singlePieces;
        for (char c : std::as_const(bytes))
            single.feed(QByteArrayView(&c, 1), singlePieces);
        // Only frames are compared between the two ways. The two noise bytes of "zz" are one piece
        // when fed whole but two when fed singly, so the full lists would differ.
        std::vector<Piece> frames;
        for (const Piece &p : singlePieces)
            if (p.kind == Piece::Frame)
                frames.push_back(p);
        std::vector<Piece> wholeFrames;
        for (const Piece &p : wholePieces)
            if (p.kind == Piece::Frame)
                wholeFrames.push_back(p);
        QCOMPARE(show(frames), show(wholeFrames));
    }

    // The acknowledgement machine, a step at a time. Rows that start with
    // noise have heard the interface already: the serial start is over.
    void acknowledgements_data()
    {
        QTest::addColumn<QList<Row>>("steps");
        // The noise brings no output because nothing is waiting for an answer. Without this step a
        // row that sends would run under the serial start's rules, as the last row does.
        const Row heard{"0 noise x", ""};
        QTest::newRow("record acknowledged") << QList<Row>{
            heard, {"0 send PS|P#1|", "tx PS|P#1|"}, {"100 ack", ""}, {"5000 tick", ""}};
        // The first sending and three repeats make four. The fourth NAK gives the record up, and
        // the fifth finds nothing waiting.
        QTest::newRow("NAK: sent again, four transmissions at most") << QList<Row>{
            heard,
            {"0 send PS|P#1|", "tx PS|P#1|"},
            {"10 nak", "tx PS|P#1|"},
            {"20 nak", "tx PS|P#1|"},
            {"30 nak", "tx PS|P#1|"},
            {"40 nak", "gave-up PS|P#1| 4"},
            {"50 nak", ""}};
        // Each transmission has 12 s: three ENQs 3 s apart and 3 s more. Four of them end at 48 s.
        // The missing acknowledgement is reported once, at the first silence, not for each ENQ.
        QTest::newRow("silence: ENQ every 3 s three times, then again, then given up") << QList<Row>{
            heard,
            {"0 send PS|P#1|", "tx PS|P#1|"},
            {"2999 tick", ""},
            {"3000 tick", "not-acknowledged PS|P#1|, ENQ"},
            {"6000 tick", "ENQ"},
            {"9000 tick", "ENQ"},
            {"12000 tick", "tx PS|P#1|"},
            {"15000 tick", "ENQ"},
            {"18000 tick", "ENQ"},
            {"21000 tick", "ENQ"},
            {"24000 tick", "tx PS|P#1|"},
            {"27000 tick", "ENQ"},
            {"30000 tick", "ENQ"},
            {"33000 tick", "ENQ"},
            {"36000 tick", "tx PS|P#1|"},
            {"39000 tick", "ENQ"},
            {"42000 tick", "ENQ"},
            {"45000 tick", "ENQ"},
            {"48000 tick", "gave-up PS|P#1| 4"}};
        // 400 characters and STX, ETX, LRC at 1200 baud: 3,359 ms on the
        // line (rounded up); an ENQ, 9 ms.
        QTest::newRow("a long record on a slow line: the answer is awaited once it has left") << QList<Row>{
            heard,
            {"0 speed 1200", ""},
            {"0 sendlong 400", "tx XI|" + QString(397, u'x')},
            {"6358 tick", ""},
            {"6359 tick", "not-acknowledged XI|" + QString(397, u'x') + ", ENQ"},
            {"9367 tick", ""},
            {"9368 tick", "ENQ"}};
        // The second record is queued while the first waits, hence the empty output at 1. The ACK
        // settles the first and sends the second in the same step.
        QTest::newRow("ACK after an ENQ, then the next record") << QList<Row>{
            heard,
            {"0 send GI|RN1|", "tx GI|RN1|"},
            {"1 send GI|RN2|", ""},
            {"3000 tick", "not-acknowledged GI|RN1|, ENQ"},
            {"3100 ack", "tx GI|RN2|"},
            {"3200 ack", ""}};
        // The stray byte brings the ENQ at 5 ms instead of at 3 s. The same kind of byte with
        // nothing waiting, as in the heard step, brings none.
        QTest::newRow("another byte while waiting: ENQ") << QList<Row>{
            heard, {"0 send GI|RN1|", "tx GI|RN1|"}, {"5 noise ~", "ENQ"}, {"10 ack", ""}};
        // Twelve NAKs are four for each of A, B and C. D was queued but never sent, and is handed
        // back as dropped. Afterwards no timer is left running.
        QTest::newRow("three given up in a row: the link is gone") << QList<Row>{
            heard,
            {"0 send A|", "tx A|"},
            {"0 send B|", ""},
            {"0 send C|", ""},
            {"0 send D|", ""},
            {"1 nak", "tx A|"},
            {"2 nak", "tx A|"},
            {"3 nak", "tx A|"},
            {"4 nak", "gave-up A| 4, tx B|"},
            {"5 nak", "tx B|"},
            {"6 nak", "tx B|"},
            {"7 nak", "tx B|"},
            {"8 nak", "gave-up B| 4, tx C|"},
            {"9 nak", "tx C|"},
            {"10 nak", "tx C|"},
            {"11 nak", "tx C|"},
            {"12 nak", "gave-up C| 4, lost, dropped D|"},
            {"100000 tick", ""}};
        QTest::newRow("an ACK between given-up records: not gone") << QList<Row>{
            heard,
            {"0 send A|", "tx A|"},
            {"0 send B|", ""},
            {"0 send C|", ""},
            {"1 nak", "tx A|"},
            {"2 nak", "tx A|"},
            {"3 nak", "tx A|"},
            {"4 nak", "gave-up A| 4, tx B|"},
            {"5 ack", "tx C|"},
            {"6 nak", "tx C|"},
            {"7 nak", "tx C|"},
            {"8 nak", "tx C|"},
            {"9 nak", "gave-up C| 4"}};
        // Both the record on the line and the one still queued come back, in the order they were
        // sent. The late ACK then has nothing to settle.
        QTest::newRow("the line closes: what was never acknowledged") << QList<Row>{
            heard, {"0 send A|", "tx A|"}, {"0 send B|", ""}, {"5 drop", "waiting A|, waiting B|"}, {"6 ack", ""}};
        QTest::newRow("received: ACK, NAK for a wrong LRC, ENQ repeats the last answer") << QList<Row>{
            {"0 frame RE|RN1|RS2|", "ACK, take RE|RN1|RS2|"},
            {"100 enq", "ACK"},
            {"200 badframe RE|RN2|RS2|", "NAK, checksum-wrong RE|RN2|RS2|"},
            {"300 enq", "NAK"},
            {"400 frame RE|RN2|RS2|", "ACK, take RE|RN2|RS2|"}};
        // The machine was not waiting, so the noise brings no ENQ, but it does change what the
        // next ENQ is told.
        QTest::newRow("any other byte resets the last answer to NAK") << QList<Row>{
            {"0 frame RE|RN1|RS2|", "ACK, take RE|RN1|RS2|"}, {"10 noise ~~", ""}, {"20 enq", "NAK"}};
        // The limit of 12 s is inclusive and runs from the record: the ENQ answered at 12000 does
        // not extend it, or 12001 would still get ACK.
        QTest::newRow("late ENQ: NAK") << QList<Row>{
            {"0 frame RE|RN1|RS2|", "ACK, take RE|RN1|RS2|"}, {"12000 enq", "ACK"}, {"12001 enq", "NAK"}};
        QTest::newRow("ENQ at the start, before any record: NAK") << QList<Row>{{"0 enq", "NAK"}};
        // The repeat is acknowledged again, otherwise the interface would go on sending it. The
        // new P# makes the last record a different one, so it is taken.
        QTest::newRow("ACK lost: the record sent again is not handled twice") << QList<Row>{
            {"0 frame PS|P#7|TA150|", "ACK, take PS|P#7|TA150|"},
            {"3000 frame PS|P#7|TA150|", "ACK, repeated PS|P#7|TA150|"},
            {"6000 frame PS|P#7|TA150|", "ACK, repeated PS|P#7|TA150|"},
            {"6100 frame PS|P#8|TA150|", "ACK, take PS|P#8|TA150|"}};
        // The last answer and the last record taken are remembered apart: noise turns the first to
        // NAK and leaves the second alone.
        QTest::newRow("ACK lost and noise after it: NAK to the ENQ, still not handled twice") << QList<Row>{
            {"0 frame PS|P#7|TA150|", "ACK, take PS|P#7|TA150|"},
            {"10 noise ~", ""},
            {"3000 enq", "NAK"},
            {"3100 frame PS|P#7|TA150|", "ACK, repeated PS|P#7|TA150|"}};
        QTest::newRow("the same record long after its ACK is a record of its own") << QList<Row>{
            {"0 frame LA|", "ACK, take LA|"}, {"600000 frame LA|", "ACK, take LA|"}};
        // A record refused by the fault is not remembered as taken, so the third sending is
        // handled and not called a repeat.
        QTest::newRow("fault nak 2: every transmission counts") << QList<Row>{
            {"0 fault nak 2", ""},
            {"0 frame PS|P#1|", "NAK"},
            {"10 frame PS|P#1|", "NAK"},
            {"20 frame PS|P#1|", "ACK, take PS|P#1|"}};
        QTest::newRow("fault noack: no answer, not handled, ENQ gets NAK") << QList<Row>{
            {"0 fault noack 1", ""},
            {"0 frame PS|P#1|", ""},
            {"3000 enq", "NAK"},
            {"3100 frame PS|P#1|", "ACK, take PS|P#1|"}};
        // The wrong check byte is still reported while backed up, whereas a good record is refused
        // without a report. Flowing again delivers nothing by itself: the record must be sent
        // again.
        QTest::newRow("backed up: good records are NAKed until it is not") << QList<Row>{
            {"0 backedup", ""},
            {"0 frame PS|P#1|", "NAK"},
            {"10 badframe PS|P#1|", "NAK, checksum-wrong PS|P#1|"},
            {"20 enq", "NAK"},
            {"30 flowing", ""},
            {"40 frame PS|P#1|", "ACK, take PS|P#1|"}};
        QTest::newRow("fault badlrc: the next transmission has a wrong LRC") << QList<Row>{
            heard,
            {"0 fault badlrc 1", ""},
            {"0 send GI|RN1|", "tx-bad GI|RN1|"},
            {"10 nak", "tx GI|RN1|"},
            {"20 ack", ""}};
        // Six transmissions pass without ENQ and without giving up, beyond the limit of four that
        // holds once the interface has been heard.
        QTest::newRow("serial start: LS every 10 s until the interface answers, never given up") << QList<Row>{
            {"0 send LS|", "tx LS|"},
            {"3000 tick", ""},
            {"10000 tick", "tx LS|"},
            {"20000 tick", "tx LS|"},
            {"30000 tick", "tx LS|"},
            {"40000 tick", "tx LS|"},
            {"50000 tick", "tx LS|"},
            {"50100 ack", ""}};
    }
    void acknowledgements()
    {
        QFETCH(QList<Row>, steps);
        AckMachine machine;
        machine.opened();
        for (const Row &row : std::as_const(steps)) {
            // The drop step is recognised by its ending, so it must stay the last word of its
            // step.
            const QString got = described(step(machine, row.step), row.step.endsWith(QStringLiteral(" drop")));
            if (got != row.expected)
                QFAIL(qPrintable(QStringLiteral("at \"%1\": got \"%2\", expected \"%3\"").arg(row.step, got,
                                                                                                row.expected)));
        }
    }
};

// No application object is made. The tests need no event loop because the time is an argument of
// each call.
QTEST_APPLESS_MAIN(TestSerial)
#include "tst_serial.moc"

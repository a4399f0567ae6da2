// Drives the serial line's acknowledgement machine with what the input
// says: bytes from the line (arbitrary, or well-formed frames with a right
// or wrong check byte, and answers), records to send, the clock moving on,
// faults asked for, the line opened again. After every step: every frame
// written carries its right check byte unless a wrong one was asked for,
// every record handed up is one whole frame, a record is never sent more
// than four times, and what waits is what was sent and not yet settled.
// After the whole input, an interface that answers ACK to everything
// settles all that waits.
//
// Input layout: a sequence of steps, each one byte saying what comes and
// the bytes it takes (see main loop).

#include "serial/serialrules.h"
#include "wire/wire.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace vantrel;
using namespace vantrel::serial;

namespace {

void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_serial: %s\n", what);
        std::abort();
    }
}

struct Checks
{
    int badChecksumsAllowed = 0;
    qsizetype sent = 0; // records handed to send()

    void check(const Outputs &outputs)
    {
        for (const Output &output : outputs) {
            if (const auto *w = std::get_if<Write>(&output)) {
                require(!w->bytes.isEmpty(), "an empty write");
                if (w->bytes.size() == 1)
                    continue;
                const QByteArray frame = w->bytes.chopped(1);
                require(frame.startsWith(STX) && frame.endsWith(ETX), "a write that is no frame");
                if (checksum(QByteArrayView(frame).sliced(1)) != w->bytes.back()) {
                    require(badChecksumsAllowed > 0, "a wrong check byte nobody asked for");
                    --badChecksumsAllowed;
                }
            } else if (const auto *d = std::get_if<Deliver>(&output)) {
                require(d->frame.startsWith(STX) && d->frame.endsWith(ETX), "a record handed up that is no frame");
                require(!QByteArrayView(d->frame).sliced(1).contains(STX), "a record handed up with STX inside");
            } else if (const auto *g = std::get_if<GaveUp>(&output)) {
                require(g->transmissions == AckMachine::MaxTransmissions, "given up after other than four");
            }
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    AckMachine machine;
    machine.opened();
    Checks checks;
    qint64 now = 0;
    size_t at = 0;
    const auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    while (at < size) {
        const uint8_t what = next();
        Outputs out;
        switch (what % 8) {
        case 0: { // bytes as they come
            const size_t length = std::min<size_t>(next(), size - at);
            out = machine.received(QByteArrayView(reinterpret_cast<const char *>(data + at), qsizetype(length)), now);
            at += length;
            break;
        }
        case 1: { // a well-formed frame, its check byte right or not
            const size_t length = std::min<size_t>(next() % 64, size - at);
            QByteArray record(reinterpret_cast<const char *>(data + at), qsizetype(length));
            at += length;
            record.replace(STX, "x").replace(ETX, "x");
            QByteArray bytes = withChecksum(STX + record + ETX);
            if (what & 0x80)
                bytes.back() = char(bytes.back() ^ 1);
            out = machine.received(bytes, now);
            break;
        }
        case 2: // an answer
            out = machine.received(QByteArray(1, what & 0x40 ? NAK : what & 0x20 ? ENQ : ACK), now);
            break;
        case 3: { // a record to send
            const QByteArray frame = STX + QByteArray("GI|RN") + QByteArray::number(next()) + '|' + ETX;
            out = machine.send(frame, now);
            ++checks.sent;
            break;
        }
        case 4: // the clock
            now += qint64(next()) * 100;
            out = machine.tick(now);
            break;
        case 5: { // a fault
            const int count = next() % 4 + 1;
            const Fault fault = Fault(what / 8 % 3);
            if (fault == Fault::BadChecksum)
                checks.badChecksumsAllowed += count;
            machine.inject(fault, count);
            break;
        }
        case 6:
            machine.setBackedUp(what & 0x80);
            break;
        case 7: // the line closes and opens again
            machine.dropWaiting();
            machine.opened();
            break;
        }
        checks.check(out);
        require(machine.waitingFrames() <= checks.sent, "more waits than was sent");
        require((machine.waitingFrames() > 0) == machine.nextDeadline().has_value(),
                "something waits without a deadline, or a deadline without anything waiting");
    }
    // An interface that answers ACK to everything settles all that waits,
    // within the time of four transmissions a record.
    machine.setBackedUp(false);
    for (int i = 0; i < 10000 && machine.waitingFrames() > 0; ++i) {
        now += AckMachine::AnswerMs;
        checks.check(machine.tick(now));
        checks.check(machine.received(QByteArray(1, ACK), now));
    }
    require(machine.waitingFrames() == 0, "an interface that ACKs everything did not settle what waits");
    return 0;
}

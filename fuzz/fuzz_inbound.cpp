// Feeds arbitrary bytes to the framer in chunks of arbitrary sizes and every
// frame it cuts to the decoder, then appends one valid record and checks that
// it comes out as the same frame and the same event as when sent alone.
//
// Input layout: byte 0 picks the valid record, byte 1 seeds the chunk sizes,
// byte 2 from 240 up repeats the second half of the rest 2 to 32768 times
// (so that a small input can reach the frame limit), the rest is the stream.

#include "classic/decoder.h"
#include "classic/fields.h"
#include "wire/framer.h"
#include "workedrecords.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace vantrel;

namespace {

void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_inbound: %s\n", what);
        std::abort();
    }
}

// One record of every kind the decoder knows, as a peer sends it.
const QList<QByteArray> &validRecords()
{
    static const QList<QByteArray> records = [] {
        QList<QByteArray> framedRecords;
        for (const WorkedRecord &worked : workedRecords())
            framedRecords.append(framed(worked.record));
        return framedRecords;
    }();
    return records;
}

// Chunk sizes from the minimum up to a few bytes more or many kilobytes more, as the seed says.
class ChunkSizes
{
public:
    ChunkSizes(uint8_t seed, qsizetype minimum)
        : m_state(0x9e3779b9u * (seed + 1u))
        , m_minimum(minimum)
        , m_spread(qsizetype(1) << (seed % 18))
    { }
    qsizetype next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_minimum + qsizetype(m_state % uint32_t(m_spread));
    }

private:
    uint32_t m_state;
    qsizetype m_minimum;
    qsizetype m_spread;
};

// The field scan's rule read literally, one character at a time: the scan
// itself takes runs of characters at once, and must find the same values.
std::vector<QByteArray> scanOneByOne(QByteArrayView record, const inbound::FieldIds &ids,
                                     inbound::Separators separators)
{
    std::vector<QByteArray> values(ids.size());
    QByteArray *current = nullptr;
    for (qsizetype i = 4; i < record.size(); ++i) {
        for (std::size_t k = 0; k < ids.size() && i + 1 < record.size(); ++k) {
            if (record[i] == ids[k][0] && record[i + 1] == ids[k][1]) {
                current = &values[k];
                i += 2;
                break;
            }
        }
        if (i >= record.size())
            break;
        if (record[i] == '|' || record[i] == STX || record[i] == ETX) {
            if (separators == inbound::Separators::EndField)
                current = nullptr;
        } else if (current) {
            current->append(record[i]);
        }
    }
    return values;
}

void requireSameFields(QByteArrayView record)
{
    static constexpr inbound::FieldIds ids{"RN", "DA", "TI", "DD", "DU", "P#", "TA"};
    for (const auto separators : {inbound::Separators::KeepField, inbound::Separators::EndField}) {
        const auto scanned = inbound::scanFields(record, ids, separators);
        const auto expected = scanOneByOne(record, ids, separators);
        for (std::size_t k = 0; k < ids.size(); ++k)
            require(scanned[k].bytes() == expected[k], "the field scan found another value than the rule gives");
    }
}

// Takes every frame the framer has cut, checks it and decodes the first few
// hundred (a repeated input repeats its frames too); gives the last one.
QByteArray drain(Framer &framer, int &decodable)
{
    QByteArray last;
    while (framer.hasFrame()) {
        last = framer.takeFrame().toByteArray();
        require(last.size() >= 2 && last.size() <= Framer::MaxFrameSize, "frame size out of bounds");
        require(last.front() == STX && last.back() == ETX, "frame without STX and ETX");
        require(!last.sliced(1, last.size() - 2).contains(STX) && !last.sliced(1, last.size() - 2).contains(ETX),
                "STX or ETX inside a frame");
        if (decodable > 0) {
            --decodable;
            (void)inbound::decodeRecord(last);
            requireSameFields(last);
        }
    }
    return last;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const QByteArrayView valid = validRecords()[data[0] % validRecords().size()];
    const int repeats = data[2] >= 240 ? 1 << (data[2] - 240) : 1;
    const QByteArrayView body(reinterpret_cast<const char *>(data) + 3, qsizetype(size) - 3);
    // Past the frame limit, not much further; a long stream comes in large chunks.
    constexpr qsizetype MaxStream = Framer::MaxFrameSize + 4096;
    const QByteArrayView head = body.first(body.size() / 2);
    const QByteArrayView tail = body.sliced(head.size());
    const QByteArray stream = head.toByteArray()
        + tail.toByteArray().repeated(std::min<qsizetype>(repeats, MaxStream / (tail.size() + 1) + 1));
    ChunkSizes chunks(data[1], repeats > 1 ? 1024 : 1);

    int described = 0;
    Framer framer([&described](const Discard &discard) {
        require(discard.size > 0, "empty discard");
        require(discard.sample.size() <= Discard::SampleSize, "discard sample too long");
        if (++described <= 8) // the text is dear under the sanitizers; a few per input suffice
            (void)describe(discard);
    });
    int decodable = 512;
    for (qsizetype at = 0; at < stream.size();) {
        const qsizetype n = std::min(chunks.next(), stream.size() - at);
        framer.feed(stream.sliced(at, n));
        require(framer.heldBytes() <= Framer::MaxFrameSize, "open frame holds more than the frame limit");
        drain(framer, decodable);
        at += n;
    }

    for (qsizetype at = 0; at < valid.size();) {
        const qsizetype n = std::min(chunks.next(), valid.size() - at);
        framer.feed(valid.sliced(at, n).toByteArray());
        at += n;
    }
    const QByteArray frame = drain(framer, decodable);
    require(frame == valid, "a valid record after the stream did not come out whole");
    require(inbound::decodeRecord(frame) == inbound::decodeRecord(valid),
            "a valid record after the stream decoded to another event than alone");
    return 0;
}

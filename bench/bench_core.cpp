// The protocol core and the log lines on their own, and back to back over the
// flood's bytes in memory: the limit of the work itself, without a socket or
// an event loop.
#include "countalloc.h"
#include "flood.h"
#include "log/logline.h"
#include "wire/framer.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int FloodRecords = 200'000;

const flood::Flood &theFlood()
{
    static const flood::Flood flood = flood::make(FloodRecords);
    return flood;
}

// Bytes per second the framer cuts into frames, fed in the control's read size.
void BM_Framer(benchmark::State &state)
{
    const QByteArray &bytes = theFlood().bytes;
    for (auto _ : state) {
        vantrel::Framer framer;
        qsizetype frames = 0;
        for (qsizetype at = 0; at < bytes.size(); at += vantrel::ReadChunkSize) {
            framer.feed(bytes.sliced(at, std::min<qsizetype>(vantrel::ReadChunkSize, bytes.size() - at)));
            while (framer.hasFrame()) {
                benchmark::DoNotOptimize(framer.takeFrame());
                ++frames;
            }
        }
        if (frames != FloodRecords)
            state.SkipWithError("the framer lost frames");
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.SetItemsProcessed(state.iterations() * FloodRecords);
}
BENCHMARK(BM_Framer)->Unit(benchmark::kMillisecond);

// Lines per second of each kind of log line, made and written as UTF-8 into
// a batch as the headless bench writes them, with the values a decoded record gives.
template <typename MakeLine>
void logLine(benchmark::State &state, MakeLine makeLine)
{
    QByteArray batch;
    int inBatch = 0;
    const pmsbench::LineForms forms(QLocale::c());
    for (auto _ : state) {
        makeLine().appendTo(batch, forms);
        batch += '\n';
        if (++inBatch == 256) {
            benchmark::DoNotOptimize(batch.data());
            batch.resize(0);
            inBatch = 0;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

const QString room = QStringLiteral("204");
const QDateTime when(QDate(2015, 6, 14), QTime(9, 30, 5), Qt::UTC);

using namespace pmsbench;
BENCHMARK_CAPTURE(logLine, room_status, [] { return logline::roomStatus(room, QStringLiteral("2")); });
BENCHMARK_CAPTURE(logLine, wakeup_request, [] { return logline::wakeupRequest(room, when); });
BENCHMARK_CAPTURE(logLine, wakeup_cancel, [] { return logline::wakeupCancel(room, when); });
BENCHMARK_CAPTURE(logLine, wakeup_answer, [] { return logline::wakeupAnswer(room, when, QStringLiteral("OK")); });
BENCHMARK_CAPTURE(logLine, phone_charge,
                  [] { return logline::phoneCharge(room, 12.5, when, QStringLiteral("0612345678"), 317); });
BENCHMARK_CAPTURE(logLine, minibar_charge,
                  [] { return logline::minibarCharge(room, QStringLiteral("0012"), 2, when, QStringLiteral("0319")); });

// Records per second through framer, decoder and log lines, back to back.
void BM_PureWork(benchmark::State &state)
{
    const flood::Flood &flood = theFlood();
    for (auto _ : state) {
        qsizetype characters = 0;
        const qsizetype lines = flood::pureWork(flood.bytes, [&](QByteArrayView line) { characters += line.size(); });
        benchmark::DoNotOptimize(characters);
        if (lines != FloodRecords)
            state.SkipWithError("records gave no line");
    }
    state.SetItemsProcessed(state.iterations() * FloodRecords);
}
BENCHMARK(BM_PureWork)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The benchmark claims to measure the bench's own work: check that it gives
    // the bench's lines, and count the allocations it makes on the way (the
    // check itself allocates nothing).
    std::vector<QByteArray> expected;
    for (const QString &line : theFlood().lines)
        expected.push_back(line.toUtf8());
    std::size_t next = 0;
    bool same = true;
    const unsigned long allocationsBefore = countalloc_allocations();
    flood::pureWork(theFlood().bytes, [&](QByteArrayView line) {
        same = same && next < expected.size() && line == expected[next];
        ++next;
    });
    const unsigned long allocations = countalloc_allocations() - allocationsBefore;
    if (!same || next != theFlood().lines.size()) {
        std::fprintf(stderr, "bench_core: the pure work does not give the flood's lines\n");
        return 1;
    }
    std::printf("pure_work_allocations_per_record %.3f\n", double(allocations) / FloodRecords);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

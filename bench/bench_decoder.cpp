// Records per second that the inbound decoder turns into events, per record kind.
#include "classic/decoder.h"
#include "workedrecords.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void decode(benchmark::State &state, const QByteArray &frame)
{
    for (auto _ : state) {
        auto event = vantrel::inbound::decodeRecord(frame);
        benchmark::DoNotOptimize(event);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

int main(int argc, char **argv)
{
    for (const WorkedRecord &worked : workedRecords())
        benchmark::RegisterBenchmark((std::string("decode/") + worked.name).c_str(), decode, framed(worked.record));
    benchmark::RegisterBenchmark("decode/dropped at a limit", decode,
                                 framed("PS|PTM|RN204|P#0319|DA150614|TI211500|MA0012|M#2A|"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

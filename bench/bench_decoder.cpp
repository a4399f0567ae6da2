// Records per second that the inbound decoder turns into events, per record kind.
#include "decoder.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray framed(const char *record)
{
    return '\x02' + QByteArray(record) + '\x03';
}

void decode(benchmark::State &state, const char *record)
{
    const QByteArray frame = framed(record);
    for (auto _ : state) {
        auto event = vantrel::inbound::decodeRecord(frame);
        benchmark::DoNotOptimize(event);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK_CAPTURE(decode, link_start, "LS|DA240315|TI063000|");
BENCHMARK_CAPTURE(decode, room_status, "RE|RN101|CS2|");
BENCHMARK_CAPTURE(decode, wakeup_request, "WR|RN101|DA240315|TI063000|");
BENCHMARK_CAPTURE(decode, wakeup_cancel, "WC|RN101|DA240315|TI063000|");
BENCHMARK_CAPTURE(decode, wakeup_answer, "WA|RN101|DA240315|TI063000|ASOK|");
BENCHMARK_CAPTURE(decode, charge_by_duration, "PS|PTT|RN204|DA150614|TI093005|DD0612345678|DU000142|");
BENCHMARK_CAPTURE(decode, charge_by_value,
                  "PS|PTC|RN204|P#317|DA150614|TI093005|DD0612345678|DU000142|TA1250|");
BENCHMARK_CAPTURE(decode, charge_by_pulses, "PS|MP7|RN204|P#318|DA150614|TI094510|DD0612345678|");
BENCHMARK_CAPTURE(decode, minibar_charge, "PS|PTM|RN204|P#0319|DA150614|TI211500|MA0012|M#2|");
BENCHMARK_CAPTURE(decode, dropped_at_limit, "PS|PTM|RN204|P#0319|DA150614|TI211500|MA0012|M#2A|");
BENCHMARK_CAPTURE(decode, unknown_type, "LA|DA240315|TI063000|");

BENCHMARK_MAIN();

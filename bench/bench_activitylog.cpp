// Time per log line over the first and the last tenth of a long log: the cost
// of a line must not depend on how much the log already holds. The window is
// shown on the offscreen platform and the event loop runs after every burst,
// so repaints and the scroll to the newest line are part of the figure. The
// time is the main thread's CPU time, so that other programs on a busy
// machine do not blur the comparison.
#include "window/activitylog.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <ctime>

namespace {

constexpr int TotalLines = 200'000;
constexpr int Burst = 64; // lines written before the event loop gets a turn, as the control dispatches them
constexpr int Tenth = TotalLines / 10;

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void BM_ActivityLogLine(benchmark::State &state)
{
    for (auto _ : state) {
        ActivityLog log;
        log.resize(680, 300);
        log.show();
        QApplication::processEvents();

        const QString line = QStringLiteral("New Phone Charge on room 204 Charge :12.5 Date: 2015/06/14 09:30:05 "
                                            "Dialed Number :0612345678 Posting No :317");
        // A burst counts to the tenth it starts in.
        double first = 0, last = 0, total = 0;
        int firstLines = 0, lastLines = 0;
        for (int written = 0; written < TotalLines;) {
            const int burstStart = written;
            const double start = threadSeconds();
            for (int i = 0; i < Burst && written < TotalLines; ++i, ++written)
                log.writeLine(line);
            QApplication::processEvents();
            const double spent = threadSeconds() - start;
            total += spent;
            if (burstStart < Tenth) {
                first += spent;
                firstLines += written - burstStart;
            } else if (burstStart >= TotalLines - Tenth) {
                last += spent;
                lastLines += written - burstStart;
            }
        }
        state.SetIterationTime(total);
        const double firstUs = first * 1e6 / firstLines;
        const double lastUs = last * 1e6 / lastLines;
        state.counters["first10_us_per_line"] = firstUs;
        state.counters["last10_us_per_line"] = lastUs;
        state.counters["last_over_first"] = lastUs / firstUs;
        state.counters["lines"] = double(log.blockCount() - 1);
    }
}

} // namespace

BENCHMARK(BM_ActivityLogLine)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

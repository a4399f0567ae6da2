// Time per log line over the first and the last tenth of a long log: the cost
// of a line must not depend on how much the log already holds. The window is
// shown on the offscreen platform and the event loop runs after every burst,
// so repaints and the scroll to the newest line are part of the figure. The
// time is the main thread's CPU time, so that other programs on a busy
// machine do not blur the comparison.
//
// With --memory [mixed|phone] it writes a million lines instead, the flood's
// mix or its longest line (a telephone charge) on every line, and prints the
// resident memory of the whole process before the first line, with every line
// in and after Clear Log, the lines per second and the longest burst. A note
// the operator typed before the first line waits in the log's undo history
// all the while, and is taken back with Ctrl+Z after the last: the lines
// written are no steps of it.
#include "flood.h"
#include "loopback.h"
#include "window/activitylog.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTextBlock>

#include <cstdio>
#include <cstring>
#include <ctime>

#include <unistd.h>

namespace {

constexpr int TotalLines = 200'000;
constexpr int Burst = 64; // lines written before the event loop gets a turn, as the control dispatches them
constexpr int Tenth = TotalLines / 10;
constexpr int MemoryLines = 1'000'000;

const QString phoneChargeLine = QStringLiteral(
    "New Phone Charge on room 204 Charge :12.5 Date: 2015/06/14 09:30:05 Dialed Number :0612345678 Posting No :317");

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

        const QString &line = phoneChargeLine;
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
        state.counters["lines"] = double(log.document()->characterCount() - 1) / double(line.size() + 1);
    }
}

double residentMib()
{
    return double(loopback::residentKib(getpid())) / 1024.0;
}

void figure(const char *name, double value, const char *what)
{
    std::printf("%-26s %14.1f  %s\n", name, value, what);
}

void pressKey(QWidget &widget, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString &text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(&widget, &release);
}

// A million lines into a log on show, in bursts with the event loop between
// them, then Clear Log.
int measureMemory(bool phoneChargeOnly)
{
    // Few enough lines to cost nothing themselves, written over and over.
    const flood::Flood flood = flood::make(5000);
    ActivityLog log;
    log.resize(680, 300);
    log.show();
    QApplication::processEvents();
    const double before = residentMib();
    log.setFocus();
    const QString note = QStringLiteral("note");
    for (const QChar c : note)
        pressKey(log, Qt::Key(c.toUpper().unicode()), Qt::NoModifier, QString(c));

    double total = 0, longestBurst = 0;
    for (int written = 0; written < MemoryLines;) {
        const double start = threadSeconds();
        for (int i = 0; i < Burst && written < MemoryLines; ++i, ++written)
            log.writeLine(phoneChargeOnly ? phoneChargeLine : flood.lines[std::size_t(written) % flood.lines.size()]);
        QApplication::processEvents();
        const double spent = threadSeconds() - start;
        total += spent;
        longestBurst = std::max(longestBurst, spent);
    }
    const double full = residentMib();
    const double undoStart = threadSeconds();
    pressKey(log, Qt::Key_Z, Qt::ControlModifier);
    const double undoSeconds = threadSeconds() - undoStart;
    const QString firstLine = phoneChargeOnly ? phoneChargeLine : flood.lines.front();
    const QString firstBlock = log.document()->firstBlock().text();
    const bool noteTakenBack = firstBlock.startsWith(firstLine) && log.document()->characterCount() > MemoryLines;
    const double clearStart = threadSeconds();
    log.clear();
    QApplication::processEvents();
    const double clearSeconds = threadSeconds() - clearStart;
    const double cleared = residentMib();

    qsizetype characters = 0;
    for (const QString &line : flood.lines)
        characters += line.size();
    if (phoneChargeOnly)
        std::printf("a telephone charge of %d characters on every line\n", int(phoneChargeLine.size()));
    else
        std::printf("the flood's mix of lines, %.0f characters on average\n",
                    double(characters) / double(flood.lines.size()));
    figure("log_resident_before", before, "MiB before the first line");
    figure("log_resident_full", full, "MiB with 1,000,000 lines (target <= 250)");
    figure("log_resident_cleared", cleared, "MiB after Clear Log (target <= 1.2 x before)");
    figure("log_cleared_over_before", cleared / before, "");
    figure("log_lines_per_second", MemoryLines / total, "lines/s into the log (CPU time)");
    figure("log_longest_burst", longestBurst * 1e3, "ms, the longest burst with its repaint (CPU time)");
    figure("log_clear", clearSeconds * 1e3, "ms for Clear Log (CPU time)");
    figure("log_undo_note", noteTakenBack ? 1 : 0,
           "the note typed before the first line taken back by Ctrl+Z after the last, every line kept (1: yes)");
    figure("log_undo", undoSeconds * 1e3, "ms for that Ctrl+Z (CPU time)");
    return 0;
}

} // namespace

BENCHMARK(BM_ActivityLogLine)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "--memory") == 0)
        return measureMemory(argc >= 3 && std::strcmp(argv[2], "phone") == 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

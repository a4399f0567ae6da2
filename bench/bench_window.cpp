// The main window under the flood, on the offscreen platform: a client thread
// with plain POSIX sockets opens the link and sends the mixed records as fast
// as the socket takes them, while the window's event loop runs as it would on
// a desktop. Figures: records per second into the activity log, and the
// longest gap between the ticks of a timer that fires every few milliseconds
// during the flood: the longest stretch in which the event loop did not run.
// The same again with the traffic window open, which shows every record the
// flood sends and every answer: its rows must keep up, and a closed one must
// cost nothing.
#include "flood.h"
#include "linetexts.h"
#include "loopback.h"
#include "window/activitylog.h"
#include "window/emulatorform.h"
#include "window/hotelview.h"
#include "window/trafficview.h"

#include <QAbstractItemModel>
#include <QTableView>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include <unistd.h>

using loopback::Clock;

namespace {

constexpr int TickMs = 5;
constexpr int FloodTimeLimitMs = 120'000;

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "bench_window: %s\n", what);
    std::_Exit(1);
}

struct Result
{
    double recordsPerSecond;
    double longestGapMs;
};

enum class Traffic { Closed, Open };

Result floodTheWindow(const flood::Flood &flood, Traffic traffic = Traffic::Closed)
{
    EmulatorForm form;
    form.show();
    if (traffic == Traffic::Open)
        form.showTraffic();
    const int port = loopback::freePort();
    form.findChild<QLineEdit *>(QStringLiteral("port"))->setText(QString::number(port));
    form.findChild<QPushButton *>(QStringLiteral("Command1"))->click();
    ActivityLog &log = form.log();
    const int records = int(flood.lines.size());
    const int expectedLines = 3 + records + 1; // two start lines, the success line, the records, the empty last line
    // Every line and its line end, and the end of the document.
    qsizetype expectedCharacters = 1;
    for (const QString &line :
         {pmsbench::startRequestedLine(), pmsbench::startHintLine(), pmsbench::startSucceededLine()})
        expectedCharacters += line.size() + 1;
    for (const QString &line : flood.lines)
        expectedCharacters += line.size() + 1;

    // The client: opens the link, then pours the records in and waits to be told to close.
    std::atomic<bool> done = false;
    std::atomic<bool> linkOpened = false;
    Clock::time_point floodStart;
    std::thread client([&] {
        const auto deadline = Clock::now() + std::chrono::milliseconds(FloodTimeLimitMs);
        const int fd = loopback::connectTo(port, deadline);
        const QByteArray ls = flood::linkStart();
        if (fd < 0 || !loopback::sendAll(fd, ls.constData(), std::size_t(ls.size()))
            || !loopback::readEtxCount(fd, 1, deadline))
            fail("the link did not open");
        floodStart = Clock::now();
        linkOpened = true;
        if (!loopback::sendAll(fd, flood.bytes.constData(), std::size_t(flood.bytes.size())))
            fail("the window stopped taking records");
        while (!done && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::close(fd);
    });

    QEventLoop loop;
    Clock::time_point floodEnd;
    QObject::connect(&log, &QPlainTextEdit::textChanged, &loop, [&] {
        if (log.document()->characterCount() >= expectedCharacters) {
            floodEnd = Clock::now();
            loop.quit();
        }
    });
    double longestGapMs = 0;
    Clock::time_point lastTick = Clock::now();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const auto now = Clock::now();
        if (linkOpened)
            longestGapMs = std::max(longestGapMs, std::chrono::duration<double, std::milli>(now - lastTick).count());
        lastTick = now;
    });
    tick.start(TickMs);
    QTimer::singleShot(FloodTimeLimitMs, &loop, [&] { loop.exit(1); });
    const int timedOut = loop.exec();
    // What follows runs outside the flood's loop and is not one of its gaps.
    tick.stop();
    done = true;
    client.join();
    if (timedOut)
        fail("the flood's lines did not all reach the log in time");

    // Every record's line, in order, after the start lines.
    const QStringList lines = log.text().split(QStringLiteral("\r\n"));
    if (lines.size() != expectedLines || lines[2] != pmsbench::startSucceededLine())
        fail("the log does not hold the lines expected");
    for (int i = 0; i < records; ++i)
        if (lines[3 + i] != flood.lines[std::size_t(i)])
            fail("a record's line in the log is wrong");
    if (traffic == Traffic::Open) {
        // Every record up to the bound has its row once the last batch is in.
        const auto *view = form.findChild<QTableView *>(QStringLiteral("trafficRows"));
        QEventLoop settle;
        QTimer::singleShot(2 * pmsbench::TrafficView::BatchMs, &settle, &QEventLoop::quit);
        settle.exec();
        if (!view || view->model()->rowCount() < std::min<qsizetype>(records, pmsbench::TrafficView::RowLimit))
            fail("the traffic window did not show every record");
    }
    const double seconds = std::chrono::duration<double>(floodEnd - floodStart).count();
    return {records / seconds, longestGapMs};
}

// The hotel's window over a hotel of many guests: the time of one refresh
// (the hotel read as the control gives it, a new list of its guests; the
// rows compared; the window drawn), while a posting changes one guest's
// balance each time and a check-in adds a guest every tenth time.
struct RefreshTimes
{
    double medianMs;
    double worstMs;
};

RefreshTimes refreshHotelView(int guests, int refreshes)
{
    vantrel::HotelState hotel{QDate(2024, 3, 15), false, {}};
    const auto guest = [](int g) {
        return vantrel::HotelGuest{QString::number(1000 + g),
                                   QStringLiteral("Guest %1").arg(g),
                                   QStringLiteral("EA"),
                                   g + 1,
                                   false,
                                   false,
                                   g % 3,
                                   g % 2,
                                   0,
                                   0};
    };
    for (int g = 0; g < guests; ++g)
        hotel.guests.append(guest(g));
    pmsbench::HotelView view([&hotel] {
        vantrel::HotelState copy{hotel.businessDate, hotel.auditRunning, {}};
        copy.guests.reserve(hotel.guests.size());
        for (const vantrel::HotelGuest &g : hotel.guests)
            copy.guests.append(g);
        return copy;
    });
    view.show();
    QApplication::processEvents();
    std::vector<double> times;
    for (int i = 0; i < refreshes; ++i) {
        hotel.guests[(i * 7919) % hotel.guests.size()].balance += 1.5;
        if (i % 10 == 9)
            hotel.guests.append(guest(int(hotel.guests.size())));
        const auto start = Clock::now();
        view.refresh();
        view.repaint();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    const double worst = *std::max_element(times.begin(), times.end());
    return {loopback::percentile(times, 0.5), worst};
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int records = 200'000, runs = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--records") == 0)
            records = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::atoi(argv[i + 1]);
        else
            fail("options: --records N --runs N");
    }
    if (records < 1 || runs < 1)
        fail("the counts must be at least 1");
    const flood::Flood flood = flood::make(records);
    std::vector<double> rates, gaps, trafficRates, trafficGaps;
    for (int run = 0; run < runs; ++run) {
        const Result result = floodTheWindow(flood);
        rates.push_back(result.recordsPerSecond);
        gaps.push_back(result.longestGapMs);
        std::fprintf(stderr, "run %d: %.0f records/s into the log, longest gap %.1f ms\n", run + 1,
                     result.recordsPerSecond, result.longestGapMs);
        const Result open = floodTheWindow(flood, Traffic::Open);
        trafficRates.push_back(open.recordsPerSecond);
        trafficGaps.push_back(open.longestGapMs);
        std::fprintf(stderr, "run %d, traffic window open: %.0f records/s, longest gap %.1f ms\n", run + 1,
                     open.recordsPerSecond, open.longestGapMs);
    }
    std::printf("%-26s %14.1f  %s\n", "window", loopback::percentile(rates, 0.5), "records/s into the log");
    std::printf("%-26s %14.1f  %s\n", "window_longest_gap", loopback::percentile(gaps, 0.5),
                "ms without the event loop (target <= 100)");
    std::printf("%-26s %14.1f  %s\n", "window_longest_gap_worst",
                gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end()), "ms, over all runs");
    std::printf("%-26s %14.1f  %s\n", "window_traffic_open", loopback::percentile(trafficRates, 0.5),
                "records/s into the log with the traffic window open");
    std::printf("%-26s %14.3f  %s\n", "window_traffic_over_closed",
                loopback::percentile(trafficRates, 0.5) / loopback::percentile(rates, 0.5), "open / closed");
    std::printf("%-26s %14.1f  %s\n", "window_traffic_longest_gap",
                trafficGaps.empty() ? 0 : *std::max_element(trafficGaps.begin(), trafficGaps.end()),
                "ms without the event loop, traffic window open, over all runs");
    const RefreshTimes hotel = refreshHotelView(10'000, 50);
    std::printf("%-26s %14.2f  %s\n", "hotel_view_refresh", hotel.medianMs,
                "ms to read and draw a hotel of 10,000 guests (median of 50)");
    std::printf("%-26s %14.2f  %s\n", "hotel_view_refresh_worst", hotel.worstMs, "ms, the first included");
    return 0;
}

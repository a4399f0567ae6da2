// A bill of a huge folio in a real `Pmsbench --headless`, while another
// link of the same hotel is used: the bench starts from a hotel file with a
// guest in room 101 whose folio holds N items (1,000,000 by default). Its
// first link's interface asks for the bill (XR) and reads it as fast as it
// can; the second link's interface posts meanwhile, either idle (one
// posting at a time, 20 ms apart) or flooded (32 in flight, the next as
// each PA comes), to an empty room: its answers change nothing in the
// hotel, so that its file has nothing to write. Printed, one figure a line:
// how long the bill took, how many XI came and whether its XB did, the
// longest wait for a PA before the XR and while the bill went out (the
// other link's longest stall), and the bench's resident memory before the
// XR, its peak until then (the hotel's loading) and its peak at the end.
// PMSBENCH_BENCH_BINARY names another build's Pmsbench to measure instead
// of this one's.
// With --stall [ROUNDS]: the other link's longest wait while one link
// floods the hotel of 100,000 guests with postings, with --hotel and
// without (see measureStall); medians of the rounds, 3 by default.
#include "control/hotelstore.h"
#include "loopback.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using loopback::Clock;

namespace {

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "bench_bill: %s\n", what.c_str());
    loopback::killChildren();
    std::_Exit(1);
}

QString roomOf(int guest)
{
    return QString::number(101 + guest);
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// A hotel file of the guests given, in rooms 101 on, the first of them with
// a folio of the items given.
void makeHotel(const QString &path, int guests, long items)
{
    QString problem;
    std::unique_ptr<vantrel::HotelStore> store = vantrel::HotelStore::open(path, &problem);
    if (!store)
        fail("cannot make the hotel file: " + problem.toStdString());
    vantrel::standard::Hotel hotel = store->load();
    hotel.businessDate = QDate::currentDate();
    for (int g = 0; g < guests; ++g)
        hotel.checkIn({roomOf(g), QStringLiteral("Guest%1").arg(g), QStringLiteral("EA"), false, g + 1, false, {}, {}});
    hotel.lastReservation = guests;
    const QDateTime at(QDate(2024, 1, 1), QTime(12, 0));
    for (long i = 0; i < items; ++i)
        hotel.guests[0].book({QStringLiteral("charge"), 1234, 0, qint32(i + 1), at, {}});
    if (!store->save(hotel))
        fail("cannot save the hotel file: " + store->problem().toStdString());
}

std::string framed(const std::string &record)
{
    return '\x02' + record + '\x03';
}

// The interface's side of the handshake: LS comes, the description goes.
int handshake(int port, const std::string &declared)
{
    const int fd = loopback::connectTo(port, Clock::now() + std::chrono::seconds(30));
    if (fd < 0)
        fail("nobody listens on port " + std::to_string(port) + " (see the bench's output)");
    if (!loopback::readEtxCount(fd, 1, Clock::now() + std::chrono::seconds(10)))
        fail("no LS");
    std::string bytes = framed("LD|IFBillInterface|V#1.0|") + declared + framed("LA|");
    if (!loopback::sendAll(fd, bytes.data(), bytes.size())
        || !loopback::readEtxCount(fd, 1, Clock::now() + std::chrono::seconds(10)))
        fail("no LA");
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    return fd;
}

// Ends the bench: the links closed, its standard input closed, SIGTERM,
// and its output read to the end.
void stop(loopback::Child &child, std::initializer_list<int> links)
{
    for (const int fd : links)
        ::close(fd);
    ::close(child.in);
    ::kill(child.pid, SIGTERM);
    char buffer[1 << 16];
    while (::read(child.out, buffer, sizeof buffer) != 0) {
        pollfd out{child.out, POLLIN, 0};
        if (::poll(&out, 1, 20000) <= 0)
            break;
    }
    loopback::finish(child, Clock::now() + std::chrono::seconds(20));
}

struct Result
{
    double billSeconds = 0;
    long items = 0;
    bool balance = false; // the XB came
    double stallBefore = 0; // longest PS to PA before the XR
    double stallDuring = 0; // while the bill went out
    long residentBefore = 0;
    long peakBefore = 0; // the hotel's loading at the start included
    long residentPeak = 0;
};

Result measure(long items, bool flooded)
{
    QTemporaryDir dir;
    const QString hotel = dir.filePath(QStringLiteral("hotel.db"));
    makeHotel(hotel, 1, items);
    const int billPort = loopback::freePort();
    int otherPort = loopback::freePort();
    while (otherPort == billPort)
        otherPort = loopback::freePort();
    const char *other = std::getenv("PMSBENCH_BENCH_BINARY");
    loopback::Child child = loopback::spawn({other && *other ? other : PMSBENCH_BINARY, "--headless", "--link-mode",
                                             "standard", "--link", "bill=" + std::to_string(billPort), "--link",
                                             "other=" + std::to_string(otherPort), "--hotel", hotel.toStdString()});
    const int bill = handshake(billPort,
                               framed("LR|RIXR|FLRNG#DATI|") + framed("LR|RIXI|FLRNG#F#DCBIBDFDP#DATI|")
                                   + framed("LR|RIXB|FLASRNG#BACTDATI|"));
    const int posts = handshake(otherPort, framed("LR|RIPS|FLRNPTP#DATITA|") + framed("LR|RIPA|FLASP#RNCTDATI|"));
    ::fcntl(child.out, F_SETFL, O_NONBLOCK);

    Result result;
    const int window = flooded ? 32 : 1;
    std::deque<Clock::time_point> inFlight;
    long number = 0;
    Clock::time_point lastSent{};
    const Clock::time_point start = Clock::now();
    const Clock::time_point asked = start + std::chrono::milliseconds(4000);
    Clock::time_point done{};
    Clock::time_point lastBillByte = asked;
    bool requested = false;
    std::string billTail; // the bill's bytes not yet in a whole frame
    char buffer[1 << 16];
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (!requested && now >= asked) {
            result.residentBefore = loopback::residentKib(child.pid);
            result.peakBefore = loopback::residentKib(child.pid, "VmHWM:");
            const std::string xr = framed("XR|RN101|");
            loopback::sendAll(bill, xr.data(), xr.size());
            requested = true;
            lastBillByte = now;
        }
        // A posting still waiting when the bill is over waited through it.
        if (requested && done == Clock::time_point{} && !inFlight.empty())
            result.stallDuring = std::max(result.stallDuring, seconds(now - std::max(inFlight.front(), asked)));
        if (requested
            && (done != Clock::time_point{} ? now - done > std::chrono::milliseconds(500)
                                            : now - lastBillByte > std::chrono::seconds(5)))
            break;
        if (now - start > std::chrono::seconds(600))
            fail("the bill takes more than ten minutes");
        const bool due = flooded || now - lastSent >= std::chrono::milliseconds(20);
        while (int(inFlight.size()) < window && due) {
            const std::string ps = framed("PS|PTC|RN999|P#" + std::to_string(++number) + "|DA240101|TI120000|TA100|");
            loopback::sendAll(posts, ps.data(), ps.size());
            inFlight.push_back(Clock::now());
            lastSent = inFlight.back();
        }
        pollfd fds[3]{{bill, POLLIN, 0}, {posts, POLLIN, 0}, {child.out, POLLIN, 0}};
        ::poll(fds, 3, 5);
        for (ssize_t n; (n = ::read(posts, buffer, sizeof buffer)) > 0;) {
            for (ssize_t i = 0; i < n; ++i) {
                if (buffer[i] != '\x03' || inFlight.empty())
                    continue;
                const double waited = seconds(Clock::now() - inFlight.front());
                inFlight.pop_front();
                double &longest = !requested ? result.stallBefore : result.stallDuring;
                if (done == Clock::time_point{} && Clock::now() > start + std::chrono::milliseconds(500))
                    longest = std::max(longest, waited);
            }
        }
        // One buffer a round, so that a PA is seen as soon as it comes.
        if (const ssize_t n = ::read(bill, buffer, sizeof buffer); n > 0) {
            lastBillByte = Clock::now();
            billTail.append(buffer, std::size_t(n));
            std::size_t from = 0;
            for (std::size_t end; (end = billTail.find('\x03', from)) != std::string::npos; from = end + 1) {
                if (billTail.compare(from, 4, "\x02XI|") == 0) {
                    ++result.items;
                } else if (billTail.compare(from, 4, "\x02XB|") == 0) {
                    result.balance = true;
                    done = lastBillByte;
                    result.billSeconds = seconds(done - asked);
                }
            }
            billTail.erase(0, from);
        }
        while (::read(child.out, buffer, sizeof buffer) > 0) { }
    }
    if (!result.balance)
        result.billSeconds = seconds(lastBillByte - asked);
    result.residentPeak = loopback::residentKib(child.pid, "VmHWM:");
    stop(child, {bill, posts});
    return result;
}

// The longest wait of one link while another floods, with the hotel of the
// guests given in a file (--hotel) or in memory: the flooded link's
// interface keeps 4,096 postings in flight to the guests, each changing the
// hotel, so that its file is saved all the while; the timed link's
// interface sends one posting at a time to an empty room, whose answer
// waits for nothing but the event loop. Its PS to PA times after a second
// of warming up, for the seconds given.
struct Stall
{
    double worst = 0; // ms
    double p99 = 0; // ms
    double floodRate = 0; // the flooded link's PAs a second
};

Stall measureStall(int guests, bool withFile, double measuredSeconds)
{
    QTemporaryDir dir;
    const QString hotel = dir.filePath(QStringLiteral("hotel.db"));
    std::vector<std::string> command{PMSBENCH_BINARY, "--headless"};
    const int floodPort = loopback::freePort();
    int timedPort = loopback::freePort();
    while (timedPort == floodPort)
        timedPort = loopback::freePort();
    command.insert(command.end(), {"--link", "flooded=" + std::to_string(floodPort) + ",standard", "--link",
                                   "timed=" + std::to_string(timedPort) + ",standard"});
    if (withFile) {
        makeHotel(hotel, guests, 0);
        command.insert(command.end(), {"--hotel", hotel.toStdString()});
    }
    loopback::Child child = loopback::spawn(command);
    const int flooded = handshake(floodPort, framed("LR|RIPS|FLRNPTP#DATITA|") + framed("LR|RIPA|FLASP#RNCTDATI|")
                                                 + framed("LR|RIGI|FLRNGNGLGS|"));
    const int timed = handshake(timedPort, framed("LR|RIPS|FLRNPTP#DATITA|") + framed("LR|RIPA|FLASP#RNCTDATI|"));
    ::fcntl(child.out, F_SETFL, O_NONBLOCK);
    char buffer[1 << 16];
    if (!withFile) {
        // The same guests checked in at the bench's standard input; each GI
        // at the flooded link says one is in.
        std::thread commands([&child, guests] {
            std::string text;
            for (int g = 0; g < guests; ++g)
                text += "checkin " + roomOf(g).toStdString() + " Guest" + std::to_string(g) + " EN\n";
            for (std::size_t done = 0; done < text.size();) {
                const ssize_t n = ::write(child.in, text.data() + done, text.size() - done);
                if (n <= 0 && errno != EINTR)
                    return;
                done += std::size_t(std::max<ssize_t>(n, 0));
            }
        });
        long checkedIn = 0;
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(120);
        while (checkedIn < guests && Clock::now() < deadline) {
            pollfd fds[2]{{flooded, POLLIN, 0}, {child.out, POLLIN, 0}};
            ::poll(fds, 2, 20);
            for (ssize_t n; (n = ::read(flooded, buffer, sizeof buffer)) > 0;)
                checkedIn += std::count(buffer, buffer + n, '\x03');
            while (::read(child.out, buffer, sizeof buffer) > 0) { }
        }
        commands.join();
        if (checkedIn < guests)
            fail("the guests were not checked in");
    }

    // Enough in flight that the flood does not wait for the saves that
    // hold its answers back.
    constexpr int Window = 4096;
    int inFlight = 0;
    std::string postings; // the flood's postings the socket has not taken yet
    long number = 0, timedNumber = 0, answered = 0;
    std::vector<double> waits;
    bool waiting = false;
    Clock::time_point sent{};
    const Clock::time_point start = Clock::now();
    const Clock::time_point measured = start + std::chrono::seconds(1);
    const Clock::time_point end = measured + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(measuredSeconds));
    long answeredAtMeasured = -1;
    while (Clock::now() < end) {
        if (!waiting) {
            const std::string ps = framed("PS|PTC|RN999999|P#" + std::to_string(++timedNumber) + "|DA240101|TI120000|TA100|");
            loopback::sendAll(timed, ps.data(), ps.size());
            sent = Clock::now();
            waiting = true;
        }
        for (; inFlight < Window; ++inFlight) {
            ++number;
            postings += framed("PS|PTC|RN" + roomOf(int(number % guests)).toStdString() + "|P#"
                               + std::to_string(number) + "|DA240101|TI120000|TA100|");
        }
        if (!postings.empty()) {
            const ssize_t n = ::send(flooded, postings.data(), postings.size(), MSG_NOSIGNAL);
            if (n > 0)
                postings.erase(0, std::size_t(n));
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                fail("the flooded link stopped taking postings");
        }
        pollfd fds[3]{{timed, POLLIN, 0}, {flooded, POLLIN, 0}, {child.out, POLLIN, 0}};
        ::poll(fds, 3, 5);
        if (const ssize_t n = ::read(timed, buffer, sizeof buffer); n > 0 && std::count(buffer, buffer + n, '\x03') > 0) {
            const Clock::time_point now = Clock::now();
            if (sent >= measured)
                waits.push_back(seconds(now - sent) * 1e3);
            waiting = false;
        }
        for (ssize_t n; (n = ::read(flooded, buffer, sizeof buffer)) > 0;) {
            const long frames = std::count(buffer, buffer + n, '\x03');
            inFlight -= int(frames);
            answered += frames;
        }
        if (answeredAtMeasured < 0 && Clock::now() >= measured)
            answeredAtMeasured = answered;
        while (::read(child.out, buffer, sizeof buffer) > 0) { }
    }
    if (waits.empty())
        fail("the timed link had no answer");
    std::sort(waits.begin(), waits.end());
    Stall stall;
    stall.worst = waits.back();
    stall.p99 = waits[std::min(waits.size() - 1, std::size_t(double(waits.size()) * 0.99))];
    stall.floodRate = double(answered - answeredAtMeasured) / measuredSeconds;
    stop(child, {flooded, timed});
    return stall;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void stalls(int rounds)
{
    constexpr int Guests = 100'000;
    std::vector<double> worst[2], p99[2], rate[2];
    // In turns, so that the machine's changes of speed touch both alike.
    for (int round = 0; round < rounds; ++round) {
        for (const bool withFile : {false, true}) {
            const Stall s = measureStall(Guests, withFile, 5);
            worst[withFile].push_back(s.worst);
            p99[withFile].push_back(s.p99);
            rate[withFile].push_back(s.floodRate);
            std::fprintf(stderr, "round %d%s: worst %.2f ms, p99 %.2f ms, flood %.0f/s\n", round + 1,
                         withFile ? " --hotel" : "", s.worst, s.p99, s.floodRate);
        }
    }
    for (const bool withFile : {false, true}) {
        const char *name = withFile ? "hotel" : "memory";
        std::printf("stall_%s_worst_ms %.2f\n", name, median(worst[withFile]));
        std::printf("stall_%s_p99_ms %.2f\n", name, median(p99[withFile]));
        std::printf("stall_%s_flood_rate %.0f\n", name, median(rate[withFile]));
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--stall") == 0) {
        stalls(argc > 2 ? std::atoi(argv[2]) : 3);
        return 0;
    }
    const long items = argc > 1 ? std::atol(argv[1]) : 1'000'000;
    for (const bool flooded : {false, true}) {
        const Result r = measure(items, flooded);
        const char *other = flooded ? "flooded" : "idle";
        std::printf("bill_%s_seconds %.3f\n", other, r.billSeconds);
        std::printf("bill_%s_items %ld of %ld\n", other, r.items, items);
        std::printf("bill_%s_balance %s\n", other, r.balance ? "yes" : "no");
        std::printf("bill_%s_other_link_longest_wait_before_ms %.1f\n", other, r.stallBefore * 1000);
        std::printf("bill_%s_other_link_longest_wait_during_ms %.1f\n", other, r.stallDuring * 1000);
        std::printf("bill_%s_resident_before_mib %.1f\n", other, double(r.residentBefore) / 1024);
        std::printf("bill_%s_resident_peak_before_mib %.1f\n", other, double(r.peakBefore) / 1024);
        std::printf("bill_%s_resident_peak_mib %.1f\n", other, double(r.residentPeak) / 1024);
        std::fflush(stdout);
    }
    return 0;
}

// Many standard links in one `Pmsbench --headless`, as a service that holds
// one interface per hotel sees it. The peers live in this process, one
// socket each, on one thread:
//  - idle: the bench's resident memory with N links listening, then with N
//    links connected and up (LS answered with LD, the LRs and LA) but quiet;
//    the memory of a link is what N links hold over one, per link;
//  - flood: a guest is checked in through standard input (each link's
//    interface sees its GI), then every link is sent postings (PS with P#)
//    at once, each keeping a window of them in flight and sending the next
//    as each PA comes back; the PAs of all links a second, and the time
//    from a PS leaving to its PA arriving, over a few seconds after a
//    warm-up.
// The bench with one link stays up beside each bench with more, and they
// flood in turns, a few times each; the medians are printed. The bench's
// standard output goes into a pipe that is read and thrown away. Figures
// are printed one a line, for scripts/bench. PMSBENCH_BENCH_BINARY names
// another build's Pmsbench to measure instead of this one's (one without
// --hotels with --with-link-options).
#include "flood.h"
#include "linetexts.h"
#include "loopback.h"

#include <QDateTime>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using loopback::Clock;

namespace {

struct Options
{
    std::vector<int> counts{1, 10, 100, 1000};
    int window = 32; // postings in flight on each link
    double seconds = 3; // measured, after the warm-up
    int runs = 3; // floods of each bench, one link's and many links' in turns
    double warmUp = 0.5;
    bool withLinks = false; // --link NAME=PORT per link, on one shared hotel, in place of --hotels
};

constexpr auto StartTimeLimit = std::chrono::seconds(60);
constexpr auto SettleTime = std::chrono::milliseconds(1500);

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "bench_scale: %s\n", what.c_str());
    loopback::killChildren();
    std::_Exit(1);
}

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

void figure(const std::string &name, double value, const char *unit)
{
    std::printf("%-26s %14.*f  %s\n", name.c_str(), value < 10 ? 3 : 1, value, unit);
    std::fflush(stdout);
}

// The CPU time (user and system) of a process so far, in seconds.
double cpuSeconds(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    std::ifstream file(path);
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    // The fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
    const auto close = text.rfind(')');
    unsigned long long user = 0, system = 0;
    if (close == std::string::npos
        || std::sscanf(text.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user,
                       &system)
            != 2)
        return 0;
    return double(user + system) / double(::sysconf(_SC_CLK_TCK));
}

// Every peer socket and the bench's listeners and connections want
// descriptors: the soft limit goes up to the hard one, for the bench too,
// which inherits it.
void raiseFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

bool portFree(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool free = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return free;
}

// count ports in a row that nobody listens on, below the system's range of
// ports for outgoing connections, so that no peer's own port takes one.
int freePortRange(int count)
{
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> base(20000, 32000 - count);
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int first = base(random);
        int port = first;
        while (port < first + count && portFree(port))
            ++port;
        if (port == first + count)
            return first;
    }
    fail("no free range of " + std::to_string(count) + " ports");
}

QByteArray stamped(const QString &record)
{
    const QDateTime now = QDateTime::currentDateTime();
    return flood::framedRecord(record + QStringLiteral("DA") + now.toString(QStringLiteral("yyMMdd"))
                               + QStringLiteral("|TI") + now.toString(QStringLiteral("HHmmss")) + u'|');
}

// What the interface declares: postings with their answers, and the guest
// check-in it is told of.
std::string description()
{
    std::string bytes;
    for (const QString &record :
         {QStringLiteral("LD|IFScaleInterface|V#1.0|"), QStringLiteral("LR|RIPS|FLRNPTP#DATIDDDUTA|"),
          QStringLiteral("LR|RIPA|FLASP#RNCTDATI|"), QStringLiteral("LR|RIGI|FLRNGNGLGS|"), QStringLiteral("LA|")})
        bytes += stamped(record).toStdString();
    return bytes;
}

// A telephone posting to room 101 with its own number; its date lies in
// the past, so that no clock check is due.
std::string posting(long number)
{
    return "\x02PS|PTC|RN101|P#" + std::to_string(number) + "|DA240101|TI120000|DD0612345678|DU000142|TA1234|\x03";
}

struct Peer
{
    int fd = -1;
    enum class Stage { AwaitLs, AwaitLa, Up, AwaitGuest, Flooding } stage = Stage::AwaitLs;
    std::string in; // received bytes of a frame not yet whole
    std::string out; // bytes the socket did not take yet
    std::deque<Clock::time_point> sent; // of the postings in flight, in order
    long nextPosting = 1;
};

// The bench with N links and their peers.
class Scale
{
public:
    Scale(int links, bool withLinks)
        : m_links(links)
    {
        const int base = freePortRange(links);
        const char *other = std::getenv("PMSBENCH_BENCH_BINARY");
        std::vector<std::string> command{other && *other ? other : PMSBENCH_BINARY, "--headless"};
        if (withLinks) {
            command.insert(command.end(), {"--link-mode", "standard"});
            for (int i = 0; i < links; ++i) {
                command.push_back("--link");
                command.push_back("hotel" + std::to_string(i + 1) + '=' + std::to_string(base + i));
            }
        } else {
            command.insert(command.end(), {"--hotels", std::to_string(links), "--base-port", std::to_string(base)});
        }
        // Its standard error tells of each link as it ends: not for the figures.
        const int stderrCopy = ::dup(2);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(null, 2);
        m_child = loopback::spawn(command);
        ::dup2(stderrCopy, 2);
        ::close(stderrCopy);
        ::close(null);
        ::fcntl(m_child.out, F_SETFL, O_NONBLOCK);
        m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
        watch(m_child.out, -1, EPOLLIN);
        m_base = base;
        m_peers.resize(std::size_t(links));
    }

    ~Scale()
    {
        for (Peer &peer : m_peers)
            ::close(peer.fd);
        ::close(m_child.in);
        // What the bench writes as it ends is read to its end, so that it never waits for room in the pipe.
        ::kill(m_child.pid, SIGTERM);
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        char buffer[1 << 16];
        for (ssize_t n = 1; n != 0 && Clock::now() < deadline;) {
            pollfd out{m_child.out, POLLIN, 0};
            ::poll(&out, 1, 100);
            n = ::read(m_child.out, buffer, sizeof buffer);
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                break;
        }
        const int status = loopback::finish(m_child, Clock::now() + std::chrono::seconds(20));
        if (status != 0)
            std::fprintf(stderr, "bench_scale: the bench with %d links ended with status %d\n", m_links, status);
        ::close(m_epoll);
    }

    pid_t pid() const { return m_child.pid; }

    // Until every link's start has been told on standard output.
    void awaitListening()
    {
        const std::string started = pmsbench::startHintLine().toStdString(); // the last line of a start
        const auto deadline = Clock::now() + StartTimeLimit;
        while (m_started < m_links) {
            if (Clock::now() > deadline)
                fail("the links did not all start: " + std::to_string(m_started) + " of " + std::to_string(m_links));
            poll(100, &started);
        }
    }

    // Connects every peer and holds the handshake until every link is up.
    void connectAll()
    {
        const auto deadline = Clock::now() + StartTimeLimit;
        for (int i = 0; i < m_links; ++i) {
            Peer &peer = m_peers[std::size_t(i)];
            peer.fd = loopback::connectTo(m_base + i, deadline);
            if (peer.fd < 0)
                fail("cannot connect to port " + std::to_string(m_base + i));
            ::fcntl(peer.fd, F_SETFL, O_NONBLOCK);
            watch(peer.fd, i, EPOLLIN);
            // The listen backlogs are short: answer as they come.
            poll(0);
        }
        awaitAll(Peer::Stage::Up, deadline, "the links did not all come up");
    }

    // Checks a guest in to room 101 of every hotel; each interface sees its GI.
    void checkIn()
    {
        for (Peer &peer : m_peers)
            peer.stage = Peer::Stage::AwaitGuest;
        const std::string line = "checkin 101 Guest EN\n";
        if (::write(m_child.in, line.data(), line.size()) != ssize_t(line.size()))
            fail("cannot give the bench its command");
        awaitAll(Peer::Stage::Up, Clock::now() + StartTimeLimit, "the check-in did not reach every link");
    }

    struct FloodResult
    {
        double recordsPerSecond;
        double recordsPerCpuSecond; // of the bench's own CPU time: what the machine's other load does not change
        double p99Ms;
        double medianMs;
    };

    // Floods the first `flooded` links (all of them when 0); the others stay up and idle.
    FloodResult flood(int window, double warmUp, double seconds, std::size_t flooded = 0)
    {
        m_window = window;
        for (std::size_t i = 0; i < (flooded > 0 ? std::min(flooded, m_peers.size()) : m_peers.size()); ++i) {
            m_peers[i].stage = Peer::Stage::Flooding;
            for (int w = 0; w < window; ++w)
                sendPosting(int(i));
        }
        const auto start = Clock::now();
        const auto measureFrom
            = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(warmUp));
        const auto measureTo
            = measureFrom + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        m_measuring = false;
        double cpuBefore = 0;
        while (Clock::now() < measureTo) {
            if (!m_measuring && Clock::now() >= measureFrom) {
                m_measuring = true;
                m_answered = 0;
                m_latencies.clear();
                cpuBefore = cpuSeconds(m_child.pid);
            }
            poll(10);
        }
        const double measured = secondsBetween(measureFrom, Clock::now());
        const double cpu = cpuSeconds(m_child.pid) - cpuBefore;
        m_measuring = false;
        // What is in flight is answered before the next flood starts.
        for (Peer &peer : m_peers)
            peer.stage = Peer::Stage::Up;
        const auto deadline = Clock::now() + StartTimeLimit;
        while (std::any_of(m_peers.begin(), m_peers.end(), [](const Peer &peer) { return !peer.sent.empty(); })) {
            if (Clock::now() > deadline)
                fail("postings in flight were not answered");
            poll(100);
        }
        if (m_latencies.empty())
            fail("no posting was answered");
        std::vector<double> latencies = m_latencies;
        const double p99 = loopback::percentile(latencies, 0.99);
        const double median = loopback::percentile(latencies, 0.5);
        return {double(m_answered) / measured, cpu > 0 ? double(m_answered) / cpu : 0, p99, median};
    }

private:
    void watch(int fd, int index, uint32_t events)
    {
        epoll_event event{};
        event.events = events;
        event.data.fd = index; // -1: the bench's standard output
        if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) != 0)
            fail(std::string("epoll: ") + std::strerror(errno));
    }

    void awaitAll(Peer::Stage stage, Clock::time_point deadline, const char *problem)
    {
        for (;;) {
            const auto behind = std::count_if(m_peers.begin(), m_peers.end(),
                                              [stage](const Peer &peer) { return peer.stage != stage; });
            if (behind == 0)
                return;
            if (Clock::now() > deadline)
                fail(std::string(problem) + ": " + std::to_string(behind) + " of " + std::to_string(m_links));
            poll(100);
        }
    }

    void poll(int timeoutMs, const std::string *started = nullptr)
    {
        epoll_event events[256];
        const int n = ::epoll_wait(m_epoll, events, 256, timeoutMs);
        for (int e = 0; e < n; ++e) {
            if (events[e].data.fd < 0)
                drainOutput(started);
            else
                serve(events[e].data.fd, events[e].events);
        }
    }

    // The bench's log: thrown away, but for the lines that tell of a start.
    void drainOutput(const std::string *started)
    {
        char buffer[1 << 16];
        ssize_t n;
        while ((n = ::read(m_child.out, buffer, sizeof buffer)) > 0) {
            if (!started)
                continue;
            m_lines.append(buffer, std::size_t(n));
            std::size_t from = 0, end;
            while ((end = m_lines.find('\n', from)) != std::string::npos) {
                if (std::string_view(m_lines).substr(from, end - from).ends_with(*started))
                    ++m_started;
                from = end + 1;
            }
            m_lines.erase(0, from);
        }
        if (n == 0)
            fail("the bench ended");
    }

    void serve(int index, uint32_t events)
    {
        Peer &peer = m_peers[std::size_t(index)];
        if (events & EPOLLOUT)
            flush(index);
        if (!(events & (EPOLLIN | EPOLLHUP | EPOLLERR)))
            return;
        char buffer[1 << 16];
        const ssize_t n = ::recv(peer.fd, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            fail("the bench closed link " + std::to_string(index + 1));
        if (n < 0)
            return;
        peer.in.append(buffer, std::size_t(n));
        std::size_t from = 0;
        for (;;) {
            const std::size_t stx = peer.in.find('\x02', from);
            if (stx == std::string::npos) {
                from = peer.in.size();
                break;
            }
            const std::size_t etx = peer.in.find('\x03', stx);
            if (etx == std::string::npos) {
                from = stx;
                break;
            }
            frame(index, std::string_view(peer.in).substr(stx + 1, etx - stx - 1));
            from = etx + 1;
        }
        peer.in.erase(0, from);
    }

    void frame(int index, std::string_view record)
    {
        Peer &peer = m_peers[std::size_t(index)];
        const std::string_view type = record.substr(0, 3);
        if (type == "LS|" && peer.stage == Peer::Stage::AwaitLs) {
            peer.stage = Peer::Stage::AwaitLa;
            send(index, description());
        } else if (type == "LA|" && peer.stage == Peer::Stage::AwaitLa) {
            peer.stage = Peer::Stage::Up;
        } else if (type == "GI|" && peer.stage == Peer::Stage::AwaitGuest) {
            peer.stage = Peer::Stage::Up;
        } else if (type == "PA|" && !peer.sent.empty()) {
            const Clock::time_point now = Clock::now();
            if (m_measuring) {
                ++m_answered;
                m_latencies.push_back(secondsBetween(peer.sent.front(), now) * 1e3);
            }
            peer.sent.pop_front();
            if (peer.stage == Peer::Stage::Flooding)
                sendPosting(index);
        }
    }

    void sendPosting(int index)
    {
        Peer &peer = m_peers[std::size_t(index)];
        peer.sent.push_back(Clock::now());
        send(index, posting(peer.nextPosting++));
    }

    void send(int index, const std::string &bytes)
    {
        Peer &peer = m_peers[std::size_t(index)];
        const bool waiting = !peer.out.empty();
        peer.out += bytes;
        if (!waiting)
            flush(index);
    }

    void flush(int index)
    {
        Peer &peer = m_peers[std::size_t(index)];
        while (!peer.out.empty()) {
            const ssize_t n = ::send(peer.fd, peer.out.data(), peer.out.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN)
                break;
            if (n <= 0)
                fail("cannot send to link " + std::to_string(index + 1));
            peer.out.erase(0, std::size_t(n));
        }
        epoll_event event{};
        event.events = peer.out.empty() ? uint32_t(EPOLLIN) : uint32_t(EPOLLIN | EPOLLOUT);
        event.data.fd = index;
        ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, peer.fd, &event);
    }

    int m_links;
    int m_base = 0;
    loopback::Child m_child;
    int m_epoll = -1;
    std::vector<Peer> m_peers;
    std::string m_lines; // of standard output, a line not yet whole
    int m_started = 0;
    int m_window = 0;
    bool m_measuring = false;
    long m_answered = 0;
    std::vector<double> m_latencies; // milliseconds
};

long settledResident(pid_t pid)
{
    std::this_thread::sleep_for(SettleTime);
    return loopback::residentKib(pid);
}

std::vector<int> countsOf(const char *text)
{
    std::vector<int> counts;
    for (const char *at = text; *at;) {
        char *end = nullptr;
        const long n = std::strtol(at, &end, 10);
        if (end == at || n < 1 || n > 60000)
            fail(std::string("bad link counts: ") + text);
        counts.push_back(int(n));
        at = *end == ',' ? end + 1 : end;
        if (*end && *end != ',')
            fail(std::string("bad link counts: ") + text);
    }
    return counts;
}

Options options(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const auto value = [&] {
            if (i + 1 >= argc)
                fail(std::string(argv[i]) + " needs a value");
            return argv[++i];
        };
        if (std::strcmp(argv[i], "--links") == 0)
            o.counts = countsOf(value());
        else if (std::strcmp(argv[i], "--window") == 0)
            o.window = std::atoi(value());
        else if (std::strcmp(argv[i], "--seconds") == 0)
            o.seconds = std::atof(value());
        else if (std::strcmp(argv[i], "--runs") == 0)
            o.runs = std::atoi(value());
        else if (std::strcmp(argv[i], "--with-link-options") == 0)
            o.withLinks = true;
        else
            fail(std::string("unknown option ") + argv[i]
                 + "; options: --links N,N,... --window N --seconds S --runs N --with-link-options");
    }
    if (o.window < 1 || o.seconds <= 0 || o.runs < 1)
        fail("the window, the seconds and the runs must be above 0");
    return o;
}

double median(std::vector<double> values)
{
    return loopback::percentile(values, 0.5);
}

// A bench with its links up and a guest checked in, and what it measured.
struct Measured
{
    std::unique_ptr<Scale> scale;
    std::vector<double> rates, cpuRates, p99s;
};

std::unique_ptr<Scale> benchUp(int links, const Options &o, std::vector<std::pair<int, long>> &listening,
                               std::vector<std::pair<int, long>> &idle)
{
    auto scale = std::make_unique<Scale>(links, o.withLinks);
    scale->awaitListening();
    listening.emplace_back(links, settledResident(scale->pid()));
    scale->connectAll();
    idle.emplace_back(links, settledResident(scale->pid()));
    scale->checkIn();
    return scale;
}

void floodOnce(Measured &bench, int links, const Options &o, std::size_t flooded = 0)
{
    const Scale::FloodResult result = bench.scale->flood(o.window, o.warmUp, o.seconds, flooded);
    bench.rates.push_back(result.recordsPerSecond);
    bench.cpuRates.push_back(result.recordsPerCpuSecond);
    bench.p99s.push_back(result.p99Ms);
    std::fprintf(stderr,
                 "%d links: %.0f records/s (%.0f a second of the bench's CPU), PS to PA median %.2f ms, p99 %.2f ms\n",
                 links, result.recordsPerSecond, result.recordsPerCpuSecond, result.medianMs, result.p99Ms);
}

void report(const Measured &bench, int links)
{
    const std::string n = std::to_string(links);
    figure("scale_flood_" + n, median(bench.rates), "records/s, all links at once");
    figure("scale_flood_cpu_" + n, median(bench.cpuRates), "records a second of the bench's CPU time");
    figure("scale_p99_ms_" + n, median(bench.p99s), "ms from a PS to its PA");
}

} // namespace

// The bench with one link stays up beside each bench with more, and the two
// take turns to flood: the machine's speed changes between runs more than
// within one, and the ratio is taken from each turn.
int main(int argc, char **argv)
{
    const Options o = options(argc, argv);
    raiseFileLimit();
    std::vector<std::pair<int, long>> listening, idle; // links, KiB
    Measured single{benchUp(1, o, listening, idle), {}, {}, {}};
    for (const int links : o.counts) {
        if (links == 1)
            continue;
        Measured many{benchUp(links, o, listening, idle), {}, {}, {}};
        std::vector<double> ratios, cpuRatios, oneBusyRatios, oneBusyCpuRatios;
        // One link of the many flooded while the others stay up and idle,
        // against the bench with that link alone: what idle links cost.
        Measured oneBusy{nullptr, {}, {}, {}};
        oneBusy.scale = std::move(many.scale);
        for (int run = 0; run < o.runs; ++run) {
            floodOnce(single, 1, o);
            floodOnce(oneBusy, links, o, 1);
            oneBusyRatios.push_back(oneBusy.rates.back() / single.rates.back());
            oneBusyCpuRatios.push_back(oneBusy.cpuRates.back() / single.cpuRates.back());
        }
        many.scale = std::move(oneBusy.scale);
        for (int run = 0; run < o.runs; ++run) {
            floodOnce(single, 1, o);
            floodOnce(many, links, o);
            ratios.push_back(many.rates.back() / single.rates.back());
            cpuRatios.push_back(many.cpuRates.back() / single.cpuRates.back());
        }
        report(many, links);
        const std::string n = std::to_string(links);
        figure("scale_one_busy_" + n, median(oneBusy.rates), "records/s on one link, the others up and idle");
        figure("scale_one_busy_over_alone_" + n, median(oneBusyRatios), "(one link flooded beside idle ones / alone)");
        figure("scale_one_busy_cpu_over_alone_" + n, median(oneBusyCpuRatios), "in CPU time");
        figure("scale_flood_over_single_" + n, median(ratios), "(target >= 0.7)");
        figure("scale_flood_cpu_over_single_" + n, median(cpuRatios), "in CPU time");
    }
    if (single.rates.empty()) {
        for (int run = 0; run < o.runs; ++run)
            floodOnce(single, 1, o);
    }
    report(single, 1);
    // The memory of a link: what the most links hold over one link, per link.
    const auto perLink = [](const std::vector<std::pair<int, long>> &resident) {
        const auto one = std::find_if(resident.begin(), resident.end(), [](const auto &r) { return r.first == 1; });
        const auto most = std::max_element(resident.begin(), resident.end());
        return one == resident.end() || most->first == 1 ? -1.0
                                                         : double(most->second - one->second) / double(most->first - 1);
    };
    for (const auto &[links, kib] : listening)
        figure("scale_listening_kib_" + std::to_string(links), double(kib), "KiB resident");
    for (const auto &[links, kib] : idle)
        figure("scale_idle_kib_" + std::to_string(links), double(kib), "KiB resident");
    figure("scale_listening_kib_per_link", perLink(listening), "KiB a link (target <= 64)");
    figure("scale_idle_kib_per_link", perLink(idle), "KiB a link, connected and up (target <= 64)");
    return 0;
}

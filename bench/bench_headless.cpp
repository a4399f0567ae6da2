// The real `Pmsbench --headless` under load, beside the limits it is measured
// against, all in one run:
//  - the pure work: framer, decoder and log lines over the flood's bytes in memory;
//  - the flood: a client opens the link with LS, sends the mixed records as
//    fast as the socket takes them and reads standard output until every
//    record's line has arrived, correct and in order; then resident memory;
//  - the same flood through a plain C program doing the same job, next to the
//    bench's in each run, so that both meet the same machine;
//  - the allocations per record, counted by preloading countalloc into the bench;
//  - the transport: the same bytes into a sink that only counts ETX;
//  - latency: LS / LA round trips on one connection, beside an echo of the same bytes;
//  - the recording: the same flood through a bench that records the session
//    (--record), next to one that does not, in turns;
//  - the standard mode: a well-behaved standard interface describes itself,
//    the hotel's guests are checked in, then it sends its own flood (postings
//    with P#, wake-up requests and their answers, room status), which the
//    bench checks for conformance record by record; with --before, the same
//    against another build, the two in turns;
//  - with --only api: that flood with each posting answered, through a bench
//    with its HTTP control on, with ten clients polling the journal every
//    50 ms and with none, in turns.
// Each is run several times; the medians are printed, one figure a line.
// PMSBENCH_BENCH_BINARY names another build's Pmsbench to time instead of this one's.
#include "flood.h"
#include "linereader.h"
#include "linetexts.h"
#include "loopback.h"

#include <QTemporaryDir>

#include <algorithm>
#include <numeric>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using loopback::Clock;

namespace {

struct Options
{
    int records = 200'000;
    int roundTrips = 10'000;
    int runs = 3;
    int guests = 100;
    int resyncGuests = 10'000;
    bool resyncOnly = false;
    bool standardOnly = false;
    bool recordingOnly = false;
    bool latencyOnly = false;
    bool memoryOnly = false;
    bool apiOnly = false;
    int standardRuns = 5; // the standard flood against its C reference
    int postings = 1'000'000; // for the memory a posting takes
    // The recording's flood: long enough that its CPU time is read to a few
    // percent (the clock ticks in hundredths of a second).
    int recordingRecords = 1'000'000;
    std::string before; // another build's Pmsbench, for the standard flood
};

constexpr auto FloodTimeLimit = std::chrono::seconds(120);
constexpr auto StartTimeLimit = std::chrono::seconds(10);
constexpr int WarmUpRoundTrips = 200;

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

double median(std::vector<double> values)
{
    return loopback::percentile(values, 0.5);
}

void fail(const std::string &what)
{
    std::fprintf(stderr, "bench_headless: %s\n", what.c_str());
    loopback::killChildren();
    std::_Exit(1);
}

// The limit of the work: the fastest of a few passes, so that a moment of
// load on the machine does not make the limit look lower than it is.
double pureWorkRate(const flood::Flood &flood)
{
    constexpr int Passes = 3;
    double best = 0;
    for (int pass = 0; pass < Passes; ++pass) {
        const auto start = Clock::now();
        const qsizetype lines = flood::pureWork(flood.bytes, [](QByteArrayView) {});
        const double seconds = secondsBetween(start, Clock::now());
        if (lines != qsizetype(flood.lines.size()))
            fail("the pure work lost records");
        best = std::max(best, double(lines) / seconds);
    }
    return best;
}

std::string benchBinary()
{
    const char *other = std::getenv("PMSBENCH_BENCH_BINARY");
    return other && *other ? other : PMSBENCH_BINARY;
}

// How to start a program that serves the link on the port given.
using Command = std::vector<std::string> (*)(int port);

std::vector<std::string> headlessCommand(int port)
{
    return {benchBinary(), "--headless", "--port", std::to_string(port)};
}

// Where the recording bench writes: a file of its own in the temporary folder.
std::string recordingFile;

std::vector<std::string> recordingCommand(int port)
{
    return {benchBinary(), "--headless", "--port", std::to_string(port), "--record", recordingFile};
}

std::vector<std::string> referenceCommand(int port)
{
    return {REFERENCE_BINARY, std::to_string(port)};
}

// A headless bench (or the C reference) on a fresh port, its output checked
// against the start lines and then the lines given, with the link opened by LS.
struct Headless
{
    explicit Headless(const std::vector<std::string> &linesAfterStart, Command command = headlessCommand,
                      const std::vector<std::string> &environment = {})
        : port(loopback::freePort())
        , child(loopback::spawn(command(port), environment))
        , output(child.out, expectedLines(linesAfterStart))
    {
        const auto deadline = Clock::now() + StartTimeLimit;
        if (!output.waitFor(2, deadline))
            fail("the bench did not start: " + output.problem());
        link = loopback::connectTo(port, deadline);
        const QByteArray ls = flood::linkStart();
        if (link < 0 || !loopback::sendAll(link, ls.constData(), std::size_t(ls.size()))
            || !loopback::readEtxCount(link, 1, deadline) || !output.waitFor(3, deadline))
            fail("the link did not open: " + output.problem());
    }

    ~Headless()
    {
        ::close(link);
        if (loopback::finish(child, Clock::now() + std::chrono::seconds(5)) != 0)
            fail("the bench did not end cleanly");
    }

    static std::vector<std::string> expectedLines(const std::vector<std::string> &afterStart)
    {
        std::vector<std::string> lines{utf8(pmsbench::startRequestedLine()), utf8(pmsbench::startHintLine()),
                                       utf8(pmsbench::startSucceededLine())};
        lines.insert(lines.end(), afterStart.begin(), afterStart.end());
        return lines;
    }

    int port;
    loopback::Child child;
    LineReader output;
    int link = -1;
};

struct FloodResult
{
    double recordsPerSecond;
    double residentMib;
    double peakResidentMib;
    double mainThreadCpu = 0; // seconds the event loop's thread ran during the flood
    double processCpu = 0; // seconds all the bench's threads ran during the flood
};

// The CPU time (user and system) of a process or of one of its threads, in seconds.
double cpuSeconds(pid_t pid, pid_t thread = 0)
{
    char path[64];
    if (thread == 0)
        std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    else
        std::snprintf(path, sizeof path, "/proc/%d/task/%d/stat", int(pid), int(thread));
    std::ifstream file(path);
    std::string text((std::istreambuf_iterator<char>(file)), {});
    // The fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    unsigned long long user = 0, system = 0;
    if (std::sscanf(text.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system)
        != 2)
        return 0;
    return double(user + system) / double(::sysconf(_SC_CLK_TCK));
}

FloodResult floodThrough(const flood::Flood &flood, const std::vector<std::string> &lines,
                         Command command = headlessCommand, const std::vector<std::string> &environment = {})
{
    Headless bench(lines, command, environment);
    const pid_t pid = bench.child.pid;
    const double mainBefore = cpuSeconds(pid, pid);
    const double processBefore = cpuSeconds(pid);
    const auto start = Clock::now();
    if (!loopback::sendAll(bench.link, flood.bytes.constData(), std::size_t(flood.bytes.size())))
        fail("the bench stopped taking records");
    if (!bench.output.waitFor(3 + lines.size(), start + FloodTimeLimit))
        fail("the flood's lines: " + bench.output.problem());
    const double seconds = secondsBetween(start, bench.output.lastLineAt());
    return {double(lines.size()) / seconds, loopback::residentKib(pid) / 1024.0,
            loopback::residentKib(pid, "VmHWM:") / 1024.0, cpuSeconds(pid, pid) - mainBefore,
            cpuSeconds(pid) - processBefore};
}

// The calls to malloc and its kin the headless bench makes from its start to
// its end with the flood given, counted by the preloaded countalloc library.
unsigned long headlessAllocations(const flood::Flood &flood, const std::vector<std::string> &lines)
{
    char path[] = "/tmp/bench_headless_allocations_XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        fail("no file for the allocation count");
    ::close(fd);
    floodThrough(flood, lines, headlessCommand,
                 {std::string("LD_PRELOAD=") + COUNTALLOC_LIBRARY, std::string("COUNTALLOC_FILE=") + path});
    unsigned long count = 0;
    const bool counted = bool(std::ifstream(path) >> count);
    ::unlink(path);
    if (!counted)
        fail("the bench wrote no allocation count");
    return count;
}

// A sink or an echo of bench_sink, and a connection to it.
struct Transport
{
    explicit Transport(const char *mode)
        : port(loopback::freePort())
        , child(loopback::spawn({SINK_BINARY, mode, std::to_string(port)}))
        , link(loopback::connectTo(port, Clock::now() + StartTimeLimit))
    {
        ::close(child.out);
        if (link < 0)
            fail(std::string("the ") + mode + " did not start");
    }

    ~Transport()
    {
        ::close(link);
        loopback::finish(child, Clock::now() + std::chrono::seconds(5));
    }

    int port;
    loopback::Child child;
    int link;
};

double sinkRate(const flood::Flood &flood, int records)
{
    Transport sink("sink");
    const auto start = Clock::now();
    if (!loopback::sendAll(sink.link, flood.bytes.constData(), std::size_t(flood.bytes.size())))
        fail("the sink stopped taking bytes");
    ::shutdown(sink.link, SHUT_WR);
    char answer[32] = {};
    std::size_t got = 0;
    ssize_t n;
    while (got < sizeof answer - 1 && (n = ::recv(sink.link, answer + got, sizeof answer - 1 - got, 0)) > 0)
        got += std::size_t(n);
    const double seconds = secondsBetween(start, Clock::now());
    if (std::atoi(answer) != records)
        fail("the sink counted " + std::string(answer) + " records");
    return records / seconds;
}

// Microseconds of each LS / answer round trip on the link.
std::vector<double> roundTrips(int link, int count)
{
    const QByteArray ls = flood::linkStart();
    std::vector<double> micros;
    micros.reserve(std::size_t(count));
    const auto deadline = Clock::now() + FloodTimeLimit;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        if (!loopback::sendAll(link, ls.constData(), std::size_t(ls.size()))
            || !loopback::readEtxCount(link, 1, deadline))
            fail("a round trip did not come back");
        micros.push_back(secondsBetween(start, Clock::now()) * 1e6);
    }
    return micros;
}

struct Latency
{
    double median;
    double p99;
    double longest;
    double mean;
};

Latency latency(std::vector<double> micros)
{
    return {loopback::percentile(micros, 0.5), loopback::percentile(micros, 0.99),
            micros.empty() ? 0 : *std::max_element(micros.begin(), micros.end()),
            micros.empty() ? 0 : std::accumulate(micros.begin(), micros.end(), 0.0) / double(micros.size())};
}

// The bench's round trips and the echo's, taken in turns of a tenth each, so
// that a change in the machine's load falls on both alike.
std::pair<Latency, Latency> sideBySideLatency(int count)
{
    constexpr int Turns = 10;
    const int perTurn = std::max(1, count / Turns);
    // Every link start writes the success line again.
    Headless bench(std::vector<std::string>(std::size_t(WarmUpRoundTrips + perTurn * Turns),
                                            utf8(pmsbench::startSucceededLine())));
    Transport echo("echo");
    roundTrips(bench.link, WarmUpRoundTrips);
    roundTrips(echo.link, WarmUpRoundTrips);
    std::vector<double> benchMicros, echoMicros;
    for (int turn = 0; turn < Turns; ++turn) {
        const std::vector<double> b = roundTrips(bench.link, perTurn);
        const std::vector<double> e = roundTrips(echo.link, perTurn);
        benchMicros.insert(benchMicros.end(), b.begin(), b.end());
        echoMicros.insert(echoMicros.end(), e.begin(), e.end());
    }
    if (!bench.output.waitFor(3 + std::size_t(WarmUpRoundTrips + perTurn * Turns), Clock::now() + StartTimeLimit))
        fail("the link start lines: " + bench.output.problem());
    return {latency(benchMicros), latency(echoMicros)};
}

// A standard interface's records carry the local date and time of sending.
QString stampedNow(QString record)
{
    const QDateTime now = QDateTime::currentDateTime();
    return record + QStringLiteral("DA") + now.toString(QStringLiteral("yyMMdd")) + QStringLiteral("|TI")
        + now.toString(QStringLiteral("HHmmss")) + u'|';
}

bool sendRecord(int link, const QString &record)
{
    const QByteArray frame = flood::framedRecord(record);
    return loopback::sendAll(link, frame.constData(), std::size_t(frame.size()));
}

// Writes all the bytes to a pipe; false on an error.
bool writeAll(int fd, const std::string &text)
{
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

// `Pmsbench --headless --link-mode standard` on a fresh port, with a link up
// as a well-behaved interface holds it: the bench's LS answered with the
// description (LD, an LR per record type) and LA, each with the current
// date and time; then the guests checked in with the headless commands, and
// the bench's GI taken from the link. Its output is checked against the
// start lines, the link's, then the lines given.
struct StandardHeadless
{
    StandardHeadless(const std::string &binary, int guests, const std::vector<std::string> &linesAfterLink,
                     const std::vector<std::string> &options = {}, const QStringList &extraTypes = {})
        : port(loopback::freePort())
        , child(loopback::spawn(commandOf(binary, port, options)))
        , output(child.out, expectedLines(linesAfterLink, extraTypes))
    {
        const auto deadline = Clock::now() + StartTimeLimit + std::chrono::milliseconds(guests);
        if (!output.waitFor(2, deadline))
            fail("the standard bench did not start: " + output.problem());
        link = loopback::connectTo(port, deadline);
        if (link < 0 || !loopback::readEtxCount(link, 1, deadline))
            fail("the standard bench sent no LS: " + output.problem());
        QStringList description = flood::standardDescription();
        for (const QString &type : extraTypes)
            description.append(QStringLiteral("LR|RI%1|FL%2|").arg(type, declaredFields(type)));
        for (const QString &record : description) {
            if (!sendRecord(link, stampedNow(record)))
                fail("the standard bench did not take the description");
        }
        if (!sendRecord(link, stampedNow(QStringLiteral("LA|"))) || !loopback::readEtxCount(link, 1, deadline)
            || !output.waitFor(StartLines, deadline))
            fail("the standard link did not come up: " + output.problem());
        std::string commands;
        for (int g = 0; g < guests; ++g)
            commands += "checkin " + utf8(flood::guestRoom(g)) + " Guest" + std::to_string(g) + " EN\n";
        if (!writeAll(child.in, commands) || !loopback::readEtxCount(link, guests, deadline))
            fail("the guests were not checked in: " + output.problem());
    }

    ~StandardHeadless()
    {
        // The link ends as it should, with LE, so that no warning follows the flood.
        sendRecord(link, stampedNow(QStringLiteral("LE|")));
        loopback::readEtxCount(link, 1, Clock::now() + std::chrono::seconds(1));
        ::close(link);
        if (loopback::finish(child, Clock::now() + std::chrono::seconds(5)) != 0)
            fail("the standard bench did not end cleanly");
    }

    // The fields an interface declares for the records it takes beyond the
    // flood's: what it needs of each answer.
    static QString declaredFields(const QString &type)
    {
        if (type == u"PA")
            return QStringLiteral("ASP#RNCTDATI");
        if (type == u"XI")
            return QStringLiteral("RNBIBDTAP#DATI");
        if (type == u"XB")
            return QStringLiteral("RNBADATI");
        if (type == u"XR")
            return QStringLiteral("RNG#DATI");
        if (type == u"PR")
            return QStringLiteral("P#WSPMPIRNG#TADATI");
        if (type == u"PL")
            return QStringLiteral("P#WSRNG#GN");
        return QStringLiteral("DATI");
    }

    static std::vector<std::string> commandOf(const std::string &binary, int port,
                                              const std::vector<std::string> &options)
    {
        if (binary == REFERENCE_STANDARD_BINARY)
            return {binary, std::to_string(port)};
        std::vector<std::string> command{binary,     "--headless", "--link-mode",
                                         "standard", "--port",     std::to_string(port)};
        command.insert(command.end(), options.begin(), options.end());
        return command;
    }

    static constexpr std::size_t StartLines = 4;
    static std::vector<std::string> expectedLines(const std::vector<std::string> &afterLink,
                                                  const QStringList &extraTypes)
    {
        std::vector<std::string> lines{
            utf8(pmsbench::startRequestedLine()), utf8(pmsbench::startHintLine()),
            utf8(pmsbench::linkDeclaredLine(QStringLiteral("FloodInterface"), QStringLiteral("1.0"),
                                            flood::standardRecordTypes() + extraTypes)),
            utf8(pmsbench::startSucceededLine())};
        lines.insert(lines.end(), afterLink.begin(), afterLink.end());
        return lines;
    }

    int port;
    loopback::Child child;
    LineReader output;
    int link = -1;
};

// Takes what the bench sends on the link and throws it away, on a thread of
// its own, for as long as it lives: the PAs of a flood must not back up.
class AnswerSink
{
public:
    explicit AnswerSink(int fd)
        : m_thread([this, fd] {
            char buffer[1 << 16];
            while (!m_stop) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 20) > 0 && ::recv(fd, buffer, sizeof buffer, 0) <= 0)
                    return;
            }
        })
    { }
    ~AnswerSink()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

double standardFloodRate(const std::string &binary, const flood::StandardFlood &flood,
                         const std::vector<std::string> &lines, int guests,
                         const std::vector<std::string> &options = {}, const QStringList &extraTypes = {},
                         double *loopNsPerRecord = nullptr)
{
    StandardHeadless bench(binary, guests, lines, options, extraTypes);
    const AnswerSink answers(bench.link);
    const pid_t pid = bench.child.pid;
    const double loopBefore = cpuSeconds(pid, pid);
    const auto start = Clock::now();
    if (!loopback::sendAll(bench.link, flood.bytes.constData(), std::size_t(flood.bytes.size())))
        fail("the standard bench stopped taking records");
    if (!bench.output.waitFor(StandardHeadless::StartLines + lines.size(), start + FloodTimeLimit))
        fail("the standard flood's lines: " + bench.output.problem());
    if (loopNsPerRecord)
        *loopNsPerRecord = (cpuSeconds(pid, pid) - loopBefore) * 1e9 / double(lines.size());
    return double(lines.size()) / secondsBetween(start, bench.output.lastLineAt());
}

// Reads what the bench sends until a frame of the given record type has
// arrived whole; counts the frames on the way. False on the end of the
// stream, an error or the deadline.
bool readUntilRecord(int fd, const char *type, long &frames, Clock::time_point deadline)
{
    const std::string start = std::string("\x02") + type + '|';
    std::string tail; // the last bytes of the read before, for a start split over two reads
    std::vector<char> buffer(1 << 16);
    bool started = false; // the wanted frame has begun; its ETX ends the wait
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (::poll(&p, 1, int(std::max<long long>(wait, 0))) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            return false;
        const std::string_view read(buffer.data(), std::size_t(n));
        for (std::size_t at = 0; at < read.size(); ++at) {
            if (read[at] != '\x03')
                continue;
            ++frames;
            if (started)
                return true;
        }
        if (!started) {
            const std::string seen = tail + std::string(read);
            const std::size_t found = seen.rfind(start);
            if (found != std::string::npos) {
                started = true;
                // Its ETX may have come in this very read.
                if (seen.find('\x03', found) != std::string::npos)
                    return true;
            }
            tail = seen.substr(seen.size() - std::min(seen.size(), start.size()));
        }
    }
    return false;
}

// A database resync of the given guests, asked for by the interface with a
// DR: the time from the DR's leaving to the DE's last byte at the
// interface, which reads all the while; the bench's log line for the
// resync must follow.
double resyncSeconds(const std::string &binary, int guests)
{
    const std::vector<std::string> lines{utf8(pmsbench::resyncSentLine(guests))};
    StandardHeadless bench(binary, guests, lines, {},
                           {QStringLiteral("DR"), QStringLiteral("DS"), QStringLiteral("DE")});
    const auto start = Clock::now();
    if (!sendRecord(bench.link, stampedNow(QStringLiteral("DR|"))))
        fail("the standard bench did not take the DR");
    long frames = 0;
    if (!readUntilRecord(bench.link, "DE", frames, start + FloodTimeLimit))
        fail("the resync's DE did not come");
    const auto end = Clock::now();
    if (frames != guests + 2)
        fail("the resync had " + std::to_string(frames) + " records, not " + std::to_string(guests + 2));
    if (!bench.output.waitFor(StandardHeadless::StartLines + lines.size(), end + StartTimeLimit))
        fail("the resync's line: " + bench.output.problem());
    return secondsBetween(start, end);
}

void figure(const char *name, double value, const char *unit)
{
    std::printf("%-26s %14.*f  %s\n", name, value < 10 ? 3 : 1, value, unit);
    std::fflush(stdout);
}

std::vector<std::string> utf8Lines(const std::vector<QString> &lines)
{
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const QString &line : lines)
        out.push_back(utf8(line));
    return out;
}

// PS to PA on an idle link: each posting sent alone and its PA awaited,
// after a few not counted; with options given to the bench (--hotel).
Latency postingLatency(int count, const std::vector<std::string> &options = {}, int guests = 100)
{
    const flood::StandardFlood postings = flood::makePostings(0, WarmUpRoundTrips + count, guests);
    StandardHeadless bench(benchBinary(), guests, utf8Lines(postings.lines), options, {QStringLiteral("PA")});
    std::vector<double> micros;
    const auto deadline = Clock::now() + FloodTimeLimit;
    for (int i = 0; i < WarmUpRoundTrips + count; ++i) {
        const auto start = Clock::now();
        if (!sendRecord(bench.link, postings.records[i]) || !loopback::readEtxCount(bench.link, 1, deadline))
            fail("a PS had no PA");
        if (i >= WarmUpRoundTrips)
            micros.push_back(secondsBetween(start, Clock::now()) * 1e6);
    }
    if (!bench.output.waitFor(StandardHeadless::StartLines + postings.lines.size(), deadline))
        fail("the postings' lines: " + bench.output.problem());
    return latency(micros);
}

// A point-of-sale's inquiry and posting (PR, PR) on an idle link, as a
// terminal trades: each sent alone and its answer (PL, PA) awaited, after a
// few not counted. The records answered a second, and each answer's time.
struct Trade
{
    double recordsPerSecond;
    Latency answer;
};

Trade pointOfSaleTrade(int sales, int guests = 100)
{
    const flood::StandardFlood trade = flood::makePointOfSale(WarmUpRoundTrips + sales, guests);
    StandardHeadless bench(benchBinary(), guests, utf8Lines(trade.lines), {},
                           {QStringLiteral("PR"), QStringLiteral("PL"), QStringLiteral("PA")});
    std::vector<double> micros;
    const auto deadline = Clock::now() + FloodTimeLimit;
    Clock::time_point counted;
    for (qsizetype i = 0; i < trade.records.size(); ++i) {
        if (i == 2 * WarmUpRoundTrips)
            counted = Clock::now();
        const auto start = Clock::now();
        if (!sendRecord(bench.link, trade.records[i]) || !loopback::readEtxCount(bench.link, 1, deadline))
            fail("a PR had no answer");
        if (i >= 2 * WarmUpRoundTrips)
            micros.push_back(secondsBetween(start, Clock::now()) * 1e6);
    }
    const double seconds = secondsBetween(counted, Clock::now());
    if (!bench.output.waitFor(StandardHeadless::StartLines + trade.lines.size(), deadline))
        fail("the point-of-sale's lines: " + bench.output.problem());
    return {double(micros.size()) / seconds, latency(micros)};
}

// A bill of the items given: the time from the XR's leaving to the XB's
// last byte at the interface, the items posted and answered before.
double billSeconds(int items)
{
    const flood::StandardFlood postings = flood::makePostings(0, items, 1);
    StandardHeadless bench(benchBinary(), 1, utf8Lines(postings.lines), {},
                           {QStringLiteral("PA"), QStringLiteral("XR"), QStringLiteral("XI"), QStringLiteral("XB")});
    const auto deadline = Clock::now() + FloodTimeLimit;
    if (!loopback::sendAll(bench.link, postings.bytes.constData(), std::size_t(postings.bytes.size()))
        || !loopback::readEtxCount(bench.link, items, deadline)
        || !bench.output.waitFor(StandardHeadless::StartLines + postings.lines.size(), deadline))
        fail("the bill's postings were not taken: " + bench.output.problem());
    const auto start = Clock::now();
    if (!sendRecord(bench.link, stampedNow(QStringLiteral("XR|RN") + flood::guestRoom(0) + u'|')))
        fail("the standard bench did not take the XR");
    long frames = 0;
    if (!readUntilRecord(bench.link, "XB", frames, deadline))
        fail("the bill's XB did not come");
    const double seconds = secondsBetween(start, Clock::now());
    if (frames != items + 1)
        fail("the bill had " + std::to_string(frames) + " records, not " + std::to_string(items + 1));
    return seconds;
}

void latencies(const Options &o)
{
    std::vector<double> p50, p99, psRate, bills, keptP50, keptP99, largeP99, largeLongest, tradeRate, tradeP50,
        tradeP99;
    for (int run = 0; run < o.runs; ++run) {
        const Latency ps = postingLatency(o.roundTrips / 5);
        p50.push_back(ps.median);
        p99.push_back(ps.p99);
        psRate.push_back(1e6 / ps.mean);
        const Trade trade = pointOfSaleTrade(o.roundTrips / 10);
        tradeRate.push_back(trade.recordsPerSecond);
        tradeP50.push_back(trade.answer.median);
        tradeP99.push_back(trade.answer.p99);
        std::fprintf(stderr, "run %d: PR then PR, %.0f records/s answered, answer %.1f us, p99 %.1f us\n", run + 1,
                     trade.recordsPerSecond, trade.answer.median, trade.answer.p99);
        // The PA of OK waits until the hotel's file holds the posting.
        QTemporaryDir dir;
        const Latency kept
            = postingLatency(o.roundTrips / 5, {"--hotel", dir.filePath(QStringLiteral("hotel.db")).toStdString()});
        keptP50.push_back(kept.median);
        keptP99.push_back(kept.p99);
        // The same on a hotel of 100,000 guests: each save looks at every
        // guest, on its thread, and the event loop pays one copy of the
        // guests' list a save.
        QTemporaryDir largeDir;
        const Latency large = postingLatency(
            o.roundTrips / 20, {"--hotel", largeDir.filePath(QStringLiteral("hotel.db")).toStdString()}, 100'000);
        largeP99.push_back(large.p99);
        largeLongest.push_back(large.longest);
        std::fprintf(stderr,
                     "run %d: PS to PA with --hotel %.1f us, p99 %.1f us; with 100,000 guests p99 %.1f us, "
                     "longest %.1f us\n",
                     run + 1, kept.median, kept.p99, large.p99, large.longest);
        bills.push_back(billSeconds(20));
        std::fprintf(stderr, "run %d: PS to PA %.1f us, p99 %.1f us; XR of 20 items %.3f ms to the XB\n", run + 1,
                     ps.median, ps.p99, bills.back() * 1e3);
    }
    figure("ps_pa_median", median(p50), "us on an idle link");
    figure("ps_pa_p99", median(p99), "us on an idle link");
    figure("ps_pa_rate", median(psRate), "PS answered a second, each awaited");
    figure("pr_answered_rate", median(tradeRate), "PR answered a second, inquiry then posting, each awaited");
    figure("pr_answer_median", median(tradeP50), "us from a PR to its PL or PA on an idle link");
    figure("pr_answer_p99", median(tradeP99), "us from a PR to its PL or PA on an idle link");
    figure("ps_pa_hotel_median", median(keptP50), "us on an idle link, --hotel");
    figure("ps_pa_hotel_p99", median(keptP99), "us on an idle link, --hotel (goal < 20000)");
    figure("ps_pa_hotel_large_p99", median(largeP99), "us, --hotel with 100,000 guests (goal < 20000)");
    figure("ps_pa_hotel_large_longest", median(largeLongest), "us, --hotel with 100,000 guests, the longest");
    figure("bill_20_ms", median(bills) * 1e3, "ms from the XR to the XB's last byte, 20 items (goal <= 2)");
}

// Resident memory after a few postings on one link with 100 guests and after
// many more: what each posting adds, for as long as the link lives.
void postingMemory(const Options &o)
{
    constexpr int Guests = 100, First = 10'000;
    const flood::StandardFlood first = flood::makePostings(0, First, Guests);
    const flood::StandardFlood rest = flood::makePostings(First, o.postings - First, Guests);
    std::vector<std::string> lines = utf8Lines(first.lines);
    for (const QString &line : rest.lines)
        lines.push_back(utf8(line));
    StandardHeadless bench(benchBinary(), Guests, lines);
    const pid_t pid = bench.child.pid;
    const auto deadline = Clock::now() + FloodTimeLimit;
    if (!loopback::sendAll(bench.link, first.bytes.constData(), std::size_t(first.bytes.size()))
        || !bench.output.waitFor(StandardHeadless::StartLines + first.lines.size(), deadline))
        fail("the first postings: " + bench.output.problem());
    const long before = loopback::residentKib(pid);
    if (!loopback::sendAll(bench.link, rest.bytes.constData(), std::size_t(rest.bytes.size()))
        || !bench.output.waitFor(StandardHeadless::StartLines + lines.size(), deadline))
        fail("the postings: " + bench.output.problem());
    const long after = loopback::residentKib(pid);
    figure("postings_resident_first", before / 1024.0, "MiB after 10,000 postings");
    figure("postings_resident_all", after / 1024.0, "MiB after all the postings");
    figure("postings_count", o.postings, "postings");
    figure("bytes_per_posting", double(after - before) * 1024 / (o.postings - First),
           "bytes a posting, its folio item among them (goal <= 100 beyond the item)");
}

Options options(int argc, char **argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--records") == 0)
            o.records = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--round-trips") == 0)
            o.roundTrips = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--runs") == 0)
            o.runs = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--guests") == 0)
            o.guests = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--before") == 0)
            o.before = argv[i + 1];
        else if (std::strcmp(argv[i], "--resync-guests") == 0)
            o.resyncGuests = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--only") == 0 && std::strcmp(argv[i + 1], "standard") == 0)
            o.standardOnly = true;
        else if (std::strcmp(argv[i], "--only") == 0 && std::strcmp(argv[i + 1], "resync") == 0)
            o.resyncOnly = true;
        else if (std::strcmp(argv[i], "--only") == 0 && std::strcmp(argv[i + 1], "recording") == 0)
            o.recordingOnly = true;
        else if (std::strcmp(argv[i], "--only") == 0 && std::strcmp(argv[i + 1], "latency") == 0)
            o.latencyOnly = true;
        else if (std::strcmp(argv[i], "--only") == 0 && std::strcmp(argv[i + 1], "memory") == 0)
            o.memoryOnly = true;
        else if (std::strcmp(argv[i], "--only") == 0 && std::strcmp(argv[i + 1], "api") == 0)
            o.apiOnly = true;
        else if (std::strcmp(argv[i], "--standard-runs") == 0)
            o.standardRuns = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--postings") == 0)
            o.postings = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--recording-records") == 0)
            o.recordingRecords = std::atoi(argv[i + 1]);
        else
            fail(std::string("unknown option ") + argv[i]
                 + "; options: --records N --round-trips N --runs N --standard-runs N --guests N --resync-guests N "
                   "--postings N --recording-records N --before PMSBENCH --only "
                   "standard|resync|recording|latency|memory|api");
    }
    if (o.records < 1 || o.roundTrips < 1 || o.runs < 1 || o.standardRuns < 1 || o.guests < 1 || o.resyncGuests < 1
        || o.postings < 20'000 || o.recordingRecords < 1)
        fail("the counts must be at least 1");
    return o;
}

} // namespace

// The standard flood, runs times; with another build, both in turns, each
// going first in every other run, since the machine's speed changes between
// runs more than within one.
void standardFloods(const Options &o)
{
    const flood::StandardFlood flood = flood::makeStandard(o.records, o.guests);
    std::vector<std::string> lines;
    for (const QString &line : flood.lines)
        lines.push_back(utf8(line));
    std::vector<double> now, before, nowOverBefore, kept, keptOverNow, answeredKeptOverNot;
    const QStringList answeringPostings{QStringLiteral("PA")};
    // The same flood with the hotel kept in a file of its own each run
    // (--hotel), in turns with the hotel in memory.
    const auto timeKept = [&] {
        QTemporaryDir dir;
        kept.push_back(standardFloodRate(benchBinary(), flood, lines, o.guests,
                                         {"--hotel", dir.filePath(QStringLiteral("hotel.db")).toStdString()}));
    };
    for (int run = 0; run < o.runs; ++run) {
        const auto timeBefore = [&] { before.push_back(standardFloodRate(o.before, flood, lines, o.guests)); };
        if (!o.before.empty() && run % 2 == 1)
            timeBefore();
        now.push_back(standardFloodRate(benchBinary(), flood, lines, o.guests));
        if (!o.before.empty() && run % 2 == 0)
            timeBefore();
        timeKept();
        keptOverNow.push_back(kept.back() / now.back());
        // With PA declared every OK waits for its save: the same flood
        // answered, with the hotel in a file and in memory, in turns.
        {
            QTemporaryDir dir;
            const std::vector<std::string> file{"--hotel", dir.filePath(QStringLiteral("hotel.db")).toStdString()};
            double keptAnswered = 0, memoryAnswered = 0;
            if (run % 2 == 1)
                keptAnswered = standardFloodRate(benchBinary(), flood, lines, o.guests, file, answeringPostings);
            memoryAnswered = standardFloodRate(benchBinary(), flood, lines, o.guests, {}, answeringPostings);
            if (run % 2 == 0)
                keptAnswered = standardFloodRate(benchBinary(), flood, lines, o.guests, file, answeringPostings);
            answeredKeptOverNot.push_back(keptAnswered / memoryAnswered);
            std::fprintf(stderr, "run %d: standard flood with PA, --hotel %.0f records/s, in memory %.0f\n", run + 1,
                         keptAnswered, memoryAnswered);
        }
        std::fprintf(stderr, "run %d: standard flood with --hotel %.0f records/s\n", run + 1, kept.back());
        if (o.before.empty()) {
            std::fprintf(stderr, "run %d: standard flood %.0f records/s\n", run + 1, now.back());
        } else {
            nowOverBefore.push_back(now.back() / before.back());
            std::fprintf(stderr, "run %d: standard flood %.0f records/s, before %.0f records/s\n", run + 1, now.back(),
                         before.back());
        }
    }
    // Against the C reference of the standard mode's work, in turns, each
    // going first in every other round; then the same with PA declared, so
    // that each posting is answered.
    std::vector<double> overReference, reference, answered, answeredOverReference, loopNs;
    const QStringList answering{QStringLiteral("PA")};
    for (int round = 0; round < o.standardRuns; ++round) {
        const auto pair = [&](const QStringList &extraTypes, std::vector<double> &ours, std::vector<double> &ratios) {
            double bench = 0, c = 0;
            const auto timeC
                = [&] { c = standardFloodRate(REFERENCE_STANDARD_BINARY, flood, lines, o.guests, {}, extraTypes); };
            if (round % 2 == 1)
                timeC();
            double ns = 0;
            bench = standardFloodRate(benchBinary(), flood, lines, o.guests, {}, extraTypes, &ns);
            if (extraTypes.isEmpty())
                loopNs.push_back(ns);
            if (round % 2 == 0)
                timeC();
            ours.push_back(bench);
            ratios.push_back(bench / c);
            return c;
        };
        std::vector<double> plain;
        reference.push_back(pair({}, plain, overReference));
        pair(answering, answered, answeredOverReference);
        std::fprintf(stderr, "round %d: standard flood %.0f records/s, C reference %.0f, ratio %.3f; with PA %.3f\n",
                     round + 1, plain.back(), reference.back(), overReference.back(), answeredOverReference.back());
    }
    figure("standard_flood", median(now), "records/s");
    figure("standard_reference_c", median(reference), "records/s, the C reference of the standard mode");
    figure("standard_over_reference_c", median(overReference), "(goal >= 0.25, on the way to 0.8)");
    figure("standard_loop_ns_per_record", median(loopNs), "ns of the event loop's CPU a record");
    figure("standard_flood_answered", median(answered), "records/s, PA declared");
    figure("standard_answered_over_reference_c", median(answeredOverReference), "(PA declared; goal >= 0.25)");
    figure("standard_flood_hotel", median(kept), "records/s, --hotel");
    figure("hotel_over_memory", median(keptOverNow), "(--hotel / in memory)");
    figure("hotel_answered_over_memory", median(answeredKeptOverNot),
           "(PA declared, each OK after its save: --hotel / in memory; goal >= 0.8)");
    if (!o.before.empty()) {
        figure("standard_flood_before", median(before), "records/s");
        figure("standard_over_before", median(nowOverBefore), "(target >= 0.9)");
    }
}

// The resync, runs times, each on a bench of its own with the guests checked in.
void resyncs(const Options &o)
{
    std::vector<double> seconds, small;
    constexpr int SmallResync = 100;
    for (int run = 0; run < o.runs; ++run) {
        seconds.push_back(resyncSeconds(benchBinary(), o.resyncGuests));
        small.push_back(resyncSeconds(benchBinary(), SmallResync));
        std::fprintf(stderr, "run %d: resync of %d guests %.3f s, of %d guests %.2f ms to the DE\n", run + 1,
                     o.resyncGuests, seconds.back(), SmallResync, small.back() * 1e3);
    }
    figure("resync_100_ms", median(small) * 1e3, "ms to the DE's last byte, 100 guests (goal <= 2)");
    figure("resync_seconds", median(seconds), "s to the DE's last byte (target < 1)");
    figure("resync_guests", o.resyncGuests, "guests");
}

// The flood through a bench that records it and one that does not, in
// turns; the file is checked to hold a line per record.
void recordingFloods(const Options &o, const flood::Flood &flood, const std::vector<std::string> &lines)
{
    char name[] = "/tmp/pmsbench-recording-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0)
        fail("cannot make a file for the recording");
    ::close(fd);
    recordingFile = name;
    std::vector<double> plain, recording, ratio, mainCpu, processCpu;
    for (int run = 0; run < o.runs; ++run) {
        FloodResult without{};
        const auto timePlain = [&] {
            without = floodThrough(flood, lines);
            plain.push_back(without.recordsPerSecond);
        };
        if (run % 2 == 1)
            timePlain();
        const FloodResult with = floodThrough(flood, lines, recordingCommand);
        recording.push_back(with.recordsPerSecond);
        if (run % 2 == 0)
            timePlain();
        ratio.push_back(recording.back() / plain.back());
        // CPU time does not depend on what else the machine runs, as the time of day does.
        if (without.mainThreadCpu > 0 && without.processCpu > 0) {
            mainCpu.push_back(with.mainThreadCpu / without.mainThreadCpu);
            processCpu.push_back(with.processCpu / without.processCpu);
        }
        std::ifstream file(recordingFile);
        const auto received = std::count(std::istreambuf_iterator<char>(file), {}, '\n');
        if (received < qsizetype(lines.size()))
            fail("the recording holds " + std::to_string(received) + " lines, fewer than the records");
        std::fprintf(stderr,
                     "run %d: recording %.0f, without %.0f records/s; CPU of the event loop %.2f s against %.2f s, "
                     "of the process %.2f s against %.2f s\n",
                     run + 1, recording.back(), plain.back(), with.mainThreadCpu, without.mainThreadCpu,
                     with.processCpu, without.processCpu);
    }
    std::remove(recordingFile.c_str());
    figure("headless_recording", median(recording), "records/s");
    figure("recording_over_headless", median(ratio), "(target >= 0.9)");
    if (!mainCpu.empty()) {
        figure("recording_event_loop_cpu", median(mainCpu), "x the CPU of the event loop without (target <= 1.1)");
        figure("recording_process_cpu", median(processCpu), "x the CPU of the process without");
    }
}

// Clients of the HTTP control, each on a thread and a connection of its
// own, asking every 50 ms for the journal's records since the last it saw,
// as a test that polls does.
class JournalPollers
{
public:
    static constexpr auto Period = std::chrono::milliseconds(50);

    JournalPollers(int port, int count)
    {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this, port] { poll(port); });
    }
    ~JournalPollers()
    {
        m_stop = true;
        for (std::thread &t : m_threads)
            t.join();
    }
    long polls() const { return m_polls; }
    long failures() const { return m_failures; }

private:
    void poll(int port)
    {
        const int fd = loopback::connectTo(port, Clock::now() + StartTimeLimit);
        if (fd < 0) {
            ++m_failures;
            return;
        }
        unsigned long long since = 0;
        std::string answer;
        std::vector<char> buffer(1 << 16);
        auto next = Clock::now();
        while (!m_stop) {
            const std::string request
                = "GET /api/journal?since=" + std::to_string(since) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
            if (!loopback::sendAll(fd, request.data(), request.size())) {
                ++m_failures;
                break;
            }
            // The head, then as many bytes as it says.
            answer.clear();
            std::size_t end = std::string::npos, length = 0;
            while (end == std::string::npos || answer.size() < end + 4 + length) {
                const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
                if (n <= 0) {
                    ++m_failures;
                    ::close(fd);
                    return;
                }
                answer.append(buffer.data(), std::size_t(n));
                if (end == std::string::npos && (end = answer.find("\r\n\r\n")) != std::string::npos) {
                    const std::size_t at = answer.find("Content-Length: ");
                    length = at < end ? std::strtoul(answer.c_str() + at + 16, nullptr, 10) : 0;
                }
            }
            if (const std::size_t last = answer.rfind("\"seq\":"); last != std::string::npos && last > end)
                since = std::strtoull(answer.c_str() + last + 6, nullptr, 10);
            ++m_polls;
            next += Period;
            std::this_thread::sleep_until(next);
        }
        ::close(fd);
    }

    std::atomic<bool> m_stop{false};
    std::atomic<long> m_polls{0}, m_failures{0};
    std::vector<std::thread> m_threads;
};

// The flood with each posting answered, through a bench with the control
// on: its rate with the pollers given meanwhile.
double polledFloodRate(const flood::StandardFlood &flood, const std::vector<std::string> &lines, int guests,
                       int pollers, long *polls = nullptr)
{
    const int apiPort = loopback::freePort();
    StandardHeadless bench(benchBinary(), guests, lines, {"--api", std::to_string(apiPort)}, {QStringLiteral("PA")});
    const AnswerSink answers(bench.link);
    const JournalPollers polling(apiPort, pollers);
    const auto start = Clock::now();
    if (!loopback::sendAll(bench.link, flood.bytes.constData(), std::size_t(flood.bytes.size())))
        fail("the standard bench stopped taking records");
    if (!bench.output.waitFor(StandardHeadless::StartLines + lines.size(), start + FloodTimeLimit))
        fail("the polled flood's lines: " + bench.output.problem());
    const double seconds = secondsBetween(start, bench.output.lastLineAt());
    if (polling.failures() > 0)
        fail("a client of the control lost its connection");
    if (polls)
        *polls = polling.polls();
    return double(lines.size()) / seconds;
}

// Ten clients polling the journal beside the answered flood, against none,
// in turns.
void polledFloods(const Options &o)
{
    constexpr int Pollers = 10;
    const flood::StandardFlood flood = flood::makeStandard(o.records, o.guests);
    const std::vector<std::string> lines = utf8Lines(flood.lines);
    std::vector<double> alone, polled, ratio, pollRate;
    for (int run = 0; run < o.runs; ++run) {
        const auto timeAlone = [&] { alone.push_back(polledFloodRate(flood, lines, o.guests, 0)); };
        if (run % 2 == 1)
            timeAlone();
        long polls = 0;
        polled.push_back(polledFloodRate(flood, lines, o.guests, Pollers, &polls));
        pollRate.push_back(double(polls) * polled.back() / double(lines.size()));
        if (run % 2 == 0)
            timeAlone();
        ratio.push_back(polled.back() / alone.back());
        std::fprintf(stderr,
                     "run %d: answered flood with the control %.0f records/s, with %d pollers %.0f (%ld polls)\n",
                     run + 1, alone.back(), Pollers, polled.back(), polls);
    }
    figure("api_flood", median(alone), "records/s, PA declared, --api, no client");
    figure("api_flood_polled", median(polled), "records/s, ten clients polling the journal every 50 ms");
    figure("api_polls_per_second", median(pollRate), "polls answered a second, all ten clients");
    figure("api_polled_over_alone", median(ratio), "(target >= 0.7)");
}

void recordings(const Options &o)
{
    const flood::Flood flood = flood::make(o.recordingRecords);
    recordingFloods(o, flood, utf8Lines(flood.lines));
}

int main(int argc, char **argv)
{
    const Options o = options(argc, argv);
    if (o.resyncOnly) {
        resyncs(o);
        return 0;
    }
    if (o.standardOnly) {
        standardFloods(o);
        return 0;
    }
    if (o.latencyOnly) {
        latencies(o);
        return 0;
    }
    if (o.memoryOnly) {
        postingMemory(o);
        return 0;
    }
    if (o.recordingOnly) {
        recordings(o);
        return 0;
    }
    if (o.apiOnly) {
        polledFloods(o);
        return 0;
    }
    const flood::Flood flood = flood::make(o.records);
    std::vector<std::string> lines;
    for (const QString &line : flood.lines)
        lines.push_back(utf8(line));

    std::vector<double> pure, headless, reference, overReference, resident, peak, sink, lsMedian, lsP99, echoMedian,
        echoP99;
    for (int run = 0; run < o.runs; ++run) {
        pure.push_back(pureWorkRate(flood));
        // The bench and the C reference back to back, taking turns to go
        // first: the machine's speed changes between runs more than within one.
        const auto timeReference
            = [&] { reference.push_back(floodThrough(flood, lines, referenceCommand).recordsPerSecond); };
        if (run % 2 == 1)
            timeReference();
        const FloodResult result = floodThrough(flood, lines);
        headless.push_back(result.recordsPerSecond);
        resident.push_back(result.residentMib);
        peak.push_back(result.peakResidentMib);
        if (run % 2 == 0)
            timeReference();
        overReference.push_back(headless.back() / reference.back());
        sink.push_back(sinkRate(flood, o.records));
        const auto [ls, echo] = sideBySideLatency(o.roundTrips);
        lsMedian.push_back(ls.median);
        lsP99.push_back(ls.p99);
        echoMedian.push_back(echo.median);
        echoP99.push_back(echo.p99);
        std::fprintf(stderr,
                     "run %d: pure %.0f, headless %.0f, C reference %.0f, sink %.0f records/s; LS/LA %.1f us, "
                     "echo %.1f us\n",
                     run + 1, pure.back(), headless.back(), reference.back(), sink.back(), ls.median, echo.median);
    }
    // Counted apart from the runs timed: the counting costs a little time.
    const unsigned long allocationsWithFlood = headlessAllocations(flood, lines);
    const unsigned long allocationsWithout = headlessAllocations(flood::make(0), {});

    figure("pure_work", median(pure), "records/s");
    figure("headless", median(headless), "records/s");
    figure("reference_c", median(reference), "records/s");
    figure("headless_resident", median(resident), "MiB at the end");
    figure("headless_peak_resident", median(peak), "MiB");
    figure("transport_sink", median(sink), "records/s");
    figure("ls_la_median", median(lsMedian), "us");
    figure("ls_la_p99", median(lsP99), "us");
    figure("echo_median", median(echoMedian), "us");
    figure("echo_p99", median(echoP99), "us");
    figure("headless_over_pure_work", median(headless) / median(pure), "(target >= 0.5)");
    figure("headless_over_transport", median(headless) / median(sink), "");
    figure("headless_over_reference_c", median(overReference), "(target >= 0.8)");
    figure("headless_allocations_per_record", (double(allocationsWithFlood) - double(allocationsWithout)) / o.records,
           "");
    figure("ls_la_over_echo", median(lsMedian) / median(echoMedian), "(target <= 2)");
    recordings(o);
    standardFloods(o);
    resyncs(o);
    latencies(o);
    postingMemory(o);
    return 0;
}

// The serial link of `Pmsbench --headless --link-mode standard --serial`,
// over a pseudo-terminal pair made here, as an interface on a real line
// sees it. This process is the interface: it opens the link (LS answered
// with LD, LRs and LA, each acknowledged), takes the GI of a check-in, then
// posts (PS with P#) one after another, each sent when the last one's ACK
// has come, as the serial rules have it, and acknowledges every frame the
// bench sends (the PAs).
//
// A pseudo-terminal carries bytes at memory speed whatever its baud rate,
// so the line is played here: each byte takes 10 bit times at the baud
// rate, both ways (a byte from the bench is taken when a real line would
// have delivered it, and a frame to the bench is written when its last byte
// would have arrived), and one direction's bytes queue behind each other.
// The figure is the postings a second, beside what the line itself can
// carry of such frames (baud / 10 characters a second). Unpaced, the same
// over the bare pseudo-terminal: what the bench does when the line is no
// limit. Figures one a line, for scripts/bench.
#include "loopback.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using loopback::Clock;

namespace {

constexpr char STX = 0x02;
constexpr char ETX = 0x03;
constexpr char ENQ = 0x05;
constexpr char ACK = 0x06;
constexpr char NAK = 0x15;

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "bench_serial: %s\n", what.c_str());
    loopback::killChildren();
    std::_Exit(1);
}

double since(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

void writeAll(int fd, const std::string &bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno != EINTR && errno != EAGAIN)
            fail(std::string("cannot write to the line: ") + std::strerror(errno));
        done += std::size_t(std::max<ssize_t>(n, 0));
    }
}

std::string framed(const std::string &record)
{
    std::string frame = STX + record + ETX;
    char lrc = 0;
    for (std::size_t i = 1; i < frame.size(); ++i)
        lrc = char(lrc ^ frame[i]);
    return frame + lrc;
}

// The interface's end of the line, with the line's timing played when
// byteSeconds is above 0.
class Line
{
public:
    Line(int master, double byteSeconds)
        : m_master(master)
        , m_byte(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(byteSeconds)))
    { }

    // Queues bytes for the bench: they reach it when the line has carried them.
    void send(const std::string &bytes)
    {
        const Clock::time_point start = std::max(Clock::now(), m_sendFree);
        m_sendFree = start + m_byte * long(bytes.size());
        m_outgoing.push_back({m_sendFree, bytes});
        m_sentCharacters += long(bytes.size());
    }

    // Runs the line until a piece from the bench is taken or the deadline
    // passes: a frame's record, or one control byte as a one-character text.
    bool take(std::string &piece, Clock::time_point deadline)
    {
        for (;;) {
            const Clock::time_point now = Clock::now();
            while (!m_outgoing.empty() && m_outgoing.front().due <= now) {
                const std::string &bytes = m_outgoing.front().bytes;
                writeAll(m_master, bytes);
                m_outgoing.pop_front();
            }
            while (!m_incoming.empty() && m_incoming.front().due <= now) {
                const char c = m_incoming.front().byte;
                m_incoming.pop_front();
                if (cut(c, piece))
                    return true;
            }
            if (now >= deadline)
                return false;
            Clock::time_point next = deadline;
            if (!m_outgoing.empty())
                next = std::min(next, m_outgoing.front().due);
            if (!m_incoming.empty())
                next = std::min(next, m_incoming.front().due);
            const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(next - now);
            pollfd fd{m_master, POLLIN, 0};
            const timespec timeout{long(wait.count() / 1'000'000), long(wait.count() % 1'000'000) * 1000};
            if (::ppoll(&fd, 1, &timeout, nullptr) > 0 && (fd.revents & POLLIN)) {
                char buffer[4096];
                const ssize_t n = ::read(m_master, buffer, sizeof buffer);
                const Clock::time_point arrived = Clock::now();
                for (ssize_t i = 0; i < n; ++i) {
                    m_receiveFree = std::max(m_receiveFree, arrived) + m_byte;
                    m_incoming.push_back({m_receiveFree, buffer[i]});
                }
            }
        }
    }

    long sentCharacters() const { return m_sentCharacters; }

private:
    // The serial rules' cut: a frame is STX ... ETX and its check byte.
    bool cut(char c, std::string &piece)
    {
        if (m_inFrame) {
            if (m_checkByteNext) {
                m_inFrame = m_checkByteNext = false;
                piece = m_frame;
                return true;
            }
            if (c == ETX)
                m_checkByteNext = true;
            else
                m_frame += c;
            return false;
        }
        if (c == STX) {
            m_inFrame = true;
            m_frame.clear();
            return false;
        }
        if (c == ACK || c == NAK || c == ENQ) {
            piece = std::string(1, c);
            return true;
        }
        return false;
    }

    struct Outgoing
    {
        Clock::time_point due;
        std::string bytes;
    };
    struct Incoming
    {
        Clock::time_point due;
        char byte;
    };
    int m_master;
    Clock::duration m_byte;
    Clock::time_point m_sendFree{};
    Clock::time_point m_receiveFree{};
    std::deque<Outgoing> m_outgoing;
    std::deque<Incoming> m_incoming;
    long m_sentCharacters = 0;
    bool m_inFrame = false;
    bool m_checkByteNext = false;
    std::string m_frame;
};

struct Result
{
    double postingsPerSecond = 0;
    double frameCharacters = 0; // of a PS with STX, ETX and LRC
};

Result run(int baud, bool paced, double seconds)
{
    int master = -1;
    int slave = -1;
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&master, &slave, name, &raw, nullptr) != 0)
        fail(std::string("openpty: ") + std::strerror(errno));
    loopback::Child bench = loopback::spawn({PMSBENCH_BINARY, "--headless", "--link-mode", "standard", "--serial",
                                             std::string(name) + "," + std::to_string(baud)});
    // Its log is not what is measured: read and thrown away as it comes.
    std::thread drain([out = bench.out] {
        char buffer[65536];
        while (::read(out, buffer, sizeof buffer) > 0) { }
        ::close(out);
    });
    Line line(master, paced ? 10.0 / baud : 0);
    const Clock::time_point started = Clock::now();
    const auto deadline = [&](double s) { return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s)); };
    std::string piece;
    // Takes pieces, acknowledging every frame, until want comes.
    const auto await = [&](auto want, double limit, const char *what) {
        const Clock::time_point until = deadline(limit);
        while (line.take(piece, until)) {
            const bool frame = piece.size() != 1;
            if (frame)
                line.send(std::string(1, ACK));
            if (want(frame))
                return;
        }
        fail(std::string("no ") + what + " within " + std::to_string(limit) + " s");
    };
    await([&](bool frame) { return frame && piece.rfind("LS|", 0) == 0; }, 30, "LS");
    for (const char *record : {"LD|IFPB|V#1.0|", "LR|RIGI|FLRNGNGLGSG#|", "LR|RIPS|FLRNPTTAP#DDDATI|",
                               "LR|RIPA|FLASP#RNCT|", "LA|"}) {
        line.send(framed(record));
        await([&](bool frame) { return !frame && piece[0] == ACK; }, 10, "ACK in the handshake");
    }
    await([&](bool frame) { return frame && piece.rfind("LA|", 0) == 0; }, 10, "LA");
    const std::string checkin = "checkin 101 Bench EA\n";
    writeAll(bench.in, checkin);
    await([&](bool frame) { return frame && piece.rfind("GI|", 0) == 0; }, 10, "GI");

    Result result;
    long number = 0;
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "DA%y%m%d|TI%H%M%S|", std::localtime(&now));
    const auto post = [&] {
        const std::string frame = framed("PS|RN101|PTC|TA150|P#" + std::to_string(++number % 99'999'999 + 1)
                                         + "|DD0123456|" + stamp);
        result.frameCharacters = double(frame.size());
        line.send(frame);
    };
    const double warmUp = 0.5;
    long acknowledged = 0;
    Clock::time_point measuring{};
    post();
    for (;;) {
        if (!line.take(piece, deadline(10)))
            fail("the bench stopped answering");
        if (piece.size() != 1) {
            line.send(std::string(1, ACK));
            continue;
        }
        if (piece[0] == NAK) {
            fail("the bench answered a posting NAK");
        } else if (piece[0] == ACK) {
            if (measuring == Clock::time_point{} && since(started) >= warmUp)
                measuring = Clock::now();
            if (measuring != Clock::time_point{}) {
                ++acknowledged;
                if (since(measuring) >= seconds)
                    break;
            }
            post();
        }
    }
    result.postingsPerSecond = double(acknowledged) / since(measuring);
    const std::string quit = "quit\n";
    writeAll(bench.in, quit);
    ::close(master);
    ::close(slave);
    loopback::finish(bench, deadline(10));
    drain.join();
    return result;
}

void figure(const std::string &name, double value, const char *unit)
{
    std::printf("%-32s %12.*f  %s\n", name.c_str(), value < 10 ? 3 : 1, value, unit);
    std::fflush(stdout);
}

} // namespace

int main()
{
    std::signal(SIGPIPE, SIG_IGN);
    for (const int baud : {9600, 38400}) {
        const Result r = run(baud, true, 5);
        const double limit = baud / 10.0 / r.frameCharacters;
        const std::string at = "serial_" + std::to_string(baud);
        figure(at + "_postings_per_s", r.postingsPerSecond, "postings/s, the line played");
        figure(at + "_line_limit", limit, "postings/s the line carries (baud / 10 characters a second)");
        figure(at + "_share_of_line", r.postingsPerSecond / limit, "");
    }
    const Result bare = run(38400, false, 3);
    figure("serial_pty_postings_per_s", bare.postingsPerSecond, "postings/s, the bare pseudo-terminal");
    return 0;
}

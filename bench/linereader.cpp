#include "linereader.h"

#include <cstring>

#include <unistd.h>

LineReader::LineReader(int fd, std::vector<std::string> expected)
    : m_fd(fd)
    , m_expected(std::move(expected))
    , m_thread([this] { run(); })
{ }

// The thread ends with the output: finish the child before the reader goes.
LineReader::~LineReader()
{
    m_thread.join();
    ::close(m_fd);
}

namespace {
constexpr auto ReadPause = std::chrono::milliseconds(1);
}

void LineReader::run()
{
    // A read after a pause takes all the pipe holds: with less, the pauses
    // would cap the lines read per second below what a fast child writes.
    std::vector<char> buffer(loopback::PipeSize);
    std::string partial;
    ssize_t n;
    while ((n = ::read(m_fd, buffer.data(), buffer.size())) > 0) {
        // A line counts as arrived when it was read, however long checking takes.
        const auto readAt = loopback::Clock::now();
        {
            std::lock_guard lock(m_mutex);
            const char *p = buffer.data();
            const char *const end = p + n;
            while (p < end) {
                const char *lf = static_cast<const char *>(std::memchr(p, '\n', std::size_t(end - p)));
                if (!lf) {
                    partial.append(p, end);
                    break;
                }
                partial.append(p, lf);
                take(partial, readAt);
                partial.clear();
                p = lf + 1;
            }
        }
        // Once a read, not once a line: waking the waiter for every line
        // would cost more than the child's work for it.
        m_changed.notify_all();
        // Reading as lines come would wake this thread once per line and take
        // a core of this two-core machine from the process measured; a pause
        // lets the lines gather (the pipe holds plenty) and costs at most a
        // millisecond at the end.
        std::this_thread::sleep_for(ReadPause);
    }
    std::lock_guard lock(m_mutex);
    m_ended = true;
    m_changed.notify_all();
}

void LineReader::take(const std::string &line, loopback::Clock::time_point readAt)
{
    if (!m_problem.empty())
        return;
    if (m_correct >= m_expected.size())
        m_problem = "a line more than expected: \"" + line + '"';
    else if (line != m_expected[m_correct])
        m_problem
            = "line " + std::to_string(m_correct + 1) + " is \"" + line + "\", not \"" + m_expected[m_correct] + '"';
    else {
        ++m_correct;
        m_lastLineAt = readAt;
    }
}

bool LineReader::waitFor(std::size_t count, loopback::Clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait_until(lock, deadline, [&] { return m_correct >= count || m_ended || !m_problem.empty(); });
    if (m_correct < count && m_problem.empty())
        m_problem = m_ended ? "the output ended after " + std::to_string(m_correct) + " lines"
                            : "only " + std::to_string(m_correct) + " of " + std::to_string(count) + " lines in time";
    return m_correct >= count;
}

loopback::Clock::time_point LineReader::lastLineAt()
{
    std::lock_guard lock(m_mutex);
    return m_lastLineAt;
}

std::string LineReader::problem()
{
    std::lock_guard lock(m_mutex);
    return m_problem;
}

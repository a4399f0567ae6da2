#pragma once

#include "loopback.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Reads a child's standard output on a thread of its own and checks each
// line against the lines expected, in order, as they arrive. Closes the
// descriptor when it goes.
class LineReader
{
public:
    LineReader(int fd, std::vector<std::string> expected);
    ~LineReader();

    // Waits until count correct lines have arrived; false on a wrong line,
    // the end of the output or the deadline.
    bool waitFor(std::size_t count, loopback::Clock::time_point deadline);
    // When the last correct line arrived.
    loopback::Clock::time_point lastLineAt();
    // What went wrong, if anything.
    std::string problem();

private:
    void run();
    // Checks the next line; the mutex is held.
    void take(const std::string &line, loopback::Clock::time_point readAt);

    int m_fd;
    std::vector<std::string> m_expected;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_correct = 0;
    bool m_ended = false;
    std::string m_problem;
    loopback::Clock::time_point m_lastLineAt;
    std::thread m_thread;
};

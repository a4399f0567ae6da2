#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

// Plain POSIX pieces for the benchmarks that talk to a real process over
// loopback: no Qt, so the client costs the same whoever it talks to. Every
// wait is bounded by a deadline.
namespace loopback {

using Clock = std::chrono::steady_clock;

// A loopback port nobody listens on at the moment.
int freePort();

// Connects to 127.0.0.1:port, retrying until the deadline (the server may still be starting).
// Nagle is off: every benchmark writes whole messages. Gives -1 when nobody answered in time.
int connectTo(int port, Clock::time_point deadline);

// Writes all the bytes, as fast as the socket takes them; false on an error.
bool sendAll(int fd, const char *data, std::size_t size);

// Reads until count ETX have arrived in all; false on the end of the stream, an error or the deadline.
bool readEtxCount(int fd, int count, Clock::time_point deadline);

// What a child's standard output pipe holds: room for a few milliseconds of
// output, so that a reader that pauses never stalls the child.
inline constexpr int PipeSize = 1024 * 1024;

// A child process with its standard input and output on pipes; standard error is inherited.
struct Child
{
    pid_t pid = -1;
    int in = -1; // we write its standard input
    int out = -1; // we read its standard output; whoever reads it closes it
};

// The environment is the benchmark's own, with the NAME=value entries given added or replacing.
Child spawn(const std::vector<std::string> &arguments, const std::vector<std::string> &environment = {});
// Asks it to end (SIGTERM), waits until the deadline, then kills it. Gives
// the exit status, or -1 when it did not exit by itself.
int finish(Child &child, Clock::time_point deadline);

// Kills every child still running: for a benchmark that gives up half way.
void killChildren();

// The process's resident and peak resident memory, in KiB, from /proc.
long residentKib(pid_t pid, const char *field = "VmRSS:");

// The median and a percentile of the values (sorted in place).
double percentile(std::vector<double> &values, double fraction);

} // namespace loopback

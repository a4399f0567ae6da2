#pragma once

#include <vantrel/vantrel2.h>

#include <QByteArray>
#include <QString>

#include <functional>

// What a soak program measures and how it waits, shared by the three programs.
namespace soak {

struct Figures
{
    int descriptors = 0; // open file descriptors of the process
    qint64 residentKiB = 0; // resident memory now
    qint64 peakKiB = 0; // highest resident memory so far
};

Figures measure();
QString show(const Figures &figures);

// Resident memory is only meaningful without AddressSanitizer, whose
// quarantine keeps freed memory on purpose.
bool memoryIsMeasurable();

// Runs the event loop until the condition holds or the time is up.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 10000);

// Prints the reason and ends the program with a failure.
[[noreturn]] void fail(const QString &reason);
inline void require(bool condition, const QString &reason)
{
    if (!condition)
        fail(reason);
}

// Counts every event the control raises, whatever its kind.
void countEvents(vantrel::VANTREL2 &control, int &count);

// One record of every kind a peer sends, framed, in one block.
QByteArray recordsOfEveryKind();
// How many events that block raises.
int eventsOfEveryKind();

} // namespace soak

#pragma once

#include <QDateTime>
#include <QTimer>

#include <functional>
#include <vector>

namespace vantrel {

// The standard links' clock: one timer for every control of the thread that
// listens, rather than one each. A timer started costs the event loop in
// proportion to the timers it has already, and a link starts its batch
// timer for every read: with a clock each, the links' own number would
// slow every one of them down.
class Ticker
{
public:
    // Given the local time, read once a tick for every control: reading it
    // costs the C library a look at the time zone.
    using Tick = std::function<void(const QDateTime &now)>;

    static void subscribe(const void *who, Tick tick);
    // The clock goes with its last control; during a tick it only stops, and
    // the next control takes it up again.
    static void unsubscribe(const void *who);

private:
    Ticker();

    void add(const void *who, Tick tick);
    void remove(const void *who);
    void tick();

    struct Subscriber
    {
        const void *who;
        Tick tick;
    };
    QTimer m_timer;
    std::vector<Subscriber> m_subscribers;
    bool m_ticking = false;
    static thread_local Ticker *current;
};

} // namespace vantrel

#include "control/ticker.h"

#include <QObject>

#include <algorithm>

namespace vantrel {

namespace {

// How often the standard mode's clock moves on: the handshake's limit is
// counted in seconds.
constexpr int TickMs = 1000;

} // namespace

thread_local Ticker *Ticker::current = nullptr;

void Ticker::subscribe(const void *who, Tick tick)
{
    if (!current)
        current = new Ticker;
    current->add(who, std::move(tick));
}

void Ticker::unsubscribe(const void *who)
{
    if (!current)
        return;
    current->remove(who);
    if (!current->m_ticking && current->m_subscribers.empty()) {
        delete current;
        current = nullptr;
    }
}

Ticker::Ticker()
{
    m_timer.setInterval(TickMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
}

void Ticker::add(const void *who, Tick tick)
{
    const auto found = std::find_if(m_subscribers.begin(), m_subscribers.end(),
                                    [who](const Subscriber &s) { return s.who == who; });
    if (found != m_subscribers.end())
        found->tick = std::move(tick);
    else
        m_subscribers.push_back({who, std::move(tick)});
    if (!m_timer.isActive())
        m_timer.start();
}

// During a tick only marked: the tick goes on over the list.
void Ticker::remove(const void *who)
{
    const auto found = std::find_if(m_subscribers.begin(), m_subscribers.end(),
                                    [who](const Subscriber &s) { return s.who == who; });
    if (found == m_subscribers.end())
        return;
    if (m_ticking)
        found->who = nullptr;
    else
        m_subscribers.erase(found);
}

// A control's tick may start or stop any control, itself included: those
// that come meanwhile wait for the next tick.
void Ticker::tick()
{
    m_ticking = true;
    const QDateTime now = QDateTime::currentDateTime();
    const std::size_t count = m_subscribers.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (m_subscribers[i].who) {
            const Tick tick = m_subscribers[i].tick;
            tick(now);
        }
    }
    m_ticking = false;
    std::erase_if(m_subscribers, [](const Subscriber &s) { return !s.who; });
    if (m_subscribers.empty())
        m_timer.stop();
}

} // namespace vantrel

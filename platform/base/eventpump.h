#pragma once
// How a wait below the window tiers serves the event queue. Code there runs
// no nested loop of its own, for it cannot keep the waiting window and its
// document alive: the window's handler installs a pump for the wait (one that
// runs through its guard, ModalScope in common/widgets), and the waiting code
// hands its passes to it. Without an installed pump such a wait does not
// start.

#include <QEventLoop>

#include <functional>
#include <utility>

namespace orlix {

// One pass of the event queue with the given flags.
using EventPump = std::function<void(QEventLoop::ProcessEventsFlags)>;

namespace detail {
inline thread_local const EventPump *currentEventPump = nullptr;
}

// Installs pump on this thread while it lasts; the innermost one serves.
class EventPumpScope
{
public:
    explicit EventPumpScope(EventPump pump)
        : m_pump(std::move(pump)), m_outer(std::exchange(detail::currentEventPump, &m_pump))
    {
    }
    ~EventPumpScope() { detail::currentEventPump = m_outer; }
    EventPumpScope(const EventPumpScope &) = delete;
    EventPumpScope &operator=(const EventPumpScope &) = delete;

private:
    const EventPump m_pump;
    const EventPump *const m_outer;
};

// Whether a pump is installed on this thread.
inline bool canPumpEvents()
{
    return detail::currentEventPump != nullptr;
}

// One pass through this thread's innermost pump; false, with nothing done,
// when none is installed. While the pass runs none is: a handler reached
// from it that waits installs its own.
inline bool pumpEvents(QEventLoop::ProcessEventsFlags flags)
{
    const EventPump *pump = detail::currentEventPump;
    if (!pump)
        return false;
    detail::currentEventPump = nullptr;
    struct Restore
    {
        const EventPump *pump;
        ~Restore() { detail::currentEventPump = pump; }
    } restore{pump};
    (*pump)(flags);
    return true;
}

} // namespace orlix

#pragma once
// A test's own waits on code below the window tiers (the MATLAB link) pass
// the event queue through this pump while it lasts; the program's handlers
// install theirs through their guard.

#include "platform/base/eventpump.h"

#include <QCoreApplication>

namespace orlix::test {

class TestPump : public EventPumpScope
{
public:
    TestPump()
        : EventPumpScope(
              [](QEventLoop::ProcessEventsFlags flags) { QCoreApplication::processEvents(flags); })
    {
    }
};

// One short pass of the queue, for a test's own wait loops.
inline void ServeQueue()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace orlix::test

#pragma once
// The scripting tests play the GUI thread: they serve its queue while they
// wait for what the script thread hands over.

#include <QCoreApplication>

#include <chrono>
#include <functional>

namespace scripttest {

// Serves the GUI thread's queue until pred holds; false when the time is up.
inline bool waitFor(const std::function<bool()> &pred, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace scripttest

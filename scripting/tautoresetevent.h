#pragma once
// An auto-reset event: Set wakes one waiter (or the next one to wait), and
// waking takes the signal away. Setting it twice before a wait wakes once.

#include <chrono>
#include <condition_variable>
#include <mutex>

class TAutoResetEvent
{
public:
    void Set()
    {
        {
            std::lock_guard lock(m_mutex);
            m_signalled = true;
        }
        m_cond.notify_one();
    }
    void Reset()
    {
        std::lock_guard lock(m_mutex);
        m_signalled = false;
    }
    void Wait()
    {
        std::unique_lock lock(m_mutex);
        m_cond.wait(lock, [&] { return m_signalled; });
        m_signalled = false;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_signalled = false;
};

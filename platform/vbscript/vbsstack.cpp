#include "platform/vbscript/vbsstack.h"

#include <pthread.h>

namespace orlix::vbscript {

namespace {

// The low end of the calling thread's stack, or 0. For the main thread the
// C library derives it from the stack's size limit.
std::uintptr_t threadStackLow()
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return 0;
    void *addr = nullptr;
    std::size_t size = 0;
    const bool known = pthread_attr_getstack(&attr, &addr, &size) == 0;
    pthread_attr_destroy(&attr);
    return known ? reinterpret_cast<std::uintptr_t>(addr) : 0;
}

} // namespace

std::uintptr_t stackLimit()
{
    // Reading the bounds may read the process's memory map (the main
    // thread): once per thread.
    thread_local const std::uintptr_t limit = [] {
        const std::uintptr_t low = threadStackLow();
        return low ? low + kStackReserve : 0;
    }();
    return limit;
}

} // namespace orlix::vbscript

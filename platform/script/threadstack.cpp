#include "platform/script/threadstack.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace orlix::script {

namespace {

// The kernel's default gap between a growing stack and the mapping below it.
constexpr std::uintptr_t kKernelStackGap = std::uintptr_t(1) << 20;

} // namespace

// For the main thread the C library derives the low end from the stack's
// size limit; without a limit, from the mapping below the stack, which the
// kernel keeps a gap away from it.
std::uintptr_t threadStackLow()
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return 0;
    void *addr = nullptr;
    std::size_t size = 0;
    const bool known = pthread_attr_getstack(&attr, &addr, &size) == 0;
    pthread_attr_destroy(&attr);
    if (!known)
        return 0;
    auto low = reinterpret_cast<std::uintptr_t>(addr);
    rlimit limit{};
    if (getpid() == gettid() && getrlimit(RLIMIT_STACK, &limit) == 0 &&
        limit.rlim_cur == RLIM_INFINITY)
        low += kKernelStackGap;
    return low;
}

} // namespace orlix::script

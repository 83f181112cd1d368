#include "platform/vbscript/vbsstack.h"

#include "platform/script/threadstack.h"

namespace orlix::vbscript {

std::uintptr_t stackLimit()
{
    // Reading the bounds may read the process's memory map (the main
    // thread): once per thread.
    thread_local const std::uintptr_t limit = [] {
        const std::uintptr_t low = script::threadStackLow();
        return low ? low + kStackReserve : 0;
    }();
    return limit;
}

} // namespace orlix::vbscript

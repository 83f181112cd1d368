#pragma once
// The bounds of the calling thread's stack, for the script engines' guards:
// each keeps a reserve above the low end, so that a script's recursion or
// nesting ends in the language's error on a thread of any size.

#include <cstddef>
#include <cstdint>

namespace orlix::script {

// The sanitizer's frames are several times larger: the reserves grow with them.
#if defined(__SANITIZE_ADDRESS__)
#define ORLIX_SCRIPT_STACK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORLIX_SCRIPT_STACK_SANITIZED 1
#endif
#endif

// The low end of the calling thread's stack, or 0 when it is unknown. For
// the main thread without a size limit, the lowest address it may grow to.
std::uintptr_t threadStackLow();

} // namespace orlix::script

#pragma once
// How deep a script may go: the interpreter and the parser measure what is
// left of the stack of the thread they run on, so that any nesting of blocks,
// calls and expressions ends in "Out of stack space" on any thread, whatever
// the size of its stack.

#include "platform/script/threadstack.h"

#include <cstddef>
#include <cstdint>

namespace orlix::vbscript {

// The stack kept free below the guard: the deepest step between two checks
// (a statement or an operator with the host's code it calls, a procedure's
// entry, the error's unwinding) fits in it. The sanitizer's frames are
// several times larger.
#ifdef ORLIX_SCRIPT_STACK_SANITIZED
inline constexpr std::size_t kStackReserve = std::size_t(256) << 10;
#else
inline constexpr std::size_t kStackReserve = std::size_t(64) << 10;
#endif

// The lowest address the calling thread's stack may reach before a script's
// next step is refused: the low end of the thread's stack plus the reserve
// (0 when the thread's stack is unknown). Read once per thread.
std::uintptr_t stackLimit();

// Whether the calling function's frame lies below limit. The frame's address,
// not a local's: the sanitizer may keep locals on a stack of its own.
[[gnu::always_inline]] inline bool stackExhausted(std::uintptr_t limit)
{
    return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < limit;
}

} // namespace orlix::vbscript

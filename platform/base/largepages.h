#pragma once
// Asks the system to back a large buffer with large pages. Fresh memory is
// paid for page by page when first touched, and for a buffer of many MiB that
// is filled once (a pixel list of a whole frame) the faults of its 4 KiB pages
// cost more than the work on the pixels. Only a hint: without large pages the
// buffer works page by page as before.

#include <cstddef>
#include <cstdint>

#include <sys/mman.h>

namespace orlix {

inline void adviseLargePages(const void *data, std::size_t bytes)
{
    // The large pages that lie wholly inside the buffer (2 MiB on x86-64 and
    // arm64 with 4 KiB pages); the system ignores the hint where it has none.
    constexpr std::uintptr_t LargePage = std::uintptr_t(2) << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + LargePage - 1) & ~(LargePage - 1);
    const std::uintptr_t last = (start + bytes) & ~(LargePage - 1);
    if (data && last > first)
        ::madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
}

} // namespace orlix

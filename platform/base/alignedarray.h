#pragma once
// Arrays of uninitialised memory with an alignment: the work arrays of the
// FFTs, which their plans need aligned alike, and large buffers that are
// filled once (a frame's worth of pixels or points) or over and over (the
// parts of an upload, platform/cloud/partbuffer.h). Fresh memory is paid for
// page by page when first touched, and for a buffer of many MiB the faults of
// its 4 KiB pages cost more than the work on the pixels; asking for large
// pages is only a hint: without them the buffers work page by page as before.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace orlix {

struct FreeMemory
{
    void operator()(void *p) const { std::free(p); }
};

// Memory from std::malloc or std::aligned_alloc, freed with std::free.
template <class T> using AlignedArray = std::unique_ptr<T[], FreeMemory>;

// n elements (at least one byte's worth) starting on a multiple of alignment
// (a power of two, at least alignof(T)); the allocation is a whole number of
// alignments. Empty when out of memory or when the size overflows.
template <class T> AlignedArray<T> allocateAligned(std::size_t n, std::size_t alignment)
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    if (n > (SIZE_MAX - alignment) / sizeof(T))
        return nullptr;
    const std::size_t bytes = n ? n * sizeof(T) : 1;
    const std::size_t whole = (bytes + alignment - 1) / alignment * alignment;
    return AlignedArray<T>(static_cast<T *>(std::aligned_alloc(alignment, whole)));
}

// The size of a large page on x86-64 and arm64 with 4 KiB pages.
inline constexpr std::size_t LargePageSize = std::size_t(2) << 20;

// Asks for large pages for those that lie wholly inside the buffer.
inline void adviseLargePages(const void *data, std::size_t bytes)
{
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + LargePageSize - 1) & ~std::uintptr_t(LargePageSize - 1);
    const std::uintptr_t last = (start + bytes) & ~std::uintptr_t(LargePageSize - 1);
    if (data && last > first)
        ::madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
}

// n elements for a buffer that is filled once; one of a large page or more
// starts on a large-page boundary, so that every page of it can be a large
// one. Throws std::bad_alloc when out of memory.
template <class T> AlignedArray<T> allocateLargePages(std::size_t n)
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    if (n > SIZE_MAX / 2 / sizeof(T))
        throw std::bad_alloc();
    const std::size_t bytes = n ? n * sizeof(T) : 1;
    AlignedArray<T> array;
    if (bytes < LargePageSize) {
        array.reset(static_cast<T *>(std::malloc(bytes)));
    } else {
        array = allocateAligned<T>(n, LargePageSize);
        adviseLargePages(array.get(), (bytes + LargePageSize - 1) / LargePageSize * LargePageSize);
    }
    if (!array)
        throw std::bad_alloc();
    return array;
}

} // namespace orlix

#pragma once
// Large buffers that are filled once (a frame's worth of pixels or points):
// fresh memory is paid for page by page when first touched, and for a buffer
// of many MiB the faults of its 4 KiB pages cost more than the work on the
// pixels. Asking for large pages is only a hint: without them the buffers
// work page by page as before.

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace orlix {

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

// n elements of uninitialised memory; one of a large page or more starts on
// a large-page boundary, so that every page of it can be a large one.
template <class T> class LargePageArray
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    LargePageArray() = default;
    explicit LargePageArray(std::size_t n) : m_data(allocate(n)) {}
    T *data() const { return m_data.get(); }

private:
    struct Free
    {
        void operator()(T *p) const { std::free(p); }
    };
    static T *allocate(std::size_t n)
    {
        const std::size_t bytes = std::max<std::size_t>(n * sizeof(T), 1);
        void *p = nullptr;
        if (bytes < LargePageSize) {
            p = std::malloc(bytes);
        } else {
            const std::size_t whole = (bytes + LargePageSize - 1) / LargePageSize * LargePageSize;
            p = std::aligned_alloc(LargePageSize, whole);
            adviseLargePages(p, whole);
        }
        if (!p)
            throw std::bad_alloc();
        return static_cast<T *>(p);
    }
    std::unique_ptr<T[], Free> m_data;
};

} // namespace orlix

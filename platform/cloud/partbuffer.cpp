#include "platform/cloud/partbuffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

namespace orlix::cloud {
namespace {

// The size of a large page on x86-64 and arm64 with 4 KiB pages.
constexpr std::size_t kLargePage = 2 * 1024 * 1024;

} // namespace

PartBuffer::~PartBuffer()
{
    release();
}

void PartBuffer::release()
{
    if (m_data)
        ::munmap(m_data, m_capacity);
    m_data = nullptr;
    m_capacity = 0;
}

char *PartBuffer::reserve(qint64 size)
{
    if (size <= 0)
        return m_data;
    if (std::size_t(size) <= m_capacity)
        return m_data;
    release();
    const std::size_t length = (std::size_t(size) + kLargePage - 1) / kLargePage * kLargePage;
    // Mapped one large page longer and trimmed, so that the buffer starts on a
    // large-page boundary and every one of its large pages can be used.
    void *memory = ::mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;
    char *const start = static_cast<char *>(memory);
    char *const aligned = reinterpret_cast<char *>(
        (reinterpret_cast<std::uintptr_t>(start) + kLargePage - 1) & ~std::uintptr_t(kLargePage - 1));
    if (aligned != start)
        ::munmap(start, std::size_t(aligned - start));
    if (const std::size_t tail = std::size_t(start + length + kLargePage - (aligned + length)); tail > 0)
        ::munmap(aligned + length, tail);
    // Only a hint: without large pages the buffer still works, page by page.
    ::madvise(aligned, length, MADV_HUGEPAGE);
    m_data = aligned;
    m_capacity = length;
    return m_data;
}

QByteArray PartBuffer::view(qint64 size) const
{
    if (!m_data || size <= 0)
        return {};
    return QByteArray::fromRawData(m_data, qsizetype(std::min<qint64>(size, qint64(m_capacity))));
}

} // namespace orlix::cloud

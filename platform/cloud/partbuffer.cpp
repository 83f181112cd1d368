#include "platform/cloud/partbuffer.h"

#include <algorithm>

namespace orlix::cloud {

PartBuffer::~PartBuffer() = default;

char *PartBuffer::reserve(qint64 size)
{
    if (size <= 0 || std::size_t(size) <= m_capacity)
        return m_data.get();
    m_data.reset();
    m_capacity = 0;
    // Whole large pages from a large-page boundary, so that every page of the
    // buffer can be a large one.
    const std::size_t length =
        (std::size_t(size) + LargePageSize - 1) / LargePageSize * LargePageSize;
    m_data = allocateAligned<char>(length, LargePageSize);
    if (!m_data)
        return nullptr;
    adviseLargePages(m_data.get(), length);
    m_capacity = length;
    return m_data.get();
}

QByteArray PartBuffer::view(qint64 size) const
{
    if (!m_data || size <= 0)
        return {};
    return QByteArray::fromRawData(m_data.get(),
                                   qsizetype(std::min<qint64>(size, qint64(m_capacity))));
}

} // namespace orlix::cloud

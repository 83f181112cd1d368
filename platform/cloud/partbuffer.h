#pragma once
// The memory of one upload's parts: taken once at the size of the largest
// part and reused for every part that follows. Fresh memory is paid for page
// by page when first touched, which for parts of many MiB costs more than
// hashing and sending them; the buffer asks the kernel for large pages and
// keeps them for the whole transfer.

#include "platform/base/alignedarray.h"

#include <QByteArray>

#include <cstddef>

namespace orlix::cloud {

class PartBuffer
{
public:
    PartBuffer() = default;
    ~PartBuffer();
    PartBuffer(const PartBuffer &) = delete;
    PartBuffer &operator=(const PartBuffer &) = delete;

    // Room for size bytes (earlier contents are not kept when it grows);
    // null when the memory cannot be had, or nothing was reserved yet and size is 0.
    char *reserve(qint64 size);
    // The first size bytes (at most what was reserved) without a copy. It
    // refers to the buffer: it must not be kept past the next reserve or the
    // buffer's end.
    QByteArray view(qint64 size) const;

private:
    AlignedArray<char> m_data;
    std::size_t m_capacity = 0;
};

} // namespace orlix::cloud

#pragma once
// Checked little-endian reads for the fixed-size structures of compound files (the
// stores are orlix::storeLE*). The reader fails (returns 0 and clears ok()) instead
// of running past the end of its buffer.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orlix::storage {

class LeReader
{
public:
    LeReader(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}

    bool ok() const { return m_ok; }
    std::size_t pos() const { return m_pos; }
    void seek(std::size_t pos)
    {
        if (pos > m_size)
            m_ok = false;
        else
            m_pos = pos;
    }
    std::uint8_t u8() { return std::uint8_t(take(1)); }
    std::uint16_t u16() { return std::uint16_t(take(2)); }
    std::uint32_t u32() { return std::uint32_t(take(4)); }
    std::uint64_t u64() { return take(8); }
    bool bytes(void *out, std::size_t n)
    {
        if (!m_ok || n > m_size - m_pos) {
            m_ok = false;
            std::memset(out, 0, n);
            return false;
        }
        std::memcpy(out, m_data + m_pos, n);
        m_pos += n;
        return true;
    }

private:
    std::uint64_t take(std::size_t n)
    {
        if (!m_ok || n > m_size - m_pos) {
            m_ok = false;
            return 0;
        }
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i)
            v |= std::uint64_t(m_data[m_pos + i]) << (8 * i);
        m_pos += n;
        return v;
    }

    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

} // namespace orlix::storage

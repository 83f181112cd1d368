#pragma once
// Little-endian loads and stores for the fixed layouts the program reads and
// writes (compound files, property sets, TIFF, AVI, BMP): at a place in a
// buffer, or appended to a byte container (anything with push_back of a byte).
// The loads check nothing: the caller has made sure the bytes are there.

#include <cstddef>
#include <cstdint>

namespace orlix {

inline void storeLE16(std::uint8_t *p, std::uint16_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

inline void storeLE32(std::uint8_t *p, std::uint32_t v)
{
    for (std::size_t i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

inline void storeLE64(std::uint8_t *p, std::uint64_t v)
{
    storeLE32(p, std::uint32_t(v));
    storeLE32(p + 4, std::uint32_t(v >> 32));
}

inline std::uint16_t loadLE16(const std::uint8_t *p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}

inline std::uint32_t loadLE32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

template <class Bytes>
void appendLE16(Bytes &out, std::uint16_t v)
{
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

template <class Bytes>
void appendLE32(Bytes &out, std::uint32_t v)
{
    for (std::size_t i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

template <class Bytes>
void appendLE64(Bytes &out, std::uint64_t v)
{
    appendLE32(out, std::uint32_t(v));
    appendLE32(out, std::uint32_t(v >> 32));
}

} // namespace orlix

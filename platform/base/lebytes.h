#pragma once
// Little-endian stores for the fixed layouts the program writes (compound
// files, property sets, TIFF, AVI, BMP): into a buffer at a place, or
// appended to a byte container (anything with push_back of a byte).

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

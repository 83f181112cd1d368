#include "platform/tiff/multipagetiff.h"

#include "platform/base/lebytes.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace orlix::tiff {
namespace {

using orlix::storeLE16;
using orlix::storeLE32;

enum : std::uint16_t { tASCII = 2, tSHORT = 3, tLONG = 4, tRATIONAL = 5 };

// Entry positions of the offsets that change per page.
constexpr std::size_t entryAt(int i)
{
    return 2 + 12 * std::size_t(i);
}
constexpr int StripOffsetsEntry = 8;
constexpr int XResolutionEntry = 15;
constexpr int YResolutionEntry = 16;
constexpr int DescriptionEntry = 21;
constexpr std::size_t NextBlockAt = 2 + 12 * 22; // 266
constexpr std::size_t XResolutionAt = 270;
constexpr std::size_t YResolutionAt = 278;

} // namespace

IfdBlock MakeIFD(std::uint32_t width, std::uint32_t height, std::uint32_t resolution,
                 std::uint32_t descriptionBytes)
{
    struct Entry
    {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    const Entry entries[22] = {
        {254, tLONG, 1, 0},                  // NewSubfileType
        {256, tLONG, 1, width},              // ImageWidth
        {257, tLONG, 1, height},             // ImageLength
        {258, tSHORT, 1, 16},                // BitsPerSample
        {259, tSHORT, 1, 1},                 // Compression: none
        {262, tSHORT, 1, 1},                 // PhotometricInterpretation: black is zero
        {263, tSHORT, 1, 1},                 // Threshholding
        {266, tSHORT, 1, 1},                 // FillOrder
        {273, tLONG, 1, 0},                  // StripOffsets (per page)
        {274, tSHORT, 1, 1},                 // Orientation: top left
        {277, tSHORT, 1, 1},                 // SamplesPerPixel
        {278, tLONG, 1, height},             // RowsPerStrip
        {279, tLONG, 1, 2 * width * height}, // StripByteCounts
        {280, tSHORT, 1, 0},                 // MinSampleValue
        {281, tSHORT, 1, 65535},             // MaxSampleValue
        {282, tRATIONAL, 1, 0},              // XResolution (per page)
        {283, tRATIONAL, 1, 0},              // YResolution (per page)
        {284, tSHORT, 1, 1},                 // PlanarConfiguration
        {290, tSHORT, 1, 1},                 // GrayResponseUnit
        {296, tSHORT, 1, 3},                 // ResolutionUnit: centimetre
        {339, tSHORT, 1, 1},                 // SampleFormat: unsigned
        {270, tASCII, descriptionBytes, 0},  // ImageDescription (per page)
    };
    IfdBlock b{};
    storeLE16(b.data(), 22);
    for (int i = 0; i < 22; ++i) {
        std::uint8_t *p = b.data() + entryAt(i);
        storeLE16(p, entries[i].tag);
        storeLE16(p + 2, entries[i].type);
        storeLE32(p + 4, entries[i].count);
        // A SHORT sits in the first two bytes of the field, the rest zero.
        if (entries[i].type == tSHORT)
            storeLE16(p + 8, std::uint16_t(entries[i].value));
        else
            storeLE32(p + 8, entries[i].value);
    }
    storeLE32(b.data() + XResolutionAt, resolution);
    storeLE32(b.data() + XResolutionAt + 4, 1);
    storeLE32(b.data() + YResolutionAt, resolution);
    storeLE32(b.data() + YResolutionAt + 4, 1);
    return b;
}

void SetIFDOffsets(IfdBlock &block, std::uint32_t blockOffset, std::uint32_t pixelOffset,
                   std::uint32_t nextBlock)
{
    storeLE32(block.data() + entryAt(StripOffsetsEntry) + 8, pixelOffset);
    storeLE32(block.data() + entryAt(XResolutionEntry) + 8, blockOffset + XResolutionAt);
    storeLE32(block.data() + entryAt(YResolutionEntry) + 8, blockOffset + YResolutionAt);
    storeLE32(block.data() + entryAt(DescriptionEntry) + 8, blockOffset + IfdBlockSize);
    storeLE32(block.data() + NextBlockAt, nextBlock);
}

std::uint64_t FileSize(const PageFormat &format)
{
    const std::uint64_t d = std::uint64_t(format.description.size()) + 1;
    return HeaderSize + std::uint64_t(format.pages) * (IfdBlockSize + d) +
           std::uint64_t(format.pages) * 2 * format.width * format.height;
}

std::uint32_t MultiPageTiffWriter::blockOffset(std::uint32_t page) const
{
    return HeaderSize + page * (IfdBlockSize + m_descBytes);
}

std::uint32_t MultiPageTiffWriter::pixelOffset(std::uint32_t page) const
{
    return blockOffset(m_pages) + page * 2 * m_width * m_height;
}

HRESULT MultiPageTiffWriter::begin(const std::u16string &target, const PageFormat &format)
{
    abandon();
    if (format.pages == 0 || format.width == 0 || format.height == 0 ||
        FileSize(format) > 0x100000000ull)
        return STG_E_INVALIDPARAMETER;
    HRESULT hr = m_out.begin(target);
    if (FAILED(hr))
        return hr;
    m_open = true;
    m_width = format.width;
    m_height = format.height;
    m_pages = format.pages;
    m_descBytes = std::uint32_t(format.description.size()) + 1;
    m_written = 0;

    const std::uint8_t header[HeaderSize] = {'I', 'I', 42, 0, 8, 0, 0, 0};
    hr = m_out.write(header, sizeof header);
    IfdBlock block = MakeIFD(m_width, m_height, format.resolution, m_descBytes);
    // The blocks and descriptions go out in pieces of about a megabyte.
    const std::size_t stride = IfdBlockSize + m_descBytes;
    const std::uint32_t perPiece = std::uint32_t(std::max<std::size_t>(1, (1u << 20) / stride));
    std::vector<std::uint8_t> piece;
    for (std::uint32_t k = 0; SUCCEEDED(hr) && k < m_pages;) {
        const std::uint32_t n = std::min(perPiece, m_pages - k);
        piece.resize(stride * n);
        for (std::uint32_t i = 0; i < n; ++i, ++k) {
            SetIFDOffsets(block, blockOffset(k), pixelOffset(k),
                          k + 1 < m_pages ? blockOffset(k + 1) : 0);
            std::uint8_t *p = piece.data() + stride * i;
            std::memcpy(p, block.data(), IfdBlockSize);
            std::memcpy(p + IfdBlockSize, format.description.data(), format.description.size());
            p[stride - 1] = 0;
        }
        hr = m_out.write(piece.data(), piece.size());
    }
    if (FAILED(hr))
        abandon();
    return hr;
}

HRESULT MultiPageTiffWriter::writePage(const std::uint16_t *samples)
{
    if (!m_open || m_written >= m_pages)
        return STG_E_INVALIDFUNCTION;
    const std::size_t bytes = std::size_t(2) * m_width * m_height;
    HRESULT hr;
    if constexpr (std::endian::native == std::endian::little) {
        hr = m_out.write(samples, bytes);
    } else {
        std::vector<std::uint8_t> le(bytes);
        for (std::size_t i = 0; i < bytes / 2; ++i)
            storeLE16(le.data() + 2 * i, samples[i]);
        hr = m_out.write(le.data(), bytes);
    }
    if (SUCCEEDED(hr))
        ++m_written;
    return hr;
}

HRESULT MultiPageTiffWriter::commit()
{
    if (!m_open || m_written == 0) {
        abandon();
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT hr = S_OK;
    if (m_written < m_pages) {
        // A shorter file: the last written page ends the chain, its pixels end the file.
        const std::uint32_t last = m_written - 1;
        std::uint8_t zero[4] = {};
        hr = m_out.writeAt(blockOffset(last) + NextBlockAt, zero, sizeof zero);
        if (SUCCEEDED(hr))
            hr = m_out.truncate(pixelOffset(m_written));
    }
    if (SUCCEEDED(hr))
        hr = m_out.commit();
    abandon();
    return hr;
}

void MultiPageTiffWriter::abandon()
{
    m_out.abandon();
    m_open = false;
}

} // namespace orlix::tiff

#pragma once
// Multi-page, uncompressed 16-bit greyscale TIFF files in one fixed layout,
// little-endian:
//
//   0                               "II", 42, 8 (the first directory)
//   8 + k (286 + D)                 directory block of page k (286 bytes)
//   8 + k (286 + D) + 286           the description, D bytes with its zero
//   8 + P (286 + D) + k 2WH         pixels of page k, H rows of W samples
//
// A directory block holds 22 entries in a fixed order (ImageDescription last,
// after higher tags), the next block's offset and the two resolutions. Every
// block is one template; per page only five offsets differ.
//
//   MultiPageTiffWriter tiff;
//   tiff.begin(u"/data/run7.TIF", {W, H, P, description, 20000});
//   for each page: tiff.writePage(samples);
//   tiff.commit();        // or, after fewer pages, a valid shorter file
//
// The file replaces its target only when committed (ReplaceFileWriter).

#include "platform/base/hresult.h"
#include "platform/storage/replacefile.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orlix::tiff {

constexpr std::uint32_t IfdBlockSize = 286;
constexpr std::uint32_t HeaderSize = 8;

struct PageFormat
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t pages = 0;
    // The description's bytes without the terminating zero, which the file adds.
    std::string_view description;
    // Pixels per centimetre of both resolutions (numerator; the denominator is 1).
    std::uint32_t resolution = 10000;
};

using IfdBlock = std::array<std::uint8_t, IfdBlockSize>;

// The directory template of a page of width x height samples with a
// description of descriptionBytes bytes (its zero included).
IfdBlock MakeIFD(std::uint32_t width, std::uint32_t height, std::uint32_t resolution,
                 std::uint32_t descriptionBytes);
// Sets the five offsets of a block that lies at blockOffset.
void SetIFDOffsets(IfdBlock &block, std::uint32_t blockOffset, std::uint32_t pixelOffset,
                   std::uint32_t nextBlock);

// The size of a file of the format's pages; above 4 GiB - 1 it cannot be written.
std::uint64_t FileSize(const PageFormat &format);

class MultiPageTiffWriter
{
public:
    // Locks the target, writes the header, every directory block and description.
    // A format whose file would not fit 32-bit offsets, or without pages or
    // samples, is STG_E_INVALIDPARAMETER.
    HRESULT begin(const std::u16string &target, const PageFormat &format);
    // The next page's W x H samples.
    HRESULT writePage(const std::uint16_t *samples);
    std::uint32_t pagesWritten() const { return m_written; }
    // Puts the file in place. After fewer pages than announced the last written
    // page ends the chain and the file ends after its pixels; without any page
    // nothing is written (STG_E_INVALIDFUNCTION) and the target stays.
    HRESULT commit();
    // Drops the temporary file; the target stays as it was.
    void abandon();

private:
    std::uint32_t blockOffset(std::uint32_t page) const;
    std::uint32_t pixelOffset(std::uint32_t page) const;

    orlix::storage::ReplaceFileWriter m_out;
    std::uint32_t m_width = 0, m_height = 0, m_pages = 0, m_descBytes = 0;
    std::uint32_t m_written = 0;
    bool m_open = false;
};

} // namespace orlix::tiff

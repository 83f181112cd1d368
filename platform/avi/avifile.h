#pragma once
// Uncompressed RIFF AVI 1.0 movies of one video stream, behind calls shaped
// like the AVIFile interface that the exports were written against:
//
//   AviFile avi;
//   avi.Open(u"/data/run7.AVI");                   // AVIFileOpenW (create, exclusive, write)
//   avi.CreateStream(info);                         // AVIFileCreateStreamW
//   avi.SetFormat(bitmapInfo);                      // AVIStreamSetFormat
//   avi.Write(frame, buffer, bytes, AVIIF_KEYFRAME) // AVIStreamWrite, one frame each
//   avi.Release();                                  // finishes the file and puts it in place
//
// Each frame is one "00db" chunk of a DIB: rows as the format orders them
// (top row first for a negative biHeight, bottom row first for a positive
// one), each padded to a multiple of 4 bytes; the caller's buffer holds the
// rows unpadded. The "idx1" index marks every frame a key frame when asked.
// A movie stops cleanly before 2 GiB: the frame that would pass the limit is
// refused (AVIERR_FILEWRITE, SizeLimitReached() true) and Release() still
// finishes the file with the frames before it.
// The file replaces its target only when released complete; Abandon() (or a
// destruction without Release) leaves the target as it was.

#include "platform/base/hresult.h"
#include "platform/storage/replacefile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orlix::avi {

constexpr std::uint32_t AVIIF_KEYFRAME = 0x10;
constexpr HRESULT AVIERR_FILEWRITE = hresultFromBits(0x8004406Du);
constexpr HRESULT AVIERR_FILEOPEN = hresultFromBits(0x8004406Eu);
constexpr HRESULT AVIERR_BADFORMAT = hresultFromBits(0x80044066u);

constexpr std::uint32_t FourCC(const char (&s)[5])
{
    return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
           std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}

struct Rect16
{
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The fields of the stream header that a movie sets (the rest are zero).
struct AVIStreamInfo
{
    std::uint32_t fccType = 0;
    std::uint32_t fccHandler = 0;
    std::uint32_t dwScale = 1;
    std::uint32_t dwRate = 0;
    std::uint32_t dwSuggestedBufferSize = 0;
    Rect16 rcFrame;
    std::u16string szName;
};

struct BitmapInfoHeader
{
    std::uint32_t biSize = 40;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 24;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};

class AviFile
{
public:
    AviFile() = default;
    ~AviFile();
    AviFile(const AviFile &) = delete;
    AviFile &operator=(const AviFile &) = delete;

    // Locks the target (refused while anyone holds it: AVIERR_FILEOPEN) and
    // starts the temporary file.
    HRESULT Open(const std::u16string &target);
    HRESULT CreateStream(const AVIStreamInfo &info);
    // Only uncompressed 24-bit formats (AVIERR_BADFORMAT otherwise).
    HRESULT SetFormat(const BitmapInfoHeader &format);
    // Appends frame `frame` (frames come in order): `bytes` must hold
    // |biWidth| x 3 x |biHeight| bytes.
    HRESULT Write(std::int32_t frame, const void *buffer, std::size_t bytes, std::uint32_t flags);
    std::int32_t FramesWritten() const { return std::int32_t(m_index.size()); }
    // The last Write was refused because the frame would pass the size limit;
    // nothing of it was written, so the movie can still be released.
    bool SizeLimitReached() const { return m_limitReached; }
    // Writes the headers and the index and puts the file in place.
    HRESULT Release();
    // Drops the temporary file.
    void Abandon();

    // The size a movie may reach (2 GiB - 1 unless a test lowers it).
    static void SetSizeLimitForTest(std::uint64_t limit);
    static std::uint64_t SizeLimit();

private:
    struct IndexEntry
    {
        std::uint32_t offset, size, flags;
    };
    HRESULT WriteHeaders();

    orlix::storage::ReplaceFileWriter m_out;
    bool m_open = false;
    bool m_hasStream = false;
    bool m_hasFormat = false;
    bool m_limitReached = false;
    AVIStreamInfo m_info;
    BitmapInfoHeader m_format;
    std::uint32_t m_rowBytes = 0, m_paddedRow = 0, m_rows = 0;
    std::uint64_t m_position = 0;  // the end of the movie data so far
    std::uint64_t m_moviStart = 0; // the offset of "movi" inside its LIST
    std::vector<IndexEntry> m_index;
    std::vector<std::uint8_t> m_chunk;
};

} // namespace orlix::avi

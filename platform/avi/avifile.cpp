/*
 * Writes a single-stream, uncompressed, 24-bit AVI file. Open reserves a fixed header area,
 * CreateStream and SetFormat record the stream, and each Write appends one padded frame chunk at
 * m_position and keeps an index entry. Release then writes the idx1 index after the frames,
 * rewrites the headers at offset 0 with the final counts and sizes, truncates and commits. Calls
 * must come in that order, and each Write's frame number must equal FramesWritten(). Each frame is
 * checked so the finished file stays within SizeLimit(). Abandon resets all state and calls the
 * output's abandon.
 */
#include "platform/avi/avifile.h"

#include "platform/base/lebytes.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace orlix::avi {
namespace {

// Atomic, so setting and reading the limit from different threads is well defined. 0x7FFFFFFF
// keeps every offset and size within the 32-bit RIFF fields.
std::atomic<std::uint64_t> g_sizeLimit{0x7FFFFFFFull};

// Little-endian byte builder for RIFF chunks: open writes a FourCC and a zero size placeholder,
// and close fills it in later.
class Bytes
{
public:
    void u16(std::uint16_t v) { orlix::appendLE16(b, v); }
    void u32(std::uint32_t v) { orlix::appendLE32(b, v); }
    void i32(std::int32_t v) { u32(std::uint32_t(v)); }
    void fcc(const char (&s)[5]) { u32(FourCC(s)); }
    // Returns where the size field lies.
    std::size_t open(const char (&s)[5])
    {
        fcc(s);
        const std::size_t at = b.size();
        u32(0);
        return at;
    }
    void close(std::size_t at)
    {
        // at is the size field, so size() - at - 4 is the payload length. An odd payload then gets
        // one pad byte that the size does not count, because RIFF chunks are word-aligned.
        orlix::storeLE32(b.data() + at, std::uint32_t(b.size() - at - 4));
        if (b.size() % 2)
            b.push_back(0);
    }
    std::vector<std::uint8_t> b;
};

// The fixed size of the headers in front of the movie data: RIFF, hdrl with
// avih and strl (strh, strf, strn of a name of up to 63 characters), then the
// movi LIST's own header. Frames begin at one offset whatever the name.
constexpr std::uint32_t StrnBytes = 64;
// Works out to 12 + (12 + 64 + (12 + 64 + 48 + 72)) + 12 = 296 bytes.
constexpr std::uint32_t HeadersSize =
    12 + (12 + (8 + 56) + (12 + (8 + 56) + (8 + 40) + (8 + StrnBytes))) + 12;

} // namespace

void AviFile::SetSizeLimitForTest(std::uint64_t limit)
{
    g_sizeLimit = limit;
}

std::uint64_t AviFile::SizeLimit()
{
    return g_sizeLimit;
}

AviFile::~AviFile()
{
    // Destroying the object without Release writes no headers or index.
    Abandon();
}

HRESULT AviFile::Open(const std::u16string &target)
{
    // Opening again abandons any file still in progress.
    Abandon();
    const HRESULT hr = m_out.begin(target);
    if (FAILED(hr))
        return hr == STG_E_SHAREVIOLATION || hr == STG_E_LOCKVIOLATION ? AVIERR_FILEOPEN : hr;
    m_open = true;
    // Frames start at 296. m_moviStart is 292, the position of the "movi" FourCC, because index
    // offsets count from it; the first frame's offset is therefore 4.
    m_position = HeadersSize;
    m_moviStart = HeadersSize - 4;
    return S_OK;
}

HRESULT AviFile::CreateStream(const AVIStreamInfo &info)
{
    // Only one stream per file; a second call fails.
    if (!m_open || m_hasStream)
        return E_FAIL;
    m_info = info;
    m_hasStream = true;
    return S_OK;
}

HRESULT AviFile::SetFormat(const BitmapInfoHeader &format)
{
    if (!m_hasStream)
        return E_FAIL;
    // A negative (top-down) height is allowed; its absolute value gives the row count.
    if (format.biSize != 40 || format.biBitCount != 24 || format.biCompression != 0 ||
        format.biWidth <= 0 || format.biHeight == 0 || format.biPlanes != 1)
        return AVIERR_BADFORMAT;
    const std::uint64_t rows = std::uint64_t(std::abs(std::int64_t(format.biHeight)));
    const std::uint64_t rowBytes = std::uint64_t(format.biWidth) * 3;
    // Rows are padded to 4 bytes: width 101 gives 303 bytes, padded to 304. A frame that would
    // reach the size limit on its own is refused here rather than at the first Write.
    if (rows * ((rowBytes + 3) & ~std::uint64_t(3)) >= SizeLimit())
        return AVIERR_BADFORMAT;
    m_format = format;
    m_rowBytes = std::uint32_t(rowBytes);
    m_paddedRow = std::uint32_t((rowBytes + 3) & ~std::uint64_t(3));
    m_rows = std::uint32_t(rows);
    // biSizeImage is always recomputed from the padded rows, whatever the caller passed.
    m_format.biSizeImage = m_paddedRow * m_rows;
    m_hasFormat = true;
    return S_OK;
}

HRESULT AviFile::Write(std::int32_t frame, const void *buffer, std::size_t bytes,
                       std::uint32_t flags)
{
    if (!m_hasFormat || frame != FramesWritten())
        return E_INVALIDARG;
    // The buffer holds unpadded rows, m_rowBytes each, one after another.
    if (bytes < std::size_t(m_rowBytes) * m_rows)
        return E_INVALIDARG;
    const std::uint32_t size = m_paddedRow * m_rows;
    // The file with this frame, its index entry and the index's header.
    const std::uint64_t after =
        m_position + 8 + size + 8 + 16 * (std::uint64_t(m_index.size()) + 1);
    if (after > SizeLimit()) {
        m_limitReached = true;
        return AVIERR_FILEWRITE;
    }
    // assign zero-fills the buffer, so the padding at the end of each row is written as zeros.
    m_chunk.assign(8 + std::size_t(size), 0);
    std::memcpy(m_chunk.data(), "00db", 4);
    orlix::storeLE32(m_chunk.data() + 4, size);
    const auto *src = static_cast<const std::uint8_t *>(buffer);
    for (std::uint32_t r = 0; r < m_rows; ++r)
        std::memcpy(m_chunk.data() + 8 + std::size_t(r) * m_paddedRow,
                    src + std::size_t(r) * m_rowBytes, m_rowBytes);
    if (FAILED(m_out.writeAt(m_position, m_chunk.data(), m_chunk.size())))
        return AVIERR_FILEWRITE;
    // Only the keyframe bit of flags is kept.
    m_index.push_back({std::uint32_t(m_position - m_moviStart), size, flags & AVIIF_KEYFRAME});
    m_position += m_chunk.size();
    return S_OK;
}

HRESULT AviFile::WriteHeaders()
{
    const std::uint32_t frames = std::uint32_t(m_index.size());
    const std::uint32_t frameBytes = m_paddedRow * m_rows;
    // A zero scale counts as 1, so no division here is by zero; a zero rate writes 0 for both
    // fields derived from it.
    const std::uint32_t rate = m_info.dwRate, scale = m_info.dwScale ? m_info.dwScale : 1;
    Bytes h;
    const std::size_t riff = h.open("RIFF");
    h.fcc("AVI ");
    const std::size_t hdrl = h.open("LIST");
    h.fcc("hdrl");
    const std::size_t avih = h.open("avih");
    // Example: rate 25 and scale 1 give 40000 microseconds per frame.
    h.u32(rate ? std::uint32_t(std::uint64_t(1000000) * scale / rate) : 0); // dwMicroSecPerFrame
    // frameBytes x rate / scale, clamped to 32 bits.
    h.u32(rate ? std::uint32_t(
                     std::min<std::uint64_t>(0xFFFFFFFFu, std::uint64_t(frameBytes) * rate / scale))
               : 0);                     // dwMaxBytesPerSec
    h.u32(0);                            // dwPaddingGranularity
    h.u32(0x10);                         // dwFlags: AVIF_HASINDEX
    h.u32(frames);                       // dwTotalFrames
    h.u32(0);                            // dwInitialFrames
    h.u32(1);                            // dwStreams
    h.u32(m_info.dwSuggestedBufferSize); // dwSuggestedBufferSize
    h.i32(m_format.biWidth);             // dwWidth
    h.i32(std::abs(m_format.biHeight));  // dwHeight
    for (int i = 0; i < 4; ++i)
        h.u32(0);
    h.close(avih);
    const std::size_t strl = h.open("LIST");
    h.fcc("strl");
    const std::size_t strh = h.open("strh");
    h.u32(m_info.fccType);
    h.u32(m_info.fccHandler);
    h.u32(0);      // dwFlags
    h.u16(0);      // wPriority
    h.u16(0);      // wLanguage
    h.u32(0);      // dwInitialFrames
    h.u32(scale);  // dwScale
    h.u32(rate);   // dwRate
    h.u32(0);      // dwStart
    h.u32(frames); // dwLength
    h.u32(m_info.dwSuggestedBufferSize);
    h.u32(0xFFFFFFFFu); // dwQuality: default
    h.u32(0);           // dwSampleSize: frames vary
    h.u16(std::uint16_t(m_info.rcFrame.left));
    h.u16(std::uint16_t(m_info.rcFrame.top));
    h.u16(std::uint16_t(m_info.rcFrame.right));
    h.u16(std::uint16_t(m_info.rcFrame.bottom));
    h.close(strh);
    const std::size_t strf = h.open("strf");
    h.u32(m_format.biSize);
    h.i32(m_format.biWidth);
    h.i32(m_format.biHeight);
    h.u16(m_format.biPlanes);
    h.u16(m_format.biBitCount);
    h.u32(m_format.biCompression);
    h.u32(m_format.biSizeImage);
    h.i32(m_format.biXPelsPerMeter);
    h.i32(m_format.biYPelsPerMeter);
    h.u32(m_format.biClrUsed);
    h.u32(m_format.biClrImportant);
    h.close(strf);
    // The name in the stream's own bytes: ANSI, cut to fit, zero-filled.
    const std::size_t strn = h.open("strn");
    for (std::uint32_t i = 0; i < StrnBytes; ++i) {
        // Index 63 always gets 0, so at most 63 characters are stored; characters above 0xFF
        // become '?'.
        const char16_t c = i + 1 < StrnBytes && i < m_info.szName.size() ? m_info.szName[i] : 0;
        h.b.push_back(std::uint8_t(c < 0x100 ? c : '?'));
    }
    h.close(strn);
    h.close(strl);
    h.close(hdrl);
    const std::size_t movi = h.open("LIST");
    h.fcc("movi");
    // The built headers must fill exactly the 296 reserved bytes, or they would overwrite the
    // first frame; on a mismatch nothing is written.
    if (h.b.size() != HeadersSize)
        return E_UNEXPECTED;
    // Sizes that cover the frames written after the headers' place.
    const std::uint32_t moviSize = std::uint32_t(m_position - HeadersSize + 4);
    std::memcpy(h.b.data() + movi, &moviSize, 4);

    Bytes idx;
    const std::size_t idx1 = idx.open("idx1");
    for (const IndexEntry &e : m_index) {
        idx.fcc("00db");
        idx.u32(e.flags);
        idx.u32(e.offset);
        idx.u32(e.size);
    }
    idx.close(idx1);
    // Counts everything after the RIFF chunk's own 8-byte header: the headers, the frames and the
    // index.
    const std::uint32_t riffSize = std::uint32_t(m_position + idx.b.size() - 8);
    std::memcpy(h.b.data() + riff, &riffSize, 4);
    (void)hdrl;
    // Headers go over the reserved area at offset 0 and the index right after the last frame;
    // truncate then drops anything beyond it.
    HRESULT hr = m_out.writeAt(0, h.b.data(), h.b.size());
    if (SUCCEEDED(hr))
        hr = m_out.writeAt(m_position, idx.b.data(), idx.b.size());
    if (SUCCEEDED(hr))
        hr = m_out.truncate(m_position + idx.b.size());
    return SUCCEEDED(hr) ? S_OK : AVIERR_FILEWRITE;
}

HRESULT AviFile::Release()
{
    if (!m_open)
        return S_OK;
    // With no format set there is no frame layout to describe, so Release returns
    // AVIERR_BADFORMAT.
    HRESULT hr = m_hasFormat ? WriteHeaders() : AVIERR_BADFORMAT;
    if (SUCCEEDED(hr) && FAILED(m_out.commit()))
        hr = AVIERR_FILEWRITE;
    // Runs whether or not the writes succeeded, so every path leaves the object closed and reset.
    Abandon();
    return hr;
}

void AviFile::Abandon()
{
    m_out.abandon();
    m_open = m_hasStream = m_hasFormat = m_limitReached = false;
    m_index.clear();
    m_chunk.clear();
    // Frees the frame-sized chunk buffer instead of keeping it for the next file.
    m_chunk.shrink_to_fit();
    m_position = 0;
}

} // namespace orlix::avi

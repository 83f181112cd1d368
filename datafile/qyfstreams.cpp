/*
 * Converts QYF stream bytes to and from values: 16-bit image samples, the analog calibration
 * header, region points and frame comments, all little-endian whatever the host. Size helpers turn
 * a stream's byte length into whole frames or samples, dropping any partial trailing unit, and
 * turn indices back into byte offsets.
 */
#include "datafile/qyfstreams.h"

#include "platform/base/lebytes.h"

#include <bit>
#include <cstring>
#include <limits>

namespace {

// Built byte by byte so the result is little-endian on any host; at + 3 must lie inside the span.
std::uint32_t u32At(std::span<const std::uint8_t> b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

void putU32(QYFBytes &out, std::uint32_t v)
{
    orlix::appendLE32(out, v);
}

// Saturates at INT32_MAX; its one caller passes only non-negative values.
std::int32_t clampToInt32(std::int64_t v)
{
    return v > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                        : std::int32_t(v);
}

} // namespace

std::int32_t QYFFrameCount(std::int64_t streamSize, std::int32_t frameSize)
{
    if (streamSize < 0 || frameSize <= 0)
        return 0;
    // frameSize counts 2-byte samples: 1,100,000 bytes of 512×512 frames (524,288 bytes each) give
    // 2.
    return clampToInt32(streamSize / (std::int64_t(frameSize) * 2));
}

std::int64_t QYFFrameOffset(std::int64_t f, std::int32_t frameSize)
{
    // Frame 3 of 262,144 samples starts at 1,572,864; f being 64-bit keeps the product from
    // overflowing 32 bits.
    return f * frameSize * 2;
}

std::vector<std::int16_t> QYFDecodeSamples(std::span<const std::uint8_t> bytes)
{
    std::vector<std::int16_t> samples(bytes.size() / 2);
    QYFDecodeSamples(bytes, samples.data());
    return samples;
}

void QYFDecodeSamples(std::span<const std::uint8_t> bytes, std::int16_t *samples)
{
    // Streams hold little-endian samples: one bulk copy, then the byte order fixed where it differs.
    const std::size_t count = bytes.size() / 2;
    if (count == 0)
        return;
    std::memcpy(samples, bytes.data(), count * 2);
    QYFSamplesFromStreamOrder({samples, count});
}

void QYFSamplesFromStreamOrder(std::span<std::int16_t> samples)
{
    // On little-endian hosts this does nothing; otherwise each sample's two bytes are swapped.
    if constexpr (std::endian::native != std::endian::little)
        for (std::int16_t &s : samples)
            s = std::int16_t(std::uint16_t(std::uint16_t(s) << 8 | std::uint16_t(s) >> 8));
}

QYFBytes QYFEncodeSamples(std::span<const std::int16_t> samples)
{
    QYFBytes out;
    out.reserve(samples.size() * 2);
    for (std::int16_t s : samples) {
        out.push_back(std::uint8_t(s));
        out.push_back(std::uint8_t(std::uint16_t(s) >> 8));
    }
    return out;
}

double TAnalogCalibration::Calibrate(int ch, std::int16_t a) const
{
    const auto &k = c[ch];
    // Horner form of k0 + k1·a + k2·a² + k3·a³: with k = {0.5, 2, 0, 0}, a = 3 gives 6.5.
    return k[0] + a * (k[1] + a * (k[2] + a * k[3]));
}

bool TAnalogCalibration::Decode(std::span<const std::uint8_t> bytes, TAnalogCalibration &out)
{
    if (bytes.size() < std::size_t(QYFAnalogHeaderSize))
        return false;
    // Coefficient k of channel ch is 8 bytes, low word first, at 32·ch + 8·k, so channel 2's
    // second coefficient is at 72. Short input leaves out unchanged.
    for (int ch = 0; ch < 8; ++ch)
        for (int k = 0; k < 4; ++k) {
            const std::size_t at = 32 * ch + 8 * k;
            out.c[ch][k] =
                std::bit_cast<double>(std::uint64_t(u32At(bytes, at + 4)) << 32 | u32At(bytes, at));
        }
    return true;
}

QYFBytes TAnalogCalibration::Encode() const
{
    QYFBytes out;
    for (const auto &k : c)
        for (double v : k) {
            const auto bits = std::bit_cast<std::uint64_t>(v);
            putU32(out, std::uint32_t(bits));
            putU32(out, std::uint32_t(bits >> 32));
        }
    return out;
}

std::int64_t QYFAnalogSampleCount(std::int64_t streamSize, int enabledChannels)
{
    // Samples interleave, 2 bytes per enabled channel: the header plus 4,000 bytes over 2 channels
    // gives 1,000 per channel.
    if (enabledChannels <= 0 || streamSize < QYFAnalogHeaderSize)
        return 0;
    return (streamSize - QYFAnalogHeaderSize) / 2 / enabledChannels;
}

std::int64_t QYFAnalogSampleOffset(std::int64_t s, int enabledChannels)
{
    return QYFAnalogHeaderSize + std::int64_t(enabledChannels) * s * 2;
}

std::int64_t QYFVideoFrameSize(std::int32_t width, std::int32_t height)
{
    if (width <= 0 || height <= 0)
        return 0;
    // One byte per pixel, multiplied in 64 bits; the 0 for a non-positive size lets
    // QYFVideoFrameCount avoid dividing by zero.
    return std::int64_t(width) * height;
}

std::int64_t QYFVideoFrameCount(std::int64_t streamSize, std::int32_t width, std::int32_t height)
{
    const std::int64_t frame = QYFVideoFrameSize(width, height);
    return frame == 0 || streamSize < 0 ? 0 : streamSize / frame;
}

TPtsArray QYFDecodePoints(std::span<const std::uint8_t> bytes)
{
    // x then y, each a signed 32-bit value; trailing bytes short of a whole point are ignored.
    TPtsArray points(bytes.size() / 8);
    for (std::size_t i = 0; i < points.size(); ++i) {
        points[i].x = std::int32_t(u32At(bytes, 8 * i));
        points[i].y = std::int32_t(u32At(bytes, 8 * i + 4));
    }
    return points;
}

QYFBytes QYFEncodePoints(const TPtsArray &points)
{
    QYFBytes out;
    out.reserve(points.size() * 8);
    for (const TPoint &p : points) {
        putU32(out, std::uint32_t(p.x));
        putU32(out, std::uint32_t(p.y));
    }
    return out;
}

bool QYFDecodeFrameComments(std::span<const std::uint8_t> bytes,
                            std::vector<TQYFFrameComment> &comments, QString &error)
{
    comments.clear();
    if (bytes.size() < 4) {
        error = QStringLiteral("The frame comments are truncated.");
        return false;
    }
    // The stream stores the number of entries minus 1.
    const std::uint64_t count = std::uint64_t(u32At(bytes, 0)) + 1;
    std::size_t at = 4;
    for (std::uint64_t i = 0; i < count; ++i) {
        // at never passes bytes.size(), so these subtractions cannot wrap.
        if (bytes.size() - at < 8) {
            error = QStringLiteral("The frame comments end inside entry %1 of %2.")
                        .arg(i + 1)
                        .arg(count);
            comments.clear();
            return false;
        }
        const std::uint32_t frame = u32At(bytes, at);
        const std::uint32_t length = u32At(bytes, at + 4);
        at += 8;
        if (length > bytes.size() - at) {
            error = QStringLiteral("The text of frame comment %1 runs past the end of the stream.")
                        .arg(i + 1);
            comments.clear();
            return false;
        }
        // length counts bytes of UTF-16LE text, so 6 give 3 characters; an entry under 2 bytes is
        // skipped but its bytes are consumed.
        if (length >= 2) {
            QString text(qsizetype(length / 2), Qt::Uninitialized);
            for (std::uint32_t k = 0; k < length / 2; ++k)
                text[k] = QChar(char16_t(bytes[at + 2 * k] | bytes[at + 2 * k + 1] << 8));
            comments.push_back({frame, text});
        }
        at += length;
    }
    return true;
}

QYFBytes QYFEncodeFrameComments(const std::vector<TQYFFrameComment> &comments)
{
    QYFBytes out;
    // The count stores entries minus one and cannot express zero, so an empty list writes nothing.
    if (comments.empty())
        return out;
    putU32(out, std::uint32_t(comments.size() - 1));
    for (const TQYFFrameComment &c : comments) {
        putU32(out, c.frameIndex);
        putU32(out, std::uint32_t(c.text.size() * 2));
        for (QChar ch : c.text) {
            out.push_back(std::uint8_t(ch.unicode()));
            out.push_back(std::uint8_t(ch.unicode() >> 8));
        }
    }
    return out;
}

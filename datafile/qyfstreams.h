#pragma once
// The byte layouts of the streams of a QYF data file: 16-bit image frames,
// "AI Channels" (calibration and interleaved samples), "Video Stream", the
// point lists and "Frame comments". Pure codecs over bytes in memory; every
// number is little-endian.

#include "common/jov21.h"

#include <QString>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

using QYFBytes = std::vector<std::uint8_t>;

// ---- image streams: frames of FrameSize signed 16-bit samples, no header ----

// Frames in a stream of streamSize bytes; a trailing partial frame is not
// counted, and an unreadable size (negative) or a frame size of 0 gives 0.
std::int32_t QYFFrameCount(std::int64_t streamSize, std::int32_t frameSize);
// Byte position of frame f.
std::int64_t QYFFrameOffset(std::int64_t f, std::int32_t frameSize);
std::vector<std::int16_t> QYFDecodeSamples(std::span<const std::uint8_t> bytes);
// The same into memory for bytes.size() / 2 samples.
void QYFDecodeSamples(std::span<const std::uint8_t> bytes, std::int16_t *samples);
// Samples read into memory as raw stream bytes become samples in place (nothing
// to do on a little-endian processor).
void QYFSamplesFromStreamOrder(std::span<std::int16_t> samples);
QYFBytes QYFEncodeSamples(std::span<const std::int16_t> samples);

// ---- "AI Channels": 256 bytes of calibration, then interleaved samples ----

constexpr std::int64_t QYFAnalogHeaderSize = 256;

// Four polynomial coefficients per analog channel 0..7.
struct TAnalogCalibration
{
    std::array<std::array<double, 4>, 8> c{};

    // c0 + a * (c1 + a * (c2 + a * c3)) for channel ch.
    double Calibrate(int ch, std::int16_t a) const;
    // False when fewer than 256 bytes are given.
    static bool Decode(std::span<const std::uint8_t> bytes, TAnalogCalibration &out);
    QYFBytes Encode() const;
};

// Samples per channel with E enabled channels; 0 when E is 0 or the stream
// is shorter than its calibration.
std::int64_t QYFAnalogSampleCount(std::int64_t streamSize, int enabledChannels);
// Byte position of sample s of the first enabled channel.
std::int64_t QYFAnalogSampleOffset(std::int64_t s, int enabledChannels);

// ---- "Video Stream": 8-bit frames of width x height bytes ----

std::int64_t QYFVideoFrameSize(std::int32_t width, std::int32_t height);
std::int64_t QYFVideoFrameCount(std::int64_t streamSize, std::int32_t width, std::int32_t height);

// ---- "Region scan xy list", "Photostim xy list": x, y as signed 32-bit ----

// A trailing partial point is ignored.
TPtsArray QYFDecodePoints(std::span<const std::uint8_t> bytes);
QYFBytes QYFEncodePoints(const TPtsArray &points);

// ---- "Frame comments" ----

struct TQYFFrameComment
{
    std::uint32_t frameIndex = 0;
    QString text;

    friend bool operator==(const TQYFFrameComment &, const TQYFFrameComment &) = default;
};

// Entries with an empty text add no comment. A stream that ends inside its
// entries is refused with a message.
bool QYFDecodeFrameComments(std::span<const std::uint8_t> bytes,
                            std::vector<TQYFFrameComment> &comments, QString &error);
// Empty for no comments: the stream is written only when one exists.
QYFBytes QYFEncodeFrameComments(const std::vector<TQYFFrameComment> &comments);

#pragma once
// The analog input channels of one document, sample by sample: reads the
// stream "AI Channels" (256 bytes of calibration polynomials, then interleaved
// 16-bit raw samples of the enabled channels), keeps a window of calibrated
// samples per enabled channel and converts between time, sample and frame.
// Calibrated samples are full scale x 32768 / input range, saturated to 16 bits.

#include "datafile/qyfstreams.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class IAnalogDocument;

class TAnalogFrameGroup
{
public:
    static constexpr int AnalogChCount = 8;

    // The window's capacity comes from the document's analog time base.
    explicit TAnalogFrameGroup(IAnalogDocument *document);
    // Releases the document's "AI Channels" stream.
    ~TAnalogFrameGroup();
    TAnalogFrameGroup(const TAnalogFrameGroup &) = delete;
    TAnalogFrameGroup &operator=(const TAnalogFrameGroup &) = delete;

    std::int32_t SampleCount() const { return fSampleCount; }
    double SamplingInterval() const { return fSamplingInterval; }
    // File channel number of the chIndex-th enabled channel; -1 past the last.
    std::int32_t GetRealAnalogChIndex(std::int32_t chIndex) const;

    // The calibrated sample of file channel chIndex at a time in seconds; false
    // for a disabled channel or a time outside the data. A miss reloads the
    // window starting at the sample asked for.
    bool GetSamples(std::int32_t chIndex, double absoluteTimeOffset, std::int16_t &iSampleValue);
    // The same sample in the channel's physical units.
    bool GetValues(std::int32_t chIndex, double absoluteTimeOffset, double &dblSampleValue);

    std::int32_t TimeToSampleIndex(double ti) const;
    std::int32_t TimeToSampleCount(double ti) const;
    double SampleIndexToTime(std::int32_t si) const;
    double FrameIndexToTime(std::int32_t fi) const;
    std::int32_t FrameIndexToSample(std::int32_t fi) const;
    std::int32_t FrameCountToSampleCount(std::int32_t fc) const;

    // Loads the window that starts at sample s; raises the storage error (ComError) when the
    // stream fails.
    void LoadBuffer(std::int32_t s);
    // Re-reads the calibration header and the sample count of the document's
    // current stream (after a change of episode) and empties the window.
    void ReadCalibrations();

    // Exports of the time range fromTime .. toTime (seconds): one row per sample
    // from fromTime on, TimeToSampleCount(toTime - fromTime) rows. A text row is
    // the time ("%.6f"), a tab, and each enabled channel's physical value ("%g")
    // followed by a tab, the last by "\r\n"; a row past the end of the data is
    // the time, a tab and "\r\n". Decimal separators are the user's.
    //
    // The files are written as they are built into a temporary file that replaces
    // fname only when complete; a failure raises EOrlixError naming the file and
    // the reason, and leaves any old file as it was.
    //
    // Binary: a 512-byte header (enabled count, frequency, eight enabled flags
    // -1/0, eight input ranges in volts, zeros), then the calibrated 16-bit
    // samples row by row.
    void SaveChannelsToBinaryFile(const QString &fname, double fromTime, double toTime);
    // Text in Windows-1252.
    void SaveChannelsToTextFile8(const QString &fname, double fromTime, double toTime);
    // Text in UTF-16 little-endian, without a byte-order mark.
    void SaveChannelsToTextFile16(const QString &fname, double fromTime, double toTime);
    // The text for the clipboard; none when it would take too much memory: its
    // estimate (enabled x 21 + 22) x rows + 1 passes ClipboardUnitLimit UTF-16
    // units, or memory runs out while it is built.
    std::optional<QString> CopyChannelsToClipboard(double fromTime, double toTime);
    static constexpr std::int64_t DefaultClipboardUnitLimit = std::int64_t(256) << 20;
    // Lowered by tests.
    static inline std::int64_t ClipboardUnitLimit = DefaultClipboardUnitLimit;
    static constexpr int BinaryHeaderSize = 512;

    std::int32_t BufferSize() const { return fBufferSize; }
    std::int32_t BufferLength() const { return fBufferLength; }
    std::int32_t SampleOffset() const { return fSampleOffset; }

    static constexpr std::int32_t MinBufferSize = 1024;
    static constexpr std::int32_t MaxBufferSize = 1048576;

private:
    // Builds the text rows of a range one after the other into row (reused) and
    // hands each to sink; stops early when sink answers false.
    void ForEachTextRow(double fromTime, double toTime,
                        const std::function<bool(const QString &row)> &sink);
    IAnalogDocument *jovFile; // not owned
    double fSamplingInterval = 0.0;
    std::int32_t fSampleCount = 0;
    std::int32_t fBufferLength = 0;
    std::int32_t fBufferSize = 0;
    std::int32_t fSampleOffset = -1;
    std::int32_t fEnabledCount = 0;
    std::array<std::int32_t, AnalogChCount> fAnalogChsIndex{};
    TAnalogCalibration fAnalogCalibrations;
    std::vector<std::int16_t> diskBuffer;
    std::array<std::vector<std::int16_t>, AnalogChCount> buffers;
};

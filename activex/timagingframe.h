#pragma once
// One scanning channel's frame in the reader: Frame Width x Frame Height
// pixels, filled from the channel's stream.

#include <cstdint>
#include <vector>

namespace qelx {

class TJovFile;

class TImagingFrame
{
public:
    TImagingFrame(TJovFile &jovFile, int chIndex);

    // Reads frame n of the channel; raises EReadError when it cannot.
    void LoadData(std::int32_t n);
    // Reads the GetFrameSize() samples of frame n as the stream holds them
    // straight into out; raises EReadError when it cannot.
    void ReadSamples(std::int32_t n, std::int16_t *out) const;
    std::int32_t GetFrameSize() const;

    int chIndex;
    std::int32_t frameIndex = -1;
    std::vector<std::int16_t> pixels; // row by row
    // A region scan's samples as stored: sample i was taken at region point i
    // (two points on one pixel leave only the later sample in pixels).
    std::vector<std::int16_t> regionSamples;

private:
    TJovFile &jovFile;
};

} // namespace qelx

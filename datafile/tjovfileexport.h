#pragma once
// What the document's TIFF and AVI exports share with their callers: the
// channel selection, the movie error, the source of rendered movie frames and
// the limits that tests lower.

#include "common/errors.h"
#include "common/jov21.h"

#include <array>
#include <cstdint>
#include <span>

// Channels 0..3 selected for an export.
using TScanningChsEnabled = std::array<bool, 4>;

// A failure of an AVI movie; its text is shown to the user as it stands.
class EAVIError : public EOrlixError
{
public:
    using EOrlixError::EOrlixError;
};

// The frames of a movie as a window renders them (the viewer implements it).
class IAVIFrameSource
{
public:
    // Frame frameIndex of channel chIndex (-1: the enabled channels side by
    // side) as rows of (blue, green, red) pixels, top row first.
    virtual void GetAVIFrame(int frameIndex, int chIndex, std::span<TRGBTriple> frame) = 0;
    // True once the window has closed: the movie ends as if cancelled.
    virtual bool AVISourceClosed() const = 0;

protected:
    ~IAVIFrameSource() = default;
};

namespace TIFFExport {
// The bytes one TIFF file may hold (its offsets are 32-bit); tests lower it
// to make an export split into several files. 0 restores the default.
void SetFileLimitForTest(std::uint64_t limit);
std::uint64_t FileLimit();
} // namespace TIFFExport

#pragma once
// What the document's TIFF and AVI exports share with their callers: the
// channel selection, the movie error, the source of rendered movie frames and
// the limits that tests lower.

#include "common/errors.h"
#include "common/jov21.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include <QString>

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

// A movie whose frames a window renders whole (the FRET ratio movie).
struct AVIMovieFormat
{
    std::int32_t width = 0, height = 0;
    std::uint32_t rate = 0;
    std::u16string streamName;
    // The text of the failure to create the file.
    QString openError;
    // Rows bottom row first (the source gives them so), else top row first.
    bool bottomUp = false;
};
// Writes frames fromFrame..toFrame from source (its chIndex is -1) with the
// progress window's count and Cancel; Cancel or the source's window closing
// ends it as a valid shorter movie. Failures raise EAVIError and leave no file.
void WriteAVIMovie(const QString &avifilename, const AVIMovieFormat &format, std::int32_t fromFrame,
                   std::int32_t toFrame, IAVIFrameSource &source);

namespace TIFFExport {
// The bytes one TIFF file may hold (its offsets are 32-bit); tests lower it
// to make an export split into several files. 0 restores the default.
void SetFileLimitForTest(std::uint64_t limit);
std::uint64_t FileLimit();
} // namespace TIFFExport

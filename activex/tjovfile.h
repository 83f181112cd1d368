#pragma once
// The data control's read-only document: opens one data file at a time for
// reading only (the file stays locked while it is open), reads the header
// values the control needs and serves frames, calibrated analog samples,
// behaviour-video frames and header texts. Indexes at this interface count
// as the control passes them (see each member). Failing storage reads raise
// EReadError; a failed open leaves no document and nothing held.

#include "activex/ereaderror.h"
#include "activex/tanalogframegroup.h"
#include "activex/timagingframegroup.h"
#include "common/jov21.h"
#include "datafile/tqyfproperties.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class IStorage;
class IStream;
namespace orlix {
class PropertyStorage;
}

namespace qelx {

// A frame as the control hands it out: width x height samples row by row,
// or, for a region scan, FrameSize samples in one dimension.
struct TFrameShape
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool oneDimensional = false;
    std::size_t count = 0; // samples
};

struct TFrameData : TFrameShape
{
    std::vector<std::int16_t> samples;
};

struct TVideoFrameData
{
    std::vector<std::uint8_t> bytes; // width x height, row by row
    std::int32_t width = 0;
    std::int32_t height = 0;
};

class TJovFile
{
public:
    TJovFile();
    ~TJovFile();
    TJovFile(const TJovFile &) = delete;
    TJovFile &operator=(const TJovFile &) = delete;

    // Closes the open document, then opens sfilename: S_OK; E_FAIL for a file
    // that is not a data file; the failing storage call's result. A file whose
    // header enables video without a "Video Stream" opens with that stream's
    // failure. Damaged contents raise EReadError; the document is then closed.
    HRESULT Open(const QString &sfilename);
    void Close();
    bool HasDocument() const { return !fFilename.isEmpty(); }

    // chIndex and frameIndex from 1; false (no data) outside. Otherwise memory
    // gives room for the shape's samples (null when there is none: bad_alloc),
    // and the frame goes straight into it.
    bool GetFrame(std::int64_t chIndex, std::int64_t frameIndex,
                  const std::function<std::int16_t *(const TFrameShape &)> &memory);
    bool GetFrame(std::int64_t chIndex, std::int64_t frameIndex, TFrameData &frame);
    // chIndex from 1, offset from 0; false (no data) when the request does not fit.
    bool GetAnalogData(std::int64_t chIndex, std::int64_t offset, std::int64_t cSampleCount,
                       std::vector<std::int16_t> &samples);
    // frameIndex from 1.
    bool GetVideoFrame(std::int64_t frameIndex, TVideoFrameData &frame);
    // episodeIndex from 0.
    void SetEpisode(std::int64_t episodeIndex);

    // The text of a header value, compared without regard to case.
    QString PropertyNameToValue(const QString &propName);
    // The raw property formatted by its type; "No match" when there is none.
    QString GetPropertyValue(const QString &propName);
    QString GetEpisodeStartTime(int episodeIndex) const;

    // Header values as read (and the frame counts found in the streams).
    const TQYFProperties &Header() const { return fProps; }
    std::int32_t FrameCount() const { return fFrameCount; }
    std::int32_t VideoFrameCount() const { return fStreamingVideoFrameCount; }
    bool VideoEnabled() const { return fStreamingVideoEnabled; }
    int CurrentEpisodeIndex() const { return fCurrentEpisodeIndex; }
    std::int32_t AnalogSampleCount() const;

private:
    friend class TImagingFrame;
    friend class TImagingFrameGroup;
    friend class TAnalogFrameGroup;

    // The streams of one storage (the root, or an episode).
    struct TStreams
    {
        std::array<std::shared_ptr<IStream>, 4> imaging;
        std::shared_ptr<IStream> analog;
        std::shared_ptr<IStream> video;
        std::int32_t frameCount = 0;
        std::int32_t videoFrameCount = 0;
    };

    static bool IsJovFile(const QString &name);
    HRESULT OpenDocument(const QString &sfilename);
    void ReadProperties();
    void OpenDataStreams();
    TStreams OpenStreams(IStorage &storage) const;
    void UseStreams(TStreams &&streams);
    void ReadRegionPoints();
    void CheckFrameGeometry() const;
    void LoadFrame(std::int32_t n);

    TQYFProperties fProps;
    std::int32_t fFrameCount = 0;
    std::int32_t fActiveFrameIndex = 0;
    int fCurrentEpisodeIndex = 0;
    bool fStreamingVideoEnabled = false;
    std::int32_t fStreamingVideoFrameCount = 0;
    std::int64_t fStreamingVideoFrameSize = 0;
    bool bAnalogAcqEnabled = false;
    QString fFilename;

    std::unique_ptr<orlix::PropertyStorage> propertyStorage;
    std::shared_ptr<IStorage> rootStorage;
    std::shared_ptr<IStorage> episodeStorage;
    std::shared_ptr<IStream> videoStream;
    std::array<std::shared_ptr<IStream>, 4> imagingStreams;
    std::shared_ptr<IStream> analogChStream;
    TPtsArray imagingRegionPts;

    std::unique_ptr<TImagingFrameGroup> ImagingFrameGroup;
    std::unique_ptr<TAnalogFrameGroup> AnalogFrameGroup;
};

} // namespace qelx

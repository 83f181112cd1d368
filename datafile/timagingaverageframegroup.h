#pragma once
// A frame group whose reference channel holds the rolling average of a run of
// consecutive frames (the moving reference of motion correction). Moving the
// window reads only the frames that enter it.

#include "datafile/timagingframegroup.h"

class TImagingAverageFrameGroup : public TImagingFrameGroup
{
public:
    // avgCount below 1 is taken as 1; refCh must be an enabled channel for the
    // average to be stored.
    static std::unique_ptr<TImagingAverageFrameGroup>
    CreateAvgGroup(IFrameDocument *jovFile, std::int32_t avgCount, std::int32_t refCh);
    ~TImagingAverageFrameGroup() override;

    // Averages frames v to v + avgCount - 1 (fewer at the end of the file) into
    // the reference channel's frame; nothing for the current frame, a negative
    // one or one past the last. With avgCount 1 the frame is read into it directly.
    void SetFrameIndex(std::int32_t v) override;

    std::int32_t fRefCh = 0;
    std::int32_t fAvgCount = 0;
    // Slot k, channel c at k x 4 + c; only channel fRefCh holds a frame.
    std::vector<std::unique_ptr<TImagingFrame>> avgChannels;

private:
    explicit TImagingAverageFrameGroup(IFrameDocument *document);
    TImagingFrame &Slot(std::int32_t k)
    {
        return *avgChannels[std::size_t(k) * ImagingChCount + fRefCh];
    }
};

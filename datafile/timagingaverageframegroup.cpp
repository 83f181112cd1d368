#include "datafile/timagingaverageframegroup.h"

#include "datafile/iframedocument.h"

#include <algorithm>

TImagingAverageFrameGroup::TImagingAverageFrameGroup(IFrameDocument *document)
    : TImagingFrameGroup(document)
{
}

TImagingAverageFrameGroup::~TImagingAverageFrameGroup() = default;

std::unique_ptr<TImagingAverageFrameGroup>
TImagingAverageFrameGroup::CreateAvgGroup(IFrameDocument *jovFile, std::int32_t avgCount,
                                          std::int32_t refCh)
{
    std::unique_ptr<TImagingAverageFrameGroup> group(new TImagingAverageFrameGroup(jovFile));
    group->CreateChannelFrames();
    group->fRefCh = std::clamp(refCh, 0, ImagingChCount - 1);
    group->fAvgCount = std::max(avgCount, 1);
    group->fFrameIndex = -1;
    group->avgChannels.resize(std::size_t(group->fAvgCount) * ImagingChCount);
    for (std::int32_t k = 0; k < group->fAvgCount; ++k)
        group->avgChannels[std::size_t(k) * ImagingChCount + group->fRefCh] =
            TImagingFrame::CreateWithoutAutoObject(jovFile, group->fRefCh, k);
    return group;
}

void TImagingAverageFrameGroup::SetFrameIndex(std::int32_t v)
{
    const std::int32_t n = jovFile->FrameCount();
    const std::int32_t a = fAvgCount;
    const std::int32_t old = fFrameIndex;
    if (v == old || v >= n || v < 0)
        return;
    // The average of one frame is that frame: it is read straight into the group's frame,
    // with no pass over its samples. (Both arrays always held the same samples: a region
    // scan's read leaves the pixels between its points as the last frame had them.)
    if (a == 1) {
        TImagingFrame *target = channels[std::size_t(fRefCh)].get();
        (target ? *target : Slot(0)).LoadData(v);
        TImagingFrameGroup::SetFrameIndex(v);
        return;
    }
    const std::int32_t oldEnd = std::min(old + a - 1, n - 1);
    const std::int32_t newEnd = std::min(v + a - 1, n - 1);
    const std::int32_t lo = std::max(old, v);
    const std::int32_t hi = std::min(oldEnd, newEnd);

    std::int32_t used = 0;
    std::int32_t firstRead = v; // first frame to read
    std::int32_t firstSlot = 0; // its slot
    std::int32_t readCount = 0;
    if (old >= 0 && lo <= hi) {
        const std::int32_t keep = std::min(hi - lo + 1, a);
        const std::int32_t add = std::max(newEnd - v - keep + 1, 0);
        used = std::min(keep + add, a);
        if (v > old) {
            const std::int32_t d = v - old;
            for (std::int32_t j = 0; j < keep; ++j)
                if (j + d < a)
                    Slot(j).data = Slot(j + d).data;
            firstRead = v + keep;
            firstSlot = keep;
        } else {
            const std::int32_t d = old - v;
            for (std::int32_t j = keep - 1; j >= 0; --j)
                if (j + d < a)
                    Slot(j + d).data = Slot(j).data;
        }
        readCount = add;
    } else {
        used = v + a < n ? a : n - v;
        readCount = used;
    }
    for (std::int32_t k = 0; k < readCount; ++k) {
        const std::int32_t f = firstRead + k, slot = firstSlot + k;
        if (f < n && slot < a)
            Slot(slot).LoadData(f);
    }

    if (TImagingFrame *target = channels[std::size_t(fRefCh)].get(); target && used > 0) {
        const std::size_t pixels = std::min<std::size_t>(
            target->data.size(),
            std::size_t(std::max<std::int64_t>(std::int64_t(fWidth) * fHeight, 0)));
        for (std::size_t p = 0; p < pixels; ++p) {
            std::int64_t sum = 0;
            for (std::int32_t k = 0; k < used; ++k) {
                const TDataArray &s = Slot(k).data;
                sum += p < s.size() ? s[p] : 0;
            }
            target->data[p] = static_cast<std::int16_t>(sum / used);
        }
    }
    TImagingFrameGroup::SetFrameIndex(v);
}

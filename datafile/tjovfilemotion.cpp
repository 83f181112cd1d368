// TJovFile: the motion-corrected and the shifted copies of a data file.

#include "datafile/tjovfile.h"

#include "common/iprogress.h"
#include "datafile/timagingaverageframegroup.h"
#include "datafile/timagingframegroup.h"
#include "datafile/tjovfileclone.h"
#include "datafile/tmotioncorrection.h"

#include <algorithm>
#include <vector>

namespace {

// A failed storage call ends the run with its result.
struct EStorageFailure
{
    HRESULT hr;
};

void checked(HRESULT hr)
{
    if (FAILED(hr))
        throw EStorageFailure{hr};
}

// One frame of a channel as the correlation and the shifted copy see it: width x height
// samples as the frame group lays them out (a region scan's points at their pixels). A
// frame that holds fewer samples than that is padded with 0. The copy written to a stream
// holds FrameSize samples: a region scan's point i takes its pixel of the shifted frame.
class TFrameLayout
{
public:
    explicit TFrameLayout(const TJovFile &doc)
        : m_width(std::max(doc.FrameWidth(), 1)), m_height(std::max(doc.FrameHeight(), 1)),
          m_frameSize(std::max(doc.FrameSize(), 0)), m_regionScan(doc.ScanMode() == SM_REGIONSCAN)
    {
        const std::size_t pixels = std::size_t(m_width) * std::size_t(m_height);
        if (m_regionScan)
            m_pointPixels = RegionPixelTable(doc.ImagingRegionPts(), m_frameSize, m_width, m_height);
        m_image.resize(pixels);
        m_shifted.resize(pixels);
        if (m_regionScan)
            m_out.resize(std::size_t(m_frameSize));
    }

    int width() const { return m_width; }
    int height() const { return m_height; }

    const std::int16_t *image(const TDataArray &samples)
    {
        if (samples.size() >= m_image.size())
            return samples.data();
        std::copy(samples.begin(), samples.end(), m_image.begin());
        std::fill(m_image.begin() + std::ptrdiff_t(samples.size()), m_image.end(), std::int16_t(0));
        return m_image.data();
    }

    // The frame moved by (dx, dy), as the stream stores a frame.
    const std::vector<std::int16_t> &shifted(const TDataArray &samples, int dx, int dy)
    {
        if (!m_regionScan) {
            CopyShiftedSamples(image(samples), m_width, m_height, dx, dy, m_shifted.data());
            return m_shifted;
        }
        CopyShiftedRegionSamples(image(samples), m_width, m_height, dx, dy, m_pointPixels,
                                 m_shifted.data(), m_out.data(), m_frameSize);
        return m_out;
    }

    // The frame of the last shifted() call as a width x height image (the next rolling
    // reference): a region scan's copy is taken from it.
    const std::int16_t *lastShiftedImage() const { return m_shifted.data(); }

private:
    int m_width, m_height, m_frameSize;
    bool m_regionScan;
    std::vector<std::int32_t> m_pointPixels;
    // The padded frame, the moved frame, and a region scan's stored copy.
    std::vector<std::int16_t> m_image, m_shifted, m_out;
};

const TDataArray &channelSamples(const TImagingFrameGroup *group, int c)
{
    static const TDataArray none;
    const TImagingFrame *frame = group ? group->channels[std::size_t(c)].get() : nullptr;
    return frame ? frame->data : none;
}

} // namespace

bool TJovFile::MakeMotionCorrectionFile(const QString &sfilename, TFileErr &fe,
                                        std::int32_t refframeIndex, std::int32_t refchIndex,
                                        TMotionCorrectionFilter filterType, std::int32_t filtersize,
                                        std::int32_t rollingAverage, std::int32_t *framesWritten)
{
    fe = feOK;
    std::int32_t written = 0;
    if (framesWritten)
        *framesWritten = 0;
    const bool rolling = refframeIndex == -1;
    const std::int32_t frames = FrameCount();
    if (fbIsWorkspace || frames <= 0 || refchIndex < 0 || refchIndex >= ScanningChCount ||
        !GetScanningChsEnabled(refchIndex) || refframeIndex < -1 || refframeIndex >= frames) {
        fe = feInvalidInput;
        return false;
    }
    TJovFileClone clone;
    try {
        checked(clone.Clone(*this, sfilename));
        auto average = TImagingAverageFrameGroup::CreateAvgGroup(this, rollingAverage, refchIndex);
        TFrameLayout layout(*this);
        const std::int32_t first = rolling ? 0 : refframeIndex;
        SetActiveFrameIndex(first);
        average->SetFrameIndex(first);
        TMotionCorrelator correlator(layout.width(), layout.height(), filterType, filtersize);
        // A rolling reference is first set from corrected frame 0, before any frame is compared.
        if (!rolling)
            correlator.SetReferenceFrame(layout.image(channelSamples(average.get(), refchIndex)));

        for (std::int32_t i = 0; i < frames && !ProgressCancelled(); ++i) {
            SetActiveFrameIndex(i);
            average->SetFrameIndex(i);
            int dx = 0, dy = 0;
            if (i != refframeIndex && !(rolling && i == 0))
                correlator.FindFrameShift(layout.image(channelSamples(average.get(), refchIndex)),
                                          dx, dy);
            const TImagingFrameGroup *group = ImagingFrameGroup();
            for (int c = 0; c < ScanningChCount; ++c) {
                if (!GetScanningChsEnabled(c))
                    continue;
                const TDataArray &samples = channelSamples(group, c);
                const std::vector<std::int16_t> &out = layout.shifted(samples, dx, dy);
                checked(clone.WriteFrame(c, out.data(), out.size()));
                // The next frame, if any, is compared with this corrected one.
                if (rolling && c == refchIndex && i + 1 < frames)
                    correlator.SetReferenceFrame(layout.lastShiftedImage());
            }
            written = i + 1;
            ProgressCount(written);
        }
        checked(clone.Commit());
        if (framesWritten)
            *framesWritten = written;
    } catch (const EStorageFailure &failure) {
        fe = StgErrToFileErr(failure.hr);
        return false;
    } catch (const std::exception &) {
        fe = feOK;
        return false;
    }
    return true;
}

TFileErr TJovFile::SaveShiftedFile(const QString &fname)
{
    const std::int32_t frames = FrameCount();
    if (fbIsWorkspace || frames <= 0)
        return feInvalidInput;
    TJovFileClone clone;
    HRESULT hr = clone.Clone(*this, fname);
    TFrameLayout layout(*this);
    for (std::int32_t i = 0; i < frames && SUCCEEDED(hr) && !ProgressCancelled(); ++i) {
        // The frame as the loader delivers it: manual offset and X pixel shift applied.
        const TImagingFrameGroup *group = GetFrames(i);
        for (int c = 0; c < ScanningChCount && SUCCEEDED(hr); ++c) {
            if (!GetScanningChsEnabled(c))
                continue;
            const std::vector<std::int16_t> &out = layout.shifted(channelSamples(group, c), 0, 0);
            hr = clone.WriteFrame(c, out.data(), out.size());
        }
        if (SUCCEEDED(hr))
            ProgressCount(i + 1);
    }
    if (SUCCEEDED(hr))
        hr = clone.Commit();
    return StgErrToFileErr(hr);
}

#include "activex/timagingframe.h"

#include "activex/tjovfile.h"
#include "datafile/qyfcontainer.h"

#include <algorithm>

namespace qelx {

TImagingFrame::TImagingFrame(TJovFile &jovFile, int chIndex) : chIndex(chIndex), jovFile(jovFile) {}

std::int32_t TImagingFrame::GetFrameSize() const
{
    return jovFile.fProps.fFrameSize;
}

void TImagingFrame::ReadSamples(std::int32_t n, std::int16_t *out) const
{
    const std::shared_ptr<IStream> &stream = jovFile.imagingStreams[chIndex];
    const auto name = [this] { return QYFImagingStreamName(chIndex); };
    if (!stream)
        throw EReadError(STG_E_FILENOTFOUND,
                         QStringLiteral("The stream \"%1\" is missing.").arg(name()));
    const std::int32_t frameSize = GetFrameSize();
    const std::int64_t end = QYFFrameOffset(std::int64_t(n) + 1, frameSize);
    // Frames past the stream's end are refused before anything is read.
    if (n < 0 || frameSize <= 0 || QYFStreamSize(*stream) < end)
        throw EReadError(STG_E_READFAULT, QStringLiteral("Frame %1 of the stream \"%2\" cannot "
                                                         "be read: the stream ends before it.")
                                              .arg(std::int64_t(n) + 1)
                                              .arg(name()));
    const HRESULT hr = QYFReadImageFrame(*stream, n, frameSize, out);
    if (FAILED(hr))
        raiseIfFailed(hr, QStringLiteral("Frame %1 of the stream \"%2\" cannot be read.")
                              .arg(std::int64_t(n) + 1)
                              .arg(name()));
}

void TImagingFrame::LoadData(std::int32_t n)
{
    frameIndex = -1;
    const std::size_t frameSize = std::size_t(std::max(GetFrameSize(), 0));
    if (jovFile.fProps.fScanMode == SM_REGIONSCAN) {
        std::vector<std::int16_t> samples(frameSize);
        ReadSamples(n, samples.data());
        // Sample i belongs to region point i; the points were checked to lie
        // inside the frame when the file opened.
        const std::int32_t width = jovFile.fProps.fFrameWidth;
        pixels.resize(std::size_t(width) * std::size_t(jovFile.fProps.fFrameHeight));
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const TPoint &p = jovFile.imagingRegionPts[i];
            pixels[std::size_t(p.y) * std::size_t(width) + std::size_t(p.x)] = samples[i];
        }
        regionSamples = std::move(samples);
    } else {
        // Kept at its size from frame to frame, so loading writes each sample once.
        pixels.resize(frameSize);
        ReadSamples(n, pixels.data());
    }
    frameIndex = n;
}

} // namespace qelx

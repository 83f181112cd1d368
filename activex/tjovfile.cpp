#include "activex/tjovfile.h"

#include "datafile/qyfcontainer.h"
#include "platform/storage/newstorage.h"
#include "platform/storage/propertysetstorage.h"

#include <algorithm>
#include <limits>

namespace qelx {

namespace {

// The largest frame the reader holds: 64 Mi pixels (8192 x 8192).
constexpr std::int64_t kMaxFramePixels = std::int64_t(1) << 26;

bool usesAnalogStream(const TQYFProperties &p)
{
    return p.AnalogChsCount() > 0 && p.fScanMode != SM_TIMELAPSE && p.fScanMode != SM_STACK &&
           p.fScanMode != SM_FASTSTACK;
}

bool hasFrameGroup(TScanMode mode)
{
    return mode != SM_ANALOG_ONLY && mode != SM_PHOTOSTIM_ONLY;
}

[[noreturn]] void damaged(const QString &why)
{
    throw EReadError(STG_E_DOCFILECORRUPT, why);
}

} // namespace

TJovFile::TJovFile() = default;

TJovFile::~TJovFile()
{
    Close();
}

bool TJovFile::IsJovFile(const QString &name)
{
    return QYFHasDataFileClass(name);
}

HRESULT TJovFile::Open(const QString &sfilename)
{
    Close();
    if (!IsJovFile(sfilename))
        return E_FAIL;
    try {
        const HRESULT hr = OpenDocument(sfilename);
        // A failure before the document was in place leaves nothing held,
        // the file's lock included.
        if (!HasDocument())
            Close();
        return hr;
    } catch (...) {
        Close();
        throw;
    }
}

HRESULT TJovFile::OpenDocument(const QString &sfilename)
{
    // Read-only and exclusive: nobody else opens the file while it is held.
    HRESULT hr = NewOpenStorage(sfilename.toStdU16String(), QYF_OPEN_READ, rootStorage);
    if (FAILED(hr))
        return hr;
    orlix::PropertySetStorage psets(rootStorage);
    hr = psets.Open(orlix::FMTID_UserDefinedProperties, QYF_OPEN_READ, propertyStorage);
    if (FAILED(hr))
        return hr;

    ReadProperties();
    OpenDataStreams();
    fFilename = sfilename;
    if (fProps.fScanMode == SM_REGIONSCAN || fProps.fScanMode == SM_PHOTOSTIM_ONLY)
        ReadRegionPoints();
    if (hasFrameGroup(fProps.fScanMode)) {
        CheckFrameGeometry();
        ImagingFrameGroup = std::make_unique<TImagingFrameGroup>(*this);
        fActiveFrameIndex = -1;
    }
    if (usesAnalogStream(fProps)) {
        bAnalogAcqEnabled = true;
        AnalogFrameGroup = std::make_unique<TAnalogFrameGroup>(*this);
    }
    if (fProps.fStreamingVideoEnabled) {
        // Opened once more for its result: a header that enables video in a
        // file without the stream opens with that stream's failure.
        videoStream.reset();
        IStorage &container = fProps.fbIsEpisodic ? *episodeStorage : *rootStorage;
        hr = QYFOpenStream(container, QYFVideoStreamName, videoStream);
        fStreamingVideoEnabled = SUCCEEDED(hr);
        if (fStreamingVideoEnabled) {
            fStreamingVideoFrameSize =
                QYFVideoFrameSize(fProps.fStreamingVideoWidth, fProps.fStreamingVideoHeight);
            if (fStreamingVideoFrameSize <= 0)
                fStreamingVideoFrameCount = -1;
            else
                fStreamingVideoFrameCount = std::int32_t(
                    std::min<std::int64_t>(fStreamingVideoFrameCount,
                                           QYFStreamSize(*videoStream) / fStreamingVideoFrameSize));
        }
    }
    if (SUCCEEDED(hr)) {
        fActiveFrameIndex = 0;
        if (ImagingFrameGroup)
            LoadFrame(0);
        if (AnalogFrameGroup)
            AnalogFrameGroup->LoadBuffer(0);
    }
    return hr;
}

void TJovFile::ReadProperties()
{
    raiseIfFailed(fProps.ReadProperties(*propertyStorage, TQYFReadRules::ControlReader),
                  QStringLiteral("The header of the data file cannot be read."));
    fFrameCount = fProps.fFrameCount;
    fStreamingVideoEnabled = fProps.fStreamingVideoEnabled;
    fStreamingVideoFrameCount = fProps.fStreamingVideoFrameCount;
}

void TJovFile::OpenDataStreams()
{
    fCurrentEpisodeIndex = 0;
    if (!fProps.fbIsEpisodic) {
        UseStreams(OpenStreams(*rootStorage));
        return;
    }
    // Without its first episode an episodic file has no data to show.
    raiseIfFailed(QYFOpenEpisode(*rootStorage, 0, episodeStorage),
                  QStringLiteral("The storage \"%1\" of the episodic data file cannot be opened.")
                      .arg(QYFEpisodeStorageName(1)));
    UseStreams(OpenStreams(*episodeStorage));
}

TJovFile::TStreams TJovFile::OpenStreams(IStorage &storage) const
{
    TStreams s;
    for (int c = 0; c < ScanningChCount; ++c)
        if (fProps.fScanningChsEnabled[c])
            QYFOpenStream(storage, QYFImagingStreamName(c), s.imaging[c]);
    const int defaultCh = QYFDefaultImagingCh(fProps.fScanningChsEnabled);
    if (defaultCh >= 0 && s.imaging[defaultCh])
        s.frameCount = QYFFrameCount(QYFStreamSize(*s.imaging[defaultCh]), fProps.fFrameSize);
    if (usesAnalogStream(fProps))
        QYFOpenStream(storage, QYFAnalogStreamName, s.analog);
    s.videoFrameCount = fStreamingVideoFrameCount;
    if (fProps.fStreamingVideoEnabled &&
        SUCCEEDED(QYFOpenStream(storage, QYFVideoStreamName, s.video))) {
        const std::int64_t frameSize =
            QYFVideoFrameSize(fProps.fStreamingVideoWidth, fProps.fStreamingVideoHeight);
        if (frameSize > 0)
            s.videoFrameCount = std::int32_t(std::min<std::int64_t>(
                QYFStreamSize(*s.video) / frameSize, std::numeric_limits<std::int32_t>::max()));
    }
    return s;
}

void TJovFile::UseStreams(TStreams &&s)
{
    imagingStreams = std::move(s.imaging);
    analogChStream = std::move(s.analog);
    videoStream = std::move(s.video);
    fFrameCount = s.frameCount;
    fStreamingVideoEnabled = videoStream != nullptr;
    fStreamingVideoFrameCount = s.videoFrameCount;
    fStreamingVideoFrameSize =
        QYFVideoFrameSize(fProps.fStreamingVideoWidth, fProps.fStreamingVideoHeight);
}

void TJovFile::ReadRegionPoints()
{
    {
        // The list is required: its absence fails the open.
        std::shared_ptr<IStream> stream;
        raiseIfFailed(
            QYFOpenStream(*rootStorage, QYFRegionPointsStreamName, stream),
            QStringLiteral("The stream \"%1\" cannot be opened.").arg(QYFRegionPointsStreamName));
    }
    raiseIfFailed(
        QYFReadPointList(*rootStorage, QYFRegionPointsStreamName, imagingRegionPts),
        QStringLiteral("The stream \"%1\" cannot be read.").arg(QYFRegionPointsStreamName));
}

void TJovFile::CheckFrameGeometry() const
{
    if (fProps.ScanningChsCount() == 0)
        return; // no frame is ever read
    const std::int64_t width = fProps.fFrameWidth;
    const std::int64_t height = fProps.fFrameHeight;
    if (width <= 0 || height <= 0 || width * height > kMaxFramePixels)
        damaged(QStringLiteral("The frame size %1 x %2 in the header is not valid.")
                    .arg(width)
                    .arg(height));
    if (fProps.fFrameSize <= 0)
        damaged(QStringLiteral("The header gives frames of no samples."));
    if (fProps.fScanMode != SM_REGIONSCAN)
        return;
    const std::int64_t points = fProps.fFrameSize;
    if (points > width * height)
        damaged(QStringLiteral("The region has more points (%1) than the frame has pixels.")
                    .arg(points));
    if (points > std::int64_t(imagingRegionPts.size()))
        damaged(QStringLiteral("The header gives %1 region points, the stream \"%2\" lists %3.")
                    .arg(points)
                    .arg(QYFRegionPointsStreamName)
                    .arg(imagingRegionPts.size()));
    for (std::int64_t i = 0; i < points; ++i) {
        const TPoint &p = imagingRegionPts[std::size_t(i)];
        if (p.x < 0 || p.y < 0 || p.x >= width || p.y >= height)
            damaged(QStringLiteral("Region point %1 (%2, %3) lies outside the frame.")
                        .arg(i + 1)
                        .arg(p.x)
                        .arg(p.y));
    }
}

void TJovFile::LoadFrame(std::int32_t n)
{
    ImagingFrameGroup->LoadFrame(n);
    fActiveFrameIndex = n;
}

void TJovFile::Close()
{
    fFilename.clear();
    ImagingFrameGroup.reset();
    AnalogFrameGroup.reset();
    videoStream.reset();
    imagingStreams = {};
    analogChStream.reset();
    propertyStorage.reset();
    episodeStorage.reset();
    rootStorage.reset();
    imagingRegionPts.clear();
    fProps = TQYFProperties{};
    fFrameCount = 0;
    fActiveFrameIndex = 0;
    fCurrentEpisodeIndex = 0;
    fStreamingVideoEnabled = false;
    fStreamingVideoFrameCount = 0;
    fStreamingVideoFrameSize = 0;
    bAnalogAcqEnabled = false;
}

bool TJovFile::GetFrame(std::int64_t chIndex, std::int64_t frameIndex,
                        const std::function<std::int16_t *(const TFrameShape &)> &memory)
{
    const std::int64_t c = chIndex - 1;
    const std::int64_t f = frameIndex - 1;
    if (!ImagingFrameGroup || c < 0 || c >= ScanningChCount || !fProps.fScanningChsEnabled[c] ||
        f < 0 || f >= fFrameCount)
        return false;
    TImagingFrame &channel = *ImagingFrameGroup->channels[c];
    TFrameShape shape;
    shape.width = fProps.fFrameWidth;
    shape.height = fProps.fFrameHeight;
    shape.oneDimensional = fProps.fScanMode == SM_REGIONSCAN;
    shape.count = std::size_t(fProps.fFrameSize);
    if (shape.oneDimensional) {
        // Element i is sample i, the value taken at region point i.
        if (ImagingFrameGroup->fFrameIndex != f)
            LoadFrame(std::int32_t(f));
        std::int16_t *out = memory(shape);
        if (!out)
            throw std::bad_alloc();
        const std::vector<std::int16_t> &samples = channel.regionSamples;
        const std::size_t n = std::min(samples.size(), shape.count);
        std::copy_n(samples.begin(), n, out);
        std::fill(out + n, out + shape.count, std::int16_t(0));
    } else if (ImagingFrameGroup->fFrameIndex == f) {
        std::int16_t *out = memory(shape);
        if (!out)
            throw std::bad_alloc();
        std::copy_n(channel.pixels.begin(), shape.count, out);
    } else {
        // Another frame than the group holds: read from the stream straight
        // into the caller's memory, leaving the group as it is.
        std::int16_t *out = memory(shape);
        if (!out)
            throw std::bad_alloc();
        channel.ReadSamples(std::int32_t(f), out);
    }
    return true;
}

bool TJovFile::GetFrame(std::int64_t chIndex, std::int64_t frameIndex, TFrameData &frame)
{
    return GetFrame(chIndex, frameIndex, [&frame](const TFrameShape &shape) {
        static_cast<TFrameShape &>(frame) = shape;
        frame.samples.resize(shape.count);
        return frame.samples.data();
    });
}

std::int32_t TJovFile::AnalogSampleCount() const
{
    return AnalogFrameGroup ? AnalogFrameGroup->SampleCount() : 0;
}

bool TJovFile::GetAnalogData(std::int64_t chIndex, std::int64_t offset, std::int64_t cSampleCount,
                             std::vector<std::int16_t> &samples)
{
    const std::int64_t c = chIndex - 1;
    if (c < 0 || c >= AnalogChCount || !fProps.fAnalogChsEnabled[c] || !AnalogFrameGroup)
        return false;
    const std::int64_t count = AnalogFrameGroup->SampleCount();
    if (offset < 0 || offset >= count || cSampleCount > count)
        return false;
    if (offset + cSampleCount > count)
        cSampleCount = count - offset;
    if (cSampleCount <= 0)
        return false;
    samples.assign(std::size_t(cSampleCount), 0);
    for (std::int64_t i = 0; i < cSampleCount; ++i) {
        std::int16_t v = 0;
        if (AnalogFrameGroup->GetSamples(int(c), offset + i, v))
            samples[std::size_t(i)] = v;
    }
    return true;
}

bool TJovFile::GetVideoFrame(std::int64_t frameIndex, TVideoFrameData &frame)
{
    const std::int64_t f = frameIndex - 1;
    if (!fStreamingVideoEnabled || !videoStream || fStreamingVideoFrameCount <= 0 ||
        fStreamingVideoFrameSize <= 0 || f < 0 || f >= fStreamingVideoFrameCount)
        return false;
    raiseIfFailed(QYFReadVideoFrame(*videoStream, f, fProps.fStreamingVideoWidth,
                                    fProps.fStreamingVideoHeight, frame.bytes),
                  QStringLiteral("Frame %1 of the stream \"%2\" cannot be read.")
                      .arg(frameIndex)
                      .arg(QYFVideoStreamName));
    frame.width = fProps.fStreamingVideoWidth;
    frame.height = fProps.fStreamingVideoHeight;
    return true;
}

void TJovFile::SetEpisode(std::int64_t e)
{
    if (!HasDocument() || !fProps.fbIsEpisodic || e < 0 || e >= fProps.fEpisodeCount ||
        e == fCurrentEpisodeIndex)
        return;
    std::shared_ptr<IStorage> storage;
    if (FAILED(QYFOpenEpisode(*rootStorage, int(e), storage)))
        return;
    TStreams streams = OpenStreams(*storage);
    // An episode without frames leaves the reader on the episode it shows.
    if (streams.frameCount <= 0)
        return;
    // The calibration is read first: when it fails, nothing has changed.
    if (AnalogFrameGroup)
        AnalogFrameGroup->ReadCalibrations(streams.analog);
    UseStreams(std::move(streams));
    episodeStorage = std::move(storage);
    fCurrentEpisodeIndex = int(e);
    if (AnalogFrameGroup)
        AnalogFrameGroup->LoadBuffer(0);
    if (ImagingFrameGroup)
        LoadFrame(0);
    fActiveFrameIndex = 0;
}

} // namespace qelx

#include "datafile/tjovfile.h"

#include "common/numeric.h"
#include "common/orlixu.h"
#include "datafile/ijovfilewindow.h"
#include "datafile/ijovfilewindowfactory.h"
#include "datafile/qyfcontainer.h"
#include "datafile/tanalogframegroup.h"
#include "datafile/tfpjovfile.h"
#include "datafile/tframecommentlist.h"
#include "datafile/timagingframegroup.h"
#include "datafile/troilist.h"
#include "platform/com/comerror.h"
#include "platform/imaging/samplesum.h"

#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

bool isImagingMode(TScanMode mode)
{
    return mode != SM_ANALOG_ONLY && mode != SM_PHOTOSTIM_ONLY;
}

// Analog data goes with the acquisitions that run in real time.
bool isAnalogMode(TScanMode mode)
{
    return mode != SM_TIMELAPSE && mode != SM_STACK && mode != SM_FASTSTACK;
}

} // namespace

QString TJovFile::UserName()
{
    return Orlixu::UserName();
}

namespace {
std::uint64_t nextDocumentId()
{
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}
} // namespace

TJovFile::TJovFile(IJovFileWindowFactory &ui) : m_ui(ui), m_documentId(nextDocumentId()) {}

TJovFile::~TJovFile()
{
    if (m_autoFile)
        m_ui.DocumentDestroyed(*this);
    fImagingFrameGroup.reset();
    frameGroupList.clear();
    streamingVideoWndList.clear();
    scopeList.clear();
    viewerList.clear();
    // The analog group gives the analog stream back while this document still stands.
    fAnalogFrameGroup.reset();
    frameCommentList.reset();
    ReleaseStreams();
    propertyStorage.reset();
    episodeStorage.reset();
    rootStorage.reset();
    // A script may still hold the companion: it outlives the document, detached.
    if (m_autoFile)
        m_autoFile->SetFile(nullptr);
    m_autoFile.reset();
}

// ---------------------------------------------------------------- constructors

std::unique_ptr<TJovFile> TJovFile::CreateFromFile(const QString &sFilename,
                                                   IJovFileWindowFactory &ui)
{
    std::unique_ptr<TJovFile> doc(new TJovFile(ui));
    if (!doc->OpenFile(sFilename, false))
        return doc;
    const TScanMode mode = doc->ScanMode();
    // Every read of the file comes before the first window opens, so a file
    // that fails while it is read leaves no window behind.
    doc->ReadFirstFrames();
    if (doc->AnalogChsCount() > 0 && isAnalogMode(mode))
        doc->fAnalogFrameGroup = std::make_unique<TAnalogFrameGroup>(doc.get());

    if (isImagingMode(mode)) {
        doc->m_hasViewerList = true;
        doc->NewViewer();
    }
    if (doc->fAnalogFrameGroup)
        doc->NewScope();
    if (doc->StreamingVideoEnabled()) {
        doc->m_hasVideoList = true;
        doc->NewVideoWnd();
    }
    doc->CreateCompanion();
    doc->fbOpenedOK = true;
    return doc;
}

std::unique_ptr<TJovFile> TJovFile::CreateSimple(const QString &sFilename,
                                                 IJovFileWindowFactory &ui)
{
    std::unique_ptr<TJovFile> doc(new TJovFile(ui));
    if (!doc->OpenFile(sFilename, true))
        return doc;
    doc->ReadFirstFrames();
    doc->fbOpenedOK = true;
    return doc;
}

void TJovFile::BeginWorkspace(const QString &name)
{
    fbIsWorkspace = true;
    fActiveFrameIndex = -1;
    fProps.fCreationDate = CreationDateNow();
    fProps.fAuthor = UserName();
    fProps.fScanningChsEnabled = {true, false, false, false};
    fFilename = name;
    fProps.fFrameCount = 0;
    fProps.fScanMode = SM_XY_MOVIE;
}

void TJovFile::FinishWorkspace()
{
    fProps.fFrameSize = fProps.fFrameWidth * fProps.fFrameHeight;
    frameCommentList = std::make_unique<TFrameCommentList>();
    bDirty = false;
    m_hasViewerList = true;
    NewViewer();
    CreateCompanion();
    fbOpenedOK = true;
}

void TJovFile::CreateCompanion()
{
    m_autoFile = TQELFile::Create();
    m_autoFile->SetFile(this);
    m_ui.DocumentOpened(*this);
}

std::unique_ptr<TJovFile> TJovFile::CreateWorkspace(std::int32_t width, std::int32_t height,
                                                    const QString &wkspacename,
                                                    IJovFileWindowFactory &ui)
{
    std::unique_ptr<TJovFile> doc(new TJovFile(ui));
    if (width < 1 || height < 1 || std::int64_t(width) * height > MaxFrameSamples)
        return doc;
    doc->BeginWorkspace(wkspacename);
    TQYFProperties &p = doc->fProps;
    p.fScanningChsName[0] = QStringLiteral("Channel 1");
    p.fScanningChsInputRange[0] = 10.0;
    p.fFrameHeight = height;
    p.fFrameWidth = width;
    p.fFrameResolution = RESOLUTION_12_BITS;
    p.fFrameDuration = 1.0;
    p.fFrameXOffset = 0;
    p.fFrameYOffset = 0;
    p.fMagnification = 1.0;
    p.fPixelClock = 50;
    p.fRotationAngle = 0;
    p.fLUTColorSchemes[0] = CS_GRAYSCALE;
    p.fLUTBaseColors[0] = 0xFFFFFF;
    p.fLUTMinPixelValues[0] = 0;
    p.fLUTMinPixelColors[0] = 0;
    p.fLUTMaxPixelValues[0] = 2047;
    p.fLUTMaxPixelColors[0] = 0x0000FF;
    p.fLUTGammas[0] = 1.0;
    p.fLUTCursorColors[0] = 0x00FFFF;
    p.fObjectiveName.clear();
    p.fMicronsPerPixel = 1.0;
    p.fObjectiveAxialResolution = 1.0;
    doc->FinishWorkspace();
    return doc;
}

std::unique_ptr<TJovFile> TJovFile::CreateFromTemplate(const QString &sFilename,
                                                       const TJovFile &templateFile,
                                                       int templateChIndex,
                                                       IJovFileWindowFactory &ui)
{
    std::unique_ptr<TJovFile> doc(new TJovFile(ui));
    const int c = templateChIndex;
    const TQYFProperties &t = templateFile.fProps;
    if (c < 0 || c >= ScanningChCount || t.fFrameWidth < 1 || t.fFrameHeight < 1 ||
        std::int64_t(t.fFrameWidth) * t.fFrameHeight > MaxFrameSamples)
        return doc;
    doc->BeginWorkspace(sFilename);
    TQYFProperties &p = doc->fProps;
    p.fScanningChsInputRange[0] = t.fScanningChsInputRange[c];
    p.fScanningChsName[0] = t.fScanningChsName[c];
    p.fIntegratorGains[0] = t.fIntegratorGains[c];
    p.fBlackLevels[0] = t.fBlackLevels[c];
    p.fLUTColorSchemes[0] = t.fLUTColorSchemes[c];
    p.fLUTBaseColors[0] = t.fLUTBaseColors[c];
    p.fLUTMinPixelValues[0] = t.fLUTMinPixelValues[c];
    p.fLUTMinPixelColors[0] = t.fLUTMinPixelColors[c];
    p.fLUTMaxPixelValues[0] = t.fLUTMaxPixelValues[c];
    p.fLUTMaxPixelColors[0] = t.fLUTMaxPixelColors[c];
    p.fLUTGammas[0] = t.fLUTGammas[c];
    p.fLUTCursorColors[0] = t.fLUTCursorColors[c];
    p.fFrameHeight = t.fFrameHeight;
    p.fFrameWidth = t.fFrameWidth;
    p.fFrameResolution = t.fFrameResolution;
    p.fFrameDuration = t.fFrameDuration;
    p.fFrameXOffset = t.fFrameXOffset;
    p.fFrameYOffset = t.fFrameYOffset;
    p.fMagnification = t.fMagnification;
    p.fPixelClock = t.fPixelClock;
    p.fRotationAngle = t.fRotationAngle;
    p.fx = t.fx;
    p.fy = t.fy;
    p.fz = t.fz;
    p.fObjectiveName = t.fObjectiveName;
    p.fMicronsPerPixel = t.fMicronsPerPixel;
    p.fObjectiveAxialResolution = t.fObjectiveAxialResolution;
    doc->FinishWorkspace();
    return doc;
}

namespace {

// A damaged structure reads as the damaged-file text; other failures as their own.
TFileErr DamageToFileErr(HRESULT hr)
{
    return hr == STG_E_DOCFILECORRUPT || hr == STG_E_INVALIDHEADER ? feFileDamaged
                                                                   : StgErrToFileErr(hr);
}

} // namespace

bool TJovFile::OpenFile(const QString &sFilename, bool simple)
{
    bool readOnly = false;
    HRESULT hr = QYFOpenFile(sFilename, rootStorage, readOnly);
    fOpenMode = SUCCEEDED(hr) && !readOnly ? QYF_OPEN_READWRITE : QYF_OPEN_READ;
    if (FAILED(hr))
        return false;
    if (!simple)
        bReadOnly = readOnly;
    hr = QYFOpenPropertySet(rootStorage, propertyStorage);
    if (FAILED(hr)) {
        m_ui.ShowErrorBox(simple ? QStringLiteral("Cannot open property set")
                                 : sFilename + QStringLiteral("\r\n") +
                                       FileErrToStr(DamageToFileErr(hr)));
        return false;
    }
    orlix::com::throwIfFailed(fProps.ReadProperties(*propertyStorage));
    if (!simple && fProps.fFrameWidth < 1) {
        m_ui.ShowErrorBox(QStringLiteral("File properties cannot be read."));
        return false;
    }
    fFilename = sFilename;
    if (!CheckFPLimits())
        return false;
    if (!simple)
        ReadPointLists();
    if (!CheckSizes())
        return false;
    fStreamDamage = S_OK;
    OpenDataStreams();
    // A stream that is there but cannot be opened is damage: the file does not open,
    // rather than opening without its frames.
    if (FAILED(fStreamDamage)) {
        m_ui.ShowErrorBox(sFilename + QStringLiteral("\r\n") +
                          FileErrToStr(DamageToFileErr(fStreamDamage)));
        return false;
    }
    return true;
}

void TJovFile::ReadFirstFrames()
{
    if (!isImagingMode(ScanMode()))
        return;
    fImagingFrameGroup = TImagingFrameGroup::Create(this);
    fActiveFrameIndex = -1;
    SetActiveFrameIndex(0);
    frameCommentList = std::make_unique<TFrameCommentList>();
    frameCommentList->LoadComments(*rootStorage);
}

void TJovFile::ReadPointLists()
{
    const TScanMode mode = ScanMode();
    if (mode == SM_REGIONSCAN || mode == SM_PHOTOSTIM_ONLY) {
        imagingRegionPts.clear();
        if (FAILED(QYFReadPointList(*rootStorage, QYFRegionPointsStreamName, imagingRegionPts)))
            m_ui.ShowErrorBox(QStringLiteral("Warning: cannot open the region scan list"));
        fProps.fImagingRegionPtsCount = std::int32_t(imagingRegionPts.size());
        if (mode == SM_REGIONSCAN)
            fProps.fFrameSize = fProps.fImagingRegionPtsCount;
    }
    if (fProps.fPhotostimEnabled) {
        photostimRegionPts.clear();
        if (FAILED(
                QYFReadPointList(*rootStorage, QYFPhotostimPointsStreamName, photostimRegionPts)))
            m_ui.ShowErrorBox(
                QStringLiteral("Warning: cannot open the photostimulation scan list"));
    }
}

bool TJovFile::CheckFPLimits()
{
    if (!fProps.fIsFPFile)
        return true;
    for (int c = 0; c < ScanningChCount; ++c) {
        if (fProps.fScanningChsEnabled[std::size_t(c)] &&
            !TFPJovFile::ScalingLimitsUsable(fProps.minFPValues[std::size_t(c)],
                                             fProps.maxFPValues[std::size_t(c)])) {
            m_ui.ShowErrorBox(DamagedFileText());
            return false;
        }
    }
    return true;
}

QString TJovFile::DamagedFileText() const
{
    return fFilename + QStringLiteral("\r\n") + FileErrToStr(feFileDamaged);
}

void TJovFile::ThrowIfDamaged(HRESULT hr, bool reportWhileOpening)
{
    if (hr != STG_E_DOCFILECORRUPT && hr != STG_E_INVALIDHEADER)
        return;
    const QString text = DamagedFileText();
    if (!fbOpenedOK && reportWhileOpening && !fDamageReported) {
        fDamageReported = true;
        m_ui.ShowErrorBox(text);
    }
    throw orlix::com::ComError(hr, text.toStdString());
}

bool TJovFile::CheckSizes()
{
    const TQYFProperties &p = fProps;
    if (isImagingMode(p.fScanMode)) {
        const std::int64_t samples = std::int64_t(p.fFrameWidth) * p.fFrameHeight;
        if (p.fFrameWidth < 0 || p.fFrameHeight < 0 || samples > MaxFrameSamples ||
            p.fFrameSize < 0 || p.fFrameSize > MaxFrameSamples) {
            m_ui.ShowErrorBox(fFilename +
                              QStringLiteral("\r\nThe frame size of the file is not valid."));
            return false;
        }
    }
    if (p.fStreamingVideoEnabled) {
        const std::int64_t bytes = std::int64_t(p.fStreamingVideoWidth) * p.fStreamingVideoHeight;
        if (p.fStreamingVideoWidth < 0 || p.fStreamingVideoHeight < 0 ||
            bytes > MaxVideoFrameBytes) {
            m_ui.ShowErrorBox(fFilename +
                              QStringLiteral("\r\nThe video frame size of the file is not valid."));
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- properties

std::int32_t TJovFile::ChMaxPixelValues() const
{
    return fProps.fFrameResolution == RESOLUTION_16_BITS ? 32767 : 2047;
}

double TJovFile::ScaleFP(int aChannel, double aValue) const
{
    if (aChannel < 0 || aChannel >= ScanningChCount)
        return 0;
    const double lo = fProps.minFPValues[std::size_t(aChannel)];
    const double hi = fProps.maxFPValues[std::size_t(aChannel)];
    return lo + (hi - lo) * aValue / ChMaxPixelValues();
}

int TJovFile::DefaultImagingCh() const
{
    return QYFDefaultImagingCh(fProps.fScanningChsEnabled);
}

bool TJovFile::GetScanningChsEnabled(int chIndex) const
{
    return entry(fProps.fScanningChsEnabled, chIndex);
}

std::int32_t TJovFile::GetLUTMaxPixelValues(int chIndex) const
{
    return entry(fProps.fLUTMaxPixelValues, chIndex);
}

bool TJovFile::GetAnalogChsEnabled(int chIndex) const
{
    return entry(fProps.fAnalogChsEnabled, chIndex);
}

double TJovFile::GetAnalogChsInputRange(int chIndex) const
{
    return entry(fProps.fAnalogChsInputRange, chIndex);
}

double TJovFile::GetAnalogChsConvFactor(int chIndex) const
{
    return entry(fProps.fAnalogChsConvFactor, chIndex);
}

double TJovFile::GetAnalogChsOffset(int chIndex) const
{
    return entry(fProps.fAnalogChsOffset, chIndex);
}

QString TJovFile::GetEpisodeStartTime(std::int32_t episodeIndex) const
{
    if (!IsEpisodic() || episodeIndex < 0 || episodeIndex >= EpisodeCount())
        return {};
    const QStringList parts = fProps.fEpisodesStartTime.split(QLatin1Char(','));
    if (episodeIndex == 0)
        return parts.front();
    if (episodeIndex >= parts.size())
        return {};
    if (episodeIndex == EpisodeCount() - 1)
        return parts.mid(episodeIndex).join(QLatin1Char(','));
    // A middle entry needs the comma that ends it.
    return episodeIndex < parts.size() - 1 ? parts[episodeIndex] : QString();
}

// ---------------------------------------------------------------- streams

HRESULT TJovFile::ImagingStreamSeek(int chIndex, std::uint64_t position, std::uint64_t *newPosition)
{
    *newPosition = 0;
    if (chIndex < 0 || chIndex >= ScanningChCount || !imagingStreams[chIndex])
        return STG_E_INVALIDHANDLE;
    if (position > std::uint64_t(INT64_MAX))
        return STG_E_SEEKERROR;
    return imagingStreams[chIndex]->Seek(std::int64_t(position), STREAM_SEEK_SET, newPosition);
}

HRESULT TJovFile::ImagingStreamRead(int chIndex, void *buffer, std::uint32_t count,
                                    std::uint32_t *bytesRead)
{
    *bytesRead = 0;
    if (chIndex < 0 || chIndex >= ScanningChCount || !imagingStreams[chIndex])
        return STG_E_INVALIDHANDLE;
    const HRESULT hr = imagingStreams[chIndex]->Read(buffer, count, bytesRead);
    ThrowIfDamaged(hr);
    return hr;
}

HRESULT TJovFile::ImagingStreamWrite(int chIndex, const void *buffer, std::uint32_t count,
                                     std::uint32_t *bytesWritten)
{
    *bytesWritten = 0;
    if (chIndex < 0 || chIndex >= ScanningChCount || !imagingStreams[chIndex])
        return STG_E_INVALIDHANDLE;
    return imagingStreams[chIndex]->Write(buffer, count, bytesWritten);
}

HRESULT TJovFile::AnalogStreamSize(std::uint64_t *size)
{
    *size = 0;
    if (!analogChStream)
        return STG_E_INVALIDHANDLE;
    STATSTG st;
    const HRESULT hr = analogChStream->Stat(&st, STATFLAG_NONAME);
    if (SUCCEEDED(hr))
        *size = st.cbSize;
    return hr;
}

HRESULT TJovFile::AnalogStreamSeek(std::uint64_t position, std::uint64_t *newPosition)
{
    *newPosition = 0;
    if (!analogChStream)
        return STG_E_INVALIDHANDLE;
    if (position > std::uint64_t(INT64_MAX))
        return STG_E_SEEKERROR;
    return analogChStream->Seek(std::int64_t(position), STREAM_SEEK_SET, newPosition);
}

HRESULT TJovFile::AnalogStreamRead(void *buffer, std::uint32_t count, std::uint32_t *bytesRead)
{
    *bytesRead = 0;
    if (!analogChStream)
        return STG_E_INVALIDHANDLE;
    const HRESULT hr = analogChStream->Read(buffer, count, bytesRead);
    ThrowIfDamaged(hr);
    return hr;
}

void TJovFile::ShowErrorBox(const QString &text)
{
    m_ui.ShowErrorBox(text);
}

void TJovFile::ReleaseStreams()
{
    for (auto &s : imagingStreams)
        s.reset();
    analogChStream.reset();
    videoStream.reset();
}

bool TJovFile::OpenDataStreams()
{
    if (!IsEpisodic())
        return OpenStreams(rootStorage);
    if (FAILED(QYFOpenEpisode(*rootStorage, 0, episodeStorage)))
        return false;
    const bool found = OpenStreams(episodeStorage);
    if (found && fAnalogFrameGroup)
        fAnalogFrameGroup->ReadCalibrations();
    return found;
}

bool TJovFile::OpenStreams(const std::shared_ptr<IStorage> &storage)
{
    TQYFProperties &p = fProps;
    p.fFrameCount = 0;
    // A missing stream is allowed; one that fails to open otherwise is noted.
    auto open = [&](const QString &name, std::shared_ptr<IStream> &stream) {
        const HRESULT hr = QYFOpenStream(*storage, name, stream);
        if (FAILED(hr) && hr != STG_E_FILENOTFOUND && SUCCEEDED(fStreamDamage))
            fStreamDamage = hr;
        return hr;
    };
    const int d = DefaultImagingCh();
    if (d >= 0) {
        for (int c = d; c < ScanningChCount; ++c)
            if (p.fScanningChsEnabled[c] &&
                FAILED(open(QYFImagingStreamName(c), imagingStreams[c])))
                imagingStreams[c].reset();
        if (imagingStreams[d])
            p.fFrameCount = QYFFrameCount(QYFStreamSize(*imagingStreams[d]), p.fFrameSize);
    }
    if (AnalogChsCount() > 0 && isAnalogMode(p.fScanMode) &&
        (p.fFrameCount > 0 || p.fScanMode == SM_ANALOG_ONLY) &&
        FAILED(open(QYFAnalogStreamName, analogChStream)))
        analogChStream.reset();
    if (p.fStreamingVideoEnabled && p.fFrameCount > 0) {
        if (FAILED(open(QYFVideoStreamName, videoStream))) {
            videoStream.reset();
            p.fStreamingVideoEnabled = false;
        } else {
            fStreamingVideoPixelSize = 1;
            // CheckSizes keeps width x height within MaxVideoFrameBytes.
            fStreamingVideoFrameSize = p.fStreamingVideoWidth * p.fStreamingVideoHeight;
            if (fStreamingVideoFrameSize > 0)
                p.fStreamingVideoFrameCount = std::int32_t(std::min<std::int64_t>(
                    QYFVideoFrameCount(QYFStreamSize(*videoStream), p.fStreamingVideoWidth,
                                       p.fStreamingVideoHeight),
                    INT32_MAX));
        }
    }
    return p.fFrameCount > 0;
}

void TJovFile::SetEpisode(std::int32_t episodeIndex)
{
    if (!IsEpisodic() || episodeIndex < 0 || episodeIndex >= EpisodeCount() ||
        episodeIndex == fCurrentEpisodeIndex)
        return;
    std::shared_ptr<IStorage> next;
    if (FAILED(QYFOpenEpisode(*rootStorage, episodeIndex, next)))
        return;
    // Kept to come back to when the new episode holds no frames.
    const auto oldStreams = imagingStreams;
    const auto oldAnalog = analogChStream, oldVideo = videoStream;
    const auto oldStorage = episodeStorage;
    const TQYFProperties oldProps = fProps;
    const std::int32_t oldVideoFrameSize = fStreamingVideoFrameSize;
    const std::int32_t oldVideoPixelSize = fStreamingVideoPixelSize;
    ReleaseStreams();
    episodeStorage = next;
    if (OpenStreams(episodeStorage)) {
        fCurrentEpisodeIndex = episodeIndex;
        if (fAnalogFrameGroup)
            fAnalogFrameGroup->ReadCalibrations();
        return;
    }
    ReleaseStreams();
    imagingStreams = oldStreams;
    analogChStream = oldAnalog;
    videoStream = oldVideo;
    episodeStorage = oldStorage;
    fProps = oldProps;
    fStreamingVideoFrameSize = oldVideoFrameSize;
    fStreamingVideoPixelSize = oldVideoPixelSize;
}

// ---------------------------------------------------------------- frames

void TJovFile::SetActiveFrameIndex(std::int32_t newIndex)
{
    if (newIndex < 0 || newIndex >= FrameCount() || newIndex == fActiveFrameIndex)
        return;
    if (!fbIsWorkspace)
        LoadFrame(newIndex);
    fActiveFrameIndex = newIndex;
}

void TJovFile::ForceLoadFrame(std::int32_t frameIndex)
{
    if (frameIndex < 0 || frameIndex >= FrameCount())
        return;
    if (!fbIsWorkspace)
        LoadFrame(frameIndex);
    fActiveFrameIndex = frameIndex;
}

void TJovFile::LoadFrame(std::int32_t n)
{
    if (fImagingFrameGroup)
        fImagingFrameGroup->LoadFrame(n);
}

TImagingFrameGroup *TJovFile::GetFrames(std::int32_t frameIndex)
{
    if (frameIndex < 0 || frameIndex >= FrameCount())
        return nullptr;
    if (fbIsWorkspace)
        return std::size_t(frameIndex) < frameGroupList.size()
                   ? frameGroupList[std::size_t(frameIndex)].get()
                   : nullptr;
    SetActiveFrameIndex(frameIndex);
    return fImagingFrameGroup.get();
}

TImagingFrameGroup *TJovFile::ImagingFrameGroup() const
{
    if (!fbIsWorkspace)
        return fImagingFrameGroup.get();
    return fActiveFrameIndex >= 0 && std::size_t(fActiveFrameIndex) < frameGroupList.size()
               ? frameGroupList[std::size_t(fActiveFrameIndex)].get()
               : nullptr;
}

TImagingFrame *TJovFile::ChannelFrame(std::int32_t frameIndex, std::int32_t chIndex)
{
    if (chIndex < 0 || chIndex >= ScanningChCount || !GetScanningChsEnabled(chIndex))
        return nullptr;
    TImagingFrameGroup *group = GetFrames(frameIndex);
    return group ? group->channels[std::size_t(chIndex)].get() : nullptr;
}

orlix::com::SafeArray TJovFile::GetFrame(std::int32_t chIndex, std::int32_t frameIndex)
{
    using orlix::com::SafeArray;
    const TImagingFrame *frame = ChannelFrame(frameIndex - 1, chIndex - 1);
    if (!frame)
        return {};
    if (ScanMode() == SM_REGIONSCAN) {
        // The samples of the region in acquisition order, each read at its point.
        const ULONG n = ULONG(std::max(FrameSize(), 0));
        SafeArray samples = SafeArray::vector(VT_I2, 0, n);
        const SafeArray::Access<std::int16_t> out(samples);
        if (out.data())
            for (std::size_t i = 0; i < std::min<std::size_t>(n, imagingRegionPts.size()); ++i)
                out[i] = frame->Pixels(imagingRegionPts[i].x, imagingRegionPts[i].y);
        return samples;
    }
    const ULONG w = ULONG(std::max(FrameWidth(), 0)), h = ULONG(std::max(FrameHeight(), 0));
    // The first dimension varies fastest, as the rows of the frame do.
    SafeArray samples(VT_I2, {SAFEARRAYBOUND{w, 0}, SAFEARRAYBOUND{h, 0}});
    const SafeArray::Access<std::int16_t> out(samples);
    if (out.data())
        std::copy_n(frame->data.begin(),
                    std::min<std::size_t>(std::size_t(w) * h, frame->data.size()), out.data());
    return samples;
}

void TJovFile::ReadFrameSamples(std::int32_t frameIndex, int chIndex,
                                std::vector<std::int16_t> &samples)
{
    samples.assign(std::size_t(std::max(FrameSize(), 0)), 0);
    // The whole frame in one read of the stream.
    ReadFrameSamples(frameIndex, chIndex, samples, samples.size(), nullptr);
}

void TJovFile::ReadFrameSamples(std::int32_t frameIndex, int chIndex,
                                std::span<std::int16_t> samples, std::size_t pieceSamples,
                                const FramePieceDone &donePiece)
{
    if (frameIndex < 0)
        orlix::com::throwIfFailed(STG_E_INVALIDPARAMETER);
    const std::int32_t frameSize = std::max(FrameSize(), 0);
    const std::size_t stored = std::min(samples.size(), std::size_t(frameSize));
    pieceSamples = std::max<std::size_t>(pieceSamples, 1);
    if (fbIsWorkspace) {
        // A workspace's frames exist only in memory, W x H samples each.
        const TImagingFrame *frame = ChannelFrame(frameIndex, chIndex);
        if (!frame)
            orlix::com::throwIfFailed(STG_E_INVALIDHANDLE);
        const std::size_t held = std::min(stored, frame->data.size());
        std::copy_n(frame->data.begin(), held, samples.begin());
        std::fill(samples.begin() + std::ptrdiff_t(held), samples.end(), std::int16_t(0));
        for (std::size_t at = 0; donePiece && at < samples.size(); at += pieceSamples)
            donePiece(samples.subspan(at, std::min(pieceSamples, samples.size() - at)));
        return;
    }
    std::uint64_t position = 0;
    orlix::com::throwIfFailed(ImagingStreamSeek(
        chIndex, std::uint64_t(QYFFrameOffset(frameIndex, frameSize)), &position));
    bool atEnd = false;
    for (std::size_t at = 0; at < samples.size(); at += pieceSamples) {
        const std::span<std::int16_t> piece =
            samples.subspan(at, std::min(pieceSamples, samples.size() - at));
        std::uint32_t got = 0;
        if (!atEnd && at < stored)
            orlix::com::throwIfFailed(
                ImagingStreamRead(chIndex, piece.data(),
                                  std::uint32_t(std::min(piece.size(), stored - at) * 2), &got));
        // Past what the stream holds, and past the frame's samples, the piece is zero.
        if (got < piece.size() * 2) {
            std::memset(reinterpret_cast<char *>(piece.data()) + got, 0, piece.size() * 2 - got);
            atEnd = true;
        }
        QYFSamplesFromStreamOrder(piece);
        if (donePiece)
            donePiece(piece);
    }
}

std::int16_t TJovFile::GetPixelValue(std::int32_t frameIndex, std::int32_t chIndex,
                                     std::int32_t xData, std::int32_t yData)
{
    if (xData < 0 || yData < 0 || xData >= FrameWidth() || yData >= FrameHeight())
        return 0;
    const TImagingFrame *frame = ChannelFrame(frameIndex, chIndex);
    return frame ? frame->Pixels(xData, yData) : std::int16_t(0);
}

std::int32_t TJovFile::GetAverage(std::int32_t frameIndex, std::int32_t chIndex, const TRect &rc)
{
    const TImagingFrame *frame = ChannelFrame(frameIndex, chIndex);
    const double area = (double(rc.right) - rc.left + 1) * (double(rc.bottom) - rc.top + 1);
    if (!frame || rc.right < rc.left || rc.bottom < rc.top)
        return 0;
    // Row by row over the part inside the frame's samples: a pixel outside
    // reads as 0 (TImagingFrame::Pixels) and still counts in the area. The sum
    // is an exact integer, so adding by rows gives the same mean.
    const std::int64_t w = frame->Width(), size = std::int64_t(frame->data.size());
    std::int64_t sum = 0;
    for (std::int64_t y = std::max(rc.top, 0); w > 0 && y <= rc.bottom && y * w < size; ++y) {
        const std::int64_t x0 = std::max(rc.left, 0);
        const std::int64_t x1 = std::min({std::int64_t(rc.right) + 1, w, size - y * w});
        if (x0 < x1)
            sum +=
                orlix::imaging::sumSamples(frame->data.data() + y * w + x0, std::size_t(x1 - x0));
    }
    return std::int32_t(Round(double(sum) / area));
}

double TJovFile::GetROIAverageValue(const TROIList &ROIList, std::int32_t roiIndex,
                                   std::int32_t frameIndex)
{
    const TSimpleROI *roi = ROIList.GetROIs(roiIndex);
    return roi ? ROIAverage(ChannelFrame(frameIndex, roi->Channel()), *roi) : 0.0;
}

std::int32_t TJovFile::GetMax(std::int32_t frameIndex, std::int32_t chIndex, const TRect &rc,
                              std::int32_t &x, std::int32_t &y)
{
    return Extreme(frameIndex, chIndex, rc, x, y, -32768, [](int v, int best) { return v > best; });
}

std::int32_t TJovFile::GetMin(std::int32_t frameIndex, std::int32_t chIndex, const TRect &rc,
                              std::int32_t &x, std::int32_t &y)
{
    return Extreme(frameIndex, chIndex, rc, x, y, 32768, [](int v, int best) { return v < best; });
}

// Columns from the left, each from the top; only a strictly better pixel moves
// the position, so ties keep the leftmost, topmost one.
std::int32_t TJovFile::Extreme(std::int32_t frameIndex, std::int32_t chIndex, const TRect &rc,
                               std::int32_t &x, std::int32_t &y, std::int32_t start,
                               bool (*better)(int, int))
{
    std::int32_t best = start;
    const TImagingFrame *frame = ChannelFrame(frameIndex, chIndex);
    if (!frame)
        return best;
    for (std::int32_t i = rc.left; i <= rc.right; ++i)
        for (std::int32_t j = rc.top; j <= rc.bottom; ++j)
            if (const std::int16_t v = frame->Pixels(i, j); better(v, best)) {
                best = v;
                x = i;
                y = j;
            }
    return best;
}

bool TJovFile::ManualFrameShifting() const
{
    const TImagingFrameGroup *group = ImagingFrameGroup();
    return group && group->ManualFrameShifting();
}

void TJovFile::SetManualFrameShifting(bool on)
{
    if (TImagingFrameGroup *group = ImagingFrameGroup())
        group->SetManualFrameShifting(on);
}

void TJovFile::AddFrameOffset(std::int32_t deltaX, std::int32_t deltaY, std::int32_t frameIndex)
{
    if (TImagingFrameGroup *group = ImagingFrameGroup())
        group->AddFrameOffset(deltaX, deltaY, frameIndex);
}

double TJovFile::XPixelShift() const
{
    const TImagingFrameGroup *group = ImagingFrameGroup();
    return group ? group->XPixelShift() : 0.0;
}

void TJovFile::SetXPixelShift(double shift)
{
    if (TImagingFrameGroup *group = ImagingFrameGroup())
        group->SetXPixelShift(shift);
}

std::int32_t TJovFile::FindRegionPoint(const TPoint &position) const
{
    if (ScanMode() != SM_REGIONSCAN)
        return -1;
    const std::size_t n = std::min(imagingRegionPts.size(), std::size_t(std::max(FrameSize(), 0)));
    for (std::size_t i = 0; i < n; ++i)
        if (imagingRegionPts[i] == position)
            return std::int32_t(i);
    return -1;
}

// ---------------------------------------------------------------- analog and video

orlix::com::SafeArray TJovFile::GetAnalogData(std::int32_t chIndex, std::int32_t offset,
                                              std::int32_t cSampleCount)
{
    using orlix::com::SafeArray;
    const int c = chIndex - 1;
    const std::int32_t n = AnalogSampleCount();
    if (!fAnalogFrameGroup || !GetAnalogChsEnabled(c) || offset < 0 || offset >= n ||
        cSampleCount > n || cSampleCount < 0)
        return {};
    const std::int32_t count =
        std::int32_t(std::min<std::int64_t>(cSampleCount, std::int64_t(n) - offset));
    SafeArray values = SafeArray::vector(VT_I2, 0, ULONG(count));
    const SafeArray::Access<std::int16_t> out(values);
    if (!out.data())
        return values;
    const double interval = fAnalogFrameGroup->SamplingInterval();
    for (std::int32_t i = 0; i < count; ++i) {
        std::int16_t v = 0;
        // A sample the group cannot give stays 0.
        if (fAnalogFrameGroup->GetSamples(c, (double(offset) + i) * interval, v))
            out[std::size_t(i)] = v;
    }
    return values;
}

void TJovFile::ForceLoadAnalog(std::int32_t sampleIndex)
{
    if (fAnalogFrameGroup)
        fAnalogFrameGroup->LoadBuffer(sampleIndex);
}

std::int32_t TJovFile::AnalogSampleCount() const
{
    return fAnalogFrameGroup ? fAnalogFrameGroup->SampleCount() : 0;
}

void TJovFile::ReadVideoFrame(std::int32_t frameIndex, std::vector<std::uint8_t> &frameByteArray)
{
    // Without an open stream nothing can be read.
    if (!videoStream || fStreamingVideoFrameSize <= 0 || frameIndex < 0)
        return;
    frameByteArray.resize(std::size_t(fStreamingVideoFrameSize));
    std::uint64_t position = 0;
    orlix::com::throwIfFailed(videoStream->Seek(std::int64_t(frameIndex) * fStreamingVideoFrameSize,
                                                STREAM_SEEK_SET, &position));
    std::uint32_t got = 0;
    const HRESULT hr =
        videoStream->Read(frameByteArray.data(), std::uint32_t(fStreamingVideoFrameSize), &got);
    // The video window shows a failed frame's error itself, also while the file opens.
    ThrowIfDamaged(hr, false);
    orlix::com::throwIfFailed(hr);
}

// ---------------------------------------------------------------- windows

void TJovFile::NewViewer()
{
    if (!isImagingMode(ScanMode()) || !m_hasViewerList)
        return;
    if (IJovFileWindow *w = m_ui.NewViewer(*this, std::int32_t(viewerList.size()) + 1)) {
        ++fRefCount;
        viewerList.push_back(w);
    }
}

void TJovFile::NewScope()
{
    if (!fAnalogFrameGroup)
        return;
    if (IJovFileWindow *w = m_ui.NewScope(*this, std::int32_t(scopeList.size()) + 1)) {
        ++fRefCount;
        scopeList.push_back(w);
    }
}

void TJovFile::NewVideoWnd()
{
    if (!StreamingVideoEnabled() || !m_hasVideoList)
        return;
    if (IJovFileWindow *w =
            m_ui.NewVideoWnd(*this, std::int32_t(streamingVideoWndList.size()) + 1)) {
        ++fRefCount;
        streamingVideoWndList.push_back(w);
    }
}

bool TJovFile::OnWndClose(IJovFileWindow *wnd)
{
    if (fbClosing || m_ui.AppTerminates() ||
        (viewerList.empty() && scopeList.empty() && streamingVideoWndList.empty()))
        return fRefCount == 0;
    for (auto *list : {&viewerList, &scopeList, &streamingVideoWndList}) {
        const auto it = std::find(list->begin(), list->end(), wnd);
        if (it != list->end()) {
            list->erase(it);
            --fRefCount;
        }
    }
    return fRefCount == 0;
}

void TJovFile::DisplayFrame(std::int32_t frameIndex)
{
    if (frameIndex <= 0 || frameIndex > FrameCount())
        return;
    for (IJovFileWindow *v : viewerList)
        v->SetCurrentFrameIndex(frameIndex - 1);
}

void TJovFile::OnNewFrames()
{
    if (FrameCount() <= 0)
        return;
    for (IJovFileWindow *v : viewerList)
        v->SetCurrentFrameIndex(FrameCount() - 1);
}

void TJovFile::SetScopeFrame(std::int32_t newepisodeIndex, std::int32_t newframeIndex)
{
    for (IJovFileWindow *s : scopeList)
        s->SetEpisodeAndFrameIndice(newepisodeIndex, newframeIndex);
}

void TJovFile::SetVideoFrame(std::int32_t newepisodeIndex, std::int32_t newframeIndex)
{
    for (IJovFileWindow *w : streamingVideoWndList)
        w->SetEpisodeAndFrameIndice(newepisodeIndex, newframeIndex);
}

void TJovFile::ClientsSetEpisode(std::int32_t episodeIndex)
{
    if (!IsEpisodic() || viewerList.empty())
        return;
    for (IJovFileWindow *v : viewerList)
        v->SelectEpisode(episodeIndex);
    SetScopeFrame(episodeIndex, 0);
    SetVideoFrame(episodeIndex, 0);
}

void TJovFile::ForceScopesToLoadEpisode()
{
    for (IJovFileWindow *s : scopeList)
        s->SelectEpisode(fCurrentEpisodeIndex);
}

void TJovFile::CloseAll()
{
    fbClosing = true;
    // The close handlers may report back while the lists are walked.
    const auto viewers = viewerList, scopes = scopeList, videos = streamingVideoWndList;
    for (const auto *list : {&viewers, &scopes, &videos})
        for (IJovFileWindow *w : *list)
            w->Close();
}

// ---------------------------------------------------------------- workspace frames

void TJovFile::AddFrameGroup(std::unique_ptr<TImagingFrameGroup> newFrameGroup)
{
    if (!fbIsWorkspace || !newFrameGroup)
        return;
    TQYFProperties &p = fProps;
    const std::int32_t w = newFrameGroup->FrameWidth(), h = newFrameGroup->FrameHeight();
    if (p.fFrameCount == 0) {
        if (w < 1 || h < 1 || std::int64_t(w) * h > MaxFrameSamples)
            return;
        p.fFrameWidth = w;
        p.fFrameHeight = h;
        p.fFrameSize = w * h;
    }
    if (w != p.fFrameWidth || h != p.fFrameHeight || p.fFrameCount == INT32_MAX)
        return;
    newFrameGroup->SetFrameIndex(p.fFrameCount);
    frameGroupList.push_back(std::move(newFrameGroup));
    ++p.fFrameCount;
}

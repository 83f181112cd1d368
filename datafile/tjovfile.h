#pragma once
// The document: one open data file or one in-memory workspace. It holds the
// acquisition's properties, the compound file and its streams, the current
// frame group (a workspace: every frame group), the analog data, the frame
// comments, the lists of the windows that show it and its automation
// companion. Windows are made through an IJovFileWindowFactory.

#include "common/jov21.h"
#include "datafile/ianalogdocument.h"
#include "datafile/iframedocument.h"
#include "datafile/tjovfileexport.h"
#include "datafile/tqelfile.h"
#include "datafile/tqyfproperties.h"
#include "platform/com/safearray.h"
#include "platform/storage/storage.h"

#include <QString>

enum TMotionCorrectionFilter : int;

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class IJovFileWindow;
class IJovFileWindowFactory;
class TAnalogFrameGroup;
class TFrameCommentList;
class TImagingFrame;
class TImagingFrameGroup;
class TROIList;
namespace orlix {
class PropertyStorage;
}

class TJovFile : public IFrameDocument, public IAnalogDocument
{
public:
    // Opens a data file with its windows and companion. OpenedOK tells whether
    // it succeeded; a failing storage read raises the storage error (ComError).
    static std::unique_ptr<TJovFile> CreateFromFile(const QString &sFilename,
                                                    IJovFileWindowFactory &ui);
    // A data file without windows, analog data or companion (batch export).
    static std::unique_ptr<TJovFile> CreateSimple(const QString &sFilename,
                                                  IJovFileWindowFactory &ui);
    // A new empty one-channel workspace with one viewer.
    static std::unique_ptr<TJovFile> CreateWorkspace(std::int32_t width, std::int32_t height,
                                                     const QString &wkspacename,
                                                     IJovFileWindowFactory &ui);
    // A new one-channel workspace whose channel 0 takes the settings of the
    // template's channel templateChIndex, and the template's geometry.
    static std::unique_ptr<TJovFile> CreateFromTemplate(const QString &sFilename,
                                                        const TJovFile &templateFile,
                                                        int templateChIndex,
                                                        IJovFileWindowFactory &ui);
    ~TJovFile() override;
    TJovFile(const TJovFile &) = delete;
    TJovFile &operator=(const TJovFile &) = delete;

    // The logged-in user's name (the process's user), written as "Created by"
    // and given to new workspaces as their author.
    static QString UserName();

    // Samples per frame and every stored size are checked against these.
    static constexpr std::int64_t MaxFrameSamples = std::int64_t(1) << 26;
    static constexpr std::int64_t MaxVideoFrameBytes = std::int64_t(1) << 28;

    // ---- properties ----
    bool OpenedOK() const { return fbOpenedOK; }
    bool Read_Only() const { return bReadOnly; }
    std::uint32_t OpenMode() const { return fOpenMode; }
    bool IsWorkspace() const { return fbIsWorkspace; }
    bool IsEpisodic() const { return fProps.fbIsEpisodic; }
    bool Closing() const { return fbClosing; }
    const QString &Filename() const { return fFilename; }
    const TQYFProperties &Properties() const { return fProps; }
    // The open compound file (null for a workspace). The document holds its file
    // exclusively, so the program's other readers of the file go through this handle.
    const std::shared_ptr<IStorage> &RootStorage() const { return rootStorage; }
    TQYFProperties &Properties() { return fProps; }
    std::int32_t ActiveFrameIndex() const { return fActiveFrameIndex; }
    std::int32_t CurrentEpisodeIndex() const { return fCurrentEpisodeIndex; }
    std::int32_t EpisodeCount() const { return fProps.fEpisodeCount; }
    std::int32_t ChMaxPixelValues() const;
    // A floating-point result file: its samples code real values per channel.
    bool IsFPFile() const { return fProps.fIsFPFile; }
    // The real value that sample aValue of channel aChannel codes in a
    // floating-point result file (0 for a channel outside 0..3).
    double ScaleFP(int aChannel, double aValue) const;
    int DefaultImagingCh() const;
    int ScanningChsCount() const { return fProps.ScanningChsCount(); }
    int AnalogChsCount() const { return fProps.AnalogChsCount(); }
    bool StreamingVideoEnabled() const { return fProps.fStreamingVideoEnabled; }
    std::int32_t StreamingVideoFrameCount() const { return fProps.fStreamingVideoFrameCount; }
    std::int32_t StreamingVideoFrameSize() const { return fStreamingVideoFrameSize; }
    std::int32_t ImagingRegionPtsCount() const { return fProps.fImagingRegionPtsCount; }
    std::int32_t ViewerCount() const { return std::int32_t(viewerList.size()); }
    std::int32_t ScopeCount() const { return std::int32_t(scopeList.size()); }
    std::int32_t StreamingVideoWndCount() const
    {
        return std::int32_t(streamingVideoWndList.size());
    }
    std::int32_t RefCount() const { return fRefCount; }
    std::int32_t GetLUTMaxPixelValues(int chIndex) const override;
    QString GetEpisodeStartTime(std::int32_t episodeIndex) const;

    // ---- per-channel settings: analog channels 0 to 7, imaging channels 0 to 3;
    // a channel out of range gives the empty value ----
    QString GetAnalogChsName(int chIndex) const { return entry(fProps.fAnalogChsName, chIndex); }
    QString GetAnalogChsUnit(int chIndex) const { return entry(fProps.fAnalogChsUnit, chIndex); }
    TPrefix GetAnalogChsPrefix(int chIndex) const
    {
        return entry(fProps.fAnalogChsPrefix, chIndex);
    }
    TColor GetAnalogChsColor(int chIndex) const { return entry(fProps.fAnalogChsColor, chIndex); }
    QString GetScanningChsName(int chIndex) const
    {
        return entry(fProps.fScanningChsName, chIndex);
    }
    double GetScanningChsInputRange(int chIndex) const
    {
        return entry(fProps.fScanningChsInputRange, chIndex);
    }
    double GetIntegratorGains(int chIndex) const { return entry(fProps.fIntegratorGains, chIndex); }
    std::int32_t GetBlackLevels(int chIndex) const { return entry(fProps.fBlackLevels, chIndex); }
    TColorScheme GetLUTColorSchemes(int chIndex) const
    {
        return entry(fProps.fLUTColorSchemes, chIndex);
    }
    TColor GetLUTBaseColors(int chIndex) const { return entry(fProps.fLUTBaseColors, chIndex); }
    std::int32_t GetLUTMinPixelValues(int chIndex) const
    {
        return entry(fProps.fLUTMinPixelValues, chIndex);
    }
    TColor GetLUTMinPixelColors(int chIndex) const
    {
        return entry(fProps.fLUTMinPixelColors, chIndex);
    }
    TColor GetLUTMaxPixelColors(int chIndex) const
    {
        return entry(fProps.fLUTMaxPixelColors, chIndex);
    }
    double GetLUTGammas(int chIndex) const { return entry(fProps.fLUTGammas, chIndex); }
    TColor GetLUTCursorColors(int chIndex) const { return entry(fProps.fLUTCursorColors, chIndex); }
    TAnalogFrameGroup *AnalogFrameGroup() const { return fAnalogFrameGroup.get(); }
    TFrameCommentList *FrameCommentList() const { return frameCommentList.get(); }
    const TPtsArray &PhotostimRegionPts() const { return photostimRegionPts; }
    // The automation companion (null for a document made by CreateSimple).
    IQELFile *AutoFile() const { return m_autoFile.get(); }

    // ---- IFrameDocument ----
    std::int32_t FrameWidth() const override { return fProps.fFrameWidth; }
    std::int32_t FrameHeight() const override { return fProps.fFrameHeight; }
    std::int32_t FrameSize() const override { return fProps.fFrameSize; }
    std::int32_t FrameCount() const override { return fProps.fFrameCount; }
    TScanMode ScanMode() const override { return fProps.fScanMode; }
    bool SymmetricYScan() const override { return fProps.fSymmetricYScan; }
    bool GetScanningChsEnabled(int chIndex) const override;
    const TPtsArray &ImagingRegionPts() const override { return imagingRegionPts; }
    HRESULT ImagingStreamSeek(int chIndex, std::uint64_t position,
                              std::uint64_t *newPosition) override;
    HRESULT ImagingStreamRead(int chIndex, void *buffer, std::uint32_t count,
                              std::uint32_t *bytesRead) override;
    HRESULT ImagingStreamWrite(int chIndex, const void *buffer, std::uint32_t count,
                               std::uint32_t *bytesWritten) override;
    void ShowErrorBox(const QString &text) override;

    // ---- IAnalogDocument ----
    double AnalogChFrequency() const override { return fProps.fAnalogChFrequency; }
    double AnalogTimeBase() const override { return fProps.fAnalogTimeBase; }
    double FrameDuration() const override { return fProps.fFrameDuration; }
    bool GetAnalogChsEnabled(int chIndex) const override;
    double GetAnalogChsInputRange(int chIndex) const override;
    double GetAnalogChsConvFactor(int chIndex) const override;
    double GetAnalogChsOffset(int chIndex) const override;
    bool HasAnalogStream() const override { return analogChStream != nullptr; }
    HRESULT AnalogStreamSize(std::uint64_t *size) override;
    HRESULT AnalogStreamSeek(std::uint64_t position, std::uint64_t *newPosition) override;
    HRESULT AnalogStreamRead(void *buffer, std::uint32_t count, std::uint32_t *bytesRead) override;
    void ReleaseAnalogStream() override { analogChStream.reset(); }

    // ---- streams and episodes ----
    bool OpenDataStreams();
    bool OpenStreams(const std::shared_ptr<IStorage> &storage);
    // Moves an episodic file to episode episodeIndex (from 0). An episode
    // without frames keeps the previous episode's streams.
    void SetEpisode(std::int32_t episodeIndex);

    // ---- frames ----
    void SetActiveFrameIndex(std::int32_t newIndex);
    void ForceLoadFrame(std::int32_t frameIndex);
    void LoadFrame(std::int32_t n);
    TImagingFrameGroup *GetFrames(std::int32_t frameIndex);
    TImagingFrameGroup *ImagingFrameGroup() const;
    // Frame and channel counted from 0; null for a channel that is off or a frame out of range.
    TImagingFrame *ChannelFrame(std::int32_t frameIndex, std::int32_t chIndex);
    // Channel and frame counted from 1. A region scan gives a vector of VT_I2,
    // its FrameSize samples point by point; other frames a Width x Height array
    // of VT_I2 whose element (x, y) is pixel (x, y). A null array for a channel
    // that is off or a frame out of range.
    orlix::com::SafeArray GetFrame(std::int32_t chIndex, std::int32_t frameIndex);
    // The FrameSize samples of channel chIndex of frame frameIndex (both from
    // 0) in the order the image stream holds them, wherever the frames live:
    // a workspace's from memory, a data file's by one read of its stream that
    // leaves the active frame alone. A frame or channel the document lacks, or
    // a failing stream, raises the storage error (ComError).
    void ReadFrameSamples(std::int32_t frameIndex, int chIndex,
                          std::vector<std::int16_t> &samples);
    // The same frame into samples, whatever their number (up to FrameSize from
    // the frame, zeros past it), read a piece of at most pieceSamples samples at
    // a time; after each piece is in place, in sample order, donePiece (when
    // given) is called with it, while the processor's cache still holds it.
    using FramePieceDone = std::function<void(std::span<std::int16_t> piece)>;
    void ReadFrameSamples(std::int32_t frameIndex, int chIndex, std::span<std::int16_t> samples,
                          std::size_t pieceSamples, const FramePieceDone &donePiece);
    std::int16_t GetPixelValue(std::int32_t frameIndex, std::int32_t chIndex, std::int32_t xData,
                               std::int32_t yData);
    std::int32_t GetAverage(std::int32_t frameIndex, std::int32_t chIndex, const TRect &rc);
    // Mean of the ROI's channel over the ROI's pixels inside the frame; 0 for
    // an index outside the list, a ROI without such pixels, or no frame.
    double GetROIAverageValue(const TROIList &ROIList, std::int32_t roiIndex,
                              std::int32_t frameIndex);
    std::int32_t GetMax(std::int32_t frameIndex, std::int32_t chIndex, const TRect &rc,
                        std::int32_t &x, std::int32_t &y);
    std::int32_t GetMin(std::int32_t frameIndex, std::int32_t chIndex, const TRect &rc,
                        std::int32_t &x, std::int32_t &y);
    bool ManualFrameShifting() const;
    void SetManualFrameShifting(bool on);
    void AddFrameOffset(std::int32_t deltaX, std::int32_t deltaY, std::int32_t frameIndex);
    double XPixelShift() const;
    void SetXPixelShift(double shift);
    std::int32_t FindRegionPoint(const TPoint &position) const;

    // ---- analog and video ----
    // Channel counted from 1: a vector of VT_I2 of calibrated samples; null
    // when the channel is off or the range lies outside the samples.
    orlix::com::SafeArray GetAnalogData(std::int32_t chIndex, std::int32_t offset,
                                        std::int32_t cSampleCount);
    void ForceLoadAnalog(std::int32_t sampleIndex);
    std::int32_t AnalogSampleCount() const;
    // One video frame into frameByteArray (resized to the video frame size);
    // raises the storage error (ComError) on a failing stream. Nothing without a video stream.
    // The data streams' reads (image, analog and video) raise damage met in the file's
    // structure (a broken or cross-linked chain) with the damaged-file text and the file's
    // name as the error's message.
    void ReadVideoFrame(std::int32_t frameIndex, std::vector<std::uint8_t> &frameByteArray);

    // ---- windows ----
    void NewViewer();
    void NewScope();
    void NewVideoWnd();
    // A window closed; true when no window is left.
    bool OnWndClose(IJovFileWindow *wnd);
    void DisplayFrame(std::int32_t frameIndex);
    void OnNewFrames();
    void SetScopeFrame(std::int32_t newepisodeIndex, std::int32_t newframeIndex);
    void SetVideoFrame(std::int32_t newepisodeIndex, std::int32_t newframeIndex);
    void ClientsSetEpisode(std::int32_t episodeIndex);
    void ForceScopesToLoadEpisode();
    void CloseAll();

    // ---- property texts (tjovfilepropertytexts.cpp) ----
    // The readable text of a setting, with its unit; names compare without
    // regard to case. Names it does not know go to GetPropertyValue.
    // Scripts and the TIFF description read this text and may parse it.
    QString PropertyNameToValue(const QString &propName) const;
    // The same text as the program's own windows show it to a person: every
    // unit spaced from its number ("2.500 µs").
    QString PropertyNameToReadout(const QString &propName) const;
    // The stored value of a property of the file's set by its stored type;
    // "No match" when absent, of another type, or for a workspace.
    QString GetPropertyValue(const QString &propName) const;
    // Writes one text property by name into the file's set in place and
    // commits whether or not the write succeeded; true when both succeeded.
    // False for a workspace or a file opened read-only. A failed commit (a
    // full disk) gives the reason in *error, and the set reads as the file
    // holds it, without the new value.
    bool WriteProperty(const QString &propname, const QString &propValue, QString *error = nullptr);

    // ---- TIFF and AVI exports (tjovfileexport.cpp) ----
    // The description of every page: user, channel names, which channels are
    // saved, scan mode and the acquisition's settings, lines ended by CR LF.
    QString MakeTIFFDescription(const TScanningChsEnabled &chs) const;
    // The number of files MakeTIFF will write for these arguments, and in
    // maxcFramesInTIFFFile the most frames in one file (of the last episode
    // with frames). Restores the current episode.
    std::int32_t FindNumberOfTIFFfiles(bool bAllFramesInEpisodes, const TScanningChsEnabled &chs,
                                       std::int32_t fromFrame, std::int32_t toFrame,
                                       std::int32_t &maxcFramesInTIFFFile);
    // Writes frames fromFrame..toFrame (all of each episode when asked and the
    // document is episodic) of the selected enabled channels as multi-page
    // 16-bit TIFF files named after tiffFilename, through the progress window
    // that the caller shows. Each file replaces its target only when complete.
    // Cancel ends the file in hand as a valid shorter file and writes no other.
    // False when a negative sample was written as 0. A file that cannot be
    // written raises EOrlixError; finished files stay, the failed one is not left.
    bool MakeTIFF(const QString &tiffFilename, bool bAllFramesInEpisodes,
                  const TScanningChsEnabled &chs, std::int32_t fromFrame, std::int32_t toFrame);
    // An uncompressed 24-bit movie of frames fromFrame..toFrame (at least the
    // first) rendered by source, of channel selectedCh or (-1) every enabled
    // channel side by side. Cancel, or the source's window closing, ends it as a
    // valid shorter movie. A failure raises EAVIError: at the format's size
    // limit the frames written so far stay as a valid movie, after any other
    // failure no file is left and an earlier file of that name stays.
    void MakeAVIMovie(const QString &avifilename, int selectedCh, std::int32_t fromFrame,
                      std::int32_t toFrame, std::int32_t newframeRate, IAVIFrameSource &source);
    // The behaviour-camera video as a grey 24-bit movie.
    void MakeStreamingAVIMovie(const QString &avifilename, std::int32_t fromFrame,
                               std::int32_t toFrame, std::int32_t fps);

    // ---- saving a workspace (tjovfileworkspace.cpp) ----
    // Writes the workspace as a data file that replaces sFilename, then goes
    // on as that open data file. The file is written beside the target under
    // another name and moved into place once complete; on any failure the
    // document stays the workspace it was and no file is left behind.
    TFileErr SaveAs(const QString &sFilename);
    // A copy of the data file's frames (current episode) with every frame moved back onto
    // a reference: frame refframeIndex, or the previous corrected frame when refframeIndex
    // is -1. The shift is estimated on channel refchIndex averaged over rollingAverage
    // frames. Cancelling through the progress window keeps the frames written so far
    // (framesWritten, when given, tells how many the file holds); a failure keeps an
    // earlier file of that name and returns false, with fe the storage failure's error
    // (feOK for any other failure).
    bool MakeMotionCorrectionFile(const QString &sfilename, TFileErr &fe,
                                  std::int32_t refframeIndex, std::int32_t refchIndex,
                                  TMotionCorrectionFilter filterType, std::int32_t filtersize,
                                  std::int32_t rollingAverage,
                                  std::int32_t *framesWritten = nullptr);
    // A copy of the frames as the loader delivers them (manual offsets and X pixel shift
    // applied); cancel and failure as above.
    TFileErr SaveShiftedFile(const QString &fname);
    // ---- workspace frames ----
    // A workspace without frames first takes the group's width and height. A
    // group of the workspace's size becomes its last frame; another is dropped.
    void AddFrameGroup(std::unique_ptr<TImagingFrameGroup> newFrameGroup);

    // ---- frame operations (tjovfileframeops.cpp) ----
    // New frames are appended to a workspace dest; the callers check the
    // ranges with IsOperationOK and the size with dest.SizeOfFrameCompatible.
    // Every operation also checks the sizes of the frames it reads and does
    // nothing when they do not match, so no caller can make it read past a
    // frame. Results limited to the 12-bit range stay within -2048 .. 2047.
    bool IsOperationOK(int chIndex, std::int32_t fromFrame, std::int32_t toFrame,
                       const TJovFile *dest) const;
    // True when this document has no frames or frames of exactly that size;
    // otherwise the error box and false.
    bool SizeOfFrameCompatible(std::int32_t width, std::int32_t height);
    // The mean of each pixel over the range, truncated toward zero.
    void AverageFrames(int chIndex, std::int32_t fromFrame, std::int32_t toFrame, TJovFile &dest);
    void AvgFrames(std::int32_t fromFrame, std::int32_t toFrame);
    // Channel 0 of frame resultFrame := gain1 x frame1 + gain2 x frame2,
    // clamped to 12 bits and rounded half to even; then the viewers are told.
    void BinaryOp(TJovFile &file1, TJovFile &file2, int ch1, int ch2, std::int32_t frame1,
                  std::int32_t frame2, double gain1, double gain2, std::int32_t resultFrame);
    void CopyFrames(int chIndex, std::int32_t fromFrame, std::int32_t toFrame, TJovFile &dest);
    // Appends a zero frame of fromFile's size; its index, or -1 when it was
    // not added (not a workspace, or frames of another size).
    std::int32_t CreateEmptyFrame(const TJovFile &fromFile);
    // plus - minus, lifted so that the smallest difference is 0 when one is
    // negative, limited to 2047.
    void SubtractFrame(int chIndex, std::int32_t plusFrameIndex, std::int32_t minusFrameIndex,
                       TJovFile &dest);
    // Projections: one row per frame of the range, each the largest value of
    // its column (StackX, rows fromY..toY) or of its row (StackY, columns
    // fromX..toX), negatives counting as 0; StackZ the largest value of each
    // pixel over the frames. They leave this document's active frame at
    // toFrame and tell dest's viewers after every frame.
    void StackX(int chIndex, std::int32_t fromFrame, std::int32_t toFrame, std::int32_t fromY,
                std::int32_t toY, TJovFile &dest);
    void StackY(int chIndex, std::int32_t fromFrame, std::int32_t toFrame, std::int32_t fromX,
                std::int32_t toX, TJovFile &dest);
    void StackZ(int chIndex, std::int32_t fromFrame, std::int32_t toFrame, TJovFile &dest);
    // Lifts each enabled channel of the active frame whose smallest pixel is
    // negative by that pixel, saturating at 32767; only the frame in memory.
    void AdjustZeroLevel();
    // A workspace takes a Width x Height x n array of VT_I2 as n new frames;
    // anything else adds nothing.
    void PutFrameArray(const VARIANT &frameData);
    // A workspace with frames drops them all.
    void Clear();

    // ---- ROIs (tjovfilerois.cpp) ----
    // Copies ROIs fromIndex .. last onto every other enabled channel.
    void CloneROIs(TROIList &ROIList, std::int32_t fromIndex);
    // Averages the template frames of channel chIndex, then adds every
    // 8-connected object at or above threshold as an object ROI, and removes
    // every object ROI of the list with fewer than minArea pixels. fromFrame
    // and toFrame are not used. A threshold of -32768 or less, an empty
    // template range or a channel that is off detects nothing.
    void DetectROIs(TROIList &ROIList, int chIndex, std::int32_t fromFrame, std::int32_t toFrame,
                    std::int32_t threshold, std::int32_t minArea, std::int32_t templateFrom,
                    std::int32_t templateTo, TColor roiColor);

    // A number no other document of this run has: windows keep it instead of
    // a pointer and find the document again through the open-documents list.
    std::uint64_t DocumentId() const { return m_documentId; }

private:
    template <typename T, std::size_t N> static T entry(const std::array<T, N> &values, int i)
    {
        return i >= 0 && std::size_t(i) < N ? values[std::size_t(i)] : T{};
    }
    explicit TJovFile(IJovFileWindowFactory &ui);
    // Reads the root, property set, point lists and streams; false with the
    // error shown when the file cannot serve.
    bool OpenFile(const QString &sFilename, bool simple);
    bool CheckSizes();
    // A floating-point result file whose scaling limits cannot scale (not finite, or the
    // minimum above the maximum) is damaged: false with the damaged-file text shown.
    bool CheckFPLimits();
    // Raises damage met by a read of a data stream (see ReadVideoFrame); other results
    // return. While the file opens the text is shown once here as well, since a failed
    // open ends silently; reportWhileOpening is false where the caller shows it itself.
    void ThrowIfDamaged(HRESULT hr, bool reportWhileOpening = true);
    QString DamagedFileText() const;
    // The steps every workspace constructor begins and ends with.
    void BeginWorkspace(const QString &name);
    void FinishWorkspace();
    void CreateCompanion();
    // The frame group with frame 0 of every enabled channel, and the comments.
    void ReadFirstFrames();
    void ReadPointLists();
    void ReleaseStreams();
    TFileErr WriteDataFile(IStorage &root, orlix::PropertyStorage &set,
                           TQYFProperties &props) const;
    // The W x H samples of channel chIndex of frame frameIndex, valid until
    // the next frame is read; null when the frame is missing or holds fewer.
    const std::int16_t *ChannelSamples(std::int32_t frameIndex, int chIndex);
    // Appends a new one-channel frame of size w x h to this workspace; its
    // samples, or null when it was not added.
    TDataArray *AppendOpFrame(std::int32_t w, std::int32_t h);
    template <typename Reduce>
    void Stack(int chIndex, std::int32_t fromFrame, std::int32_t toFrame, std::int32_t rowLength,
               TJovFile &dest, Reduce reduce);
    std::int32_t Extreme(std::int32_t frameIndex, std::int32_t chIndex, const TRect &rc,
                         std::int32_t &x, std::int32_t &y, std::int32_t start,
                         bool (*better)(int, int));

    IJovFileWindowFactory &m_ui;
    const std::uint64_t m_documentId;
    TQYFProperties fProps;
    bool fbOpenedOK = false;
    std::int32_t fRefCount = 0;
    std::uint32_t fOpenMode = 0;
    bool bReadOnly = false;
    std::int32_t fActiveFrameIndex = -1;
    std::int32_t fCurrentEpisodeIndex = 0;
    bool fbIsWorkspace = false;
    bool fbClosing = false;
    bool bDirty = false;
    // The first failure to open a stream that the file holds (a damaged file), and whether
    // the damage met by a read has been reported.
    HRESULT fStreamDamage = S_OK;
    bool fDamageReported = false;
    QString fFilename;
    std::int32_t fStreamingVideoPixelSize = 0;
    std::int32_t fStreamingVideoFrameSize = 0;

    std::unique_ptr<orlix::PropertyStorage> propertyStorage;
    std::shared_ptr<IStorage> rootStorage;
    std::shared_ptr<IStorage> episodeStorage;
    std::shared_ptr<IStream> videoStream;
    std::array<std::shared_ptr<IStream>, 4> imagingStreams;
    std::shared_ptr<IStream> analogChStream;
    TPtsArray imagingRegionPts;
    TPtsArray photostimRegionPts;

    std::unique_ptr<TImagingFrameGroup> fImagingFrameGroup;
    std::vector<std::unique_ptr<TImagingFrameGroup>> frameGroupList;
    std::unique_ptr<TAnalogFrameGroup> fAnalogFrameGroup;
    std::unique_ptr<TFrameCommentList> frameCommentList;
    std::vector<IJovFileWindow *> streamingVideoWndList;
    std::vector<IJovFileWindow *> viewerList;
    std::vector<IJovFileWindow *> scopeList;
    // Detached, and our reference given back, when the document is destroyed.
    orlix::com::ComPtr<TQELFile> m_autoFile;
    // The window lists exist only for the kinds of window the document has.
    bool m_hasViewerList = false;
    bool m_hasVideoList = false;
    // Running loops that hold the document, and whether its owner let it go
    // meanwhile (tdocumentbusy.h).
    friend class TDocumentBusy;
    friend struct TJovFileDeleter;
    friend class TJovFileClone;
    std::int32_t fBusyCount = 0;
    bool fbReleased = false;
};

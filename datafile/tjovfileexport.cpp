// The document's TIFF and AVI exports.

#include "datafile/avimovie.h"
#include "datafile/tjovfile.h"

#include "common/cp1252.h"
#include "common/iprogress.h"
#include "common/numeric.h"
#include "datafile/qyfstreams.h"
#include "datafile/timagingframe.h"
#include "platform/avi/avifile.h"
#include "platform/com/comerror.h"
#include "platform/tiff/multipagetiff.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <span>
#include <vector>

namespace {

// The vector loops below are built for the baseline processor and once more for AVX2; the
// loader picks the one the processor runs.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define ORLIX_AVX2_CLONE __attribute__((target_clones("avx2", "default")))
#else
#define ORLIX_AVX2_CLONE
#endif

// Byte budget per TIFF file that FramesPerFile divides by; atomic so tests can change it through
// SetFileLimitForTest while exports read it.
constexpr std::uint64_t DefaultTIFFFileLimit = 4294967288ull;
std::atomic<std::uint64_t> g_tiffFileLimit{DefaultTIFFFileLimit};

// One range rule for counting and writing: all frames of each episode when
// asked (episodic documents only), else from..to with "to" clipped at this
// episode's last frame. Nothing carries over to the next episode.
struct FrameRange
{
    // The default {0, -1} counts zero frames, and count() works in 64 bits so to - from + 1 cannot
    // overflow.
    std::int32_t from = 0, to = -1;
    std::int64_t count() const { return std::max<std::int64_t>(0, std::int64_t(to) - from + 1); }
};

// Example: 40 frames, from -5, to 100 give {0, 39} and a count of 40; from 10, to 5 give a count
// of 0. An episode without frames makes n - 1 negative and the range empty.
FrameRange EpisodeRange(const TJovFile &doc, bool allFrames, std::int32_t fromFrame,
                        std::int32_t toFrame)
{
    const std::int32_t n = doc.FrameCount();
    if (allFrames && doc.IsEpisodic())
        return {0, n - 1};
    return {std::max(fromFrame, 0), std::min(toFrame, n - 1)};
}

// Counts channels that are both asked for and enabled in the document, the same rule MakeTIFF uses
// to build its channel list.
int SelectedEnabled(const TJovFile &doc, const TScanningChsEnabled &chs)
{
    int n = 0;
    for (int c = 0; c < ScanningChCount; ++c)
        n += chs[std::size_t(c)] && doc.GetScanningChsEnabled(c);
    return n;
}

// Pages of one frame hold W x H samples, whatever the scan mode stores.
std::uint64_t PageSamples(const TJovFile &doc)
{
    // Negative dimensions count as 0, so a document without a frame size gives 0 samples per page.
    return std::uint64_t(std::max(doc.FrameWidth(), 0)) *
           std::uint64_t(std::max(doc.FrameHeight(), 0));
}

std::int64_t FramesPerFile(const TJovFile &doc, int channels, std::uint64_t descBytes)
{
    // Bytes one frame adds to a file: per channel the description, 2 bytes per sample and one IFD
    // block. A file then holds floor(limit / perFrame) frames; with no channels perFrame is 0 and
    // the result is 0 frames.
    const std::uint64_t perFrame =
        std::uint64_t(channels) * (descBytes + 2 * PageSamples(doc) + orlix::tiff::IfdBlockSize);
    return perFrame ? std::int64_t(g_tiffFileLimit / perFrame) : 0;
}

// An episodic document at episode e; false when it cannot be selected (an
// episode without frames keeps the streams of another).
bool SelectEpisode(TJovFile &doc, std::int32_t e)
{
    // A document that is not episodic has one implicit episode, so any e is accepted without
    // changing anything.
    if (!doc.IsEpisodic())
        return true;
    doc.SetEpisode(e);
    // The index read back, not SetEpisode itself, decides whether the selection took effect.
    return doc.CurrentEpisodeIndex() == e;
}

std::uint32_t TIFFResolution(const QString &micronsText)
{
    // The leading number of the text ("0.500 µm").
    QString number = micronsText.trimmed().section(QLatin1Char(' '), 0, 0);
    // A decimal comma is accepted: "0,500 µm" becomes 0.5 and the result 20000.
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double microns = number.toDouble(&ok);
    // Unparsable, zero, negative, NaN or infinite sizes fall back to 10000, the value 1 micron per
    // pixel would give.
    if (!ok || !(microns > 0) || !std::isfinite(microns))
        return 10000;
    // Pixels in 10000 microns. The bound keeps the rounded value inside uint32, and a quotient
    // that rounds below 1, as for 40000 microns, also falls back.
    const double r = 10000.0 / microns;
    if (!(r < 4294967295.5))
        return 10000;
    const std::int64_t rounded = Round(r);
    return rounded >= 1 ? std::uint32_t(rounded) : 10000;
}

// Sample s as a 16-bit grey value: 0..max spread over 0..65535 by MulDiv(s, 65535, max),
// negatives 0, from max on 65535 (max in 1..32767). The pages are mapped in vector lanes: a
// table look-up per sample cost as much as writing the page. In lanes, a float estimate of
// the rounded quotient is within one of it, and the remainder of the exact division,
// computed modulo 2^32, says which it is.
class PixelMap
{
public:
    // A maximum outside 1..32767 is clamped, which keeps 2 * max and 131070 * s + max inside 32
    // unsigned bits; m_scale is the float factor 65535 / max for the estimate.
    explicit PixelMap(std::int32_t maxValue)
        : m_max(std::clamp(maxValue, 1, 32767)), m_scale(float(65535.0 / m_max))
    {
    }
    // Maps n samples in place; true when one was negative.
    ORLIX_AVX2_CLONE bool map(std::int16_t *samples, std::size_t n) const
    {
        using Words = std::int16_t __attribute__((vector_size(16)));
        using Ints = std::int32_t __attribute__((vector_size(32)));
        using Units = std::uint32_t __attribute__((vector_size(32)));
        using Floats = float __attribute__((vector_size(32)));
        using Grey = std::uint16_t __attribute__((vector_size(16)));
        constexpr std::size_t lanes = 8;
        // Ints{} + x broadcasts x into every lane.
        const Ints max = Ints{} + m_max;
        const Units twiceMax = Units{} + std::uint32_t(2 * m_max);
        // Per-lane minimum of the raw samples, starting at 0, so it only ever records negatives.
        Words lowest{};
        std::size_t i = 0;
        for (; i + lanes <= n; i += lanes) {
            Words raw;
            std::memcpy(&raw, samples + i, sizeof raw);
            // A true comparison is all ones, so this keeps raw in lanes where it is below the
            // minimum so far.
            const Words below = raw < lowest;
            lowest = (raw & below) | (lowest & ~below);
            const Ints s = __builtin_convertvector(raw, Ints);
            // MulDiv(s, 65535, max) = floor((131070 s + max) / 2 max); the estimate is off
            // by at most one, so the true remainder lies in -2 max .. 4 max.
            Ints q =
                __builtin_convertvector(__builtin_convertvector(s, Floats) * m_scale + 0.5f, Ints);
            // Unsigned arithmetic wraps instead of overflowing; since the true remainder fits in
            // 32 signed bits, reading it back as signed gives its exact value.
            const Ints r = Ints(Units(s) * 131070u + Units(max) - Units(q) * twiceMax);
            // Vector comparisons give -1 for true, so adding the mask subtracts one and
            // subtracting it adds one.
            q += r < 0;                // one too high: minus one
            q -= r >= Ints(twiceMax);  // one too low: plus one
            q &= ~(s < 0);             // negatives: 0
            const Ints top = s >= max; // max and above: 65535
            q = (q & ~top) | (top & 65535);
            // After the clamps every lane is in 0..65535, so narrowing to uint16 loses nothing;
            // the bits go back into the int16 buffer.
            const Grey grey = __builtin_convertvector(q, Grey);
            std::memcpy(samples + i, &grey, sizeof grey);
        }
        // Folds the lane minima, then covers the 0 to 7 leftover samples one at a time with the
        // scalar rule in one().
        std::int16_t low = 0;
        for (std::size_t k = 0; k < lanes; ++k)
            low = std::min(low, lowest[k]);
        for (; i < n; ++i) {
            low = std::min(low, samples[i]);
            samples[i] = std::int16_t(one(samples[i]));
        }
        return low < 0;
    }

private:
    std::uint16_t one(std::int32_t s) const
    {
        // Example with max 1000: 500 maps to MulDiv(500, 65535, 1000), -3 to 0, and 1000 or more
        // to 65535.
        return s < 0 ? 0 : s >= m_max ? 65535 : std::uint16_t(MulDiv(s, 65535, m_max));
    }
    std::int32_t m_max;
    float m_scale;
};

// Frame f of channel ch as the W x H grey values of its page (a region scan placed at its
// points); true when a sample was negative.
bool ReadMappedPage(TJovFile &doc, int ch, std::int32_t f, const PixelMap &pixelMap,
                    std::vector<std::int16_t> &page)
{
    const std::size_t samples = PageSamples(doc);
    // Region scans of a stored file are rebuilt through TImagingFrame; a workspace or any other
    // scan mode reads its stored samples directly.
    if (doc.ScanMode() == SM_REGIONSCAN && !doc.IsWorkspace()) {
        page.assign(samples, 0);
        auto frame = TImagingFrame::CreateWithoutAutoObject(&doc, ch, f);
        frame->LoadData(f);
        const std::int32_t W = doc.FrameWidth();
        // Row-major: with W 512, index 1000 is pixel (488, 1). A zero width gives zero samples, so
        // the loop never divides by it.
        for (std::size_t i = 0; i < samples; ++i)
            page[i] =
                frame->Pixels(std::int32_t(i % std::size_t(W)), std::int32_t(i / std::size_t(W)));
        return pixelMap.map(page.data(), samples);
    }
    // A piece at a time, so that each piece is mapped while the processor's cache still
    // holds it. A stored frame has FrameSize() samples, a page W x H; the page is zero past
    // what the frame holds.
    constexpr std::size_t piece = 32768;
    // resize keeps the buffer from the previous page; the callback maps each piece as
    // ReadFrameSamples delivers it, and negative collects whether any piece held a negative
    // sample.
    page.resize(samples);
    bool negative = false;
    doc.ReadFrameSamples(f, ch, page, piece, [&](std::span<std::int16_t> part) {
        negative |= pixelMap.map(part.data(), part.size());
    });
    return negative;
}

[[noreturn]] void ThrowTIFFError(const QString &fileName, HRESULT hr)
{
    // The storage result is turned into a file error text for the message; callers throw through
    // this instead of returning a failure.
    throw EOrlixError(QStringLiteral("Cannot create file \"%1\": %2")
                          .arg(fileName, FileErrToStr(StgErrToFileErr(hr))));
}

} // namespace

namespace TIFFExport {
void SetFileLimitForTest(std::uint64_t limit)
{
    // 0 restores the default limit rather than setting a limit of zero.
    g_tiffFileLimit = limit ? limit : DefaultTIFFFileLimit;
}
std::uint64_t FileLimit()
{
    return g_tiffFileLimit;
}
} // namespace TIFFExport

QString TJovFile::MakeTIFFDescription(const TScanningChsEnabled &chs) const
{
    // Lines joined with CR LF: the creator, each channel's name, whether each channel is saved
    // (all channels, enabled or not), then the scan mode and the settings.
    QStringList lines;
    lines << QStringLiteral("Creator: ") + UserName();
    for (int c = 0; c < ScanningChCount; ++c)
        lines << QStringLiteral("Channel %1 Name: ").arg(c + 1) + GetScanningChsName(c);
    for (int c = 0; c < ScanningChCount; ++c)
        lines << QStringLiteral("Channel %1: ").arg(c + 1) +
                     (chs[std::size_t(c)] ? QStringLiteral("Saved") : QStringLiteral("Not Saved"));
    lines << QStringLiteral("Scan Mode: ") + ScanModeToString(ScanMode());
    // Each pair is the label written into the description and the document property whose value
    // follows it.
    const std::pair<const char *, const char *> settings[] = {
        {"Objective", "Objective"},
        {"Microns per pixel", "Microns per Pixel"},
        {"X Frame Offset", "X Frame Offset"},
        {"Y Frame Offset", "Y Frame Offset"},
        {"Z Stack Interval", "z- Interval"},
        {"Z Stack Section Count", "Section Count"},
        {"Z Stack Average Count", "Averaging Count"},
        {"Fast Z Stack Interval", "Fast Stack z- Interval"},
        {"Rotation Angle", "Rotation"},
        {"Magnification", "Magnification"},
        {"X Stage position", "X Position"},
        {"Y Stage position", "Y Position"},
        {"Z Stage position", "Z Position"},
        {"Frame Duration", "Frame Duration (s)"}};
    for (const auto &[label, property] : settings)
        lines << QString::fromLatin1(label) + QStringLiteral(": ") +
                     PropertyNameToValue(QString::fromLatin1(property));
    return lines.join(QStringLiteral("\r\n"));
}

std::int32_t TJovFile::FindNumberOfTIFFfiles(bool bAllFramesInEpisodes,
                                             const TScanningChsEnabled &chs, std::int32_t fromFrame,
                                             std::int32_t toFrame,
                                             std::int32_t &maxcFramesInTIFFFile)
{
    // Reset first, so it is 0 when nothing is counted; afterwards it holds min(n, m) of the last
    // episode that added files.
    maxcFramesInTIFFFile = 0;
    const int channels = SelectedEnabled(*this, chs);
    if (channels == 0)
        return 0;
    // The same bytes that MakeTIFF writes: the description with its zero.
    const std::uint64_t descBytes =
        std::uint64_t(unicodeToCp1252(MakeTIFFDescription(chs)).size()) + 1;
    const std::int32_t remembered = CurrentEpisodeIndex();
    // A document that is not episodic counts as one episode; a negative episode count counts as
    // none.
    const std::int32_t episodes = IsEpisodic() ? std::max(EpisodeCount(), 0) : 1;
    std::int64_t files = 0;
    for (std::int32_t e = 0; e < episodes; ++e) {
        if (!SelectEpisode(*this, e))
            continue;
        const std::int64_t n =
            EpisodeRange(*this, bAllFramesInEpisodes, fromFrame, toFrame).count();
        const std::int64_t m = FramesPerFile(*this, channels, descBytes);
        // Episodes that cannot be selected, have no frames in range, or whose single frame exceeds
        // the limit add no files.
        if (n <= 0 || m <= 0)
            continue;
        // Ceiling division: 250 frames at 100 per file make 3 files.
        files += (n + m - 1) / m;
        maxcFramesInTIFFFile = std::int32_t(std::min(n, m));
    }
    // Counting moves the document through every episode, so the one selected before is selected
    // again.
    SelectEpisode(*this, remembered);
    // Saturates instead of wrapping when the total exceeds the int32 range.
    return std::int32_t(std::min<std::int64_t>(files, std::numeric_limits<std::int32_t>::max()));
}

bool TJovFile::MakeTIFF(const QString &tiffFilename, bool bAllFramesInEpisodes,
                        const TScanningChsEnabled &chs, std::int32_t fromFrame,
                        std::int32_t toFrame)
{
    std::vector<int> channels;
    for (int c = 0; c < ScanningChCount; ++c)
        if (chs[std::size_t(c)] && GetScanningChsEnabled(c))
            channels.push_back(c);
    // With no channel both selected and enabled, nothing is written and the result reports no
    // negative sample.
    if (channels.empty())
        return true;
    const QByteArray description = unicodeToCp1252(MakeTIFFDescription(chs));
    const std::uint32_t resolution =
        TIFFResolution(PropertyNameToValue(QStringLiteral("Microns per Pixel")));
    // A maximum pixel value below 1 is raised to 1 before PixelMap clamps it.
    const PixelMap pixelMap(std::max(ChMaxPixelValues(), 1));
    const std::uint64_t samples = PageSamples(*this);
    IProgress *progress = ProgressFormMade();

    const QFileInfo target(tiffFilename);
    // The target's folder and its name without the last extension; each file adds episode and part
    // suffixes and .TIF.
    const QString base = target.dir().filePath(target.completeBaseName());
    const std::int32_t remembered = CurrentEpisodeIndex();
    const std::int32_t episodes = IsEpisodic() ? std::max(EpisodeCount(), 0) : 1;
    bool noNegative = true;
    // Each page is read, mapped and written in one buffer.
    std::vector<std::int16_t> page(samples);

    // Selects the episode from before the export again on every exit, including the exceptions
    // ThrowTIFFError raises.
    struct RestoreEpisode
    {
        TJovFile &doc;
        std::int32_t episode;
        ~RestoreEpisode() { SelectEpisode(doc, episode); }
    } restore{*this, remembered};

    // Cancellation is checked per episode, per file and per frame.
    for (std::int32_t e = 0; e < episodes && !ProgressCancelled(); ++e) {
        if (!SelectEpisode(*this, e))
            continue;
        const FrameRange range = EpisodeRange(*this, bAllFramesInEpisodes, fromFrame, toFrame);
        const std::int64_t n = range.count();
        const std::int64_t m = FramesPerFile(*this, int(channels.size()), description.size() + 1);
        if (n <= 0 || m <= 0)
            continue;
        const std::int64_t fileCount = (n + m - 1) / m;
        // first advances by each file's frame count, so the files of one episode continue where
        // the previous one ended.
        std::int32_t first = range.from;
        for (std::int64_t f = 1; f <= fileCount && !ProgressCancelled(); ++f) {
            QString name = base;
            if (IsEpisodic())
                name += QStringLiteral("_Episode%1").arg(e + 1);
            // Parts get numbers, at least three digits, only when an episode needs more than one
            // file: episode 2, part 3 becomes base_Episode2_003.TIF.
            if (fileCount >= 2)
                name += QString::asprintf("_%3.3lld", static_cast<long long>(f));
            name += QStringLiteral(".TIF");
            // With n 250 and m 100 the files get 100, 100 and 50 frames; with n 200 the last still
            // gets 100.
            const std::int64_t frames = fileCount == 1  ? n
                                        : f < fileCount ? m
                                                        : (n % m == 0 ? m : n % m);
            if (progress) {
                // Progress counts the frames of the current file, at least 1.
                progress->SetMaxCount(int(std::max<std::int64_t>(frames, 1)));
                progress->SetFilename(name);
            }
            orlix::tiff::MultiPageTiffWriter tiff;
            // One page per frame and channel, all pages sharing the description and resolution.
            const orlix::tiff::PageFormat format{
                std::uint32_t(FrameWidth()), std::uint32_t(FrameHeight()),
                std::uint32_t(frames * std::int64_t(channels.size())),
                std::string_view(description.constData(), std::size_t(description.size())),
                resolution};
            HRESULT hr = tiff.begin(name.toStdU16String(), format);
            if (FAILED(hr))
                ThrowTIFFError(name, hr);
            for (std::int64_t i = 0; i < frames && !ProgressCancelled(); ++i) {
                // Another window may have moved the document meanwhile.
                if (!SelectEpisode(*this, e))
                    ThrowTIFFError(name, STG_E_READFAULT);
                for (int c : channels) {
                    if (ReadMappedPage(*this, c, std::int32_t(first + i), pixelMap, page))
                        noNegative = false;
                    // map has replaced the samples with grey values in place, so the same bytes
                    // are written as unsigned 16-bit values.
                    hr = tiff.writePage(reinterpret_cast<const std::uint16_t *>(page.data()));
                    if (FAILED(hr))
                        ThrowTIFFError(name, hr);
                }
                // Reports the frames done within this file.
                ProgressCount(int(i + 1));
            }
            hr = tiff.commit();
            if (FAILED(hr))
                ThrowTIFFError(name, hr);
            first += std::int32_t(frames);
        }
    }
    // True when no sample of any written page was negative.
    return noNegative;
}

// ---------------------------------------------------------------- AVI

namespace {

struct MovieWriter
{
    orlix::avi::AviFile avi;

    // Opens the file, creates its stream and sets a bitmap format; each failure throws EAVIError
    // with its own message, openError for the file itself.
    void open(const QString &name, const QString &openError, const orlix::avi::AVIStreamInfo &info,
              std::int32_t width, std::int32_t height, bool bottomUp = false)
    {
        if (FAILED(avi.Open(name.toStdU16String())))
            throw EAVIError(openError);
        if (FAILED(avi.CreateStream(info)))
            throw EAVIError(QStringLiteral("Cannot create AVI stream"));
        orlix::avi::BitmapInfoHeader format;
        format.biWidth = width;
        format.biHeight = bottomUp ? height : -height; // negative: rows top-down
        if (FAILED(avi.SetFormat(format)))
            throw EAVIError(QStringLiteral("Cannot set format of video stream"));
    }
    // Writes frames from..to (the first always) until fill says stop.
    template <typename Fill>
    void run(std::int32_t fromFrame, std::int32_t toFrame, std::vector<std::uint8_t> &buffer,
             Fill &&fill, const std::function<bool()> &stop)
    {
        // fill draws the frame into buffer, which is then written at the index counted from
        // fromFrame; the first frame is written even when toFrame is below fromFrame.
        for (std::int32_t frame = fromFrame;; ++frame) {
            fill(frame);
            if (FAILED(avi.Write(frame - fromFrame, buffer.data(), buffer.size(),
                                 orlix::avi::AVIIF_KEYFRAME))) {
                // At the format's size limit the frames before it stay as a
                // valid movie; any other failure keeps the previous file.
                if (!avi.SizeLimitReached() || avi.FramesWritten() == 0 || FAILED(avi.Release()))
                    avi.Abandon();
                throw EAVIError(QStringLiteral("Error writing frame to file"));
            }
            ProgressCount(frame - fromFrame + 1);
            // Stops after toFrame, on cancel, or when stop reports the source closed.
            if (frame >= toFrame || ProgressCancelled() || stop())
                break;
        }
        // Release closes the file after the last frame; its failure is reported like a write
        // failure.
        if (FAILED(avi.Release()))
            throw EAVIError(QStringLiteral("Error writing frame to file"));
    }
};

} // namespace

void WriteAVIMovie(const QString &avifilename, const AVIMovieFormat &format, std::int32_t fromFrame,
                   std::int32_t toFrame, IAVIFrameSource &source)
{
    const std::int32_t W = format.width, H = format.height;
    orlix::avi::AVIStreamInfo info;
    info.fccType = orlix::avi::FourCC("vids");
    info.dwScale = 1;
    info.dwRate = format.rate;
    info.dwSuggestedBufferSize = std::uint32_t(std::max(W, 0)) * std::uint32_t(std::max(H, 0));
    info.rcFrame = {0, 0, W - 1, H - 1};
    info.szName = format.streamName;
    MovieWriter movie;
    movie.open(avifilename, format.openError, info, W, H, format.bottomUp);
    // Three bytes per pixel; negative sizes give an empty buffer.
    std::vector<std::uint8_t> buffer(std::size_t(std::max(W, 0)) * std::size_t(std::max(H, 0)) * 3);
    // The same bytes seen as buffer.size() / 3 pixels, for the source to paint into.
    const std::span<TRGBTriple> pixels(reinterpret_cast<TRGBTriple *>(buffer.data()),
                                       buffer.size() / 3);
    movie.run(
        fromFrame, toFrame, buffer,
        [&](std::int32_t frame) { source.GetAVIFrame(frame, -1, pixels); },
        [&source] { return source.AVISourceClosed(); });
}

void TJovFile::MakeAVIMovie(const QString &avifilename, int selectedCh, std::int32_t fromFrame,
                            std::int32_t toFrame, std::int32_t newframeRate,
                            IAVIFrameSource &source)
{
    int enabled = 0;
    for (int c = 0; c < ScanningChCount; ++c)
        enabled += GetScanningChsEnabled(c);
    // With selectedCh -1 the width takes one frame width per enabled channel: three enabled
    // channels of width 256 give 768.
    const std::int32_t W = FrameWidth() * (selectedCh == -1 ? enabled : 1);
    const std::int32_t H = FrameHeight();
    orlix::avi::AVIStreamInfo info;
    info.fccType = orlix::avi::FourCC("vids");
    info.dwScale = 1;
    // Rates below 0 or above 500 become 500; 0 is passed unchanged.
    info.dwRate = std::uint32_t(newframeRate < 0 || newframeRate > 500 ? 500 : newframeRate);
    info.dwSuggestedBufferSize = std::uint32_t(std::max(W, 0)) * std::uint32_t(std::max(H, 0));
    info.rcFrame = {0, 0, W - 1, H - 1};
    info.szName = u"Jov movie";
    MovieWriter movie;
    movie.open(avifilename,
               QStringLiteral("Error in creating AVI file.\r\nCheck if file is not already open."),
               info, W, H);
    std::vector<std::uint8_t> buffer(std::size_t(W) * std::size_t(H) * 3);
    const std::span<TRGBTriple> pixels(reinterpret_cast<TRGBTriple *>(buffer.data()),
                                       buffer.size() / 3);
    // Frames come from the episode the movie began in, whatever other windows select.
    const std::int32_t episode = CurrentEpisodeIndex();
    movie.run(
        fromFrame, toFrame, buffer,
        [&](std::int32_t frame) {
            SelectEpisode(*this, episode);
            source.GetAVIFrame(frame, selectedCh, pixels);
        },
        [&source] { return source.AVISourceClosed(); });
}

void TJovFile::MakeStreamingAVIMovie(const QString &avifilename, std::int32_t fromFrame,
                                     std::int32_t toFrame, std::int32_t fps)
{
    // The frame size comes from the stored streaming video properties, not from the imaging frame.
    const std::int32_t W = fProps.fStreamingVideoWidth, H = fProps.fStreamingVideoHeight;
    orlix::avi::AVIStreamInfo info;
    info.fccType = orlix::avi::FourCC("vids");
    info.dwScale = 1;
    info.dwRate = std::uint32_t(std::max(fps, 0));
    info.dwSuggestedBufferSize = std::uint32_t(std::max(W, 0)) * std::uint32_t(std::max(H, 0));
    info.rcFrame = {0, 0, W, H};
    info.szName = u"Jov behavior camera movie";
    MovieWriter movie;
    movie.open(avifilename, QStringLiteral("Error in creating AVI file"), info, W, H);
    // One grey byte per pixel in the video frame, three bytes per pixel in the movie buffer.
    const std::size_t pixelsPerFrame = std::size_t(std::max(W, 0)) * std::size_t(std::max(H, 0));
    std::vector<std::uint8_t> buffer(pixelsPerFrame * 3);
    std::vector<std::uint8_t> videoFrame;
    const std::int32_t episode = CurrentEpisodeIndex();
    movie.run(
        fromFrame, toFrame, buffer,
        [&](std::int32_t frame) {
            SelectEpisode(*this, episode);
            // n is capped by both sizes and buffer is cleared first, so pixels the read does not
            // provide are black.
            videoFrame.assign(pixelsPerFrame, 0);
            ReadVideoFrame(frame, videoFrame);
            const std::size_t n = std::min(pixelsPerFrame, videoFrame.size());
            std::fill(buffer.begin(), buffer.end(), 0);
            for (std::size_t i = 0; i < n; ++i)
                buffer[3 * i] = buffer[3 * i + 1] = buffer[3 * i + 2] = videoFrame[i];
        },
        [] { return false; });
}

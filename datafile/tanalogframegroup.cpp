/*
 * Reads the analog samples of a document's "AI Channels" stream and exports them. The constructor
 * fixes the sampling interval and the window size, maps enabled positions to real channels and
 * reads the calibration header. GetSamples turns a time into a sample index and reloads a window
 * of fBufferSize interleaved frames from the stream when the index falls outside it; the window
 * holds each enabled channel calibrated and scaled to 16 bits. GetValues turns a sample into
 * physical units. The exports step from fromTime by the sampling interval and write through
 * ExportFile, which replaces the target only on commit.
 */
#include "datafile/tanalogframegroup.h"

#include "common/cp1252.h"
#include "common/errors.h"
#include "common/floatformat.h"
#include "common/jov21.h"
#include "common/numeric.h"
#include "datafile/ianalogdocument.h"
#include "platform/com/comerror.h"
#include "platform/storage/replacefile.h"

#include <QLocale>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>

// The raw samples are little-endian and read as they lie in memory.
static_assert(std::endian::native == std::endian::little);

namespace {

// Saturates rather than wraps: 3000000000 becomes 2147483647, and -3000000000 becomes the int32
// minimum.
std::int32_t toInt32(std::int64_t v)
{
    return std::int32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

// An export file: bytes gather in a chunk of about a mebibyte that is written
// through a replace-when-complete writer, so memory stays the same whatever
// the range.
class ExportFile
{
public:
    explicit ExportFile(const QString &fileName) : m_fileName(fileName)
    {
        check(m_out.begin(fileName.toStdU16String()), "Cannot create file");
        // flush runs only after an insert, so the chunk can pass ChunkBytes by one append; the
        // spare 4096 bytes let a short row that crosses the threshold fit without growing the
        // vector.
        m_chunk.reserve(ChunkBytes + 4096);
    }
    void append(const void *data, std::size_t len)
    {
        const char *p = static_cast<const char *>(data);
        m_chunk.insert(m_chunk.end(), p, p + len);
        if (m_chunk.size() >= ChunkBytes)
            flush();
    }
    // Gives up the export: the old file stays.
    [[noreturn]] void fail(const QString &why)
    {
        m_out.abandon();
        throw EOrlixError(QStringLiteral("%1 for \"%2\".").arg(why, m_fileName));
    }
    void commit()
    {
        // The last partial chunk must be written before commit, or the file would end at the last
        // full mebibyte.
        flush();
        check(m_out.commit(), "Cannot write file");
    }

private:
    static constexpr std::size_t ChunkBytes = std::size_t(1) << 20;

    void flush()
    {
        if (!m_chunk.empty())
            check(m_out.write(m_chunk.data(), m_chunk.size()), "Cannot write file");
        m_chunk.clear();
    }
    // The writer's destructor removes the temporary file; the target stays.
    void check(HRESULT hr, const char *what)
    {
        // On failure the partial output is abandoned and the error is thrown with the result as
        // eight hex digits, e.g. "(0x80070005)".
        if (SUCCEEDED(hr))
            return;
        m_out.abandon();
        throw EOrlixError(
            QStringLiteral("%1 \"%2\": %3 (0x%4).")
                .arg(QLatin1String(what), m_fileName, FileErrToStr(StgErrToFileErr(hr)))
                .arg(std::uint32_t(hr), 8, 16, QLatin1Char('0')));
    }

    QString m_fileName;
    orlix::storage::ReplaceFileWriter m_out;
    std::vector<char> m_chunk;
};

// Copies the value's bytes in native order, which the static_assert pins to little-endian; the
// caller keeps offset + sizeof(T) within bytes.
template <typename T> void putField(std::vector<char> &bytes, std::size_t offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

} // namespace

TAnalogFrameGroup::TAnalogFrameGroup(IAnalogDocument *document) : jovFile(document)
{
    fSamplingInterval = 1.0 / jovFile->AnalogChFrequency();
    const double timeBase = jovFile->AnalogTimeBase();
    // A non-negative time base is in seconds, a negative one counts frame durations. With -2, 0.05
    // s frames and 10 kHz the span is 0.1 s, giving 1000 samples before the clamp to
    // MinBufferSize..MaxBufferSize.
    const double span = timeBase >= 0 ? timeBase : -timeBase * jovFile->FrameDuration();
    fBufferSize = std::int32_t(
        std::clamp<std::int64_t>(Round(span / fSamplingInterval), MinBufferSize, MaxBufferSize));
    // Slots past the last enabled channel stay -1. Only enabled channels get a buffer, which is
    // how GetSamples rejects a disabled one.
    fAnalogChsIndex.fill(-1);
    for (int ch = 0; ch < AnalogChCount; ++ch)
        if (jovFile->GetAnalogChsEnabled(ch)) {
            fAnalogChsIndex[std::size_t(fEnabledCount++)] = ch;
            buffers[std::size_t(ch)].assign(std::size_t(fBufferSize), 0);
        }
    diskBuffer.assign(std::size_t(fEnabledCount) * std::size_t(fBufferSize), 0);
    ReadCalibrations();
}

TAnalogFrameGroup::~TAnalogFrameGroup()
{
    jovFile->ReleaseAnalogStream();
}

std::int32_t TAnalogFrameGroup::GetRealAnalogChIndex(std::int32_t chIndex) const
{
    // Maps the n-th enabled position to its real channel; -1 for an unused or out-of-range
    // position.
    return chIndex >= 0 && chIndex < AnalogChCount ? fAnalogChsIndex[std::size_t(chIndex)] : -1;
}

void TAnalogFrameGroup::ReadCalibrations()
{
    // An offset of -1 marks that no window is loaded. Zeroed coefficients stay in force when there
    // is no stream or no enabled channel.
    fSampleOffset = -1;
    fBufferLength = 0;
    fSampleCount = 0;
    fAnalogCalibrations = {};
    if (!jovFile->HasAnalogStream() || fEnabledCount == 0)
        return;
    std::uint64_t size = 0;
    orlix::com::throwIfFailed(jovFile->AnalogStreamSize(&size));
    // A stream shorter than its header holds no samples.
    fSampleCount = toInt32(QYFAnalogSampleCount(
        std::int64_t(std::min<std::uint64_t>(size, std::numeric_limits<std::int64_t>::max())),
        fEnabledCount));
    if (fSampleCount == 0 && size < std::uint64_t(QYFAnalogHeaderSize))
        return;
    std::uint64_t position = 0;
    orlix::com::throwIfFailed(jovFile->AnalogStreamSeek(0, &position));
    // The header buffer is zero-filled, so bytes the read does not deliver decode as zero
    // coefficients.
    QYFBytes header(std::size_t(QYFAnalogHeaderSize), 0);
    std::uint32_t got = 0;
    orlix::com::throwIfFailed(
        jovFile->AnalogStreamRead(header.data(), std::uint32_t(header.size()), &got));
    TAnalogCalibration::Decode(header, fAnalogCalibrations);
}

void TAnalogFrameGroup::LoadBuffer(std::int32_t s)
{
    // The length is cleared first, so any early return leaves an empty window that GetSamples
    // treats as a miss.
    fBufferLength = 0;
    if (s < 0 || fEnabledCount == 0 || !jovFile->HasAnalogStream())
        return;
    const std::size_t e = std::size_t(fEnabledCount);
    std::uint64_t position = 0;
    orlix::com::throwIfFailed(jovFile->AnalogStreamSeek(
        std::uint64_t(QYFAnalogSampleOffset(s, fEnabledCount)), &position));
    std::uint32_t got = 0;
    orlix::com::throwIfFailed(
        jovFile->AnalogStreamRead(diskBuffer.data(), std::uint32_t(diskBuffer.size() * 2), &got));
    // Only whole frames count: with 3 channels a read of 1000 bytes gives 500 samples, hence 166
    // frames.
    fBufferLength = std::int32_t(got / 2 / e);
    if (fBufferLength <= 0)
        return;
    for (std::int32_t n = 0; n < fEnabledCount; ++n) {
        const std::int32_t ch = fAnalogChsIndex[std::size_t(n)];
        const double range = jovFile->GetAnalogChsInputRange(ch);
        std::int16_t *out = buffers[std::size_t(ch)].data();
        for (std::int32_t j = 0; j < fBufferLength; ++j) {
            // Frame j holds the enabled channels in order, so element j * e + n is position n. The
            // input range maps to ±32768: 5 V in a 10 V range becomes 16384.
            const double volts =
                fAnalogCalibrations.Calibrate(ch, diskBuffer[std::size_t(j) * e + std::size_t(n)]);
            // Values beyond the input range saturate instead of wrapping around.
            out[j] = std::int16_t(
                std::clamp<std::int64_t>(Round(volts * 32768.0 / range), -32768, 32767));
        }
    }
    // The window start is set only once frames were read.
    fSampleOffset = s;
}

bool TAnalogFrameGroup::GetSamples(std::int32_t chIndex, double absoluteTimeOffset,
                                   std::int16_t &iSampleValue)
{
    // chIndex is a real channel index, not an enabled position.
    if (chIndex < 0 || chIndex >= AnalogChCount || buffers[std::size_t(chIndex)].empty())
        return false;
    const std::int32_t i = TimeToSampleIndex(absoluteTimeOffset);
    const auto inWindow = [&] {
        return fSampleOffset >= 0 && i >= fSampleOffset &&
               std::int64_t(i) < std::int64_t(fSampleOffset) + fBufferLength;
    };
    // A miss reloads the window starting at the requested sample, so later times within
    // fBufferSize samples are served from memory.
    if (!inWindow())
        LoadBuffer(i);
    if (!inWindow())
        return false;
    iSampleValue = buffers[std::size_t(chIndex)][std::size_t(i - fSampleOffset)];
    return true;
}

bool TAnalogFrameGroup::GetValues(std::int32_t chIndex, double absoluteTimeOffset,
                                  double &dblSampleValue)
{
    std::int16_t sample = 0;
    if (!GetSamples(chIndex, absoluteTimeOffset, sample))
        return false;
    // E.g. sample 16384, range 10, factor 2 and offset 1 give 1 + 2 * 10 * 16384 / 32768 = 11.
    dblSampleValue = jovFile->GetAnalogChsOffset(chIndex) +
                     jovFile->GetAnalogChsConvFactor(chIndex) *
                         jovFile->GetAnalogChsInputRange(chIndex) * sample / 32768.0;
    return true;
}

std::int32_t TAnalogFrameGroup::TimeToSampleIndex(double ti) const
{
    return toInt32(Round(ti / fSamplingInterval));
}

std::int32_t TAnalogFrameGroup::TimeToSampleCount(double ti) const
{
    const std::int64_t index = Round(ti / fSamplingInterval);
    // The +1 counts both ends: 0.001 s at 0.0001 s per sample gives 11 samples. The maximum is
    // passed through so the addition cannot overflow.
    return toInt32(index == std::numeric_limits<std::int64_t>::max() ? index : index + 1);
}

double TAnalogFrameGroup::SampleIndexToTime(std::int32_t si) const
{
    return si * fSamplingInterval;
}

double TAnalogFrameGroup::FrameIndexToTime(std::int32_t fi) const
{
    return fi * jovFile->FrameDuration();
}

std::int32_t TAnalogFrameGroup::FrameIndexToSample(std::int32_t fi) const
{
    return toInt32(Round(fi * jovFile->FrameDuration() / fSamplingInterval));
}

std::int32_t TAnalogFrameGroup::FrameCountToSampleCount(std::int32_t fc) const
{
    return FrameIndexToSample(fc);
}

// ---------------------------------------------------------------- exports

void TAnalogFrameGroup::ForEachTextRow(double fromTime, double toTime,
                                       const std::function<bool(const QString &row)> &sink)
{
    // The default locale chooses the decimal separator of the time and the values.
    const QLocale locale;
    const std::int32_t n = TimeToSampleCount(toTime - fromTime);
    // The line ends after the last enabled channel; a channel with no value there is skipped, so
    // its row has fewer columns.
    const std::int32_t last =
        fEnabledCount > 0 ? fAnalogChsIndex[std::size_t(fEnabledCount - 1)] : -1;
    const QString tab = QStringLiteral("\t"), lineEnd = QStringLiteral("\r\n");
    QString row;
    for (std::int32_t i = 0; i < n; ++i) {
        const double t = fromTime + double(i) * fSamplingInterval;
        row = formatFixed6(t, locale);
        row += tab;
        bool ended = false;
        for (std::int32_t k = 0; k < fEnabledCount; ++k) {
            const std::int32_t ch = fAnalogChsIndex[std::size_t(k)];
            double value = 0;
            if (!GetValues(ch, t, value))
                continue;
            row += formatGeneral(value, locale);
            ended = ch == last;
            row += ended ? lineEnd : tab;
        }
        // A row past the end of the data still ends its line.
        if (!ended)
            row += lineEnd;
        // A false return from the sink stops the walk.
        if (!sink(row))
            return;
    }
}

void TAnalogFrameGroup::SaveChannelsToBinaryFile(const QString &fname, double fromTime,
                                                 double toTime)
{
    ExportFile out(fname);
    // Layout: the enabled count at 0, the frequency at 4, an int32 flag per channel from 12 (-1
    // enabled, 0 not) and a double input range per channel from 44; the rest of BinaryHeaderSize
    // stays zero.
    std::vector<char> header(std::size_t(BinaryHeaderSize), 0);
    putField<std::int32_t>(header, 0, fEnabledCount);
    putField<double>(header, 4, jovFile->AnalogChFrequency());
    for (int ch = 0; ch < AnalogChCount; ++ch) {
        const bool enabled = jovFile->GetAnalogChsEnabled(ch);
        putField<std::int32_t>(header, 12 + 4 * std::size_t(ch), enabled ? -1 : 0);
        putField<double>(header, 44 + 8 * std::size_t(ch), jovFile->GetAnalogChsInputRange(ch));
    }
    out.append(header.data(), header.size());

    // A row is written whole or not at all: a row past the end of the data is
    // left out, a row missing only some of its channels fails the export
    // rather than shifting every later value into the wrong column.
    const std::int32_t n = TimeToSampleCount(toTime - fromTime);
    std::vector<std::int16_t> row(static_cast<std::size_t>(fEnabledCount));
    for (std::int32_t i = 0; i < n; ++i) {
        const double t = fromTime + double(i) * fSamplingInterval;
        std::int32_t got = 0;
        for (std::int32_t k = 0; k < fEnabledCount; ++k)
            if (GetSamples(fAnalogChsIndex[std::size_t(k)], t, row[std::size_t(got)]))
                ++got;
        if (got == fEnabledCount)
            out.append(row.data(), row.size() * sizeof(std::int16_t));
        else if (got != 0)
            out.fail(QStringLiteral("Cannot read the analog samples at %1 s").arg(t));
    }
    out.commit();
}

void TAnalogFrameGroup::SaveChannelsToTextFile8(const QString &fname, double fromTime,
                                                double toTime)
{
    ExportFile out(fname);
    ForEachTextRow(fromTime, toTime, [&](const QString &row) {
        // Each row is converted to code page 1252 on its own, so no whole-text copy is held.
        const QByteArray bytes = unicodeToCp1252(row);
        out.append(bytes.constData(), std::size_t(bytes.size()));
        return true;
    });
    out.commit();
}

void TAnalogFrameGroup::SaveChannelsToTextFile16(const QString &fname, double fromTime,
                                                 double toTime)
{
    ExportFile out(fname);
    // QChar is one UTF-16 unit, stored little-endian on this platform.
    ForEachTextRow(fromTime, toTime, [&](const QString &row) {
        // Raw UTF-16 units without a byte order mark.
        out.append(row.utf16(), std::size_t(row.size()) * 2);
        return true;
    });
    out.commit();
}

std::optional<QString> TAnalogFrameGroup::CopyChannelsToClipboard(double fromTime, double toTime)
{
    const std::int64_t n = std::max<std::int64_t>(TimeToSampleCount(toTime - fromTime), 0);
    // Allowing 21 characters per value and 22 for the time and line end, 4 channels over 1000 rows
    // reserve (84 + 22) * 1000 + 1 = 106001 units; anything above ClipboardUnitLimit is refused
    // before any memory is taken.
    const std::int64_t capacity = (std::int64_t(fEnabledCount) * 21 + 22) * n + 1;
    if (capacity > ClipboardUnitLimit)
        return std::nullopt;
    // The estimate only guards memory: a row longer than it is kept all the same.
    try {
        QString text;
        text.reserve(qsizetype(capacity));
        ForEachTextRow(fromTime, toTime, [&](const QString &row) {
            text += row;
            return true;
        });
        return text;
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
}

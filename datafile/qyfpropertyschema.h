#pragma once
// The one description of a QYF data file's property set: every property's
// exact name, stored type and group, the member of TQYFProperties it fills,
// and the reader's default and clamp. TQYFProperties reads and writes by
// walking it group by group; the property texts, file recovery and the
// property handler's tests take their names from it.

#include "datafile/tqyfproperties.h"
#include "platform/storage/propertysetcodec.h"
#include "platform/storage/propertysetstorage.h"

#include <QString>

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <vector>

// The stored type of a property (the variant type the writer gives it).
enum class QYFType : std::uint8_t { I4, I8, R8, Bool, Text };

// The groups, each one read (and, but for the last piece of Misc, one write)
// over its names in table order.
enum class QYFGroup : std::uint8_t {
    General,
    // by scan mode
    TimeLapse,
    Stack,
    FastStack,
    LineScan,
    RegionScan,
    XZ,
    // names that older files use, read in place of the current ones
    TimeLapseSeconds,
    FastStackOlder,
    ScanningSwitches, // one name over every imaging channel
    ScanningChannel,  // per enabled imaging channel
    LUT,              // per enabled imaging channel
    AnalogSwitches,   // one name over every analog channel
    AnalogChannel,    // per enabled analog channel
    AnalogCommon,
    Misc,
    FloatingPoint, // per enabled imaging channel
};

// When WriteProperties writes a property.
enum class QYFWritten : std::uint8_t {
    Always,
    WithPhotostim,
    WithStimulation,
    WithVideo,
    ByFloatingPointFile, // only the floating-point result file writes these
    Never,               // older names, read only
};

// One stored value as the reader takes it: by the type the table gives its
// name, a value of another kind (a text where a number belongs, or the
// reverse) reading as absent.
class QYFValue
{
public:
    explicit QYFValue(const orlix::PropVariant &v) : m_v(v) {}
    bool isInteger() const
    {
        return m_v.vt == orlix::VT_I2 || m_v.vt == orlix::VT_I4 || m_v.vt == orlix::VT_UI4 ||
               m_v.vt == orlix::VT_I8;
    }
    std::int32_t i4() const { return isInteger() ? static_cast<std::int32_t>(m_v.intVal) : 0; }
    bool boolean() const { return (m_v.vt == orlix::VT_BOOL || isInteger()) && m_v.intVal != 0; }
    double r8() const { return m_v.vt == orlix::VT_R8 ? m_v.dblVal : 0.0; }
    bool hasText() const { return m_v.vt == orlix::VT_LPWSTR || m_v.vt == orlix::VT_LPSTR; }
    QString text() const { return hasText() ? QString::fromStdU16String(m_v.strVal) : QString(); }
    // A Double stored as itself or as the 8 bytes of an integer; 1.0 otherwise.
    double doubleBits() const
    {
        if (m_v.vt == orlix::VT_R8)
            return m_v.dblVal;
        if (m_v.vt == orlix::VT_I8)
            return std::bit_cast<double>(m_v.intVal);
        return 1.0;
    }

private:
    const orlix::PropVariant &m_v;
};

// What the writer takes from outside the record.
struct QYFWriteContext
{
    QString userName;
    // "Episode Count" and "Episodes Start Time" as written; a written copy
    // carries no episodes (0 and the empty text) unless these are given.
    std::optional<std::int32_t> episodeCount;
    std::optional<QString> episodesStartTime;
};

// How one property meets the record: the reader's rule and the writer's value.
struct QYFBinding
{
    void (*read)(TQYFProperties &p, const QYFValue &v, int channel);
    orlix::PropVariant (*write)(const TQYFProperties &p, int channel, const QYFWriteContext &c);
};

struct QYFProperty
{
    std::u16string_view name; // "%d" stands for the channel index in decimal
    QYFType type;
    QYFGroup group;
    QYFWritten written;
    QYFBinding binding;
};

// ---- the codecs: a member of the record, its stored type, default and clamp ----
namespace qyfcodec {

using R = TQYFProperties;

template <typename T> constexpr bool isPerChannel = false;
template <typename T, std::size_t N> constexpr bool isPerChannel<std::array<T, N>> = true;

// The member, or the channel's entry of a per-channel member (Record is
// TQYFProperties, const or not).
template <auto M, typename Record> constexpr auto &field(Record &p, int channel)
{
    auto &m = p.*M;
    if constexpr (isPerChannel<std::remove_cvref_t<decltype(m)>>)
        return m[std::size_t(channel)];
    else
        return m;
}
template <auto M> using FieldType = std::remove_cvref_t<decltype(field<M>(std::declval<R &>(), 0))>;

template <auto Clamp, typename T> T clamped(T v)
{
    if constexpr (std::is_null_pointer_v<decltype(Clamp)>)
        return v;
    else
        return Clamp(v);
}

// VT_I4: counts, sizes and colours.
template <auto M, auto Clamp = nullptr> struct Int
{
    static constexpr QYFType type = QYFType::I4;
    static void read(R &p, const QYFValue &v, int c)
    {
        field<M>(p, c) = clamped<Clamp>(static_cast<FieldType<M>>(v.i4()));
    }
    static orlix::PropVariant write(const R &p, int c, const QYFWriteContext &)
    {
        return orlix::PropVariant::i4(static_cast<std::int32_t>(field<M>(p, c)));
    }
};

// VT_I4 holding an enumeration's ordinal; the reader takes the low byte.
template <auto M> struct LowByte
{
    static constexpr QYFType type = QYFType::I4;
    static void read(R &p, const QYFValue &v, int c)
    {
        field<M>(p, c) = static_cast<FieldType<M>>(static_cast<std::uint8_t>(v.i4()));
    }
    static orlix::PropVariant write(const R &p, int c, const QYFWriteContext &)
    {
        return orlix::PropVariant::i4(static_cast<std::int32_t>(field<M>(p, c)));
    }
};

template <auto M, auto Clamp = nullptr> struct Real
{
    static constexpr QYFType type = QYFType::R8;
    static void read(R &p, const QYFValue &v, int c) { field<M>(p, c) = clamped<Clamp>(v.r8()); }
    static orlix::PropVariant write(const R &p, int c, const QYFWriteContext &)
    {
        return orlix::PropVariant::r8(field<M>(p, c));
    }
};

template <auto M> struct Flag
{
    static constexpr QYFType type = QYFType::Bool;
    static void read(R &p, const QYFValue &v, int c) { field<M>(p, c) = v.boolean(); }
    static orlix::PropVariant write(const R &p, int c, const QYFWriteContext &)
    {
        return orlix::PropVariant::boolean(field<M>(p, c));
    }
};

inline orlix::PropVariant textVariant(const QString &s)
{
    return orlix::PropVariant::lpwstr(s.toStdU16String());
}

// VT_LPWSTR; Absent(channel) gives the text of a missing property.
template <auto M, auto Absent = nullptr> struct Text
{
    static constexpr QYFType type = QYFType::Text;
    static void read(R &p, const QYFValue &v, int c)
    {
        if constexpr (std::is_null_pointer_v<decltype(Absent)>)
            field<M>(p, c) = v.text();
        else
            field<M>(p, c) = v.hasText() ? v.text() : Absent(c);
    }
    static orlix::PropVariant write(const R &p, int c, const QYFWriteContext &)
    {
        return textVariant(field<M>(p, c));
    }
};

// VT_LPWSTR that changes the record only when present (and, with
// KeepWhenEmpty, not empty).
template <auto M, bool KeepWhenEmpty = false> struct TextWhenPresent
{
    static constexpr QYFType type = QYFType::Text;
    static void read(R &p, const QYFValue &v, int c)
    {
        if (v.hasText() && !(KeepWhenEmpty && v.text().isEmpty()))
            field<M>(p, c) = v.text();
    }
    static orlix::PropVariant write(const R &p, int c, const QYFWriteContext &)
    {
        return textVariant(field<M>(p, c));
    }
};

// VT_LPWSTR holding the stored text of an enumeration; Absent when missing.
template <auto M, auto FromText, auto ToText, auto Absent> struct TextOf
{
    static constexpr QYFType type = QYFType::Text;
    static void read(R &p, const QYFValue &v, int c)
    {
        field<M>(p, c) = v.hasText() ? FromText(v.text()) : Absent;
    }
    static orlix::PropVariant write(const R &p, int c, const QYFWriteContext &)
    {
        return textVariant(ToText(field<M>(p, c)));
    }
};

// VT_LPWSTR holding an input-range text; the record keeps the range in volts,
// 10 V when missing.
template <auto M> struct InputRange
{
    static constexpr QYFType type = QYFType::Text;
    static void read(R &p, const QYFValue &v, int c)
    {
        field<M>(p, c) = v.hasText() ? FullScaleToVal(StringToInputRange(v.text())) : 10.0;
    }
    static orlix::PropVariant write(const R &p, int c, const QYFWriteContext &)
    {
        return textVariant(InputRangeToString(ValToFullScale(field<M>(p, c))));
    }
};

// VT_I8 holding a Double's bit pattern; a gain of 1.0 or less reads as 1.0.
template <auto M> struct Gain
{
    static constexpr QYFType type = QYFType::I8;
    static void read(R &p, const QYFValue &v, int c)
    {
        const double g = v.doubleBits();
        field<M>(p, c) = g <= 1.0 ? 1.0 : g;
    }
    static orlix::PropVariant write(const R &p, int c, const QYFWriteContext &)
    {
        return orlix::PropVariant::i8(std::bit_cast<std::int64_t>(field<M>(p, c)));
    }
};

// Read as Codec, written as Write gives it rather than from the record.
template <typename Codec, auto Write> struct WrittenAs : Codec
{
    static orlix::PropVariant write(const R &p, int c, const QYFWriteContext &x)
    {
        return Write(p, c, x);
    }
};

// Defaults, clamps and fixed written values (qyfpropertyschema.cpp).
QString absentAnalogName(int channel); // "AO" and the channel index
QString absentUnit(int channel);       // "V"
QString absentAnalogResolution(int channel);
TColor cursorColor(TColor stored);     // 0 reads as 255
double micronsPerPixel(double stored); // outside (0, 1000] reads as 2.0
orlix::PropVariant writeUserName(const R &p, int c, const QYFWriteContext &x);
orlix::PropVariant writeCreationDate(const R &p, int c, const QYFWriteContext &x);
orlix::PropVariant writeEpisodeCount(const R &p, int c, const QYFWriteContext &x);
orlix::PropVariant writeEpisodesStartTime(const R &p, int c, const QYFWriteContext &x);
orlix::PropVariant writeAnalogResolution(const R &p, int c, const QYFWriteContext &x);

template <typename Codec>
constexpr QYFProperty row(std::u16string_view name, QYFGroup group,
                          QYFWritten written = QYFWritten::Always)
{
    return {name, Codec::type, group, written, {&Codec::read, &Codec::write}};
}

} // namespace qyfcodec

// ---- the table, group by group in reading order ----
// clang-format off
inline constexpr auto QYFPropertySchema = [] {
    using namespace qyfcodec;
    using G = QYFGroup;
    using W = QYFWritten;
    return std::array{
        // general
        row<WrittenAs<Text<&R::fAuthor>, writeUserName>>(u"Created by", G::General),
        row<WrittenAs<Text<&R::fCreationDate>, writeCreationDate>>(u"Created on", G::General),
        row<TextOf<&R::fFrameResolution, StringToResolution, ResolutionToString, RESOLUTION_16_BITS>>(u"Frame bit depth", G::General),
        row<TextOf<&R::fScanMode, StringToScanMode, ScanModeToString, SM_XY_MOVIE>>(u"Scan Mode", G::General),
        row<LowByte<&R::fImagingTriggerMode>>(u"Imaging Trigger", G::General),
        row<Int<&R::fFrameWidth>>(u"Frame Width", G::General),
        row<Int<&R::fFrameHeight>>(u"Frame Height", G::General),
        row<Int<&R::fFrameXOffset>>(u"X Frame Offset", G::General),
        row<Int<&R::fFrameYOffset>>(u"Y Frame Offset", G::General),
        row<Real<&R::fMagnification>>(u"Magnification", G::General),
        row<Int<&R::fRotationAngle>>(u"Rotation", G::General),
        row<Int<&R::fPixelClock>>(u"Pixel Clock", G::General),
        row<Flag<&R::fSymmetricYScan>>(u"Symmmetric Y Scan", G::General),
        row<Real<&R::fFrameDuration>>(u"Frame Duration (s)", G::General),
        row<WrittenAs<Int<&R::fEpisodeCount>, writeEpisodeCount>>(u"Episode Count", G::General),
        row<WrittenAs<Text<&R::fEpisodesStartTime>, writeEpisodesStartTime>>(u"Episodes Start Time", G::General),
        // time-lapse
        row<Real<&R::fFrameInterval>>(u"Frame Interval (ms)", G::TimeLapse),
        // image stack
        row<Int<&R::fStackSectionCount>>(u"Section Count", G::Stack),
        row<Real<&R::fStackZInterval>>(u"z- Interval", G::Stack),
        row<Int<&R::fStackAvgCount>>(u"Averaging Count", G::Stack),
        row<Int<&R::fStackInitialIntensity>>(u"Initial Intensity", G::Stack),
        row<Int<&R::fStackFinalIntensity>>(u"Final Intensity", G::Stack),
        row<Real<&R::fStackFromZPosition>>(u"From Z- position", G::Stack),
        row<TextOf<&R::fStackIntensityControl, StringToIntensityControl, IntensityControlToString, IC_NO_CONTROL>>(u"Intensity Control", G::Stack),
        row<Int<&R::fStackRepeatCount>>(u"Stack Repeat Count", G::Stack),
        row<Int<&R::fStackInterval>>(u"Stack Interval", G::Stack),
        row<Flag<&R::fStackIntervalEnabled>>(u"Stack Interval Enable", G::Stack),
        // fast stack
        row<Int<&R::fFastStackSectionCount>>(u"Fast Stack Section Count", G::FastStack),
        row<Real<&R::fFastStackZInterval>>(u"Fast Stack z- Interval", G::FastStack),
        row<Int<&R::fFastStackRepeatCount>>(u"Fast Stack Repeat Count", G::FastStack),
        row<Int<&R::fFastStackInitialIntensity>>(u"Fast Stack Initial Intensity", G::FastStack),
        row<Int<&R::fFastStackFinalIntensity>>(u"Fast Stack Final Intensity", G::FastStack),
        row<Real<&R::fFastStackFromZposition>>(u"Fast Stack From Z- position", G::FastStack),
        row<TextOf<&R::fFastStackIntensityControl, StringToIntensityControl, IntensityControlToString, IC_NO_CONTROL>>(u"Fast Stack Intensity Control", G::FastStack),
        // line scan: first point x, y; second point x, y
        row<Int<&R::fLineScanFirstPtX>>(u"Line scan X1", G::LineScan),
        row<Int<&R::fLineScanFirstPtY>>(u"Line scan Y1", G::LineScan),
        row<Int<&R::fLineScanSecondPtX>>(u"Line scan X2", G::LineScan),
        row<Int<&R::fLineScanSecondPtY>>(u"Line scan Y2", G::LineScan),
        // region scan
        row<Int<&R::fImagingRegionPtsCount>>(u"Points in Region", G::RegionScan),
        // XZ: the intensity control is stored as its ordinal, not its text
        row<Int<&R::fXZSpan>>(u"XZ Span", G::XZ),
        row<LowByte<&R::fXZIntensityControl>>(u"XZ Intensity Control", G::XZ),
        row<Int<&R::fXZInitialIntensity>>(u"XZ Initial Intensity", G::XZ),
        row<Int<&R::fXZFinalIntensity>>(u"XZ Final Intensity", G::XZ),
        // older time-lapse files: the interval in seconds, kept as stored
        row<Real<&R::fFrameInterval>>(u"Frame Interval (s)", G::TimeLapseSeconds, W::Never),
        // older fast-stack files: the last four without the "Fast Stack " prefix
        row<Int<&R::fFastStackSectionCount>>(u"Fast Stack Section Count", G::FastStackOlder, W::Never),
        row<Real<&R::fFastStackZInterval>>(u"Fast Stack z- Interval", G::FastStackOlder, W::Never),
        row<Int<&R::fFastStackRepeatCount>>(u"Fast Stack Repeat Count", G::FastStackOlder, W::Never),
        row<Int<&R::fFastStackInitialIntensity>>(u"Initial Intensity", G::FastStackOlder, W::Never),
        row<Int<&R::fFastStackFinalIntensity>>(u"Final Intensity", G::FastStackOlder, W::Never),
        row<Real<&R::fFastStackFromZposition>>(u"From Z- position", G::FastStackOlder, W::Never),
        row<TextOf<&R::fFastStackIntensityControl, StringToIntensityControl, IntensityControlToString, IC_NO_CONTROL>>(u"Intensity Control", G::FastStackOlder, W::Never),
        // imaging-channel switches
        row<Flag<&R::fScanningChsEnabled>>(u"Scanning Ch %d Enabled", G::ScanningSwitches),
        // imaging channel
        row<Text<&R::fScanningChsName>>(u"Scanning Ch %d Name", G::ScanningChannel),
        row<InputRange<&R::fScanningChsInputRange>>(u"Scanning Ch %d Input Range", G::ScanningChannel),
        row<Gain<&R::fIntegratorGains>>(u"Integrator %d gain", G::ScanningChannel),
        row<Int<&R::fBlackLevels>>(u"Ch %d black level", G::ScanningChannel),
        // look-up table
        row<TextOf<&R::fLUTColorSchemes, StringToColorScheme, ColorSchemeToString, CS_GRAYSCALE>>(u"Scanning Ch %d LUT type", G::LUT),
        row<Int<&R::fLUTBaseColors>>(u"Scanning Ch %d Base Color", G::LUT),
        row<Int<&R::fLUTMinPixelValues>>(u"Scanning Ch %d Minimal Pixel Value", G::LUT),
        row<Int<&R::fLUTMinPixelColors>>(u"Scanning Ch %d Minimal Pixel Color", G::LUT),
        row<Int<&R::fLUTMaxPixelValues>>(u"Scanning Ch %d Maximal Pixel Value", G::LUT),
        row<Int<&R::fLUTMaxPixelColors>>(u"Scanning Ch %d Maximal Pixel Color", G::LUT),
        row<Real<&R::fLUTGammas>>(u"Scanning Ch %d Gamma Index", G::LUT),
        row<Int<&R::fLUTCursorColors, cursorColor>>(u"Scanning Ch %d Cursors Color", G::LUT),
        // analog-channel switches
        row<Flag<&R::fAnalogChsEnabled>>(u"Analog Ch %d Enabled", G::AnalogSwitches),
        // analog channel
        row<Text<&R::fAnalogChsName, absentAnalogName>>(u"Analog Ch %d Name", G::AnalogChannel),
        row<InputRange<&R::fAnalogChsInputRange>>(u"Analog Ch %d Input Range", G::AnalogChannel),
        row<Text<&R::fAnalogChsUnit, absentUnit>>(u"Analog Ch %d Unit", G::AnalogChannel),
        row<TextOf<&R::fAnalogChsPrefix, StringToPrefix, PrefixToString, tpUNITY>>(u"Analog Ch %d Prefix", G::AnalogChannel),
        row<Real<&R::fAnalogChsConvFactor>>(u"Analog Ch %d Conversion factor", G::AnalogChannel),
        row<Real<&R::fAnalogChsOffset>>(u"Analog Ch %d Offset", G::AnalogChannel),
        row<Int<&R::fAnalogChsColor>>(u"Analog Ch %d Color", G::AnalogChannel),
        // analog common; the writer always writes 16-bit samples
        row<WrittenAs<Text<&R::fAnalogResolution, absentAnalogResolution>, writeAnalogResolution>>(u"Analog resolution", G::AnalogCommon),
        row<Real<&R::fAnalogChFrequency>>(u"Analog Acquisition Frequency (Hz)", G::AnalogCommon),
        row<Real<&R::fAnalogTimeBase>>(u"Timebase", G::AnalogCommon),
        // miscellaneous: read in one piece, written in four
        row<Flag<&R::fPhotostimEnabled>>(u"Photostimulation Enabled", G::Misc, W::WithPhotostim),
        row<Int<&R::fPhotostimagingSweepDuration>>(u"Photostim sweep duration", G::Misc, W::WithPhotostim),
        row<Int<&R::fPhotostimagingFrameDelay>>(u"Photostim frame delay", G::Misc, W::WithPhotostim),
        row<Flag<&R::fAnalogDigitalStimEnabled>>(u"Analog/Digital Stimulation Enabled", G::Misc, W::WithStimulation),
        row<Text<&R::fAnalogDigitalStimFileName>>(u"Analog/Digital Stimulation File Name", G::Misc, W::WithStimulation),
        row<Text<&R::fStimulation>>(u"Stimulation", G::Misc, W::WithStimulation),
        row<Flag<&R::fStreamingVideoEnabled>>(u"Video Enabled", G::Misc, W::WithVideo),
        row<Int<&R::fStreamingVideoWidth>>(u"Video Width", G::Misc, W::WithVideo),
        row<Int<&R::fStreamingVideoHeight>>(u"Video Height", G::Misc, W::WithVideo),
        row<Int<&R::fStreamingVideoMode>>(u"Video Mode", G::Misc, W::WithVideo),
        row<Int<&R::fStreamingVideoFrameCount>>(u"Video Image Count", G::Misc, W::WithVideo),
        row<Real<&R::fStreamingVideoRate>>(u"Video Rate", G::Misc, W::WithVideo),
        row<Int<&R::fFrameCount>>(u"Frame Count", G::Misc),
        row<Int<&R::fLaserWavelength>>(u"Laser Wavelength (nm)", G::Misc),
        row<Int<&R::fLaserIntensity>>(u"Laser Intensity", G::Misc),
        row<Real<&R::fx>>(u"X Position", G::Misc),
        row<Real<&R::fy>>(u"Y Position", G::Misc),
        row<Real<&R::fz>>(u"Z Position", G::Misc),
        row<TextWhenPresent<&R::fObjectiveName>>(u"Objective", G::Misc),
        row<Real<&R::fMicronsPerPixel, micronsPerPixel>>(u"Microns per Pixel", G::Misc),
        row<Real<&R::fObjectiveAxialResolution>>(u"Axial Resolution", G::Misc),
        row<TextWhenPresent<&R::fComments, true>>(u"Comments", G::Misc),
        // floating-point result
        row<Flag<&R::fIsFPFile>>(u"IsFPFile", G::FloatingPoint, W::ByFloatingPointFile),
        row<Real<&R::maxFPValues>>(u"MaxFPValues[%d]", G::FloatingPoint, W::ByFloatingPointFile),
        row<Real<&R::minFPValues>>(u"MinFPValues[%d]", G::FloatingPoint, W::ByFloatingPointFile),
    };
}();
// clang-format on

// One group read: all its names in one ReadMultiple call. Switch groups span
// every channel with their one name; per-channel groups take channel's names.
class QYFGroupRead
{
public:
    explicit QYFGroupRead(QYFGroup group, int channel = 0);
    // A failing read leaves every value absent.
    HRESULT read(orlix::PropertyStorage &storage);
    QYFValue value(std::size_t i) const { return QYFValue(m_values[i]); }
    // Every value into the record by its property's rule; a group that was
    // not read, or failed, gives each rule's default.
    void apply(TQYFProperties &record) const;

private:
    void add(const QYFProperty &p, int channel);
    std::vector<orlix::PropSpec> m_specs;
    std::vector<const QYFProperty *> m_rows;
    std::vector<int> m_rowChannels;
    std::vector<orlix::PropVariant> m_values;
};

// The properties of a group, in table order.
constexpr std::span<const QYFProperty> QYFGroupProperties(QYFGroup group)
{
    std::size_t first = 0;
    while (first < QYFPropertySchema.size() && QYFPropertySchema[first].group != group)
        ++first;
    std::size_t end = first;
    while (end < QYFPropertySchema.size() && QYFPropertySchema[end].group == group)
        ++end;
    return std::span(QYFPropertySchema).subspan(first, end - first);
}

// The G2 group that a scan mode reads and writes; none for the other modes.
constexpr std::optional<QYFGroup> QYFScanModeGroup(TScanMode mode)
{
    switch (mode) {
    case SM_TIMELAPSE:
        return QYFGroup::TimeLapse;
    case SM_STACK:
        return QYFGroup::Stack;
    case SM_FASTSTACK:
        return QYFGroup::FastStack;
    case SM_LINESCAN:
        return QYFGroup::LineScan;
    case SM_REGIONSCAN:
        return QYFGroup::RegionScan;
    case SM_XZ_MOVIE:
        return QYFGroup::XZ;
    default:
        return std::nullopt;
    }
}

// The number of channels a switch group spans (its one name once per channel);
// 0 for the other groups.
constexpr int QYFSwitchCount(QYFGroup group)
{
    return group == QYFGroup::ScanningSwitches ? ScanningChCount
           : group == QYFGroup::AnalogSwitches ? AnalogChCount
                                               : 0;
}

// Whether name is the property's name, "%d" matching a channel index of one
// or more decimal digits.
constexpr bool QYFNameMatches(std::u16string_view pattern, std::u16string_view name)
{
    const std::size_t at = pattern.find(u"%d");
    if (at == std::u16string_view::npos)
        return pattern == name;
    const std::u16string_view head = pattern.substr(0, at);
    const std::u16string_view tail = pattern.substr(at + 2);
    if (name.size() <= head.size() + tail.size() || name.substr(0, head.size()) != head ||
        name.substr(name.size() - tail.size()) != tail)
        return false;
    for (char16_t ch : name.substr(head.size(), name.size() - head.size() - tail.size()))
        if (ch < u'0' || ch > u'9')
            return false;
    return true;
}

// The first property whose name (or name pattern) is name, compared exactly;
// nullptr when the set has none.
constexpr const QYFProperty *FindQYFProperty(std::u16string_view name)
{
    for (const QYFProperty &p : QYFPropertySchema)
        if (QYFNameMatches(p.name, name))
            return &p;
    return nullptr;
}

// A property name checked against the table while compiling: a name the set
// does not have stops the build. Channel names are given as their "%d" pattern.
consteval std::u16string_view QYFName(std::u16string_view name)
{
    for (const QYFProperty &p : QYFPropertySchema)
        if (p.name == name)
            return name;
    throw std::logic_error("not a property of the QYF property set");
}

// The name of a property for a channel: "%d" replaced by the index.
QString QYFPropertyName(std::u16string_view pattern, int channel);

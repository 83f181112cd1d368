// The header texts of the control's reader: its own list of names and formats
// (booleans as -1 and 0), falling back to the raw property of the file.

#include "activex/tjovfile.h"

#include "common/floatformat.h"
#include "common/numeric.h"
#include "datafile/qyfpropertyschema.h"
#include "platform/storage/propertysetstorage.h"

#include <QLocale>

#include <functional>
#include <optional>

namespace qelx {

namespace {

// The answer given when there is no property storage, when the read of the property fails, and
// when its variant type is none of the four handled; a caller cannot tell these cases apart.
const QString kNoMatch = QStringLiteral("No match");

// printf's "%<width>.<decimals>f" with the user's decimal separator.
QString fixed(double v, int width, int decimals)
{
    // The width is a minimum, not a limit: fixed(1.5, 3, 2) gives "1.50" (four characters), while
    // fixed(1.5, 6, 2) pads on the left to "  1.50".
    QString s = QString::asprintf("%*.*f", width, decimals, v);
    const QString point = QLocale().decimalPoint();
    // A fixed-point number holds at most one '.', so replacing every '.' only swaps the separator;
    // with a '.' locale the text is left unchanged.
    if (point != QLatin1String("."))
        s.replace(QLatin1Char('.'), point);
    return s;
}

QString boolText(bool b)
{
    // True is written as "-1" and false as "0", the values a VARIANT_BOOL holds, for every boolean
    // header value.
    return b ? QStringLiteral("-1") : QStringLiteral("0");
}

QString whole(double v)
{
    // The value is rounded first and printed with no decimals, so no separator appears; the
    // intensity rows use this before adding '%'.
    return QString::number(Round(v));
}

QString micro(double v, int width, int decimals)
{
    // For example micro(2.5, 5, 3) gives "2.500 µm", since "2.500" already fills the width of 5.
    return fixed(v, width, decimals) + QStringLiteral(" µm");
}

QString triggerText(TImagingTriggerMode mode)
{
    // Each of the six modes has its own text; any other value falls through to the empty text
    // below.
    switch (mode) {
    case ITM_USER:
        return QStringLiteral("User");
    case ITM_TTL:
        return QStringLiteral("TTL Edge");
    case ITM_TTL_LEVEL:
        return QStringLiteral("TTL Level");
    case ITM_STIMULATOR:
        return QStringLiteral("Stimulator");
    case ITM_TTL_EDGE_RETRIG:
        return QStringLiteral("TTL Edge Retriggerable");
    case ITM_TTL_LEVEL_RETRIG:
        return QStringLiteral("TTL Level Retriggerable");
    }
    // Reached for any mode value outside the six cases above.
    return {};
}

bool same(const QString &a, std::u16string_view b)
{
    // The view is built from the pointer and the length, so no terminator is needed; "frame count"
    // matches "Frame Count".
    return a.compare(QStringView(b.data(), qsizetype(b.size())), Qt::CaseInsensitive) == 0;
}

// The channel c of a name whose pattern has "%d" for the channel, for c below count.
std::optional<int> channelOf(const QString &name, std::u16string_view pattern, int count)
{
    // Builds the name for each channel from 0 up to count - 1 and returns the first loop index
    // whose name matches, ignoring case; a name for channel count or above is never found.
    for (int c = 0; c < count; ++c)
        if (name.compare(QYFPropertyName(pattern, c), Qt::CaseInsensitive) == 0)
            return c;
    // No channel in range matched, so the caller tries its next pattern.
    return std::nullopt;
}

} // namespace

// Returns the start-time entry of the episode counted from 0, or empty for a file that is not
// episodic, for an index outside 0 to EpisodeCount - 1, or when the text has too few commas.
QString TJovFile::GetEpisodeStartTime(int episodeIndex) const
{
    if (!fProps.fbIsEpisodic || episodeIndex < 0 || episodeIndex >= fProps.fEpisodeCount)
        return {};
    // Entries are separated by commas; the last one takes the rest of the text.
    const QString &text = fProps.fEpisodesStartTime;
    qsizetype start = 0;
    // Skips episodeIndex commas. For "a,b,c" and index 2, start moves from 0 to 2 and then to 4.
    for (int i = 0; i < episodeIndex; ++i) {
        const qsizetype comma = text.indexOf(QLatin1Char(','), start);
        if (comma < 0)
            return {};
        start = comma + 1;
    }
    // The last episode takes everything after its comma, so for "a,b,c" with EpisodeCount 3 and
    // index 2 the answer is "c".
    if (episodeIndex == fProps.fEpisodeCount - 1)
        return text.mid(start);
    // For "a,b,c" and index 1, start is 2 and the next comma is at 3, which gives mid(2, 1) = "b".
    const qsizetype end = text.indexOf(QLatin1Char(','), start);
    if (end < 0)
        return episodeIndex == 0 ? text : QString();
    return text.mid(start, end - start);
}

// Reads one property by name from the file's property set and formats it by its variant type; "No
// match" when no file is open, when the read fails or when the type is not one of the four
// handled.
QString TJovFile::GetPropertyValue(const QString &propName)
{
    if (!propertyStorage)
        return kNoMatch;
    // One spec and one variant, passed as spans of length one.
    const orlix::PropSpec spec = orlix::PropSpec::byName(propName.toStdU16String());
    orlix::PropVariant value;
    if (FAILED(propertyStorage->ReadMultiple({&spec, 1}, {&value, 1})))
        return kNoMatch;
    switch (value.vt) {
    case orlix::VT_I4:
        return QString::number(value.intVal);
    case orlix::VT_R8:
        return formatGeneral(value.dblVal);
    case orlix::VT_BOOL:
        // Any non-zero value counts as true and comes out as "-1".
        return boolText(value.intVal != 0);
    case orlix::VT_LPWSTR:
        return QString::fromStdU16String(value.strVal);
    default:
        return kNoMatch;
    }
}

// Looks the name up in order: the fixed rows, then the scan-mode rows (stack or fast stack only),
// then the per-channel patterns, then the raw property. The first match wins, and the case of the
// name does not matter.
QString TJovFile::PropertyNameToValue(const QString &propName)
{
    const TQYFProperties &p = fProps;
    const QString &n = propName;
    // Names of the property set go through QYFName, so that each is checked
    // against the set while compiling; the others are the control's own.
    using Row = std::pair<std::u16string_view, std::function<QString()>>;
    // Worked out once. These flags decide whether the mode rows are searched at all, and inside
    // those rows they choose between the stack and fast-stack fields.
    const bool stack = p.fScanMode == SM_STACK;
    const bool fastStack = p.fScanMode == SM_FASTSTACK;
    // The lambdas capture by reference and only the one for the matching name runs, so each call
    // formats a single value; values such as the frame count, analog sample count and video frames
    // come from the reader rather than from the header.
    const Row rows[] = {
        {QYFName(u"Created by"), [&] { return p.fAuthor; }},
        {QYFName(u"Created on"), [&] { return p.fCreationDate; }},
        {QYFName(u"Comments"), [&] { return p.fComments; }},
        {QYFName(u"Imaging Trigger"), [&] { return triggerText(p.fImagingTriggerMode); }},
        {QYFName(u"Frame Count"), [&] { return QString::number(fFrameCount); }},
        {QYFName(u"X Frame Offset"), [&] { return QString::number(p.fFrameXOffset); }},
        {QYFName(u"Y Frame Offset"), [&] { return QString::number(p.fFrameYOffset); }},
        {QYFName(u"Frame Width"), [&] { return QString::number(p.fFrameWidth); }},
        {QYFName(u"Frame Height"), [&] { return QString::number(p.fFrameHeight); }},
        {QYFName(u"Episode Count"), [&] { return QString::number(p.fEpisodeCount); }},
        {QYFName(u"Scan Mode"), [&] { return ScanModeToString(p.fScanMode); }},
        {QYFName(u"Magnification"),
         [&] { return fixed(p.fMagnification, 3, 2) + QLatin1Char('x'); }},
        {QYFName(u"Rotation"),
         [&] { return QString::number(p.fRotationAngle) + QStringLiteral("°"); }},
        {QYFName(u"Pixel Clock"),
         [&] {
             // Two negative codes map to fixed texts. Any other value is divided by 20 and shown
             // in µs with no space before the unit: 30 gives "1.500µs".
             if (p.fPixelClock == -1)
                 return QStringLiteral("80 ns");
             if (p.fPixelClock == -2)
                 return QStringLiteral("160 ns");
             return fixed(p.fPixelClock / 20.0, 3, 3) + QStringLiteral("µs");
         }},
        {QYFName(u"Frame Duration (s)"),
         [&] { return fixed(p.fFrameDuration, 3, 9) + QStringLiteral(" s"); }},
        {u"Episode Start Time", [&] { return GetEpisodeStartTime(fCurrentEpisodeIndex); }},
        {QYFName(u"Frame Interval (ms)"),
         [&] { return fixed(p.fFrameInterval, 3, 3) + QStringLiteral(" ms"); }},
        {QYFName(u"Frame Interval (s)"),
         [&] { return fixed(p.fFrameInterval, 3, 3) + QStringLiteral(" s"); }},
        {QYFName(u"Symmmetric Y Scan"), [&] { return boolText(p.fSymmetricYScan); }},
        {QYFName(u"Photostimulation Enabled"), [&] { return boolText(false); }},
        {QYFName(u"Objective"), [&] { return p.fObjectiveName; }},
        {QYFName(u"Microns per Pixel"), [&] { return micro(p.fMicronsPerPixel, 5, 3); }},
        {QYFName(u"Axial Resolution"), [&] { return micro(p.fObjectiveAxialResolution, 5, 3); }},
        {QYFName(u"X Position"), [&] { return micro(p.fx, 5, 3); }},
        {QYFName(u"Y Position"), [&] { return micro(p.fy, 5, 3); }},
        {QYFName(u"Z Position"), [&] { return micro(p.fz, 5, 3); }},
        {QYFName(u"Line scan X1"), [&] { return QString::number(p.fLineScanFirstPtX); }},
        {QYFName(u"Line scan Y1"), [&] { return QString::number(p.fLineScanFirstPtY); }},
        {QYFName(u"Line scan X2"), [&] { return QString::number(p.fLineScanSecondPtX); }},
        {QYFName(u"Line scan Y2"), [&] { return QString::number(p.fLineScanSecondPtY); }},
        {QYFName(u"Analog Acquisition Frequency (Hz)"),
         [&] { return fixed(p.fAnalogChFrequency, 6, 2) + QStringLiteral(" Hz"); }},
        {QYFName(u"Section Count"), [&] { return QString::number(p.fStackSectionCount); }},
        {QYFName(u"Averaging Count"), [&] { return QString::number(p.fStackAvgCount); }},
        {QYFName(u"z- Interval"), [&] { return micro(p.fStackZInterval, 3, 2); }},
        {QYFName(u"Fast Stack Section Count"),
         [&] { return QString::number(p.fFastStackSectionCount); }},
        {QYFName(u"Fast Stack Repeat Count"),
         [&] { return QString::number(p.fFastStackRepeatCount); }},
        {QYFName(u"Fast Stack z- Interval"), [&] { return micro(p.fFastStackZInterval, 3, 2); }},
        {QYFName(u"Fast Stack From Z- position"),
         [&] { return micro(p.fFastStackFromZposition, 3, 2); }},
        {QYFName(u"Fast Stack Initial Intensity"),
         [&] { return whole(p.fFastStackInitialIntensity) + QLatin1Char('%'); }},
        {QYFName(u"Fast Stack Final Intensity"),
         [&] { return whole(p.fFastStackFinalIntensity) + QLatin1Char('%'); }},
        {QYFName(u"Fast Stack Intensity Control"),
         [&] { return IntensityControlToString(p.fFastStackIntensityControl); }},
        {u"Analog Sample Count", [&] { return QString::number(AnalogSampleCount()); }},
        {u"Analog Acquisition Enabled", [&] { return boolText(bAnalogAcqEnabled); }},
        {QYFName(u"Video Enabled"), [&] { return boolText(fStreamingVideoEnabled); }},
        {QYFName(u"Video Width"), [&] { return QString::number(p.fStreamingVideoWidth); }},
        {QYFName(u"Video Height"), [&] { return QString::number(p.fStreamingVideoHeight); }},
        {QYFName(u"Video Mode"), [&] { return QString::number(p.fStreamingVideoMode); }},
        {QYFName(u"Video Image Count"), [&] { return QString::number(fStreamingVideoFrameCount); }},
        {QYFName(u"Video Rate"), [&] { return formatGeneral(p.fStreamingVideoRate); }},
        {QYFName(u"XZ Span"), [&] { return QString::number(p.fXZSpan) + QStringLiteral(" µm"); }},
        {QYFName(u"XZ Intensity Control"),
         [&] { return IntensityControlToString(p.fXZIntensityControl); }},
        {QYFName(u"XZ Initial Intensity"),
         [&] { return QString::number(p.fXZInitialIntensity) + QLatin1Char('%'); }},
        {QYFName(u"XZ Final Intensity"),
         [&] { return QString::number(p.fXZFinalIntensity) + QLatin1Char('%'); }},
        {QYFName(u"Laser Intensity"),
         [&] { return QString::number(p.fLaserIntensity) + QLatin1Char('%'); }},
        {QYFName(u"Laser Wavelength (nm)"), [&] { return QString::number(p.fLaserWavelength); }},
    };
    // The rows are searched in table order.
    for (const Row &row : rows)
        if (same(n, row.first))
            return row.second();

    // The stack names answer the stack's or the fast stack's values by scan mode.
    if (stack || fastStack) {
        // Generic names such as "Initial Intensity" answer the stack fields in SM_STACK and the
        // fast-stack fields in SM_FASTSTACK. In any other scan mode these names are not matched
        // here and go on to the channel patterns and then to the raw property.
        const Row modeRows[] = {
            {QYFName(u"Initial Intensity"),
             [&] {
                 // The chosen intensity is rounded and shown as a percentage.
                 return whole(stack ? p.fStackInitialIntensity : p.fFastStackInitialIntensity) +
                        QLatin1Char('%');
             }},
            {QYFName(u"Final Intensity"),
             [&] {
                 return whole(stack ? p.fStackFinalIntensity : p.fFastStackFinalIntensity) +
                        QLatin1Char('%');
             }},
            {QYFName(u"From Z- position"),
             [&] {
                 // Shown with at least three characters and two decimals, then " µm".
                 return micro(stack ? p.fStackFromZPosition : p.fFastStackFromZposition, 3, 2);
             }},
            {QYFName(u"Intensity Control"),
             [&] {
                 return IntensityControlToString(stack ? p.fStackIntensityControl
                                                       : p.fFastStackIntensityControl);
             }},
        };
        // Checked only after the fixed rows, so a fixed row of the same name would win.
        for (const Row &row : modeRows)
            if (same(n, row.first))
                return row.second();
    }

    // Scanning patterns run over ScanningChCount channels and analog ones over AnalogChCount; the
    // channel found indexes the per-channel header arrays from 0.
    if (auto c = channelOf(n, QYFName(u"Scanning Ch %d Name"), ScanningChCount))
        return p.fScanningChsName[*c];
    if (auto c = channelOf(n, QYFName(u"Scanning Ch %d Input Range"), ScanningChCount))
        return ScanningInputRangeToStr(p.fScanningChsInputRange[*c]);
    if (auto c = channelOf(n, QYFName(u"Analog Ch %d Name"), AnalogChCount))
        return p.fAnalogChsName[*c];
    if (auto c = channelOf(n, QYFName(u"Analog Ch %d Enabled"), AnalogChCount))
        return boolText(p.fAnalogChsEnabled[*c]);
    if (auto c = channelOf(n, QYFName(u"Analog Ch %d Input Range"), AnalogChCount))
        return QStringLiteral("±") + fixed(p.fAnalogChsInputRange[*c], 3, 2) + QStringLiteral(" V");
    if (auto c = channelOf(n, QYFName(u"Analog Ch %d Unit"), AnalogChCount))
        return p.fAnalogChsUnit[*c];
    if (auto c = channelOf(n, QYFName(u"Analog Ch %d Prefix"), AnalogChCount))
        return PrefixToString(p.fAnalogChsPrefix[*c]);
    if (auto c = channelOf(n, QYFName(u"Analog Ch %d Offset"), AnalogChCount))
        return formatGeneral(p.fAnalogChsOffset[*c]);
    if (auto c = channelOf(n, QYFName(u"Analog Ch %d Conversion factor"), AnalogChCount))
        return formatGeneral(p.fAnalogChsConvFactor[*c]);
    // A name recognised nowhere above is read as a raw property of the file, which answers "No
    // match" when the file has no such property.
    return GetPropertyValue(propName);
}

} // namespace qelx

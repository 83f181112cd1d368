#include "datafile/tqyfproperties.h"

#include "datafile/qyfcontainer.h"
#include "platform/storage/propertysetstorage.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <bit>
#include <limits>
#include <vector>

using orlix::PropertyStorage;
using orlix::PropSpec;
using orlix::PropVariant;

namespace {

QString chName(const char *pattern, int channel)
{
    return QString::fromLatin1(pattern).arg(channel);
}

// One group read: all names in one ReadMultiple call. Every value is taken by
// the type its name has in the format; a value stored under a type of another
// kind (a text where a number belongs, or the reverse) reads as absent.
class GroupRead
{
public:
    GroupRead(std::initializer_list<QString> names)
    {
        for (const QString &n : names)
            m_specs.push_back(PropSpec::byName(n.toStdU16String()));
    }
    HRESULT read(PropertyStorage &storage)
    {
        m_values.assign(m_specs.size(), PropVariant{});
        HRESULT hr = storage.ReadMultiple(m_specs, m_values);
        if (FAILED(hr))
            m_values.assign(m_specs.size(), PropVariant{});
        return hr;
    }

    bool isInteger(int i) const
    {
        const auto vt = m_values[i].vt;
        return vt == orlix::VT_I2 || vt == orlix::VT_I4 || vt == orlix::VT_UI4 ||
               vt == orlix::VT_I8;
    }
    std::int32_t i4(int i) const
    {
        return isInteger(i) ? static_cast<std::int32_t>(m_values[i].intVal) : 0;
    }
    // The low byte of a stored integer: the ordinal of an enumeration.
    std::uint8_t lowByte(int i) const { return static_cast<std::uint8_t>(i4(i)); }
    bool boolean(int i) const
    {
        return (m_values[i].vt == orlix::VT_BOOL || isInteger(i)) && m_values[i].intVal != 0;
    }
    double r8(int i) const { return m_values[i].vt == orlix::VT_R8 ? m_values[i].dblVal : 0.0; }
    bool hasText(int i) const
    {
        return m_values[i].vt == orlix::VT_LPWSTR || m_values[i].vt == orlix::VT_LPSTR;
    }
    QString text(int i, const QString &absent = {}) const
    {
        return hasText(i) ? QString::fromStdU16String(m_values[i].strVal) : absent;
    }
    // A Double stored as itself or as the 8 bytes of an integer; 1.0 otherwise.
    double gain(int i) const
    {
        if (m_values[i].vt == orlix::VT_R8)
            return m_values[i].dblVal;
        if (m_values[i].vt == orlix::VT_I8)
            return std::bit_cast<double>(m_values[i].intVal);
        return 1.0;
    }

private:
    std::vector<PropSpec> m_specs;
    std::vector<PropVariant> m_values;
};

// One group write: all values in one WriteMultiple call, new names from id 2.
class GroupWrite
{
public:
    GroupWrite &i4(const QString &name, std::int32_t v) { return add(name, PropVariant::i4(v)); }
    GroupWrite &i8(const QString &name, std::int64_t v) { return add(name, PropVariant::i8(v)); }
    GroupWrite &r8(const QString &name, double v) { return add(name, PropVariant::r8(v)); }
    GroupWrite &boolean(const QString &name, bool v) { return add(name, PropVariant::boolean(v)); }
    GroupWrite &text(const QString &name, const QString &v)
    {
        return add(name, PropVariant::lpwstr(v.toStdU16String()));
    }
    HRESULT write(PropertyStorage &storage) const
    {
        return storage.WriteMultiple(m_specs, m_values, orlix::PID_FIRST_USABLE);
    }

private:
    GroupWrite &add(const QString &name, PropVariant v)
    {
        m_specs.push_back(PropSpec::byName(name.toStdU16String()));
        m_values.push_back(std::move(v));
        return *this;
    }
    std::vector<PropSpec> m_specs;
    std::vector<PropVariant> m_values;
};

std::int32_t frameSizeOf(const TQYFProperties &p)
{
    return QYFFrameSize(p.fScanMode, p.fFrameWidth, p.fFrameHeight, p.fImagingRegionPtsCount);
}

TColor colorOf(std::int32_t stored)
{
    return static_cast<TColor>(stored);
}
std::int32_t storedColor(TColor c)
{
    return static_cast<std::int32_t>(c);
}

} // namespace

QString CreationDateText(const QDateTime &moment, const QLocale &locale)
{
    // The stored text has no zone: the long time format without its time-zone
    // fields ("t" outside quoted text).
    QString format;
    bool quoted = false;
    for (const QChar c : locale.timeFormat(QLocale::LongFormat)) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (quoted || c != QLatin1Char('t'))
            format += c;
    }
    return locale.toString(moment.date(), QLocale::LongFormat) + QLatin1Char(' ') +
           locale.toString(moment.time(), format.trimmed());
}

QString CreationDateNow()
{
    return CreationDateText(QDateTime::currentDateTime(), QLocale::system());
}

int TQYFProperties::ScanningChsCount() const
{
    return int(std::count(fScanningChsEnabled.begin(), fScanningChsEnabled.end(), true));
}

int TQYFProperties::AnalogChsCount() const
{
    return int(std::count(fAnalogChsEnabled.begin(), fAnalogChsEnabled.end(), true));
}

HRESULT TQYFProperties::ReadProperties(PropertyStorage &storage, TQYFReadRules rules)
{
    const bool document = rules == TQYFReadRules::Document;
    HRESULT hr;
    // 1. G1
    GroupRead g1{
        "Created by",        "Created on",         "Frame bit depth", "Scan Mode",
        "Imaging Trigger",   "Frame Width",        "Frame Height",    "X Frame Offset",
        "Y Frame Offset",    "Magnification",      "Rotation",        "Pixel Clock",
        "Symmmetric Y Scan", "Frame Duration (s)", "Episode Count",   "Episodes Start Time"};
    if (FAILED(hr = g1.read(storage)))
        return hr;
    fAuthor = g1.text(0);
    fCreationDate = g1.text(1);
    fFrameResolution = g1.hasText(2) ? StringToResolution(g1.text(2)) : RESOLUTION_16_BITS;
    fScanMode = g1.hasText(3) ? StringToScanMode(g1.text(3)) : SM_XY_MOVIE;
    fImagingTriggerMode = static_cast<TImagingTriggerMode>(g1.lowByte(4));
    fFrameWidth = g1.i4(5);
    fFrameHeight = g1.i4(6);
    fFrameXOffset = g1.i4(7);
    fFrameYOffset = g1.i4(8);
    fMagnification = g1.r8(9);
    fRotationAngle = g1.i4(10);
    fPixelClock = g1.i4(11);
    fSymmetricYScan = g1.boolean(12);
    fFrameDuration = g1.r8(13);
    fEpisodeCount = g1.i4(14);
    fEpisodesStartTime = g1.text(15);

    // 2. Episodes exist only in the retriggerable modes.
    fbIsEpisodic = QYFIsEpisodic(fEpisodeCount, fImagingTriggerMode);
    if (!fbIsEpisodic && document)
        fEpisodeCount = 1;

    // 3. G2 for the scan mode
    switch (fScanMode) {
    case SM_TIMELAPSE: {
        GroupRead g{"Frame Interval (ms)"};
        if (FAILED(hr = g.read(storage)))
            return hr;
        fFrameInterval = g.r8(0);
        if (fFrameInterval == 0.0 && document) {
            // Older files give the interval in seconds; it is kept as stored.
            GroupRead s{"Frame Interval (s)"};
            if (FAILED(hr = s.read(storage)))
                return hr;
            fFrameInterval = s.r8(0);
        }
        break;
    }
    case SM_STACK: {
        GroupRead g{"Section Count",        "z- Interval",        "Averaging Count",
                    "Initial Intensity",    "Final Intensity",    "From Z- position",
                    "Intensity Control",    "Stack Repeat Count", "Stack Interval",
                    "Stack Interval Enable"};
        if (FAILED(hr = g.read(storage)))
            return hr;
        fStackSectionCount = g.i4(0);
        fStackZInterval = g.r8(1);
        fStackAvgCount = g.i4(2);
        fStackInitialIntensity = g.i4(3);
        fStackFinalIntensity = g.i4(4);
        fStackFromZPosition = g.r8(5);
        fStackIntensityControl = g.hasText(6) ? StringToIntensityControl(g.text(6)) : IC_NO_CONTROL;
        fStackRepeatCount = g.i4(7);
        fStackInterval = g.i4(8);
        fStackIntervalEnabled = g.boolean(9);
        break;
    }
    case SM_FASTSTACK: {
        GroupRead current{"Fast Stack Section Count",    "Fast Stack z- Interval",
                          "Fast Stack Repeat Count",     "Fast Stack Initial Intensity",
                          "Fast Stack Final Intensity",  "Fast Stack From Z- position",
                          "Fast Stack Intensity Control"};
        GroupRead older{"Fast Stack Section Count", "Fast Stack z- Interval",
                        "Fast Stack Repeat Count",  "Initial Intensity",
                        "Final Intensity",          "From Z- position",
                        "Intensity Control"};
        if (FAILED(hr = current.read(storage)))
            return hr;
        GroupRead *g = &current;
        if (current.i4(0) == 0 && document) {
            if (FAILED(hr = older.read(storage)))
                return hr;
            g = &older;
        }
        fFastStackSectionCount = g->i4(0);
        fFastStackZInterval = g->r8(1);
        fFastStackRepeatCount = g->i4(2);
        fFastStackInitialIntensity = g->i4(3);
        fFastStackFinalIntensity = g->i4(4);
        fFastStackFromZposition = g->r8(5);
        fFastStackIntensityControl =
            g->hasText(6) ? StringToIntensityControl(g->text(6)) : IC_NO_CONTROL;
        break;
    }
    case SM_LINESCAN: {
        GroupRead g{"Line scan X1", "Line scan Y1", "Line scan X2", "Line scan Y2"};
        if (FAILED(hr = g.read(storage)))
            return hr;
        fLineScanFirstPtX = g.i4(0);
        fLineScanFirstPtY = g.i4(1);
        fLineScanSecondPtX = g.i4(2);
        fLineScanSecondPtY = g.i4(3);
        break;
    }
    case SM_REGIONSCAN: {
        GroupRead g{"Points in Region"};
        if (FAILED(hr = g.read(storage)))
            return hr;
        fImagingRegionPtsCount = g.i4(0);
        break;
    }
    case SM_XZ_MOVIE: {
        GroupRead g{"XZ Span", "XZ Intensity Control", "XZ Initial Intensity",
                    "XZ Final Intensity"};
        if (FAILED(hr = g.read(storage)))
            return hr;
        fXZSpan = g.i4(0);
        fXZIntensityControl = static_cast<TIntensityControl>(g.lowByte(1));
        fXZInitialIntensity = g.i4(2);
        fXZFinalIntensity = g.i4(3);
        break;
    }
    default:
        break;
    }

    // 4. The frame size
    fFrameSize = frameSizeOf(*this);

    // 5. G3
    GroupRead g3{"Scanning Ch 0 Enabled", "Scanning Ch 1 Enabled", "Scanning Ch 2 Enabled",
                 "Scanning Ch 3 Enabled"};
    if (FAILED(hr = g3.read(storage)))
        return hr;
    for (int c = 0; c < ScanningChCount; ++c)
        fScanningChsEnabled[c] = g3.boolean(c);

    // 6. G4; its read is not checked, a failure leaves the defaults.
    for (int c = 0; c < ScanningChCount; ++c) {
        if (!fScanningChsEnabled[c])
            continue;
        GroupRead g{chName("Scanning Ch %1 Name", c), chName("Scanning Ch %1 Input Range", c),
                    chName("Integrator %1 gain", c), chName("Ch %1 black level", c)};
        g.read(storage);
        fScanningChsName[c] = g.text(0);
        fScanningChsInputRange[c] =
            g.hasText(1) ? FullScaleToVal(StringToInputRange(g.text(1))) : 10.0;
        fIntegratorGains[c] = g.gain(2);
        if (fIntegratorGains[c] <= 1.0)
            fIntegratorGains[c] = 1.0;
        fBlackLevels[c] = g.i4(3);
    }

    // 7. G5
    for (int c = 0; c < ScanningChCount; ++c) {
        if (!fScanningChsEnabled[c])
            continue;
        GroupRead g{chName("Scanning Ch %1 LUT type", c),
                    chName("Scanning Ch %1 Base Color", c),
                    chName("Scanning Ch %1 Minimal Pixel Value", c),
                    chName("Scanning Ch %1 Minimal Pixel Color", c),
                    chName("Scanning Ch %1 Maximal Pixel Value", c),
                    chName("Scanning Ch %1 Maximal Pixel Color", c),
                    chName("Scanning Ch %1 Gamma Index", c),
                    chName("Scanning Ch %1 Cursors Color", c)};
        if (FAILED(hr = g.read(storage)))
            return hr;
        fLUTColorSchemes[c] = g.hasText(0) ? StringToColorScheme(g.text(0)) : CS_GRAYSCALE;
        fLUTBaseColors[c] = colorOf(g.i4(1));
        fLUTMinPixelValues[c] = g.i4(2);
        fLUTMinPixelColors[c] = colorOf(g.i4(3));
        fLUTMaxPixelValues[c] = g.i4(4);
        fLUTMaxPixelColors[c] = colorOf(g.i4(5));
        fLUTGammas[c] = g.r8(6);
        fLUTCursorColors[c] = colorOf(g.i4(7));
        if (fLUTCursorColors[c] == 0)
            fLUTCursorColors[c] = 0x0000FF;
    }

    // 8. G6
    GroupRead g6{"Analog Ch 0 Enabled", "Analog Ch 1 Enabled", "Analog Ch 2 Enabled",
                 "Analog Ch 3 Enabled", "Analog Ch 4 Enabled", "Analog Ch 5 Enabled",
                 "Analog Ch 6 Enabled", "Analog Ch 7 Enabled"};
    if (FAILED(hr = g6.read(storage)))
        return hr;
    for (int c = 0; c < AnalogChCount; ++c)
        fAnalogChsEnabled[c] = g6.boolean(c);

    // 9. G7 and G8
    if (AnalogChsCount() > 0) {
        for (int c = 0; c < AnalogChCount; ++c) {
            if (!fAnalogChsEnabled[c])
                continue;
            GroupRead g{chName("Analog Ch %1 Name", c),
                        chName("Analog Ch %1 Input Range", c),
                        chName("Analog Ch %1 Unit", c),
                        chName("Analog Ch %1 Prefix", c),
                        chName("Analog Ch %1 Conversion factor", c),
                        chName("Analog Ch %1 Offset", c),
                        chName("Analog Ch %1 Color", c)};
            if (FAILED(hr = g.read(storage)))
                return hr;
            fAnalogChsName[c] = g.text(0, QStringLiteral("AO%1").arg(c));
            fAnalogChsInputRange[c] =
                g.hasText(1) ? FullScaleToVal(StringToInputRange(g.text(1))) : 10.0;
            fAnalogChsUnit[c] = g.text(2, QStringLiteral("V"));
            fAnalogChsPrefix[c] = g.hasText(3) ? StringToPrefix(g.text(3)) : tpUNITY;
            fAnalogChsConvFactor[c] = g.r8(4);
            fAnalogChsOffset[c] = g.r8(5);
            fAnalogChsColor[c] = colorOf(g.i4(6));
        }
        GroupRead g8{"Analog resolution", "Analog Acquisition Frequency (Hz)", "Timebase"};
        if (FAILED(hr = g8.read(storage)))
            return hr;
        fAnalogResolution = g8.text(0, QStringLiteral("16-bit"));
        fAnalogChFrequency = g8.r8(1);
        fAnalogTimeBase = g8.r8(2);
    }

    // 10. G9, all 22 names in one read
    GroupRead g9{"Photostimulation Enabled",
                 "Photostim sweep duration",
                 "Photostim frame delay",
                 "Analog/Digital Stimulation Enabled",
                 "Analog/Digital Stimulation File Name",
                 "Stimulation",
                 "Video Enabled",
                 "Video Width",
                 "Video Height",
                 "Video Mode",
                 "Video Image Count",
                 "Video Rate",
                 "Frame Count",
                 "Laser Wavelength (nm)",
                 "Laser Intensity",
                 "X Position",
                 "Y Position",
                 "Z Position",
                 "Objective",
                 "Microns per Pixel",
                 "Axial Resolution",
                 "Comments"};
    if (FAILED(hr = g9.read(storage)))
        return hr;
    fPhotostimEnabled = g9.boolean(0);
    fPhotostimagingSweepDuration = g9.i4(1);
    fPhotostimagingFrameDelay = g9.i4(2);
    fAnalogDigitalStimEnabled = g9.boolean(3);
    fAnalogDigitalStimFileName = g9.text(4);
    fStimulation = g9.text(5);
    fStreamingVideoEnabled = g9.boolean(6);
    fStreamingVideoWidth = g9.i4(7);
    fStreamingVideoHeight = g9.i4(8);
    fStreamingVideoMode = g9.i4(9);
    fStreamingVideoFrameCount = g9.i4(10);
    fStreamingVideoRate = g9.r8(11);
    fFrameCount = g9.i4(12);
    fLaserWavelength = g9.i4(13);
    fLaserIntensity = g9.i4(14);
    fx = g9.r8(15);
    fy = g9.r8(16);
    fz = g9.r8(17);
    if (g9.hasText(18))
        fObjectiveName = g9.text(18);
    fMicronsPerPixel = g9.r8(19);
    if (fMicronsPerPixel <= 0.0 || fMicronsPerPixel > 1000.0)
        fMicronsPerPixel = 2.0;
    fObjectiveAxialResolution = g9.r8(20);
    if (g9.hasText(21) && !g9.text(21).isEmpty())
        fComments = g9.text(21);
    if (fStreamingVideoEnabled && fStreamingVideoRate == 0.0 && fFrameDuration > 0.0)
        fStreamingVideoRate = 1.0 / fFrameDuration;

    // 11. G10; not checked, but "none of the three exists" is a successful read.
    for (int c = 0; c < ScanningChCount; ++c) {
        if (!fScanningChsEnabled[c])
            continue;
        GroupRead g{QStringLiteral("IsFPFile"), chName("MaxFPValues[%1]", c),
                    chName("MinFPValues[%1]", c)};
        if (SUCCEEDED(g.read(storage))) {
            fIsFPFile = g.boolean(0);
            maxFPValues[c] = g.r8(1);
            minFPValues[c] = g.r8(2);
        }
    }
    return S_OK;
}

HRESULT TQYFProperties::WriteProperties(PropertyStorage &storage, const QString &userName)
{
    HRESULT firstFailure = S_OK;
    auto note = [&firstFailure](HRESULT hr) {
        if (FAILED(hr) && SUCCEEDED(firstFailure))
            firstFailure = hr;
        return hr;
    };

    // 1. G1; when it fails, G2 is skipped.
    GroupWrite g1;
    g1.text("Created by", userName)
        .text("Created on", fCreationDate.isEmpty() ? CreationDateNow() : fCreationDate)
        .text("Frame bit depth", ResolutionToString(fFrameResolution))
        .text("Scan Mode", ScanModeToString(fScanMode))
        .i4("Imaging Trigger", fImagingTriggerMode)
        .i4("Frame Width", fFrameWidth)
        .i4("Frame Height", fFrameHeight)
        .i4("X Frame Offset", fFrameXOffset)
        .i4("Y Frame Offset", fFrameYOffset)
        .r8("Magnification", fMagnification)
        .i4("Rotation", fRotationAngle)
        .i4("Pixel Clock", fPixelClock)
        .boolean("Symmmetric Y Scan", fSymmetricYScan)
        .r8("Frame Duration (s)", fFrameDuration)
        .i4("Episode Count", 0)
        .text("Episodes Start Time", QString());
    if (SUCCEEDED(note(g1.write(storage)))) {
        // 2. G2 for the scan mode
        GroupWrite g2;
        switch (fScanMode) {
        case SM_TIMELAPSE:
            g2.r8("Frame Interval (ms)", fFrameInterval);
            break;
        case SM_STACK:
            g2.i4("Section Count", fStackSectionCount)
                .r8("z- Interval", fStackZInterval)
                .i4("Averaging Count", fStackAvgCount)
                .i4("Initial Intensity", fStackInitialIntensity)
                .i4("Final Intensity", fStackFinalIntensity)
                .r8("From Z- position", fStackFromZPosition)
                .text("Intensity Control", IntensityControlToString(fStackIntensityControl))
                .i4("Stack Repeat Count", fStackRepeatCount)
                .i4("Stack Interval", fStackInterval)
                .boolean("Stack Interval Enable", fStackIntervalEnabled);
            break;
        case SM_FASTSTACK:
            g2.i4("Fast Stack Section Count", fFastStackSectionCount)
                .r8("Fast Stack z- Interval", fFastStackZInterval)
                .i4("Fast Stack Repeat Count", fFastStackRepeatCount)
                .i4("Fast Stack Initial Intensity", fFastStackInitialIntensity)
                .i4("Fast Stack Final Intensity", fFastStackFinalIntensity)
                .r8("Fast Stack From Z- position", fFastStackFromZposition)
                .text("Fast Stack Intensity Control",
                      IntensityControlToString(fFastStackIntensityControl));
            break;
        case SM_LINESCAN:
            g2.i4("Line scan X1", fLineScanFirstPtX)
                .i4("Line scan Y1", fLineScanFirstPtY)
                .i4("Line scan X2", fLineScanSecondPtX)
                .i4("Line scan Y2", fLineScanSecondPtY);
            break;
        case SM_REGIONSCAN:
            g2.i4("Points in Region", fImagingRegionPtsCount);
            break;
        case SM_XZ_MOVIE:
            g2.i4("XZ Span", fXZSpan)
                .i4("XZ Intensity Control", fXZIntensityControl)
                .i4("XZ Initial Intensity", fXZInitialIntensity)
                .i4("XZ Final Intensity", fXZFinalIntensity);
            break;
        default:
            break;
        }
        if (fScanMode == SM_TIMELAPSE || fScanMode == SM_STACK || fScanMode == SM_FASTSTACK ||
            fScanMode == SM_LINESCAN || fScanMode == SM_REGIONSCAN || fScanMode == SM_XZ_MOVIE)
            note(g2.write(storage));
    }

    // 3. The frame size
    fFrameSize = frameSizeOf(*this);

    // 4. G3
    GroupWrite g3;
    for (int c = 0; c < ScanningChCount; ++c)
        g3.boolean(chName("Scanning Ch %1 Enabled", c), fScanningChsEnabled[c]);
    note(g3.write(storage));

    // 5. G4 for each enabled channel, then G5 for each
    for (int c = 0; c < ScanningChCount; ++c) {
        if (!fScanningChsEnabled[c])
            continue;
        GroupWrite g;
        g.text(chName("Scanning Ch %1 Name", c), fScanningChsName[c])
            .text(chName("Scanning Ch %1 Input Range", c),
                  InputRangeToString(ValToFullScale(fScanningChsInputRange[c])))
            // The Double's bit pattern as an 8-byte integer.
            .i8(chName("Integrator %1 gain", c), std::bit_cast<std::int64_t>(fIntegratorGains[c]))
            .i4(chName("Ch %1 black level", c), fBlackLevels[c]);
        note(g.write(storage));
    }
    for (int c = 0; c < ScanningChCount; ++c) {
        if (!fScanningChsEnabled[c])
            continue;
        GroupWrite g;
        g.text(chName("Scanning Ch %1 LUT type", c), ColorSchemeToString(fLUTColorSchemes[c]))
            .i4(chName("Scanning Ch %1 Base Color", c), storedColor(fLUTBaseColors[c]))
            .i4(chName("Scanning Ch %1 Minimal Pixel Value", c), fLUTMinPixelValues[c])
            .i4(chName("Scanning Ch %1 Minimal Pixel Color", c), storedColor(fLUTMinPixelColors[c]))
            .i4(chName("Scanning Ch %1 Maximal Pixel Value", c), fLUTMaxPixelValues[c])
            .i4(chName("Scanning Ch %1 Maximal Pixel Color", c), storedColor(fLUTMaxPixelColors[c]))
            .r8(chName("Scanning Ch %1 Gamma Index", c), fLUTGammas[c])
            .i4(chName("Scanning Ch %1 Cursors Color", c), storedColor(fLUTCursorColors[c]));
        note(g.write(storage));
    }

    // 6. G6
    GroupWrite g6;
    for (int c = 0; c < AnalogChCount; ++c)
        g6.boolean(chName("Analog Ch %1 Enabled", c), fAnalogChsEnabled[c]);
    note(g6.write(storage));

    // 7. G7 for each enabled analog channel
    for (int c = 0; c < AnalogChCount; ++c) {
        if (!fAnalogChsEnabled[c])
            continue;
        GroupWrite g;
        g.text(chName("Analog Ch %1 Name", c), fAnalogChsName[c])
            .text(chName("Analog Ch %1 Input Range", c),
                  InputRangeToString(ValToFullScale(fAnalogChsInputRange[c])))
            .text(chName("Analog Ch %1 Unit", c), fAnalogChsUnit[c])
            .text(chName("Analog Ch %1 Prefix", c), PrefixToString(fAnalogChsPrefix[c]))
            .r8(chName("Analog Ch %1 Conversion factor", c), fAnalogChsConvFactor[c])
            .r8(chName("Analog Ch %1 Offset", c), fAnalogChsOffset[c])
            .i4(chName("Analog Ch %1 Color", c), storedColor(fAnalogChsColor[c]));
        note(g.write(storage));
    }

    // 8. G8
    if (AnalogChsCount() > 0) {
        GroupWrite g8;
        g8.text("Analog resolution", PrecisionToString(PREC_16_BIT))
            .r8("Analog Acquisition Frequency (Hz)", fAnalogChFrequency)
            .r8("Timebase", fAnalogTimeBase);
        note(g8.write(storage));
    }

    // 9. G9 in four writes
    if (fPhotostimEnabled) {
        GroupWrite g;
        g.boolean("Photostimulation Enabled", fPhotostimEnabled)
            .i4("Photostim sweep duration", fPhotostimagingSweepDuration)
            .i4("Photostim frame delay", fPhotostimagingFrameDelay);
        note(g.write(storage));
    }
    if (fAnalogDigitalStimEnabled) {
        GroupWrite g;
        g.boolean("Analog/Digital Stimulation Enabled", fAnalogDigitalStimEnabled)
            .text("Analog/Digital Stimulation File Name", fAnalogDigitalStimFileName)
            .text("Stimulation", fStimulation);
        note(g.write(storage));
    }
    if (fStreamingVideoEnabled) {
        GroupWrite g;
        g.boolean("Video Enabled", fStreamingVideoEnabled)
            .i4("Video Width", fStreamingVideoWidth)
            .i4("Video Height", fStreamingVideoHeight)
            .i4("Video Mode", fStreamingVideoMode)
            .i4("Video Image Count", fStreamingVideoFrameCount)
            .r8("Video Rate", fStreamingVideoRate);
        note(g.write(storage));
    }
    GroupWrite last;
    last.i4("Frame Count", fFrameCount)
        .i4("Laser Wavelength (nm)", fLaserWavelength)
        .i4("Laser Intensity", fLaserIntensity)
        .r8("X Position", fx)
        .r8("Y Position", fy)
        .r8("Z Position", fz)
        .text("Objective", fObjectiveName)
        .r8("Microns per Pixel", fMicronsPerPixel)
        .r8("Axial Resolution", fObjectiveAxialResolution)
        .text("Comments", fComments);
    note(last.write(storage));

    // 10. One commit
    const HRESULT hr = note(storage.Commit(0));
    return FAILED(firstFailure) ? firstFailure : hr;
}

bool TQYFProperties::WriteProperty(PropertyStorage &storage, const QString &propname,
                                   const QString &propValue)
{
    GroupWrite g;
    g.text(propname, propValue);
    const HRESULT hr = g.write(storage);
    storage.Commit(0);
    return SUCCEEDED(hr);
}

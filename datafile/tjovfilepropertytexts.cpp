// TJovFile: the readable texts of a document's settings, as the file
// properties dialog, the TIFF description and scripts show them.

#include "datafile/tjovfile.h"

#include "common/floatformat.h"
#include "datafile/qyfcontainer.h"
#include "datafile/qyfpropertyschema.h"
#include "platform/storage/propertysetstorage.h"

#include <QLocale>

#include <cstdio>
#include <optional>

namespace {

// The micro sign, also used to build the micron unit and to find "µs" in readouts.
const QString micro = QString(QChar(0x00B5));
const QString microns = micro + QLatin1Char('m');
// The text GetPropertyValue returns whenever the storage cannot give a value.
const QString noMatch = QStringLiteral("No match");

// A printf format of one real, with the user's decimal separator.
QString formatReal(const char *format, double value)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, format, value);
    return QString::fromLatin1(buf).replace(QLatin1Char('.'), QLocale().decimalPoint());
}

QString decimal(std::int64_t value)
{
    return QString::number(value);
}

QString boolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// Settings -4 to -1 have fixed texts. Any other value is divided by 20. Example: 4 gives
// "0.200µs".
QString pixelClockText(std::int32_t v)
{
    switch (v) {
    case -4:
        return QStringLiteral("640 ns");
    case -3:
        return QStringLiteral("320 ns");
    case -2:
        return QStringLiteral("160 ns");
    case -1:
        return QStringLiteral("80 ns");
    default:
        // The clock counts 50-ns ticks. Scripts parse this text: the unit
        // follows the number unspaced, as it always has.
        return formatReal("%3.3f", v / 20.0) + micro + QLatin1Char('s');
    }
}

} // namespace

// Matching ignores case and runs in three passes. The general chain takes the first match. The
// channel loops and the final chain then overwrite any earlier result. If none match, the stored
// property is read. "Stack Interval" answers only when the interval is enabled; otherwise it falls
// through to storage.
QString TJovFile::PropertyNameToValue(const QString &propName) const
{
    const TQYFProperties &p = fProps;
    // Names of the property set go through QYFName, so that each is checked
    // against the set while compiling; the others are this function's own.
    const auto is = [&](std::u16string_view name) {
        return propName.compare(QStringView(name.data(), qsizetype(name.size())),
                                Qt::CaseInsensitive) == 0;
    };
    // These two flags decide whether the shared names "Initial Intensity", "Final Intensity",
    // "From Z- position" and "Intensity Control" answer with stack or fast-stack values. In other
    // modes those names fall through to storage.
    const bool stack = p.fScanMode == SM_STACK;
    const bool fastStack = p.fScanMode == SM_FASTSTACK;
    // Left empty when nothing matches, which sends the name to GetPropertyValue.
    std::optional<QString> r;

    // General and mode names: the first that matches.
    if (is(QYFName(u"Created by")))
        r = p.fAuthor;
    else if (is(QYFName(u"Created on")))
        r = p.fCreationDate;
    else if (is(QYFName(u"Comments")))
        r = p.fComments;
    else if (is(QYFName(u"Imaging Trigger")))
        r = ImagingTriggerModeToStr(p.fImagingTriggerMode);
    else if (is(QYFName(u"Frame Count")))
        r = decimal(FrameCount());
    else if (is(QYFName(u"Scan Mode")))
        r = ScanModeToString(p.fScanMode);
    else if (is(QYFName(u"X Frame Offset")))
        r = decimal(p.fFrameXOffset);
    else if (is(QYFName(u"Y Frame Offset")))
        r = decimal(p.fFrameYOffset);
    else if (is(QYFName(u"Frame Width")))
        r = decimal(p.fFrameWidth);
    else if (is(QYFName(u"Frame Height")))
        r = decimal(p.fFrameHeight);
    else if (is(QYFName(u"Magnification")))
        r = formatReal("%3.2fx", p.fMagnification);
    else if (is(QYFName(u"Rotation")))
        r = decimal(p.fRotationAngle) + QChar(0x00B0);
    else if (is(QYFName(u"Pixel Clock")))
        r = pixelClockText(p.fPixelClock);
    else if (is(QYFName(u"Frame Duration (s)")))
        r = formatReal("%3.9f s", p.fFrameDuration);
    else if (is(QYFName(u"Episode Count")))
        r = decimal(p.fEpisodeCount);
    else if (is(u"Episode Start Time"))
        r = GetEpisodeStartTime(fCurrentEpisodeIndex);
    else if (is(QYFName(u"Frame Interval (ms)")))
        r = formatReal("%3.3f s", p.fFrameInterval);
    else if (is(QYFName(u"Symmmetric Y Scan")))
        r = boolText(p.fSymmetricYScan);
    else if (is(QYFName(u"Objective")))
        r = p.fObjectiveName;
    else if (is(QYFName(u"Microns per Pixel")))
        r = formatReal("%5.3f ", p.fMicronsPerPixel) + microns;
    else if (is(QYFName(u"Axial Resolution")))
        r = formatReal("%5.3f ", p.fObjectiveAxialResolution) + microns;
    else if (is(QYFName(u"X Position")))
        r = formatReal("%5.3f ", p.fx) + microns;
    else if (is(QYFName(u"Y Position")))
        r = formatReal("%5.3f ", p.fy) + microns;
    else if (is(QYFName(u"Z Position")))
        r = formatReal("%5.3f ", p.fz) + microns;
    else if (is(QYFName(u"Line scan X1")))
        r = decimal(p.fLineScanFirstPtX);
    else if (is(QYFName(u"Line scan Y1")))
        r = decimal(p.fLineScanFirstPtY);
    else if (is(QYFName(u"Line scan X2")))
        r = decimal(p.fLineScanSecondPtX);
    else if (is(QYFName(u"Line scan Y2")))
        r = decimal(p.fLineScanSecondPtY);
    else if (is(QYFName(u"Analog Acquisition Frequency (Hz)")))
        r = formatReal("%6.2f Hz", p.fAnalogChFrequency);
    else if (is(QYFName(u"Analog/Digital Stimulation Enabled")))
        r = boolText(p.fAnalogDigitalStimEnabled);
    else if (is(QYFName(u"Photostimulation Enabled")))
        r = boolText(p.fPhotostimEnabled);
    else if (is(QYFName(u"Section Count")))
        r = decimal(p.fStackSectionCount);
    else if (is(QYFName(u"Stack Repeat Count")))
        r = decimal(p.fStackRepeatCount);
    else if (is(QYFName(u"Stack Interval Enable")))
        r = boolText(p.fStackIntervalEnabled);
    else if (is(QYFName(u"Stack Interval")) && p.fStackIntervalEnabled)
        r = decimal(p.fStackInterval) + QStringLiteral(" ms");
    else if (is(QYFName(u"z- Interval")))
        r = formatReal("%3.2f ", p.fStackZInterval) + microns;
    else if (is(QYFName(u"Averaging Count")))
        r = decimal(p.fStackAvgCount);
    else if (is(QYFName(u"Initial Intensity")) && stack)
        r = decimal(p.fStackInitialIntensity) + QLatin1Char('%');
    else if (is(QYFName(u"Final Intensity")) && stack)
        r = decimal(p.fStackFinalIntensity) + QLatin1Char('%');
    else if (is(QYFName(u"From Z- position")) && stack)
        r = formatReal("%3.2f ", p.fStackFromZPosition) + microns;
    else if (is(QYFName(u"Intensity Control")) && stack)
        r = IntensityControlToString(p.fStackIntensityControl);
    else if (is(QYFName(u"Fast Stack Section Count")))
        r = decimal(p.fFastStackSectionCount);
    else if (is(QYFName(u"Fast Stack Repeat Count")))
        r = decimal(p.fFastStackRepeatCount);
    else if (is(QYFName(u"Fast Stack z- Interval")))
        r = formatReal("%3.2f ", p.fFastStackZInterval) + microns;
    else if (is(QYFName(u"Fast Stack From Z- position")) ||
             (is(QYFName(u"From Z- position")) && fastStack))
        r = formatReal("%3.2f ", p.fFastStackFromZposition) + microns;
    else if (is(QYFName(u"Fast Stack Initial Intensity")) ||
             (is(QYFName(u"Initial Intensity")) && fastStack))
        r = decimal(p.fFastStackInitialIntensity) + QLatin1Char('%');
    else if (is(QYFName(u"Fast Stack Final Intensity")) ||
             (is(QYFName(u"Final Intensity")) && fastStack))
        r = decimal(p.fFastStackFinalIntensity) + QLatin1Char('%');
    else if (is(QYFName(u"Fast Stack Intensity Control")) ||
             (is(QYFName(u"Intensity Control")) && fastStack))
        r = IntensityControlToString(p.fFastStackIntensityControl);
    else if (is(QYFName(u"Laser Wavelength (nm)")))
        r = decimal(p.fLaserWavelength);
    else if (is(QYFName(u"Laser Intensity")))
        r = decimal(p.fLaserIntensity) + QLatin1Char('%');

    // Channel names, whatever matched before.
    const auto chIs = [&](std::u16string_view pattern, int c) {
        // Compares the name with the pattern's name for channel c.
        return propName.compare(QYFPropertyName(pattern, c), Qt::CaseInsensitive) == 0;
    };
    // The integrator gain 0 yields an empty text instead of a number.
    for (int c = 0; c < ScanningChCount; ++c) {
        if (chIs(QYFName(u"Scanning Ch %d Name"), c))
            r = p.fScanningChsName[c];
        else if (chIs(QYFName(u"Scanning Ch %d Input Range"), c))
            r = ScanningInputRangeToStr(p.fScanningChsInputRange[c]);
        else if (chIs(QYFName(u"Scanning Ch %d LUT type"), c))
            r = ColorSchemeToString(p.fLUTColorSchemes[c]);
        else if (chIs(QYFName(u"Integrator %d gain"), c))
            r = p.fIntegratorGains[c] == 0 ? QString() : formatGeneral(p.fIntegratorGains[c]);
        else if (chIs(QYFName(u"Ch %d black level"), c))
            r = decimal(p.fBlackLevels[c]);
    }
    // The input range is shown with a ± prefix. Example: 2.5 gives "±2.50 V".
    for (int c = 0; c < AnalogChCount; ++c) {
        if (chIs(QYFName(u"Analog Ch %d Name"), c))
            r = p.fAnalogChsName[c];
        else if (chIs(QYFName(u"Analog Ch %d Enabled"), c))
            r = boolText(p.fAnalogChsEnabled[c]);
        else if (chIs(QYFName(u"Analog Ch %d Input Range"), c))
            r = QChar(0x00B1) + formatReal("%3.2f V", p.fAnalogChsInputRange[c]);
        else if (chIs(QYFName(u"Analog Ch %d Unit"), c))
            r = p.fAnalogChsUnit[c];
        else if (chIs(QYFName(u"Analog Ch %d Prefix"), c))
            r = PrefixToString(p.fAnalogChsPrefix[c]);
        else if (chIs(QYFName(u"Analog Ch %d Offset"), c))
            r = formatGeneral(p.fAnalogChsOffset[c]);
        else if (chIs(QYFName(u"Analog Ch %d Conversion factor"), c))
            r = formatGeneral(p.fAnalogChsConvFactor[c]);
    }

    // Starts a fresh chain, so a match here overwrites one from the passes above.
    if (is(u"Samples Per Channel"))
        r = decimal(AnalogSampleCount());
    else if (is(QYFName(u"Video Enabled")))
        r = boolText(p.fStreamingVideoEnabled);
    else if (is(QYFName(u"Video Width")))
        r = decimal(p.fStreamingVideoWidth);
    else if (is(QYFName(u"Video Height")))
        r = decimal(p.fStreamingVideoHeight);
    else if (is(QYFName(u"Video Mode")))
        r = decimal(p.fStreamingVideoMode);
    else if (is(QYFName(u"Video Image Count")))
        r = decimal(p.fStreamingVideoFrameCount);
    else if (is(QYFName(u"Video Rate")))
        r = formatGeneral(p.fStreamingVideoRate);
    else if (is(QYFName(u"XZ Span")))
        r = decimal(p.fXZSpan) + QLatin1Char(' ') + microns;
    else if (is(QYFName(u"XZ Intensity Control")))
        r = IntensityControlToString(p.fXZIntensityControl);
    else if (is(QYFName(u"XZ Initial Intensity")))
        r = decimal(p.fXZInitialIntensity) + QLatin1Char('%');
    else if (is(QYFName(u"XZ Final Intensity")))
        r = decimal(p.fXZFinalIntensity) + QLatin1Char('%');

    // Returns the matched text, or the stored property's value when no pass matched.
    return r ? *r : GetPropertyValue(propName);
}

QString TJovFile::PropertyNameToReadout(const QString &propName) const
{
    QString text = PropertyNameToValue(propName);
    // Only the pixel clock's microseconds follow their number unspaced.
    const QString us = micro + QLatin1Char('s');
    if (text.endsWith(us) && text.size() > us.size() &&
        text.at(text.size() - us.size() - 1).isDigit())
        text.insert(text.size() - us.size(), QLatin1Char(' '));
    return text;
}

// Reads one property by name. Integers and reals are formatted as numbers, and strings are
// returned as they are. No storage, a failed read, or any other type yields "No match".
QString TJovFile::GetPropertyValue(const QString &propName) const
{
    if (!propertyStorage)
        return noMatch;
    const orlix::PropSpec spec[] = {orlix::PropSpec::byName(propName.toStdU16String())};
    orlix::PropVariant value[1];
    if (FAILED(propertyStorage->ReadMultiple(spec, value)))
        return noMatch;
    switch (value[0].vt) {
    case orlix::VT_I4:
        return decimal(value[0].intVal);
    case orlix::VT_BOOL:
        // -1 for true, 0 for false, whatever non-zero value another writer stored.
        return decimal(value[0].intVal != 0 ? -1 : 0);
    case orlix::VT_R8:
        return formatGeneral(value[0].dblVal);
    case orlix::VT_LPWSTR:
        return QString::fromStdU16String(value[0].strVal);
    default:
        return noMatch;
    }
}

// Writes only to a read-write data file that is not read-only and has a property set. On failure,
// the error text is set if requested and false is returned.
bool TJovFile::WriteProperty(const QString &propname, const QString &propValue, QString *error)
{
    if (!propertyStorage || fbIsWorkspace || bReadOnly || fOpenMode != QYF_OPEN_READWRITE)
        return false;
    HRESULT hr = S_OK;
    if (TQYFProperties::WriteProperty(*propertyStorage, propname, propValue, &hr))
        return true;
    if (error)
        *error = FileErrToStr(StgErrToFileErr(hr));
    // The set in memory holds the value the file does not: read it again.
    std::unique_ptr<orlix::PropertyStorage> reread;
    // The set is reopened from the root storage so that the in-memory copy matches the file again.
    // If reopening fails, the old set is kept.
    if (SUCCEEDED(QYFOpenPropertySet(rootStorage, reread)))
        propertyStorage = std::move(reread);
    return false;
}

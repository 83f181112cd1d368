// TJovFile: the readable texts of a document's settings, as the file
// properties dialog, the TIFF description and scripts show them.

#include "datafile/tjovfile.h"

#include "common/floatformat.h"
#include "datafile/qyfcontainer.h"
#include "platform/storage/propertysetstorage.h"

#include <QLocale>

#include <cstdio>
#include <optional>

namespace {

const QString micro = QString(QChar(0x00B5));
const QString microns = micro + QLatin1Char('m');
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
        // The clock counts 50-ns ticks.
        return formatReal("%3.3f", v / 20.0) + micro + QLatin1Char('s');
    }
}

} // namespace

QString TJovFile::PropertyNameToValue(const QString &propName) const
{
    const TQYFProperties &p = fProps;
    const auto is = [&](const QString &name) {
        return propName.compare(name, Qt::CaseInsensitive) == 0;
    };
    const bool stack = p.fScanMode == SM_STACK;
    const bool fastStack = p.fScanMode == SM_FASTSTACK;
    std::optional<QString> r;

    // General and mode names: the first that matches.
    if (is("Created by"))
        r = p.fAuthor;
    else if (is("Created on"))
        r = p.fCreationDate;
    else if (is("Comments"))
        r = p.fComments;
    else if (is("Imaging Trigger"))
        r = ImagingTriggerModeToStr(p.fImagingTriggerMode);
    else if (is("Frame Count"))
        r = decimal(FrameCount());
    else if (is("Scan Mode"))
        r = ScanModeToString(p.fScanMode);
    else if (is("X Frame Offset"))
        r = decimal(p.fFrameXOffset);
    else if (is("Y Frame Offset"))
        r = decimal(p.fFrameYOffset);
    else if (is("Frame Width"))
        r = decimal(p.fFrameWidth);
    else if (is("Frame Height"))
        r = decimal(p.fFrameHeight);
    else if (is("Magnification"))
        r = formatReal("%3.2fx", p.fMagnification);
    else if (is("Rotation"))
        r = decimal(p.fRotationAngle) + QChar(0x00B0);
    else if (is("Pixel Clock"))
        r = pixelClockText(p.fPixelClock);
    else if (is("Frame Duration (s)"))
        r = formatReal("%3.9f s", p.fFrameDuration);
    else if (is("Episode Count"))
        r = decimal(p.fEpisodeCount);
    else if (is("Episode Start Time"))
        r = GetEpisodeStartTime(fCurrentEpisodeIndex);
    else if (is("Frame Interval (ms)"))
        r = formatReal("%3.3f s", p.fFrameInterval);
    else if (is("Symmmetric Y Scan"))
        r = boolText(p.fSymmetricYScan);
    else if (is("Objective"))
        r = p.fObjectiveName;
    else if (is("Microns per Pixel"))
        r = formatReal("%5.3f ", p.fMicronsPerPixel) + microns;
    else if (is("Axial Resolution"))
        r = formatReal("%5.3f ", p.fObjectiveAxialResolution) + microns;
    else if (is("X Position"))
        r = formatReal("%5.3f ", p.fx) + microns;
    else if (is("Y Position"))
        r = formatReal("%5.3f ", p.fy) + microns;
    else if (is("Z Position"))
        r = formatReal("%5.3f ", p.fz) + microns;
    else if (is("Line scan X1"))
        r = decimal(p.fLineScanFirstPtX);
    else if (is("Line scan Y1"))
        r = decimal(p.fLineScanFirstPtY);
    else if (is("Line scan X2"))
        r = decimal(p.fLineScanSecondPtX);
    else if (is("Line scan Y2"))
        r = decimal(p.fLineScanSecondPtY);
    else if (is("Analog Acquisition Frequency (Hz)"))
        r = formatReal("%6.2f Hz", p.fAnalogChFrequency);
    else if (is("Analog/Digital Stimulation Enabled"))
        r = boolText(p.fAnalogDigitalStimEnabled);
    else if (is("Photostimulation Enabled"))
        r = boolText(p.fPhotostimEnabled);
    else if (is("Section Count"))
        r = decimal(p.fStackSectionCount);
    else if (is("Stack Repeat Count"))
        r = decimal(p.fStackRepeatCount);
    else if (is("Stack Interval Enable"))
        r = boolText(p.fStackIntervalEnabled);
    else if (is("Stack Interval") && p.fStackIntervalEnabled)
        r = decimal(p.fStackInterval) + QStringLiteral(" ms");
    else if (is("z- Interval"))
        r = formatReal("%3.2f ", p.fStackZInterval) + microns;
    else if (is("Averaging Count"))
        r = decimal(p.fStackAvgCount);
    else if (is("Initial Intensity") && stack)
        r = decimal(p.fStackInitialIntensity) + QLatin1Char('%');
    else if (is("Final Intensity") && stack)
        r = decimal(p.fStackFinalIntensity) + QLatin1Char('%');
    else if (is("From Z- position") && stack)
        r = formatReal("%3.2f ", p.fStackFromZPosition) + microns;
    else if (is("Intensity Control") && stack)
        r = IntensityControlToString(p.fStackIntensityControl);
    else if (is("Fast Stack Section Count"))
        r = decimal(p.fFastStackSectionCount);
    else if (is("Fast Stack Repeat Count"))
        r = decimal(p.fFastStackRepeatCount);
    else if (is("Fast Stack z- Interval"))
        r = formatReal("%3.2f ", p.fFastStackZInterval) + microns;
    else if (is("Fast Stack From Z- position") || (is("From Z- position") && fastStack))
        r = formatReal("%3.2f ", p.fFastStackFromZposition) + microns;
    else if (is("Fast Stack Initial Intensity") || (is("Initial Intensity") && fastStack))
        r = decimal(p.fFastStackInitialIntensity) + QLatin1Char('%');
    else if (is("Fast Stack Final Intensity") || (is("Final Intensity") && fastStack))
        r = decimal(p.fFastStackFinalIntensity) + QLatin1Char('%');
    else if (is("Fast Stack Intensity Control") || (is("Intensity Control") && fastStack))
        r = IntensityControlToString(p.fFastStackIntensityControl);
    else if (is("Laser Wavelength (nm)"))
        r = decimal(p.fLaserWavelength);
    else if (is("Laser Intensity"))
        r = decimal(p.fLaserIntensity) + QLatin1Char('%');

    // Channel names, whatever matched before.
    const auto chIs = [&](const char *pattern, int c) {
        return is(QString::fromLatin1(pattern).arg(c));
    };
    for (int c = 0; c < ScanningChCount; ++c) {
        if (chIs("Scanning Ch %1 Name", c))
            r = p.fScanningChsName[c];
        else if (chIs("Scanning Ch %1 Input Range", c))
            r = ScanningInputRangeToStr(p.fScanningChsInputRange[c]);
        else if (chIs("Scanning Ch %1 LUT type", c))
            r = ColorSchemeToString(p.fLUTColorSchemes[c]);
        else if (chIs("Integrator %1 gain", c))
            r = p.fIntegratorGains[c] == 0 ? QString() : formatGeneral(p.fIntegratorGains[c]);
        else if (chIs("Ch %1 black level", c))
            r = decimal(p.fBlackLevels[c]);
    }
    for (int c = 0; c < AnalogChCount; ++c) {
        if (chIs("Analog Ch %1 Name", c))
            r = p.fAnalogChsName[c];
        else if (chIs("Analog Ch %1 Enabled", c))
            r = boolText(p.fAnalogChsEnabled[c]);
        else if (chIs("Analog Ch %1 Input Range", c))
            r = QChar(0x00B1) + formatReal("%3.2f V", p.fAnalogChsInputRange[c]);
        else if (chIs("Analog Ch %1 Unit", c))
            r = p.fAnalogChsUnit[c];
        else if (chIs("Analog Ch %1 Prefix", c))
            r = PrefixToString(p.fAnalogChsPrefix[c]);
        else if (chIs("Analog Ch %1 Offset", c))
            r = formatGeneral(p.fAnalogChsOffset[c]);
        else if (chIs("Analog Ch %1 Conversion factor", c))
            r = formatGeneral(p.fAnalogChsConvFactor[c]);
    }

    if (is("Samples Per Channel"))
        r = decimal(AnalogSampleCount());
    else if (is("Video Enabled"))
        r = boolText(p.fStreamingVideoEnabled);
    else if (is("Video Width"))
        r = decimal(p.fStreamingVideoWidth);
    else if (is("Video Height"))
        r = decimal(p.fStreamingVideoHeight);
    else if (is("Video Mode"))
        r = decimal(p.fStreamingVideoMode);
    else if (is("Video Image Count"))
        r = decimal(p.fStreamingVideoFrameCount);
    else if (is("Video Rate"))
        r = formatGeneral(p.fStreamingVideoRate);
    else if (is("XZ Span"))
        r = decimal(p.fXZSpan) + QLatin1Char(' ') + microns;
    else if (is("XZ Intensity Control"))
        r = IntensityControlToString(p.fXZIntensityControl);
    else if (is("XZ Initial Intensity"))
        r = decimal(p.fXZInitialIntensity) + QLatin1Char('%');
    else if (is("XZ Final Intensity"))
        r = decimal(p.fXZFinalIntensity) + QLatin1Char('%');

    return r ? *r : GetPropertyValue(propName);
}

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
    case orlix::VT_BOOL: // -1 for true, 0 for false
        return decimal(value[0].intVal);
    case orlix::VT_R8:
        return formatGeneral(value[0].dblVal);
    case orlix::VT_LPWSTR:
        return QString::fromStdU16String(value[0].strVal);
    default:
        return noMatch;
    }
}

bool TJovFile::WriteProperty(const QString &propname, const QString &propValue)
{
    if (!propertyStorage || fbIsWorkspace || bReadOnly || fOpenMode != QYF_OPEN_READWRITE)
        return false;
    return TQYFProperties::WriteProperty(*propertyStorage, propname, propValue);
}

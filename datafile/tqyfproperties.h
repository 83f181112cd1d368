#pragma once
// The acquisition settings a QYF data file keeps in its user-defined property
// set, one named property each, and their reading and writing in groups. The
// document (TJovFile) owns one record; the field names are the document's.

#include "common/jov21.h"
#include "platform/base/hresult.h"

#include <QString>

class QDateTime;
class QLocale;

#include <array>
#include <cstdint>

namespace orlix {
class PropertyStorage;
}
struct QYFWriteContext;

constexpr int ScanningChCount = 4;

// Whose rules a read follows: the program's document, or the data control's
// reduced reader, which keeps "Episode Count" as stored, reads the frame
// interval only in milliseconds and knows only the current fast-stack names.
enum class TQYFReadRules { Document, ControlReader };
constexpr int AnalogChCount = 8;

struct TQYFProperties
{
    // G1, general
    QString fAuthor;
    QString fCreationDate;
    TFrameResolution fFrameResolution = RESOLUTION_16_BITS;
    TScanMode fScanMode = SM_XY_MOVIE;
    TImagingTriggerMode fImagingTriggerMode = ITM_USER;
    std::int32_t fFrameWidth = 0;
    std::int32_t fFrameHeight = 0;
    std::int32_t fFrameXOffset = 0;
    std::int32_t fFrameYOffset = 0;
    double fMagnification = 0.0;
    std::int32_t fRotationAngle = 0;
    std::int32_t fPixelClock = 0;
    bool fSymmetricYScan = false;
    double fFrameDuration = 0.0;
    std::int32_t fEpisodeCount = 0;
    QString fEpisodesStartTime;
    bool fbIsEpisodic = false;

    // G2, by scan mode
    double fFrameInterval = 0.0;
    std::int32_t fStackSectionCount = 0;
    double fStackZInterval = 0.0;
    std::int32_t fStackAvgCount = 0;
    std::int32_t fStackRepeatCount = 0;
    std::int32_t fStackInterval = 0;
    std::int32_t fStackInitialIntensity = 0;
    std::int32_t fStackFinalIntensity = 0;
    bool fStackIntervalEnabled = false;
    double fStackFromZPosition = 0.0;
    TIntensityControl fStackIntensityControl = IC_NO_CONTROL;
    std::int32_t fFastStackSectionCount = 0;
    double fFastStackZInterval = 0.0;
    std::int32_t fFastStackRepeatCount = 0;
    std::int32_t fFastStackInitialIntensity = 0;
    std::int32_t fFastStackFinalIntensity = 0;
    double fFastStackFromZposition = 0.0;
    TIntensityControl fFastStackIntensityControl = IC_NO_CONTROL;
    std::int32_t fLineScanFirstPtX = 0;
    std::int32_t fLineScanFirstPtY = 0;
    std::int32_t fLineScanSecondPtX = 0;
    std::int32_t fLineScanSecondPtY = 0;
    std::int32_t fImagingRegionPtsCount = 0;
    std::int32_t fXZSpan = 0;
    TIntensityControl fXZIntensityControl = IC_NO_CONTROL;
    std::int32_t fXZInitialIntensity = 0;
    std::int32_t fXZFinalIntensity = 0;

    // Samples per frame: region points in region-scan mode, else width x height.
    std::int32_t fFrameSize = 0;

    // G3 to G5, imaging channels
    std::array<bool, ScanningChCount> fScanningChsEnabled{};
    std::array<QString, ScanningChCount> fScanningChsName;
    std::array<double, ScanningChCount> fScanningChsInputRange{};
    std::array<double, ScanningChCount> fIntegratorGains{};
    std::array<std::int32_t, ScanningChCount> fBlackLevels{};
    std::array<TColorScheme, ScanningChCount> fLUTColorSchemes{};
    std::array<TColor, ScanningChCount> fLUTBaseColors{};
    std::array<std::int32_t, ScanningChCount> fLUTMinPixelValues{};
    std::array<TColor, ScanningChCount> fLUTMinPixelColors{};
    std::array<std::int32_t, ScanningChCount> fLUTMaxPixelValues{};
    std::array<TColor, ScanningChCount> fLUTMaxPixelColors{};
    std::array<double, ScanningChCount> fLUTGammas{};
    std::array<TColor, ScanningChCount> fLUTCursorColors{};

    // G6 to G8, analog channels
    std::array<bool, AnalogChCount> fAnalogChsEnabled{};
    std::array<QString, AnalogChCount> fAnalogChsName;
    std::array<double, AnalogChCount> fAnalogChsInputRange{};
    std::array<QString, AnalogChCount> fAnalogChsUnit;
    std::array<TPrefix, AnalogChCount> fAnalogChsPrefix{};
    std::array<double, AnalogChCount> fAnalogChsConvFactor{};
    std::array<double, AnalogChCount> fAnalogChsOffset{};
    std::array<TColor, AnalogChCount> fAnalogChsColor{};
    QString fAnalogResolution;
    double fAnalogChFrequency = 0.0;
    double fAnalogTimeBase = 0.0;

    // G9, miscellaneous
    bool fPhotostimEnabled = false;
    std::int32_t fPhotostimagingSweepDuration = 0;
    std::int32_t fPhotostimagingFrameDelay = 0;
    bool fAnalogDigitalStimEnabled = false;
    QString fAnalogDigitalStimFileName;
    QString fStimulation;
    bool fStreamingVideoEnabled = false;
    std::int32_t fStreamingVideoWidth = 0;
    std::int32_t fStreamingVideoHeight = 0;
    std::int32_t fStreamingVideoMode = 0;
    std::int32_t fStreamingVideoFrameCount = 0;
    double fStreamingVideoRate = 0.0;
    std::int32_t fFrameCount = 0;
    std::int32_t fLaserWavelength = 0;
    std::int32_t fLaserIntensity = 0;
    double fx = 0.0;
    double fy = 0.0;
    double fz = 0.0;
    QString fObjectiveName;
    double fMicronsPerPixel = 0.0;
    double fObjectiveAxialResolution = 0.0;
    QString fComments;

    // G10, floating-point result
    bool fIsFPFile = false;
    std::array<double, ScanningChCount> maxFPValues{};
    std::array<double, ScanningChCount> minFPValues{};

    // Reads every group. Stops at the first checked group read that fails and
    // returns its result (the document raises it); S_OK otherwise.
    HRESULT ReadProperties(orlix::PropertyStorage &storage,
                           TQYFReadRules rules = TQYFReadRules::Document);
    // Writes the groups in their order and commits. Returns the first failing
    // result among the writes and the commit, else the commit's result.
    // userName is written as "Created by".
    HRESULT WriteProperties(orlix::PropertyStorage &storage, const QString &userName);
    // As above, with what the writer takes from outside the record.
    HRESULT WriteProperties(orlix::PropertyStorage &storage, const QYFWriteContext &context);
    // The group of the scan mode (with the older names where the rules read
    // them); the group read's result, S_OK for modes without a group.
    HRESULT ReadScanModeGroup(orlix::PropertyStorage &storage, TQYFReadRules rules);
    // Writes one text property and commits whether or not the write succeeded;
    // true when both succeeded. *result: the write's failure, else the
    // commit's (STG_E_MEDIUMFULL on a full disk).
    static bool WriteProperty(orlix::PropertyStorage &storage, const QString &propname,
                              const QString &propValue, HRESULT *result = nullptr);

    friend bool operator==(const TQYFProperties &, const TQYFProperties &) = default;

    // The number of enabled channels.
    int ScanningChsCount() const;
    int AnalogChsCount() const;
};

// A moment as "Created on" stores it: the locale's long date, a blank and its
// long time without the time zone.
QString CreationDateText(const QDateTime &moment, const QLocale &locale);
// The present moment in the user's locale, as above.
QString CreationDateNow();

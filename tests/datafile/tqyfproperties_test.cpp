/*
 * Checks that TQYFProperties writes its groups of named user-defined properties into an in-memory
 * property set and reads them back, and how the reader fills defaults, clamps values and falls
 * back to older names. MemorySet opens a fresh user-defined section over a MemoryStreamHost. Its
 * put and get helpers write or read one property by name, and idOf commits the section and parses
 * the stored stream to learn the id a name received. sample fills a document for one scan mode.
 * The round trip writes that document, reads it into a default one and compares it with a second
 * sample. The other tests check the writer's id order, its fixed values, the groups it leaves out
 * and its error codes, and the creation-date text.
 */
#include "datafile/tqyfproperties.h"

#include "platform/storage/propertysetstorage.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <bit>
#include <functional>

using namespace orlix;

namespace {

// A fresh user-defined property set in memory.
struct MemorySet
{
    // The streams live in memory; idOf parses the first entry of host->streams directly, bypassing
    // the property-set API.
    std::shared_ptr<MemoryStreamHost> host = std::make_shared<MemoryStreamHost>();
    // Built over the same host, so reopening through psets later sees whatever the section
    // committed.
    PropertySetStorage psets{host};
    // Owns the open section; tests reset it and reopen through psets to change its access mode.
    std::unique_ptr<PropertyStorage> set;

    // EXPECT rather than ASSERT, because gtest's fatal assertions need a void function and a
    // constructor is not one.
    MemorySet() { EXPECT_EQ(psets.Create(FMTID_UserDefinedProperties, 0x1012, set), S_OK); }

    // The name becomes a string PropSpec; PID_FIRST_USABLE is the first id the set may give a name
    // new to it, so new names get ids in the order they are written, which the writer-order test
    // relies on.
    void put(const QString &name, const PropVariant &value)
    {
        PropSpec spec = PropSpec::byName(name.toStdU16String());
        ASSERT_EQ(set->WriteMultiple({&spec, 1}, {&value, 1}, PID_FIRST_USABLE), S_OK);
    }
    // ReadMultiple's result is ignored; an absent name leaves v default-constructed, which tests
    // compare against VT_EMPTY.
    PropVariant get(const QString &name)
    {
        PropSpec spec = PropSpec::byName(name.toStdU16String());
        PropVariant v;
        set->ReadMultiple({&spec, 1}, {&v, 1});
        return v;
    }
    // Works on the stored bytes rather than the open section: the whole stream is parsed, the
    // user-defined section picked out and the name looked up in its dictionary. Parse errors are
    // not checked here.
    PROPID idOf(const QString &name)
    {
        PropertySetStream stream;
        PropertySection section;
        PropertySetError error;
        // Flushes pending writes, so the stream parsed next holds every property written so far.
        set->Commit(0);
        PropertySetStream::parse(host->streams.begin()->second, stream, error);
        PropertySection::parse(stream.find(FMTID_UserDefinedProperties)->bytes, section, error);
        return section.idOfName(name.toStdU16String());
    }
};

// Builds a wide-string value from UTF-8 source text, so literals holding µ or ± compare equal to
// the texts the writer stores.
PropVariant text(const char *s)
{
    return PropVariant::lpwstr(QString::fromUtf8(s).toStdU16String());
}

// A document with every group filled; the scan-mode group only for its mode.
TQYFProperties sample(TScanMode mode)
{
    // Values are chosen away from the reader's defaults seen later (12-bit rather than 16-bit,
    // magnification 1.25 rather than 0, microns per pixel 0.45 rather than 2), so a field lost in
    // either direction shows up as a mismatch.
    TQYFProperties p;
    p.fCreationDate = "Monday, 1 June 2026 10:00:00";
    p.fFrameResolution = RESOLUTION_12_BITS;
    p.fScanMode = mode;
    p.fImagingTriggerMode = ITM_TTL;
    p.fFrameWidth = 512;
    p.fFrameHeight = 256;
    p.fFrameXOffset = -3;
    p.fFrameYOffset = 7;
    p.fMagnification = 1.25;
    p.fRotationAngle = 90;
    p.fPixelClock = 4;
    p.fSymmetricYScan = true;
    p.fFrameDuration = 0.125;
    p.fEpisodeCount = 1;
    // Only the chosen mode's group is filled; the others keep the document's defaults, so the
    // field-by-field comparison also checks that they read back unchanged.
    switch (mode) {
    case SM_TIMELAPSE:
        p.fFrameInterval = 1500.0;
        break;
    case SM_STACK:
        p.fStackSectionCount = 12;
        p.fStackZInterval = 0.5;
        p.fStackAvgCount = 3;
        p.fStackInitialIntensity = 10;
        p.fStackFinalIntensity = 80;
        p.fStackFromZPosition = -20.5;
        p.fStackIntensityControl = IC_EXPONENTIAL;
        p.fStackRepeatCount = 4;
        p.fStackInterval = 2000;
        p.fStackIntervalEnabled = true;
        break;
    case SM_FASTSTACK:
        p.fFastStackSectionCount = 30;
        p.fFastStackZInterval = 1.5;
        p.fFastStackRepeatCount = 2;
        p.fFastStackInitialIntensity = 15;
        p.fFastStackFinalIntensity = 60;
        p.fFastStackFromZposition = 4.25;
        p.fFastStackIntensityControl = IC_LINEAR;
        break;
    case SM_LINESCAN:
        p.fLineScanFirstPtX = 10;
        p.fLineScanFirstPtY = 20;
        p.fLineScanSecondPtX = 30;
        p.fLineScanSecondPtY = 40;
        break;
    case SM_REGIONSCAN:
        p.fImagingRegionPtsCount = 1000;
        break;
    case SM_XZ_MOVIE:
        p.fXZSpan = 50;
        p.fXZIntensityControl = IC_LINEAR;
        p.fXZInitialIntensity = 5;
        p.fXZFinalIntensity = 95;
        break;
    default:
        break;
    }
    // Scanning channels 0 and 2 are enabled and 1 and 3 left off, so gaps between enabled channels
    // are covered; the names carry µ to exercise non-ASCII text.
    for (int c : {0, 2}) {
        p.fScanningChsEnabled[c] = true;
        p.fScanningChsName[c] = QStringLiteral("Ch µ%1").arg(c);
        // Channel 0 gets range 5.0 and gain 2.5, channel 2 gets 0.2 and 4.5; the writer test reads
        // channel 2's range back as the text "± 0.2 V".
        p.fScanningChsInputRange[c] = c ? 0.2 : 5.0;
        p.fIntegratorGains[c] = 2.5 + c;
        p.fBlackLevels[c] = -100 + c;
        p.fLUTColorSchemes[c] = c ? CS_MRASBERRY : CS_DIO;
        p.fLUTBaseColors[c] = 0x00123456;
        p.fLUTMinPixelValues[c] = -5;
        p.fLUTMinPixelColors[c] = 0x00000001;
        p.fLUTMaxPixelValues[c] = 2047;
        p.fLUTMaxPixelColors[c] = 0x00FFFFFF;
        p.fLUTGammas[c] = 0.8;
        p.fLUTCursorColors[c] = 0x0000FF00;
    }
    // Analog channels 1 and 5 only; the micro prefix is stored as the text "µ", as the writer test
    // checks.
    for (int c : {1, 5}) {
        p.fAnalogChsEnabled[c] = true;
        p.fAnalogChsName[c] = QStringLiteral("Vm%1").arg(c);
        p.fAnalogChsInputRange[c] = 1.0;
        p.fAnalogChsUnit[c] = "A";
        p.fAnalogChsPrefix[c] = tpMICRO;
        p.fAnalogChsConvFactor[c] = 0.1;
        p.fAnalogChsOffset[c] = -0.5;
        p.fAnalogChsColor[c] = 0x00FF00FF;
    }
    p.fAnalogResolution = "16-bit";
    p.fAnalogChFrequency = 10000.0;
    p.fAnalogTimeBase = -3.0;
    p.fPhotostimEnabled = true;
    p.fPhotostimagingSweepDuration = 11;
    p.fPhotostimagingFrameDelay = 12;
    p.fAnalogDigitalStimEnabled = true;
    p.fAnalogDigitalStimFileName = "/data/stim.abf";
    p.fStimulation = "train";
    p.fStreamingVideoEnabled = true;
    p.fStreamingVideoWidth = 640;
    p.fStreamingVideoHeight = 480;
    p.fStreamingVideoMode = 2;
    p.fStreamingVideoFrameCount = 99;
    p.fStreamingVideoRate = 30.0;
    p.fFrameCount = 200;
    p.fLaserWavelength = 920;
    p.fLaserIntensity = 35;
    p.fx = 1.5;
    p.fy = -2.5;
    p.fz = 100.25;
    p.fObjectiveName = "20x/1.0 W";
    p.fMicronsPerPixel = 0.45;
    p.fObjectiveAxialResolution = 1.8;
    // The CR LF pair must survive unchanged; the writer test compares the stored text byte for
    // byte.
    p.fComments = "line one\r\nline two";
    // Matches what the reader derives: the point count in region scan, otherwise width times
    // height, here 512 * 256 = 131072.
    p.fFrameSize = mode == SM_REGIONSCAN ? 1000 : 512 * 256;
    return p;
}

} // namespace

// The parameter is the scan mode as an int, because testing::Range yields ints; the test casts it
// back.
class QYFPropertiesRoundTrip : public ::testing::TestWithParam<int>
{
};

TEST_P(QYFPropertiesRoundTrip, EveryGroupReadsBackForEveryScanMode)
{
    const auto mode = static_cast<TScanMode>(GetParam());
    TQYFProperties written = sample(mode);
    MemorySet m;
    // "operator" is the user name handed to the writer, which the expected copy must carry as its
    // author.
    ASSERT_EQ(written.WriteProperties(*m.set, "operator"), S_OK);

    TQYFProperties read;
    // Read into a default-constructed document, so any field the reader does not set keeps its
    // default and must equal the sample's.
    ASSERT_EQ(read.ReadProperties(*m.set), S_OK);
    TQYFProperties expected = sample(mode);
    expected.fAuthor = "operator"; // the writer stores the current user
    EXPECT_EQ(read, expected);
}

// One instance per mode from 0 to ScanModeCount - 1, including modes that reach sample's default
// branch and fill no group.
INSTANTIATE_TEST_SUITE_P(AllScanModes, QYFPropertiesRoundTrip, ::testing::Range(0, ScanModeCount));

// Only width and height are stored; every other field must come out as the reader's default.
TEST(QYFProperties, AFileWithOnlyWidthAndHeightGetsTheDefaults)
{
    MemorySet m;
    m.put("Frame Width", PropVariant::i4(256));
    m.put("Frame Height", PropVariant::i4(256));
    TQYFProperties p;
    ASSERT_EQ(p.ReadProperties(*m.set), S_OK);
    EXPECT_EQ(p.fFrameResolution, RESOLUTION_16_BITS);
    EXPECT_EQ(p.fScanMode, SM_XY_MOVIE);
    EXPECT_EQ(p.ScanningChsCount(), 0);
    EXPECT_EQ(p.AnalogChsCount(), 0);
    EXPECT_EQ(p.fMagnification, 0.0);
    // 2.0 is the fallback value, the same one an out-of-range microns-per-pixel value gets in the
    // rules test.
    EXPECT_EQ(p.fMicronsPerPixel, 2.0);
    EXPECT_EQ(p.fEpisodeCount, 1);
    EXPECT_FALSE(p.fbIsEpisodic);
    // Derived from the stored sizes because the scan mode defaults to XY movie: 256 * 256 = 65536.
    EXPECT_EQ(p.fFrameSize, 256 * 256);
    EXPECT_TRUE(p.fAuthor.isEmpty());
    EXPECT_TRUE(p.fCreationDate.isEmpty());
}

// Reader rules, one row each: the stored properties and what the document holds.
TEST(QYFProperties, ReaderDefaultsClampsAndFallbacks)
{
    using Props = std::vector<std::pair<QString, PropVariant>>;
    // One reader rule: a label for SCOPED_TRACE, the properties to store, and a check on the
    // document read back.
    struct Row
    {
        const char *what;
        Props stored;
        std::function<void(const TQYFProperties &)> check;
    };
    // Reused below as a VT_R8 gain and as the raw bits of a VT_I8 gain; both must read as 3.0.
    const double three = 3.0;
    // Enables scanning channel 0 for the rows whose checks look at channel 0's fields.
    const Props ch0{{"Scanning Ch 0 Enabled", PropVariant::boolean(true)}};
    // Concatenates two property lists, appending b to the copy a.
    auto with = [](Props a, const Props &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Among the rows: microns per pixel of exactly 1000 is kept, while 1000.5 or -1 fall back to
    // 2.0. A 100000 x 100000 frame has 10^10 pixels, more than 32 bits hold, and reads as frame
    // size 0. A frame duration of 0.04 s gives a video rate of 1 / 0.04 = 25.
    const std::vector<Row> rows = {
        {"10-bit reads as 12-bit",
         {{"Frame bit depth", text("10-bit")}},
         [](auto &p) { EXPECT_EQ(p.fFrameResolution, RESOLUTION_12_BITS); }},
        {"8-bit text in an ANSI-style string",
         {{"Frame bit depth", PropVariant::lpstr(u"8-bit")}},
         [](auto &p) { EXPECT_EQ(p.fFrameResolution, RESOLUTION_8_BITS); }},
        {"fast stack falls back to the older names",
         {{"Scan Mode", text("Fast Image Stack")},
          {"Fast Stack Section Count", PropVariant::i4(0)},
          {"Fast Stack z- Interval", PropVariant::r8(1.5)},
          {"Fast Stack Initial Intensity", PropVariant::i4(99)},
          {"Initial Intensity", PropVariant::i4(40)},
          {"Final Intensity", PropVariant::i4(70)},
          {"From Z- position", PropVariant::r8(-2.0)},
          {"Intensity Control", text("Linear")}},
         [](auto &p) {
             // With Fast Stack Section Count stored as 0, the intensities, position and control
             // come from the unprefixed names (40, not the 99 stored under the fast-stack name).
             // The z interval keeps the fast-stack value 1.5, since no older z interval is stored.
             EXPECT_EQ(p.fFastStackZInterval, 1.5);
             EXPECT_EQ(p.fFastStackInitialIntensity, 40);
             EXPECT_EQ(p.fFastStackFinalIntensity, 70);
             EXPECT_EQ(p.fFastStackFromZposition, -2.0);
             EXPECT_EQ(p.fFastStackIntensityControl, IC_LINEAR);
         }},
        {"stack without intensity-control text",
         {{"Scan Mode", text("Image Stack")}, {"Section Count", PropVariant::i4(5)}},
         [](auto &p) {
             // The stack's section count comes from the unprefixed "Section Count"; with no
             // intensity-control text the control is IC_NO_CONTROL.
             EXPECT_EQ(p.fStackSectionCount, 5);
             EXPECT_EQ(p.fStackIntensityControl, IC_NO_CONTROL);
         }},
        {"frame interval in seconds is kept as stored",
         {{"Scan Mode", text("Time-lapse movie")},
          {"Frame Interval (ms)", PropVariant::r8(0.0)},
          {"Frame Interval (s)", PropVariant::r8(0.5)}},
         [](auto &p) { EXPECT_EQ(p.fFrameInterval, 0.5); }},
        {"gain as VT_R8, as VT_I8 bits, clamped, or of a foreign type",
         with(ch0, {{"Scanning Ch 1 Enabled", PropVariant::boolean(true)},
                    {"Scanning Ch 2 Enabled", PropVariant::boolean(true)},
                    {"Scanning Ch 3 Enabled", PropVariant::boolean(true)},
                    {"Integrator 0 gain", PropVariant::r8(three)},
                    {"Integrator 1 gain", PropVariant::i8(std::bit_cast<std::int64_t>(three))},
                    {"Integrator 2 gain", PropVariant::r8(0.5)},
                    {"Integrator 3 gain", PropVariant::i4(7)}}),
         [](auto &p) {
             // Channel 0 reads VT_R8 3.0. Channel 1 reads a VT_I8 whose bits are those of 3.0 and
             // also gets 3.0. Channel 2's 0.5 is raised to 1.0. Channel 3's VT_I4 7 is of a
             // foreign type and reads as the default 1.0.
             EXPECT_EQ(p.fIntegratorGains, (std::array<double, 4>{3.0, 3.0, 1.0, 1.0}));
         }},
        {"channel without its properties", ch0,
         [](auto &p) {
             // An enabled channel with no stored properties reads range 10, gain 1, a grayscale
             // LUT and cursor colour 255.
             EXPECT_EQ(p.fScanningChsInputRange[0], 10.0);
             EXPECT_EQ(p.fIntegratorGains[0], 1.0);
             EXPECT_EQ(p.fLUTColorSchemes[0], CS_GRAYSCALE);
             EXPECT_EQ(p.fLUTCursorColors[0], 255u);
         }},
        {"cursor colour 0 becomes red, others stay",
         with(ch0, {{"Scanning Ch 0 Cursors Color", PropVariant::i4(0)},
                    {"Scanning Ch 0 Input Range", text("± 0.5 V")}}),
         [](auto &p) {
             // A stored cursor colour of 0 reads as 0x0000FF, while the range text "± 0.5 V"
             // parses to 0.5.
             EXPECT_EQ(p.fLUTCursorColors[0], 0x0000FFu);
             EXPECT_EQ(p.fScanningChsInputRange[0], 0.5);
         }},
        {"microns per pixel of 1000 stays",
         {{"Microns per Pixel", PropVariant::r8(1000.0)}},
         [](auto &p) { EXPECT_EQ(p.fMicronsPerPixel, 1000.0); }},
        {"microns per pixel above 1000",
         {{"Microns per Pixel", PropVariant::r8(1000.5)}},
         [](auto &p) { EXPECT_EQ(p.fMicronsPerPixel, 2.0); }},
        {"negative microns per pixel",
         {{"Microns per Pixel", PropVariant::r8(-1.0)}},
         [](auto &p) { EXPECT_EQ(p.fMicronsPerPixel, 2.0); }},
        {"episodic: count and a retriggerable trigger",
         {{"Episode Count", PropVariant::i4(3)}, {"Imaging Trigger", PropVariant::i4(0x105)}},
         [](auto &p) {
             // An episode count of 3 together with the trigger value 0x105 marks the document
             // episodic and keeps the count.
             EXPECT_TRUE(p.fbIsEpisodic);
             EXPECT_EQ(p.fEpisodeCount, 3);
             EXPECT_EQ(p.fImagingTriggerMode, ITM_TTL_LEVEL_RETRIG);
         }},
        {"not episodic with a one-shot trigger",
         {{"Episode Count", PropVariant::i4(3)}, {"Imaging Trigger", PropVariant::i4(1)}},
         [](auto &p) {
             // The same count with trigger value 1 is dropped to 1 and the document is not
             // episodic.
             EXPECT_FALSE(p.fbIsEpisodic);
             EXPECT_EQ(p.fEpisodeCount, 1);
         }},
        {"analog channel without its properties",
         {{"Analog Ch 2 Enabled", PropVariant::boolean(true)}},
         [](auto &p) {
             // An analog channel enabled alone gets a name built from its index, "AO2", and unit
             // V, range 10 and a unity prefix; the analog resolution defaults to "16-bit".
             EXPECT_EQ(p.fAnalogChsName[2], "AO2");
             EXPECT_EQ(p.fAnalogChsUnit[2], "V");
             EXPECT_EQ(p.fAnalogChsInputRange[2], 10.0);
             EXPECT_EQ(p.fAnalogChsPrefix[2], tpUNITY);
             EXPECT_EQ(p.fAnalogResolution, "16-bit");
         }},
        {"region-scan frame size is the point count",
         {{"Scan Mode", text("Region Scan")},
          {"Points in Region", PropVariant::i4(1000)},
          {"Frame Width", PropVariant::i4(64)},
          {"Frame Height", PropVariant::i4(64)}},
         [](auto &p) { EXPECT_EQ(p.fFrameSize, 1000); }},
        {"XZ intensity control from the low byte",
         {{"Scan Mode", text("XZ Movie")}, {"XZ Intensity Control", PropVariant::i4(0x201)}},
         [](auto &p) { EXPECT_EQ(p.fXZIntensityControl, IC_LINEAR); }},
        {"video rate from the frame duration",
         {{"Video Enabled", PropVariant::boolean(true)},
          {"Frame Duration (s)", PropVariant::r8(0.04)}},
         [](auto &p) { EXPECT_DOUBLE_EQ(p.fStreamingVideoRate, 25.0); }},
        {"empty comments leave the document's",
         {{"Comments", text("")}, {"Objective", text("")}},
         [](auto &p) {
             // An empty Comments text leaves the preset "kept", while an empty Objective text
             // replaces it with "".
             EXPECT_EQ(p.fComments, "kept");
             EXPECT_EQ(p.fObjectiveName, "");
         }},
        {"values of a foreign kind read as absent",
         {{"Frame Width", text("256")},
          {"Comments", PropVariant::i4(5)},
          {"Objective", PropVariant::r8(1.0)},
          {"Magnification", PropVariant::i4(3)},
          {"Scan Mode", PropVariant::i4(3)}},
         [](auto &p) {
             // Each value of the wrong variant type is treated as absent: width 0, the preset
             // texts kept, magnification 0 and the default scan mode.
             EXPECT_EQ(p.fFrameWidth, 0);
             EXPECT_EQ(p.fComments, "kept");
             EXPECT_EQ(p.fObjectiveName, "kept");
             EXPECT_EQ(p.fMagnification, 0.0);
             EXPECT_EQ(p.fScanMode, SM_XY_MOVIE);
         }},
        {"floating-point result ranges",
         with(ch0, {{"IsFPFile", PropVariant::boolean(true)},
                    {"MaxFPValues[0]", PropVariant::r8(4.5)},
                    {"MinFPValues[0]", PropVariant::r8(-1.5)}}),
         [](auto &p) {
             // Floating-point ranges are read per channel; channel 0 is enabled by ch0.
             EXPECT_TRUE(p.fIsFPFile);
             EXPECT_EQ(p.maxFPValues[0], 4.5);
             EXPECT_EQ(p.minFPValues[0], -1.5);
         }},
        {"a frame size beyond 32 bits stands for none",
         {{"Frame Width", PropVariant::i4(100000)}, {"Frame Height", PropVariant::i4(100000)}},
         [](auto &p) { EXPECT_EQ(p.fFrameSize, 0); }},
    };
    // Each row gets a fresh set, so no property leaks between rules.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        MemorySet m;
        for (const auto &[name, value] : row.stored)
            m.put(name, value);
        TQYFProperties p;
        // Presetting both texts lets a check tell a field the reader left alone from one it set to
        // empty.
        p.fComments = "kept";
        p.fObjectiveName = "kept";
        ASSERT_EQ(p.ReadProperties(*m.set), S_OK);
        row.check(p);
    }
}

TEST(QYFProperties, WriterOrderGroupsAndFixedValues)
{
    // A line-scan sample with photostimulation, analog/digital stimulation and video turned off,
    // so their properties must be absent below.
    TQYFProperties p = sample(SM_LINESCAN);
    p.fPhotostimEnabled = p.fAnalogDigitalStimEnabled = p.fStreamingVideoEnabled = false;
    p.fEpisodeCount = 4;
    p.fEpisodesStartTime = "1,2,3,4";
    // Even with the creation date cleared, the writer stores a non-empty "Created on".
    p.fCreationDate.clear();
    MemorySet m;
    ASSERT_EQ(p.WriteProperties(*m.set, "me"), S_OK);

    // One call per group in table order: ids follow the order of the names.
    EXPECT_EQ(m.idOf("Created by"), 2u);
    // The line-scan points take four consecutive ids, 18 to 21, right after Episodes Start Time at
    // 17, and the scanning channel group starts at 22.
    EXPECT_EQ(m.idOf("Episodes Start Time"), 17u);
    EXPECT_EQ(m.idOf("Line scan X1"), 18u);
    EXPECT_EQ(m.idOf("Line scan Y2"), 21u);
    EXPECT_EQ(m.idOf("Scanning Ch 0 Enabled"), 22u);
    EXPECT_EQ(m.idOf("Scanning Ch 0 Name"), 26u);
    // Channel 0's and channel 2's names are four ids apart; disabled channel 1 has no name stored,
    // as checked below.
    EXPECT_EQ(m.idOf("Scanning Ch 2 Name"), 30u);
    EXPECT_EQ(m.idOf("Scanning Ch 0 LUT type"), 34u);

    // The document holds 4 episodes, yet the writer stores an Episode Count of 0 and empty start
    // times.
    EXPECT_EQ(m.get("Episode Count"), PropVariant::i4(0));
    EXPECT_EQ(m.get("Episodes Start Time"), text(""));
    EXPECT_FALSE(m.get("Created on").strVal.empty());
    // The gain is stored as a VT_I8 holding the bits of 2.5, a form the reader's gain rule
    // accepts.
    EXPECT_EQ(m.get("Integrator 0 gain"), PropVariant::i8(std::bit_cast<std::int64_t>(2.5)));
    EXPECT_EQ(m.get("Scanning Ch 2 Input Range"), text("± 0.2 V"));
    EXPECT_EQ(m.get("Scanning Ch 0 LUT type"), text("Dio"));
    EXPECT_EQ(m.get("Analog Ch 1 Prefix"), text("µ"));
    EXPECT_EQ(m.get("Line scan X2"), PropVariant::i4(30));
    // Absent means VT_EMPTY: the disabled groups, the disabled scanning channel 1, the disabled
    // analog channel 0, and IsFPFile for a document that is not floating point.
    for (const char *absent :
         {"Photostimulation Enabled", "Photostim sweep duration", "Photostim frame delay",
          "Analog/Digital Stimulation Enabled", "Analog/Digital Stimulation File Name",
          "Stimulation", "Video Enabled", "Video Width", "Video Height", "Video Mode",
          "Video Image Count", "Video Rate", "Scanning Ch 1 Name", "Analog Ch 0 Name", "IsFPFile"})
        EXPECT_EQ(m.get(absent).vt, VT_EMPTY) << absent;
    EXPECT_EQ(m.get("Comments"), text("line one\r\nline two"));

    // Read back, the saved copy is no longer episodic and still asks for all of G9.
    TQYFProperties back;
    ASSERT_EQ(back.ReadProperties(*m.set), S_OK);
    // With the stored count of 0 the copy reads as one episode, not episodic, and video is off
    // because its flag is absent.
    EXPECT_FALSE(back.fbIsEpisodic);
    EXPECT_EQ(back.fEpisodeCount, 1);
    EXPECT_FALSE(back.fStreamingVideoEnabled);
}

TEST(QYFProperties, WriteFailuresAreReturnedAndAFailedG1SkipsG2)
{
    TQYFProperties p = sample(SM_TIMELAPSE);
    MemorySet m;
    // A user name that cannot fit the 256 KiB set makes the G1 write fail.
    const QString huge(140 * 1024, QChar('u'));
    // 140 * 1024 UTF-16 characters take 286720 bytes, above 262144, so the author write fails with
    // STG_E_MEDIUMFULL, which is returned. Later groups are still written: the channel flag and
    // comments exist, while frame width and the time-lapse interval do not.
    EXPECT_EQ(p.WriteProperties(*m.set, huge), STG_E_MEDIUMFULL);
    EXPECT_EQ(m.get("Frame Width").vt, VT_EMPTY);
    EXPECT_EQ(m.get("Frame Interval (ms)").vt, VT_EMPTY);
    EXPECT_EQ(m.get("Scanning Ch 0 Enabled"), PropVariant::boolean(true));
    EXPECT_EQ(m.get("Comments").vt, VT_LPWSTR);

    // Everything fails on a set open for reading.
    m.set.reset();
    ASSERT_EQ(m.psets.Open(FMTID_UserDefinedProperties, stgm::Read, m.set), S_OK);
    // On a read-only section every write fails; WriteProperties reports STG_E_ACCESSDENIED and
    // WriteProperty returns false.
    EXPECT_EQ(p.WriteProperties(*m.set, "me"), STG_E_ACCESSDENIED);
    EXPECT_FALSE(TQYFProperties::WriteProperty(*m.set, "Comments", "x"));
}

TEST(QYFProperties, WritePropertyChangesOneTextInPlace)
{
    TQYFProperties p = sample(SM_XY_MOVIE);
    MemorySet m;
    ASSERT_EQ(p.WriteProperties(*m.set, "me"), S_OK);
    const PROPID before = m.idOf("Comments");
    // The lowercase "comments" finds the existing "Comments", so its id stays the same. A name new
    // to the set, "Lab", is added.
    EXPECT_TRUE(TQYFProperties::WriteProperty(*m.set, "comments", "new text"));
    EXPECT_EQ(m.idOf("Comments"), before);
    EXPECT_TRUE(TQYFProperties::WriteProperty(*m.set, "Lab", "B12"));
    m.set.reset(); // the commit already wrote the stream
    ASSERT_EQ(m.psets.Open(FMTID_UserDefinedProperties, stgm::Read, m.set), S_OK);
    // Reopened for reading, both texts are present, so WriteProperty committed them itself.
    EXPECT_EQ(m.get("Comments"), text("new text"));
    EXPECT_EQ(m.get("Lab"), text("B12"));
}

namespace {

// "Created on": long date, a blank, long time, and no time zone, in the user's locale.
TEST(QYFProperties, CreationDateTextHasNoTimeZone)
{
    // One fixed UTC moment formatted in three locales; each expected text is the long date, a
    // blank and the long time.
    const QDateTime moment(QDate(2026, 12, 13), QTime(17, 34, 1), QTimeZone::utc());
    const struct
    {
        const char *locale;
        const char *text;
    } cases[] = {
        {"en_US", "Sunday, December 13, 2026 5:34:01 PM"},
        {"de_DE", "Sonntag, 13. Dezember 2026 17:34:01"},
        {"en_GB", "Sunday, 13 December 2026 17:34:01"},
    };
    for (const auto &c : cases) {
        const QLocale locale(QString::fromLatin1(c.locale));
        // The whole text is compared, so any zone part the locale's long time format adds must
        // have been removed.
        EXPECT_EQ(CreationDateText(moment, locale), QString::fromUtf8(c.text)) << c.locale;
        // The zone's name is gone, whatever the locale puts in its long time.
        EXPECT_FALSE(CreationDateText(moment, locale).contains("UTC")) << c.locale;
    }
}

} // namespace

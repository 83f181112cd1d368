// The property table against the format's group lists, written out here a
// second time by hand: names, types and order of every group, which pieces of
// the miscellaneous group are written when, and the look-ups by name.

#include "datafile/qyfpropertyschema.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using T = QYFType;
using G = QYFGroup;
using Names = std::vector<std::pair<std::u16string_view, QYFType>>;

struct GroupList
{
    QYFGroup group;
    Names names;
};

const std::vector<GroupList> kFormatGroups = {
    {G::General,
     {{u"Created by", T::Text},
      {u"Created on", T::Text},
      {u"Frame bit depth", T::Text},
      {u"Scan Mode", T::Text},
      {u"Imaging Trigger", T::I4},
      {u"Frame Width", T::I4},
      {u"Frame Height", T::I4},
      {u"X Frame Offset", T::I4},
      {u"Y Frame Offset", T::I4},
      {u"Magnification", T::R8},
      {u"Rotation", T::I4},
      {u"Pixel Clock", T::I4},
      {u"Symmmetric Y Scan", T::Bool},
      {u"Frame Duration (s)", T::R8},
      {u"Episode Count", T::I4},
      {u"Episodes Start Time", T::Text}}},
    {G::TimeLapse, {{u"Frame Interval (ms)", T::R8}}},
    {G::Stack,
     {{u"Section Count", T::I4},
      {u"z- Interval", T::R8},
      {u"Averaging Count", T::I4},
      {u"Initial Intensity", T::I4},
      {u"Final Intensity", T::I4},
      {u"From Z- position", T::R8},
      {u"Intensity Control", T::Text},
      {u"Stack Repeat Count", T::I4},
      {u"Stack Interval", T::I4},
      {u"Stack Interval Enable", T::Bool}}},
    {G::FastStack,
     {{u"Fast Stack Section Count", T::I4},
      {u"Fast Stack z- Interval", T::R8},
      {u"Fast Stack Repeat Count", T::I4},
      {u"Fast Stack Initial Intensity", T::I4},
      {u"Fast Stack Final Intensity", T::I4},
      {u"Fast Stack From Z- position", T::R8},
      {u"Fast Stack Intensity Control", T::Text}}},
    {G::LineScan,
     {{u"Line scan X1", T::I4},
      {u"Line scan Y1", T::I4},
      {u"Line scan X2", T::I4},
      {u"Line scan Y2", T::I4}}},
    {G::RegionScan, {{u"Points in Region", T::I4}}},
    {G::XZ,
     {{u"XZ Span", T::I4},
      {u"XZ Intensity Control", T::I4},
      {u"XZ Initial Intensity", T::I4},
      {u"XZ Final Intensity", T::I4}}},
    {G::TimeLapseSeconds, {{u"Frame Interval (s)", T::R8}}},
    {G::FastStackOlder,
     {{u"Fast Stack Section Count", T::I4},
      {u"Fast Stack z- Interval", T::R8},
      {u"Fast Stack Repeat Count", T::I4},
      {u"Initial Intensity", T::I4},
      {u"Final Intensity", T::I4},
      {u"From Z- position", T::R8},
      {u"Intensity Control", T::Text}}},
    {G::ScanningSwitches, {{u"Scanning Ch %d Enabled", T::Bool}}},
    {G::ScanningChannel,
     {{u"Scanning Ch %d Name", T::Text},
      {u"Scanning Ch %d Input Range", T::Text},
      {u"Integrator %d gain", T::I8},
      {u"Ch %d black level", T::I4}}},
    {G::LUT,
     {{u"Scanning Ch %d LUT type", T::Text},
      {u"Scanning Ch %d Base Color", T::I4},
      {u"Scanning Ch %d Minimal Pixel Value", T::I4},
      {u"Scanning Ch %d Minimal Pixel Color", T::I4},
      {u"Scanning Ch %d Maximal Pixel Value", T::I4},
      {u"Scanning Ch %d Maximal Pixel Color", T::I4},
      {u"Scanning Ch %d Gamma Index", T::R8},
      {u"Scanning Ch %d Cursors Color", T::I4}}},
    {G::AnalogSwitches, {{u"Analog Ch %d Enabled", T::Bool}}},
    {G::AnalogChannel,
     {{u"Analog Ch %d Name", T::Text},
      {u"Analog Ch %d Input Range", T::Text},
      {u"Analog Ch %d Unit", T::Text},
      {u"Analog Ch %d Prefix", T::Text},
      {u"Analog Ch %d Conversion factor", T::R8},
      {u"Analog Ch %d Offset", T::R8},
      {u"Analog Ch %d Color", T::I4}}},
    {G::AnalogCommon,
     {{u"Analog resolution", T::Text},
      {u"Analog Acquisition Frequency (Hz)", T::R8},
      {u"Timebase", T::R8}}},
    {G::Misc,
     {{u"Photostimulation Enabled", T::Bool},
      {u"Photostim sweep duration", T::I4},
      {u"Photostim frame delay", T::I4},
      {u"Analog/Digital Stimulation Enabled", T::Bool},
      {u"Analog/Digital Stimulation File Name", T::Text},
      {u"Stimulation", T::Text},
      {u"Video Enabled", T::Bool},
      {u"Video Width", T::I4},
      {u"Video Height", T::I4},
      {u"Video Mode", T::I4},
      {u"Video Image Count", T::I4},
      {u"Video Rate", T::R8},
      {u"Frame Count", T::I4},
      {u"Laser Wavelength (nm)", T::I4},
      {u"Laser Intensity", T::I4},
      {u"X Position", T::R8},
      {u"Y Position", T::R8},
      {u"Z Position", T::R8},
      {u"Objective", T::Text},
      {u"Microns per Pixel", T::R8},
      {u"Axial Resolution", T::R8},
      {u"Comments", T::Text}}},
    {G::FloatingPoint,
     {{u"IsFPFile", T::Bool}, {u"MaxFPValues[%d]", T::R8}, {u"MinFPValues[%d]", T::R8}}},
};

std::string utf8(std::u16string_view s)
{
    return QString::fromStdU16String(std::u16string(s)).toStdString();
}

orlix::VARTYPE storedType(QYFType t)
{
    switch (t) {
    case T::I4:
        return orlix::VT_I4;
    case T::I8:
        return orlix::VT_I8;
    case T::R8:
        return orlix::VT_R8;
    case T::Bool:
        return orlix::VT_BOOL;
    case T::Text:
        return orlix::VT_LPWSTR;
    }
    return orlix::VT_EMPTY;
}

} // namespace

TEST(QYFPropertySchema, EveryGroupHasTheFormatsNamesTypesAndOrder)
{
    std::size_t rows = 0;
    for (const GroupList &list : kFormatGroups) {
        const auto props = QYFGroupProperties(list.group);
        SCOPED_TRACE(int(list.group));
        ASSERT_EQ(props.size(), list.names.size());
        for (std::size_t i = 0; i < props.size(); ++i) {
            EXPECT_EQ(utf8(props[i].name), utf8(list.names[i].first)) << "entry " << i;
            EXPECT_EQ(int(props[i].type), int(list.names[i].second)) << utf8(props[i].name);
        }
        rows += props.size();
    }
    // No property outside the groups above.
    EXPECT_EQ(rows, QYFPropertySchema.size());
}

TEST(QYFPropertySchema, EachWriterGivesTheTypeOfItsName)
{
    // Whatever the record holds, a rule writes the variant type of its name.
    TQYFProperties record;
    const QYFWriteContext context{QStringLiteral("someone")};
    for (const QYFProperty &p : QYFPropertySchema) {
        const orlix::PropVariant v = p.binding.write(record, 1, context);
        EXPECT_EQ(v.vt, storedType(p.type)) << utf8(p.name);
    }
}

TEST(QYFPropertySchema, MiscellaneousIsWrittenInFourPieces)
{
    const std::vector<std::pair<QYFWritten, std::size_t>> pieces = {
        {QYFWritten::WithPhotostim, 3},
        {QYFWritten::WithStimulation, 3},
        {QYFWritten::WithVideo, 6},
        {QYFWritten::Always, 10}};
    const auto misc = QYFGroupProperties(G::Misc);
    std::size_t at = 0;
    for (const auto &[written, count] : pieces)
        for (std::size_t i = 0; i < count; ++i, ++at) {
            ASSERT_LT(at, misc.size());
            EXPECT_EQ(int(misc[at].written), int(written)) << utf8(misc[at].name);
        }
    EXPECT_EQ(at, misc.size());
    // Older names are read only; the floating-point result has a writer of its own.
    for (const QYFProperty &p : QYFGroupProperties(G::FastStackOlder))
        EXPECT_EQ(int(p.written), int(QYFWritten::Never));
    for (const QYFProperty &p : QYFGroupProperties(G::FloatingPoint))
        EXPECT_EQ(int(p.written), int(QYFWritten::ByFloatingPointFile));
}

TEST(QYFPropertySchema, ScanModesSelectTheirGroup)
{
    const std::vector<std::pair<TScanMode, std::optional<QYFGroup>>> cases = {
        {SM_XY_MOVIE, std::nullopt},       {SM_XZ_MOVIE, G::XZ},
        {SM_TIMELAPSE, G::TimeLapse},      {SM_STACK, G::Stack},
        {SM_FASTSTACK, G::FastStack},      {SM_LINESCAN, G::LineScan},
        {SM_REGIONSCAN, G::RegionScan},    {SM_ANALOG_ONLY, std::nullopt},
        {SM_PHOTOSTIM_ONLY, std::nullopt}, {SM_RES_REGIONSCAN, std::nullopt}};
    for (const auto &[mode, group] : cases)
        EXPECT_EQ(QYFScanModeGroup(mode), group) << int(mode);
    EXPECT_EQ(QYFSwitchCount(G::ScanningSwitches), 4);
    EXPECT_EQ(QYFSwitchCount(G::AnalogSwitches), 8);
    EXPECT_EQ(QYFSwitchCount(G::ScanningChannel), 0);
}

TEST(QYFPropertySchema, NamesAreFoundExactlyAndChannelsByTheirIndex)
{
    const std::vector<std::pair<std::u16string_view, std::u16string_view>> found = {
        {u"Frame Width", u"Frame Width"},
        {u"Symmmetric Y Scan", u"Symmmetric Y Scan"},
        {u"Scanning Ch 3 Name", u"Scanning Ch %d Name"},
        {u"Analog Ch 12 Unit", u"Analog Ch %d Unit"},
        {u"MaxFPValues[0]", u"MaxFPValues[%d]"},
        // the current name comes first; the older group reuses it
        {u"Initial Intensity", u"Initial Intensity"}};
    for (const auto &[name, pattern] : found) {
        const QYFProperty *p = FindQYFProperty(name);
        ASSERT_NE(p, nullptr) << utf8(name);
        EXPECT_EQ(utf8(p->name), utf8(pattern));
    }
    EXPECT_EQ(FindQYFProperty(u"Initial Intensity")->group, G::Stack);
    for (std::u16string_view name :
         {u"Frame Widht", u"frame width", u"Symmetric Y Scan", u"z-Interval", u"Scanning Ch  Name",
          u"Scanning Ch x Name", u"Scanning Ch 1Name", u"Episode Start Time", u""})
        EXPECT_EQ(FindQYFProperty(name), nullptr) << utf8(name);
    EXPECT_EQ(QYFPropertyName(u"Integrator %d gain", 2), QStringLiteral("Integrator 2 gain"));
    EXPECT_EQ(QYFPropertyName(u"Timebase", 2), QStringLiteral("Timebase"));
}

// Documents over data files of an independent writer: Python packs the
// property set and every stream's bytes, gsf packs the compound file, and the
// document must give back the frames, analog values, video frames and episodes
// that the script wrote.

#include "datafile/ijovfilewindowfactory.h"
#include "datafile/qyfcontainer.h"
#include "datafile/tanalogframegroup.h"
#include "datafile/tframecommentlist.h"
#include "datafile/timagingframegroup.h"
#include "datafile/tjovfile.h"
#include "foreignpropertyfile.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orlix::test;

namespace {

using Samples = std::vector<std::int16_t>;

class NoWindows : public IJovFileWindowFactory
{
public:
    IJovFileWindow *NewViewer(TJovFile &, std::int32_t) override { return nullptr; }
    IJovFileWindow *NewScope(TJovFile &, std::int32_t) override { return nullptr; }
    IJovFileWindow *NewVideoWnd(TJovFile &, std::int32_t) override { return nullptr; }
    bool AppTerminates() const override { return false; }
    void ShowErrorBox(const QString &text) override { errorBoxes << text; }
    QStringList errorBoxes;
};

QVariantList ramp(int count, int first, int step = 1)
{
    QVariantList v;
    for (int i = 0; i < count; ++i)
        v << first + i * step;
    return v;
}

// The calibration header of "AI Channels": c0..c3 of channels 0..7.
ForeignStreamPart calibration(double c1)
{
    QVariantList c;
    for (int ch = 0; ch < 8; ++ch)
        c << 0.0 << c1 << 0.0 << 0.0;
    return {"d", c};
}

Samples i2Elements(const orlix::com::SafeArray &a)
{
    const orlix::com::SafeArray::Access<std::int16_t> data(a);
    return data.data() ? Samples(data.data(), data.data() + a.size()) : Samples{};
}

struct Case
{
    const char *name;
    QList<ForeignProperty> properties;
    QList<ForeignStream> streams;
    std::function<void(TJovFile &)> check;
};

const QList<ForeignProperty> kMovie3x2{{"Frame Width", "i4", 3},
                                       {"Frame Height", "i4", 2},
                                       {"Scan Mode", "lpstr", "XY Movie"},
                                       {"Scanning Ch 0 Enabled", "bool", true}};

const Case kCases[] = {
    {"episodes",
     kMovie3x2 + QList<ForeignProperty>{{"Imaging Trigger", "i4", 4},
                                        {"Episode Count", "i4", 3},
                                        {"Episodes Start Time", "lpstr", "0.5,7.25,9"},
                                        {"Analog Ch 1 Enabled", "bool", true},
                                        {"Analog Acquisition Frequency (Hz)", "r8", 100.0}},
     {{"Episode 1/Scanning Ch0_0", {{"h", ramp(12, 0)}}},
      {"Episode 1/AI Channels", {calibration(10.0 / 32768), {"h", ramp(10, 0)}}},
      {"Episode 2/Scanning Ch0_0", {{"h", ramp(18, 500, -1)}}},
      {"Episode 2/AI Channels", {calibration(10.0 / 32768), {"h", ramp(20, -300)}}},
      {"Episode 3/AI Channels", {calibration(10.0 / 32768)}}},
     [](TJovFile &doc) {
         ASSERT_TRUE(doc.IsEpisodic());
         EXPECT_EQ(doc.FrameCount(), 2);
         EXPECT_EQ(doc.AnalogSampleCount(), 10);
         EXPECT_EQ(doc.GetPixelValue(1, 0, 2, 1), 11);
         doc.SetEpisode(1);
         EXPECT_EQ(doc.CurrentEpisodeIndex(), 1);
         EXPECT_EQ(doc.FrameCount(), 3);
         doc.ForceLoadFrame(2);
         EXPECT_EQ(doc.GetPixelValue(2, 0, 0, 0), 500 - 12);
         EXPECT_EQ(i2Elements(doc.GetAnalogData(2, 18, 5)), (Samples{-282, -281}));
         // The third episode holds no frames: the second stays in place.
         doc.SetEpisode(2);
         EXPECT_EQ(doc.CurrentEpisodeIndex(), 1);
         EXPECT_EQ(doc.GetPixelValue(1, 0, 1, 0), 500 - 7);
         EXPECT_EQ(doc.GetEpisodeStartTime(1), "7.25");
         EXPECT_EQ(doc.GetEpisodeStartTime(2), "9");
     }},
    {"region scan",
     {{"Frame Width", "i4", 10},
      {"Frame Height", "i4", 3},
      {"Scan Mode", "lpstr", "Region Scan"},
      {"Points in Region", "i4", 3},
      {"Scanning Ch 0 Enabled", "bool", true},
      {"Scanning Ch 1 Enabled", "bool", true}},
     {{"Region scan xy list", {{"i", {3, 2, 0, 0, 9, 1}}}},
      {"Scanning Ch0_0", {{"h", {7, 8, 9, 17, 18, 19}}}},
      {"Scanning Ch1_0", {{"h", {-1, -2, -3, -4, -5, -6}}}}},
     [](TJovFile &doc) {
         EXPECT_EQ(doc.FrameSize(), 3);
         EXPECT_EQ(doc.FrameCount(), 2);
         EXPECT_EQ(i2Elements(doc.GetFrame(1, 2)), (Samples{17, 18, 19}));
         EXPECT_EQ(i2Elements(doc.GetFrame(2, 1)), (Samples{-1, -2, -3}));
         // Each sample lands on its point of the frame.
         EXPECT_EQ(doc.GetPixelValue(0, 0, 3, 2), 7);
         EXPECT_EQ(doc.GetPixelValue(0, 0, 9, 1), 9);
         EXPECT_EQ(doc.FindRegionPoint({0, 0}), 1);
     }},
    {"analog only",
     {{"Frame Width", "i4", 1},
      {"Scan Mode", "lpstr", "Analog Data"},
      {"Analog Ch 0 Enabled", "bool", true},
      {"Analog Ch 2 Enabled", "bool", true},
      {"Analog Ch 2 Conversion factor", "r8", 2.0},
      {"Analog Ch 2 Offset", "r8", 1.0},
      {"Analog Acquisition Frequency (Hz)", "r8", 1000.0}},
     // Raw volts with c1 = 1 at the default 10 V: 5 V gives 16384; 20 V saturates.
     {{"AI Channels", {calibration(1.0), {"h", {5, 1, -5, 2, 20, 3, -20, 4}}}}},
     [](TJovFile &doc) {
         EXPECT_EQ(doc.ImagingFrameGroup(), nullptr);
         EXPECT_EQ(doc.AnalogSampleCount(), 4);
         EXPECT_EQ(i2Elements(doc.GetAnalogData(1, 0, 4)), (Samples{16384, -16384, 32767, -32768}));
         EXPECT_EQ(i2Elements(doc.GetAnalogData(3, 1, 3)), (Samples{6554, 9830, 13107}));
         double volts = 0;
         ASSERT_TRUE(doc.AnalogFrameGroup()->GetValues(2, 0.0, volts));
         EXPECT_NEAR(volts, 1.0 + 2.0 * 10 * 3277 / 32768.0, 1e-9);
     }},
    {"video and comments",
     kMovie3x2 + QList<ForeignProperty>{{"Video Enabled", "bool", true},
                                        {"Video Width", "i4", 3},
                                        {"Video Height", "i4", 2}},
     {{"Scanning Ch0_0", {{"h", ramp(12, 100)}}},
      {"Video Stream", {{"B", ramp(20, 200)}}},
      {"Frame comments", {{"I", {1, 0, 6}}, {"utf16", {"Grü"}}, {"I", {1, 2}}, {"utf16", {"x"}}}}},
     [](TJovFile &doc) {
         EXPECT_TRUE(doc.StreamingVideoEnabled());
         EXPECT_EQ(doc.StreamingVideoFrameCount(), 3) << "a trailing partial frame is not counted";
         std::vector<std::uint8_t> video;
         doc.ReadVideoFrame(2, video);
         EXPECT_EQ(video, (std::vector<std::uint8_t>{212, 213, 214, 215, 216, 217}));
         EXPECT_EQ(doc.GetPixelValue(1, 0, 0, 1), 109);
         EXPECT_EQ(doc.FrameCommentList()->GetFrameComment(0), "Grü");
         EXPECT_EQ(doc.FrameCommentList()->GetFrameComment(1), "x");
     }},
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class TJovFileForeign : public testing::TestWithParam<Case>
{
};

TEST_P(TJovFileForeign, TheDocumentGivesBackWhatTheScriptWrote)
{
    if (!haveProgram("gsf"))
        GTEST_SKIP() << "gsf is not installed";
    const Case &c = GetParam();
    ScratchDir dir;
    const QString path = dir.file("foreign.qyf");
    const ProcessResult w = writeForeignPropertyFile(path, 1200, c.properties, {}, c.streams);
    ASSERT_EQ(w.exitCode, 0) << w.err.toStdString();
    NoWindows ui;
    auto doc = TJovFile::CreateFromFile(path, ui);
    ASSERT_TRUE(doc->OpenedOK()) << ui.errorBoxes.join("; ").toStdString();
    EXPECT_TRUE(ui.errorBoxes.isEmpty()) << ui.errorBoxes.join("; ").toStdString();
    c.check(*doc);
}

TEST(TJovFileForeignTexts, BooleansShowMinusOneOrZeroWhateverNumberWasStored)
{
    if (!haveProgram("gsf"))
        GTEST_SKIP() << "gsf is not installed";
    // Another writer may store true as 1 (or any non-zero number).
    const QList<ForeignProperty> properties{
        {"Frame Width", "i4", 2},
        {"Frame Height", "i4", 2},
        {"Scanning Ch 0 Enabled", "bool", 1},
        {"Flag Minus One", "bool", -1},
        {"Flag Two", "bool", 2},
        {"Flag Zero", "bool", 0},
        {"Flag False", "bool", false},
    };
    const QList<ForeignStream> streams{
        {"Scanning Ch0_0", {ForeignStreamPart{"h", ramp(4, 0)}}},
    };
    ScratchDir dir;
    const QString path = dir.file("booleans.qyf");
    const ProcessResult w = writeForeignPropertyFile(path, 1200, properties, {}, streams);
    ASSERT_EQ(w.exitCode, 0) << w.err.toStdString();
    NoWindows ui;
    auto doc = TJovFile::CreateFromFile(path, ui);
    ASSERT_TRUE(doc->OpenedOK()) << ui.errorBoxes.join("; ").toStdString();
    const struct
    {
        const char *name;
        const char *text;
    } cases[] = {
        {"Scanning Ch 0 Enabled", "-1"},
        {"Flag Minus One", "-1"},
        {"Flag Two", "-1"},
        {"Flag Zero", "0"},
        {"Flag False", "0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(doc->GetPropertyValue(c.name), c.text) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Files, TJovFileForeign, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) {
                             QString name = QString::fromLatin1(info.param.name);
                             return name.replace(' ', '_').toStdString();
                         });

} // namespace

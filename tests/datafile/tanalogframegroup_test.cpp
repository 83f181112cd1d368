#include "datafile/tanalogframegroup.h"

#include "common/errors.h"
#include "common/numeric.h"
#include "datafile/ianalogdocument.h"
#include "platform/com/comerror.h"

#include "fakeanalogdocument.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace {

TEST(TAnalogFrameGroupTest, WindowCapacityFollowsTheTimeBase)
{
    struct Case
    {
        double frequency, timeBase, frameDuration;
        std::int32_t capacity;
    };
    const Case cases[] = {
        {10000, 0.001, 1, 1024}, // 10 samples, raised to the minimum
        {1e6, -5, 0.5, 1048576}, // 2.5 million, cut to the maximum
        {1000, 2.0, 1, 2000},    // seconds
        {1000, -3, 0.5, 1500},   // frames
    };
    for (const Case &c : cases) {
        FakeAnalogDocument doc;
        doc.frequency = c.frequency;
        doc.timeBase = c.timeBase;
        doc.frameDuration = c.frameDuration;
        doc.enabled[2] = true;
        doc.build({0, 1, 0, 0}, {});
        TAnalogFrameGroup group(&doc);
        EXPECT_EQ(group.BufferSize(), c.capacity) << c.frequency << " " << c.timeBase;
    }
}

TEST(TAnalogFrameGroupTest, SamplesOfInterleavedChannelsAndTheEndOfData)
{
    FakeAnalogDocument doc;
    doc.enabled[1] = doc.enabled[4] = doc.enabled[6] = true;
    std::vector<std::vector<std::int16_t>> rows;
    for (int j = 0; j < 3000; ++j)
        rows.push_back({std::int16_t(j % 100), std::int16_t(-(j % 50)), 0});
    doc.build({0, 1, 0, 0}, rows);
    doc.stream.push_back(0); // a partial sample is not counted
    TAnalogFrameGroup group(&doc);
    EXPECT_EQ(group.SampleCount(), 3000);
    EXPECT_EQ(group.GetRealAnalogChIndex(1), 4);
    EXPECT_EQ(group.GetRealAnalogChIndex(3), -1);
    const int headerReads = doc.reads;

    std::int16_t v = 0;
    ASSERT_TRUE(group.GetSamples(4, 0.010, v)); // sample 10, raw -10, range 10
    EXPECT_EQ(v, -32768);
    EXPECT_EQ(group.SampleOffset(), 10);
    EXPECT_EQ(group.BufferLength(), 1024);
    ASSERT_TRUE(group.GetSamples(1, 1.003, v)); // inside the window: nothing read
    EXPECT_EQ(v, 9830);                         // Round(3 x 32768 / 10)
    EXPECT_EQ(doc.reads, headerReads + 1);
    ASSERT_TRUE(group.GetSamples(1, 1.034, v)); // the sample just after the window
    EXPECT_EQ(group.SampleOffset(), 1034);
    EXPECT_EQ(doc.reads, headerReads + 2);

    EXPECT_TRUE(group.GetSamples(6, 2.999, v));
    EXPECT_FALSE(group.GetSamples(6, 3.000, v));
    EXPECT_FALSE(group.GetSamples(0, 0.0, v)) << "disabled channel";
    EXPECT_FALSE(group.GetSamples(9, 0.0, v));
    EXPECT_FALSE(group.GetSamples(1, -0.5, v));
}

TEST(TAnalogFrameGroupTest, CalibrationSaturatesAndValuesUseTheChannelUnits)
{
    FakeAnalogDocument doc;
    doc.enabled[0] = true;
    doc.convFactor[0] = 2.0;
    doc.offset[0] = 0.25;
    doc.build({0, 1, 0, 0}, {{5}, {-5}, {20}, {-20}});
    TAnalogFrameGroup group(&doc);
    std::int16_t v = 0;
    const std::int16_t expected[] = {16384, -16384, 32767, -32768};
    for (int j = 0; j < 4; ++j) {
        ASSERT_TRUE(group.GetSamples(0, j * 0.001, v));
        EXPECT_EQ(v, expected[j]) << j;
    }
    double d = 0;
    ASSERT_TRUE(group.GetValues(0, 0.0, d));
    EXPECT_DOUBLE_EQ(d, 0.25 + 2.0 * 5);

    // Cubic polynomial c0 + a (c1 + a (c2 + a c3)) with a = 2: 1 + 2 (0.5 + 2 (0.25 + 2)) = 11.
    FakeAnalogDocument cubic;
    cubic.enabled[3] = true;
    cubic.inputRange[3] = 32768;
    cubic.build({1, 0.5, 0.25, 1}, {{2}});
    TAnalogFrameGroup g(&cubic);
    ASSERT_TRUE(g.GetSamples(3, 0.0, v));
    EXPECT_EQ(v, 11);
}

TEST(TAnalogFrameGroupTest, ConversionsRoundHalvesToEven)
{
    FakeAnalogDocument doc;
    doc.frequency = 4; // 0.25 s per sample
    doc.frameDuration = 0.375;
    doc.enabled[0] = true;
    doc.build({0, 1, 0, 0}, {});
    TAnalogFrameGroup group(&doc);
    EXPECT_EQ(group.TimeToSampleIndex(0.625), 2); // 2.5
    EXPECT_EQ(group.TimeToSampleIndex(0.875), 4); // 3.5
    EXPECT_EQ(group.TimeToSampleCount(0.625), 3);
    EXPECT_DOUBLE_EQ(group.SampleIndexToTime(3), 0.75);
    EXPECT_DOUBLE_EQ(group.FrameIndexToTime(2), 0.75);
    EXPECT_EQ(group.FrameIndexToSample(1), 2);      // 1.5
    EXPECT_EQ(group.FrameCountToSampleCount(3), 4); // 4.5
    EXPECT_EQ(group.TimeToSampleIndex(1e300), INT32_MAX);
}

TEST(TAnalogFrameGroupTest, EpisodeChangesAndDamagedStreams)
{
    FakeAnalogDocument doc;
    doc.enabled[0] = doc.enabled[1] = true;
    doc.build({0, 1, 0, 0}, {{1, 2}, {3, 4}});
    {
        TAnalogFrameGroup group(&doc);
        std::int16_t v = 0;
        ASSERT_TRUE(group.GetSamples(1, 0.001, v));
        EXPECT_EQ(v, Round(4 * 3276.8));

        // A new episode's stream: the next request reads it, whatever the window held.
        doc.build({0, 2, 0, 0}, {{7, 1}, {9, 2}, {11, 3}});
        group.ReadCalibrations();
        EXPECT_EQ(group.SampleCount(), 3);
        ASSERT_TRUE(group.GetSamples(1, 0.001, v));
        EXPECT_EQ(v, 13107); // Round(2 x 2 x 3276.8)

        doc.stream.resize(100); // shorter than its header
        group.ReadCalibrations();
        EXPECT_EQ(group.SampleCount(), 0);
        EXPECT_FALSE(group.GetSamples(0, 0.0, v));

        doc.hasStream = false;
        group.ReadCalibrations();
        EXPECT_FALSE(group.GetSamples(0, 0.0, v));

        doc.hasStream = true;
        doc.build({0, 1, 0, 0}, {{1, 2}});
        doc.readResult = STG_E_READFAULT;
        EXPECT_THROW(group.ReadCalibrations(), orlix::com::ComError);
    }
    EXPECT_TRUE(doc.released);
}

// ---------------------------------------------------------------- exports

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QByteArray utf16le(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

// Channels 1 and 4 at 1 kHz, calibrated sample = raw: channel 1 with factor 1,
// channel 4 with factor 2 and offset 0.5, both on +-10 V.
void smallFixture(FakeAnalogDocument &doc)
{
    doc.enabled[1] = doc.enabled[4] = true;
    doc.convFactor[4] = 2.0;
    doc.offset[4] = 0.5;
    doc.build({0, 10.0 / 32768, 0, 0}, {{100, -1000}, {200, 0}, {300, 16384}});
}

TEST(TAnalogExportTest, RowsOfAllFourExportsAndTheRowPastTheEnd)
{
    QTemporaryDir dir;
    FakeAnalogDocument doc;
    smallFixture(doc);
    TAnalogFrameGroup group(&doc);
    // Samples 1 and 2, then sample 3 past the end: time, tab and a line end.
    const QString text = QStringLiteral("0.001000\t0.06103515625\t0.5\r\n"
                                        "0.002000\t0.091552734375\t10.5\r\n"
                                        "0.003000\t\r\n");
    const QLocale saved;
    QLocale::setDefault(QLocale::c());
    group.SaveChannelsToTextFile8(dir.filePath("a8.txt"), 0.001, 0.003);
    group.SaveChannelsToTextFile16(dir.filePath("a16.txt"), 0.001, 0.003);
    group.SaveChannelsToBinaryFile(dir.filePath("a.bin"), 0.001, 0.003);
    const std::optional<QString> clip = group.CopyChannelsToClipboard(0.001, 0.003);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    group.SaveChannelsToTextFile8(dir.filePath("comma.txt"), 0.0, 0.0);
    QLocale::setDefault(saved);

    EXPECT_EQ(readAll(dir.filePath("a8.txt")), text.toLatin1());
    EXPECT_EQ(readAll(dir.filePath("a16.txt")), utf16le(text)) << "no byte-order mark";
    ASSERT_TRUE(clip);
    EXPECT_EQ(*clip, text);
    EXPECT_EQ(readAll(dir.filePath("comma.txt")), "0,000000\t0,030517578125\t-0,1103515625\r\n");

    const QByteArray bin = readAll(dir.filePath("a.bin"));
    ASSERT_EQ(bin.size(), 512 + 4 * 2);
    const auto i32 = [&](int at) {
        std::int32_t v;
        std::memcpy(&v, bin.data() + at, 4);
        return v;
    };
    const auto f64 = [&](int at) {
        double v;
        std::memcpy(&v, bin.data() + at, 8);
        return v;
    };
    const auto i16 = [&](int at) {
        std::int16_t v;
        std::memcpy(&v, bin.data() + at, 2);
        return v;
    };
    EXPECT_EQ(i32(0), 2);
    EXPECT_EQ(f64(4), 1000.0);
    const std::int32_t flags[] = {0, -1, 0, 0, -1, 0, 0, 0};
    for (int ch = 0; ch < 8; ++ch) {
        EXPECT_EQ(i32(12 + 4 * ch), flags[ch]) << ch;
        EXPECT_EQ(f64(44 + 8 * ch), 10.0) << ch;
    }
    EXPECT_EQ(bin.mid(108, 404), QByteArray(404, 0));
    EXPECT_EQ((std::vector<std::int16_t>{i16(512), i16(514), i16(516), i16(518)}),
              (std::vector<std::int16_t>{200, 0, 300, 16384}));
}

TEST(TAnalogExportTest, ClipboardTextHasNoFixedRowLengthAndAMemoryLimit)
{
    // Eight values whose "%g" takes 22 units beside its tab: a row of 194
    // units where the estimate allows 8 x 21 + 22 = 190, which once dropped rows.
    FakeAnalogDocument doc;
    doc.enabled.fill(true);
    doc.offset.fill(-1.23456789012345e-100);
    doc.convFactor.fill(1e-120);
    std::vector<std::vector<std::int16_t>> rows;
    for (std::int16_t j = 1; j <= 5; ++j)
        rows.push_back(std::vector<std::int16_t>(8, j));
    doc.build({0, 10.0 / 32768, 0, 0}, rows);
    TAnalogFrameGroup group(&doc);
    const std::optional<QString> clip = group.CopyChannelsToClipboard(0, 0.004);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->size(), 5 * 194);
    EXPECT_EQ(clip->count(QStringLiteral("\r\n")), 5);
    EXPECT_TRUE(clip->endsWith(QStringLiteral("\t-1.23456789012345E-100\r\n")));

    // Capacity (8 x 21 + 22) x 5 + 1 = 951 units.
    TAnalogFrameGroup::ClipboardUnitLimit = 950;
    EXPECT_FALSE(group.CopyChannelsToClipboard(0, 0.004));
    TAnalogFrameGroup::ClipboardUnitLimit = 951;
    EXPECT_TRUE(group.CopyChannelsToClipboard(0, 0.004));
    TAnalogFrameGroup::ClipboardUnitLimit = TAnalogFrameGroup::DefaultClipboardUnitLimit;
}

TEST(TAnalogExportTest, AFailedExportNamesTheFileAndKeepsTheOldOne)
{
    QTemporaryDir dir;
    FakeAnalogDocument doc;
    smallFixture(doc);
    TAnalogFrameGroup group(&doc);

    const QString missing = dir.filePath("no/such/folder/a.txt");
    try {
        group.SaveChannelsToTextFile8(missing, 0, 0.002);
        ADD_FAILURE() << "no error";
    } catch (const EOrlixError &e) {
        EXPECT_TRUE(
            e.message().startsWith(QStringLiteral("Cannot create file \"") + missing + "\": "))
            << e.message().toStdString();
    }

    // The stream fails in the middle of the rows: the old file stays, no temporary file is left.
    const QString target = dir.filePath("old.bin");
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();
    doc.readResult = STG_E_READFAULT;
    EXPECT_THROW(group.SaveChannelsToBinaryFile(target, 0, 0.002), orlix::com::ComError);
    EXPECT_THROW(group.SaveChannelsToTextFile16(target, 0, 0.002), orlix::com::ComError);
    EXPECT_EQ(readAll(target), "old contents");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"old.bin"});
}

// The exports of several channel sets and ranges, read back and recomputed by
// an independent reader from the raw stream and the channel settings.
TEST(TAnalogExportTest, IndependentReaderAgreesWithEveryExport)
{
    struct Case
    {
        const char *name;
        std::vector<int> channels;
        int samples;
        double frequency, fromTime, toTime;
        bool comma;
    };
    const Case cases[] = {
        {"one_row", {0}, 500, 1000, 0.25, 0.25, false},
        {"channels_1_and_4", {1, 4}, 3000, 2000, 0, 1.4995, false},
        {"past_the_end", {0, 2, 7}, 1000, 1000, 0.9, 1.2, false},
        {"comma", {3, 5}, 800, 3000, 0.01, 0.2, true},
        // More than one write chunk, every window reload, all channels.
        {"all_channels", {0, 1, 2, 3, 4, 5, 6, 7}, 40000, 20000, 0, 1.99995, false},
    };
    const double ranges[] = {10, 5, 2, 1, 0.5, 0.2, 0.1, 10};
    const double factors[] = {1, 0.1, 3.7, 100, 1e-3, 2.5, 1e7, 0.3};
    const double offsets[] = {0, -1.25, 0.1, 1e-7, 5, -0.3, 0, 123.456};
    std::mt19937 random(27);
    std::uniform_int_distribution<int> raw(-32768, 32767);

    QTemporaryDir dir;
    QStringList folders;
    const QLocale saved;
    for (const Case &c : cases) {
        FakeAnalogDocument doc;
        doc.frequency = c.frequency;
        QJsonArray enabled, inputRange, convFactor, offset;
        for (int ch = 0; ch < 8; ++ch) {
            doc.enabled[ch] =
                std::find(c.channels.begin(), c.channels.end(), ch) != c.channels.end();
            doc.inputRange[ch] = ranges[ch];
            doc.convFactor[ch] = factors[ch];
            doc.offset[ch] = offsets[ch];
            enabled.append(doc.enabled[ch]);
            inputRange.append(ranges[ch]);
            convFactor.append(factors[ch]);
            offset.append(offsets[ch]);
        }
        std::vector<std::vector<std::int16_t>> rows(std::size_t(c.samples));
        for (auto &row : rows)
            for (std::size_t k = 0; k < c.channels.size(); ++k)
                row.push_back(std::int16_t(raw(random)));
        doc.build({0, 1, 0, 0}, rows);
        for (int ch = 0; ch < 8; ++ch) // cubic polynomials that saturate some samples
            doc.setCoefficients(ch, {0.01 * ch, ranges[ch] / 32768 * (1 + 0.1 * ch), 1e-9 * ch,
                                     (ch % 2 ? 1 : -1) * 1e-14 * ch});

        const QString folder = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile stream(folder + "/stream.bin");
        ASSERT_TRUE(stream.open(QIODevice::WriteOnly));
        stream.write(reinterpret_cast<const char *>(doc.stream.data()), qint64(doc.stream.size()));
        stream.close();
        QFile json(folder + "/case.json");
        ASSERT_TRUE(json.open(QIODevice::WriteOnly));
        json.write(QJsonDocument(QJsonObject{{"frequency", c.frequency},
                                             {"fromTime", c.fromTime},
                                             {"toTime", c.toTime},
                                             {"decimal", c.comma ? "," : "."},
                                             {"enabled", enabled},
                                             {"inputRange", inputRange},
                                             {"convFactor", convFactor},
                                             {"offset", offset}})
                       .toJson());
        json.close();

        QLocale::setDefault(c.comma ? QLocale(QLocale::German, QLocale::Germany) : QLocale::c());
        TAnalogFrameGroup group(&doc);
        group.SaveChannelsToBinaryFile(folder + "/out.bin", c.fromTime, c.toTime);
        group.SaveChannelsToTextFile8(folder + "/out8.txt", c.fromTime, c.toTime);
        group.SaveChannelsToTextFile16(folder + "/out16.txt", c.fromTime, c.toTime);
        const std::optional<QString> clip = group.CopyChannelsToClipboard(c.fromTime, c.toTime);
        ASSERT_TRUE(clip);
        EXPECT_EQ(utf16le(*clip), readAll(folder + "/out16.txt")) << c.name;
        folders << folder;
    }
    QLocale::setDefault(saved);

    QProcess python;
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{QStringLiteral(ORLIX_ANALOG_READER)} + folders);
    ASSERT_TRUE(python.waitForFinished(120000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAll().toStdString();
}

} // namespace

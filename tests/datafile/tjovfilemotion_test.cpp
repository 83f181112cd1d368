#include "datafile/tjovfile.h"

#include "common/orlixu.h"
#include "datafile/timagingframegroup.h"
#include "datafile/tmotioncorrection.h"
#include "exportfixtures.h"
#include "fakejovfileui.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <cmath>
#include <random>

using namespace exporttest;
using namespace orlix::test;

namespace {

constexpr int W = 64, H = 48;

// A textured scene; frame sample (x, y) shows scene point (x - sx, y - sy).
struct Scene
{
    Scene()
    {
        std::mt19937 gen(11);
        std::uniform_real_distribution<double> pos(-20.0, 90.0), sigma(1.5, 4.0), amp(200.0, 1500.0);
        for (int k = 0; k < 60; ++k)
            spots.push_back({pos(gen), pos(gen), sigma(gen), amp(gen)});
    }
    std::int16_t at(int x, int y, int sx, int sy) const
    {
        const double u = x - sx, v = y - sy;
        double value = 100.0 + 40.0 * std::sin(u * 1.3) * std::cos(v * 0.7);
        for (const auto &s : spots) {
            const double r2 = (u - s[0]) * (u - s[0]) + (v - s[1]) * (v - s[1]);
            value += s[3] * std::exp(-r2 / (2.0 * s[2] * s[2]));
        }
        return std::int16_t(std::min(value, 2047.0));
    }
    std::vector<std::array<double, 4>> spots;
};

// The content of frame f is moved by moves[f]; channel 1 is channel 0 plus 7.
const std::vector<TPoint> moves{{0, 0}, {3, 2}, {-4, 1}, {2, -5}, {-1, -1}};

class MotionTest : public testing::Test
{
protected:
    void SetUp() override { Orlixu::SetUserName(QStringLiteral("tester")); }
    std::unique_ptr<TJovFile> open()
    {
        DataSpec spec;
        spec.width = W;
        spec.height = H;
        spec.channels = {0, 1};
        spec.frames = {int(moves.size())};
        spec.sample = [this](int, int c, int f, int x, int y) {
            return std::int16_t(scene.at(x, y, moves[std::size_t(f)].x, moves[std::size_t(f)].y) +
                                7 * c);
        };
        WriteDataFile(data, spec);
        auto doc = TJovFile::CreateSimple(data, ui);
        EXPECT_TRUE(doc->OpenedOK());
        return doc;
    }
    // Frames of channel c of a data file, read back by our reader.
    std::vector<TDataArray> frames(const QString &path, int c)
    {
        auto doc = TJovFile::CreateSimple(path, ui);
        EXPECT_TRUE(doc->OpenedOK());
        std::vector<TDataArray> out;
        for (int f = 0; f < doc->FrameCount(); ++f)
            out.push_back(doc->GetFrames(f)->channels[std::size_t(c)]->data);
        return out;
    }
    // Where a frame moved by (mx, my) and corrected is covered, it equals reference frame 0.
    void expectOnReference(const TDataArray &corrected, TPoint move, int c)
    {
        int mismatches = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool covered = x + move.x >= 0 && x + move.x < W && y + move.y >= 0 &&
                                     y + move.y < H;
                const std::int16_t want = covered ? std::int16_t(scene.at(x, y, 0, 0) + 7 * c) : 0;
                if (corrected[std::size_t(y * W + x)] != want)
                    ++mismatches;
            }
        EXPECT_EQ(mismatches, 0) << "moved by " << move.x << "," << move.y;
    }
    QByteArray fileBytes(const QString &path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    Scene scene;
    ScratchDir dir;
    QString data = dir.file("scan.qyf");
    QString copy = dir.file("scan_MC.qyf");
    RecordingUi ui;
    FakeProgress progress;
};

TEST_F(MotionTest, FixedAndRollingReferenceLayEveryFrameOnTheReference)
{
    const struct
    {
        int refFrame;
        TMotionCorrectionFilter filter;
        int filterSize, rolling;
    } cases[] = {{0, MCF_MEDIAN, 3, 1}, {-1, MCF_MEDIAN, 3, 1}, {0, MCF_MEDIAN, 5, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.refFrame);
        auto doc = open();
        const QByteArray source = fileBytes(data);
        TFileErr fe = feInvalidName;
        ASSERT_TRUE(doc->MakeMotionCorrectionFile(copy, fe, c.refFrame, 0, c.filter,
                                                  c.filterSize, c.rolling));
        EXPECT_EQ(fe, feOK);
        EXPECT_EQ(progress.counts > 0, true);
        doc.reset();
        EXPECT_EQ(fileBytes(data), source); // the source is never written
        for (int ch : {0, 1}) {
            const auto out = frames(copy, ch);
            ASSERT_EQ(out.size(), moves.size());
            for (std::size_t f = 0; f < moves.size(); ++f)
                expectOnReference(out[f], moves[f], ch);
        }
        progress.counts = 0;
    }
}

TEST_F(MotionTest, IndependentReaderSeesTheCopysStreams)
{
    auto doc = open();
    TFileErr fe = feOK;
    ASSERT_TRUE(doc->MakeMotionCorrectionFile(copy, fe, 0, 1, MCF_MEDIAN, 3, 2));
    const auto r = runPython(QStringLiteral(R"(
import olefile, sys, json
o = olefile.OleFileIO(sys.argv[1])
streams = sorted('/'.join(e) for e in o.listdir())
print(json.dumps({'clsid': o.root.clsid, 'streams': streams,
    'sizes': [o.get_size(s) for s in ['Scanning Ch0_0', 'Scanning Ch1_0']]}))
)"),
                             {copy});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    EXPECT_FALSE(o["clsid"].toString().isEmpty());
    QStringList streams;
    for (const auto v : o["streams"].toArray())
        streams << v.toString();
    EXPECT_TRUE(streams.contains("Scanning Ch0_0"));
    EXPECT_TRUE(streams.contains("Scanning Ch1_0"));
    EXPECT_FALSE(streams.contains("Video Stream"));
    EXPECT_EQ(o["sizes"].toArray()[0].toInt(), int(moves.size()) * W * H * 2);
    EXPECT_EQ(o["sizes"].toArray()[1].toInt(), int(moves.size()) * W * H * 2);
    // No temporary file stays behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"scan.qyf", "scan_MC.qyf"}));
}

TEST_F(MotionTest, CancelKeepsTheShorterCopyAndAFailedCloneKeepsTheEarlierFile)
{
    auto doc = open();
    progress.cancelAt = 2;
    TFileErr fe = feOK;
    ASSERT_TRUE(doc->MakeMotionCorrectionFile(copy, fe, 0, 0, MCF_MEDIAN, 3, 1));
    EXPECT_EQ(frames(copy, 0).size(), 2u);

    // The open document reads its own file: the copy may not replace it.
    progress.cancelAt = 0;
    progress.cancelled = false;
    const QByteArray source = fileBytes(data);
    fe = feOK;
    EXPECT_FALSE(doc->MakeMotionCorrectionFile(data, fe, 0, 0, MCF_MEDIAN, 3, 1));
    EXPECT_NE(fe, feOK);
    EXPECT_NE(doc->SaveShiftedFile(data), feOK);
    EXPECT_EQ(fileBytes(data), source);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"scan.qyf", "scan_MC.qyf"}));
    // Bad settings change nothing.
    EXPECT_FALSE(doc->MakeMotionCorrectionFile(copy, fe, 0, 3, MCF_MEDIAN, 3, 1));
    EXPECT_FALSE(doc->MakeMotionCorrectionFile(copy, fe, 99, 0, MCF_MEDIAN, 3, 1));
    EXPECT_EQ(frames(copy, 0).size(), 2u);
}

TEST_F(MotionTest, ShiftedCopyHoldsTheFramesAsTheLoaderDeliversThem)
{
    auto doc = open();
    const TDataArray raw = doc->GetFrames(1)->channels[1]->data;
    doc->ImagingFrameGroup()->SetManualFrameShifting(true);
    doc->ImagingFrameGroup()->AddFrameOffset(2, -1, 1);
    std::vector<TDataArray> shown;
    for (int f = 0; f < doc->FrameCount(); ++f)
        shown.push_back(doc->GetFrames(f)->channels[1]->data);
    const QString shifted = dir.file("scan_Shifted.qyf");
    EXPECT_EQ(doc->SaveShiftedFile(shifted), feOK);
    EXPECT_EQ(frames(shifted, 1), shown);
    EXPECT_NE(shown[1], raw); // the offset did move frame 1
}

// A damaged source: its last frame is cut, and its "AI Channels" stream holds
// whole samples or is even shorter than its calibration header. Both copies
// take the whole frames only, and an independent reader finds the analog
// stream and the photostimulation points byte for byte as in the source.
TEST_F(MotionTest, DamagedSourceGivesShortCopiesWithTheSourcesAnalogDataAndPoints)
{
    constexpr int w = 16, h = 8, whole = 3;
    QYFBytes withSamples = TAnalogCalibration().Encode();
    const QYFBytes values = QYFEncodeSamples(std::vector<std::int16_t>(2 * 37, 5));
    withSamples.insert(withSamples.end(), values.begin(), values.end());
    const QYFBytes analogs[] = {withSamples, QYFBytes(100, 3)};
    for (const QYFBytes &analog : analogs) {
        SCOPED_TRACE(analog.size());
        QFile::remove(copy);
        TQYFProperties p;
        p.fScanMode = SM_XY_MOVIE;
        p.fFrameWidth = w;
        p.fFrameHeight = h;
        p.fFrameResolution = RESOLUTION_12_BITS;
        p.fFrameDuration = 0.04;
        p.fScanningChsEnabled[0] = true;
        p.fScanningChsName[0] = QStringLiteral("Ch1");
        p.fAnalogChsEnabled[0] = true;
        p.fAnalogChsEnabled[1] = true;
        p.fAnalogChsInputRange[0] = p.fAnalogChsInputRange[1] = 10;
        p.fAnalogChFrequency = 1000;
        p.fPhotostimEnabled = true;
        {
            std::shared_ptr<IStorage> root;
            ASSERT_EQ(QYFCreateFile(data, root), S_OK);
            std::unique_ptr<orlix::PropertyStorage> set;
            ASSERT_EQ(QYFCreatePropertySet(root, set), S_OK);
            ASSERT_EQ(p.WriteProperties(*set, "tester"), S_OK);
            std::vector<std::int16_t> samples;
            for (int i = 0; i < whole * w * h + w * h / 2; ++i) // half of a fourth frame
                samples.push_back(std::int16_t(i % 1000));
            ASSERT_EQ(QYFWriteStream(*root, QYFImagingStreamName(0), QYFEncodeSamples(samples)),
                      S_OK);
            ASSERT_EQ(QYFWriteStream(*root, QYFAnalogStreamName, analog), S_OK);
            ASSERT_EQ(QYFWriteStream(*root, QYFPhotostimPointsStreamName,
                                     QYFEncodePoints(TPtsArray{{1, 2}, {15, 7}, {40, -3}})),
                      S_OK);
            ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        }
        // Opened as the viewer opens it, with its analog data and point lists.
        auto doc = TJovFile::CreateFromFile(data, ui);
        ASSERT_TRUE(doc->OpenedOK());
        ASSERT_EQ(doc->FrameCount(), whole);
        const QByteArray source = fileBytes(data);
        const QString shifted = dir.file("scan_Shifted.qyf");
        TFileErr fe = feInvalidName;
        ASSERT_TRUE(doc->MakeMotionCorrectionFile(copy, fe, 0, 0, MCF_MEDIAN, 3, 1));
        EXPECT_EQ(fe, feOK);
        EXPECT_EQ(doc->SaveShiftedFile(shifted), feOK);
        doc.reset();
        EXPECT_EQ(fileBytes(data), source);

        for (const QString &target : {copy, shifted}) {
            SCOPED_TRACE(target.toStdString());
            EXPECT_EQ(frames(target, 0).size(), std::size_t(whole));
            const auto r = runPython(QStringLiteral(R"(
import olefile, sys
a, b = olefile.OleFileIO(sys.argv[1]), olefile.OleFileIO(sys.argv[2])
for name in ['AI Channels', 'Photostim xy list']:
    print(name, b.exists(name) and a.openstream(name).read() == b.openstream(name).read())
print('frames', b.get_size('Scanning Ch0_0'))

)"),
                                     {data, target});
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
            EXPECT_EQ(r.out.trimmed().toStdString(),
                      QStringLiteral("AI Channels True\nPhotostim xy list True\nframes %1")
                          .arg(whole * w * h * 2)
                          .toStdString());
        }
    }
}

} // namespace

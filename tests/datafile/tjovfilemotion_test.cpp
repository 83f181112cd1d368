#include "datafile/tjovfile.h"

#include "common/orlixu.h"
#include "datafile/timagingframegroup.h"
#include "datafile/tmotioncorrection.h"
#include "exportfixtures.h"
#include "fakejovfileui.h"
#include "platform/storage/compoundfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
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
    // Properties of a file of width x height frames of 12 bits in channels.
    static TQYFProperties props(TScanMode mode, int width, int height, std::vector<int> channels)
    {
        TQYFProperties p;
        p.fScanMode = mode;
        p.fFrameWidth = width;
        p.fFrameHeight = height;
        p.fFrameResolution = RESOLUTION_12_BITS;
        p.fFrameDuration = 0.04;
        for (int c : channels) {
            p.fScanningChsEnabled[std::size_t(c)] = true;
            p.fScanningChsName[std::size_t(c)] = QStringLiteral("Ch%1").arg(c + 1);
        }
        return p;
    }
    // The source data file: its properties and its root's streams.
    void writeSource(TQYFProperties p, const std::map<QString, QYFBytes> &streams)
    {
        std::shared_ptr<IStorage> root;
        ASSERT_EQ(QYFCreateFile(data, root), S_OK);
        std::unique_ptr<orlix::PropertyStorage> set;
        ASSERT_EQ(QYFCreatePropertySet(root, set), S_OK);
        ASSERT_EQ(p.WriteProperties(*set, "tester"), S_OK);
        for (const auto &[name, bytes] : streams)
            ASSERT_EQ(QYFWriteStream(*root, name, bytes), S_OK);
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    // The samples of a channel's image stream, as stored.
    std::vector<std::int16_t> rawSamples(const QString &path, int c)
    {
        std::shared_ptr<IStorage> root;
        bool readOnly = false;
        std::shared_ptr<IStream> stream;
        QYFBytes bytes;
        EXPECT_EQ(QYFOpenFile(path, root, readOnly), S_OK);
        if (!root || FAILED(QYFOpenStream(*root, QYFImagingStreamName(c), stream)) ||
            FAILED(QYFReadAt(*stream, 0, std::size_t(QYFStreamSize(*stream)), bytes)))
            return {};
        return QYFDecodeSamples(bytes);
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
        TQYFProperties p = props(SM_XY_MOVIE, w, h, {0});
        p.fAnalogChsEnabled[0] = true;
        p.fAnalogChsEnabled[1] = true;
        p.fAnalogChsInputRange[0] = p.fAnalogChsInputRange[1] = 10;
        p.fAnalogChFrequency = 1000;
        p.fPhotostimEnabled = true;
        std::vector<std::int16_t> samples;
        for (int i = 0; i < whole * w * h + w * h / 2; ++i) // half of a fourth frame
            samples.push_back(std::int16_t(i % 1000));
        ASSERT_NO_FATAL_FAILURE(
            writeSource(p, {{QYFImagingStreamName(0), QYFEncodeSamples(samples)},
                            {QYFAnalogStreamName, analog},
                            {QYFPhotostimPointsStreamName,
                             QYFEncodePoints(TPtsArray{{1, 2}, {15, 7}, {40, -3}})}}));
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

// One write that fails in the middle of a run (the disk full at frame 3 of 5, free again
// after it) fails the run with the disk-full error: the temporary file goes, an earlier file of that name stays
// as it was, and the source is never written. With the disk free again the same document
// makes the whole copy.
TEST_F(MotionTest, FailingStreamWriteFailsTheRunAndKeepsTheEarlierFile)
{
    struct HookOff
    {
        ~HookOff() { orlix::storage::failAtWriteForTesting(0); }
    } hookOff;
    const QString shifted = dir.file("scan_Shifted.qyf");
    const auto correct = [&](TJovFile &doc, const QString &target) {
        TFileErr fe = feOK;
        return doc.MakeMotionCorrectionFile(target, fe, 0, 0, MCF_MEDIAN, 3, 1) ? feOK : fe;
    };
    const auto shift = [](TJovFile &doc, const QString &target) {
        return doc.SaveShiftedFile(target);
    };
    const struct
    {
        const char *name;
        std::function<TFileErr(TJovFile &, const QString &)> run;
        QString target;
        bool earlier;
    } cases[] = {{"motion correction", correct, copy, true},
                 {"motion correction", correct, copy, false},
                 {"shifted copy", shift, shifted, true},
                 {"shifted copy", shift, shifted, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.earlier ? ", earlier file" : ", no earlier file"));
        QFile::remove(copy);
        QFile::remove(shifted);
        const QByteArray earlier("an earlier file of that name");
        if (c.earlier) {
            QFile f(c.target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(earlier);
        }
        auto doc = open();
        const QByteArray source = fileBytes(data);
        progress.counts = 0;
        progress.onCount = [](int count) {
            if (count == 2)
                orlix::storage::failAtWriteForTesting(1);
        };
        EXPECT_EQ(c.run(*doc, c.target), feDiskFull);
        orlix::storage::failAtWriteForTesting(0);
        progress.onCount = nullptr;
        EXPECT_EQ(progress.counts, 2);
        EXPECT_EQ(fileBytes(data), source);
        EXPECT_EQ(QFile::exists(c.target), c.earlier);
        if (c.earlier) {
            EXPECT_EQ(fileBytes(c.target), earlier);
        }
        QStringList left{"scan.qyf"};
        if (c.earlier)
            left << QFileInfo(c.target).fileName();
        left.sort();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), left);

        ASSERT_EQ(c.run(*doc, c.target), feOK);
        EXPECT_EQ(frames(c.target, 0).size(), moves.size());
    }
}

// A region scan: the points cover every pixel of the frame in a shuffled order, and one
// more lies outside it. The frames are correlated as the frame group lays them out, and
// both copies store FrameSize samples a frame, sample i taken from point i's pixel of the
// moved frame (0 for the point outside and where nothing lands).
TEST_F(MotionTest, RegionScanCopiesTakeEachPointFromItsPixelOfTheMovedFrame)
{
    TPtsArray points;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            points.push_back({x, y});
    std::shuffle(points.begin(), points.end(), std::mt19937(5));
    const TPoint outside{W + 3, 1};
    points.insert(points.begin() + 100, outside);
    const std::size_t frameSize = points.size();
    const auto inside = [](TPoint p) { return p.x >= 0 && p.x < W && p.y >= 0 && p.y < H; };
    std::map<QString, QYFBytes> streams{{QYFRegionPointsStreamName, QYFEncodePoints(points)}};
    for (int c : {0, 1}) {
        std::vector<std::int16_t> samples;
        for (const TPoint &move : moves)
            for (const TPoint &pt : points)
                samples.push_back(inside(pt) ? std::int16_t(scene.at(pt.x, pt.y, move.x, move.y) +
                                                             7 * c)
                                             : std::int16_t(999));
        streams[QYFImagingStreamName(c)] = QYFEncodeSamples(samples);
    }
    ASSERT_NO_FATAL_FAILURE(writeSource(props(SM_REGIONSCAN, W, H, {0, 1}), streams));
    auto doc = TJovFile::CreateFromFile(data, ui);
    ASSERT_TRUE(doc->OpenedOK());
    ASSERT_EQ(doc->FrameSize(), std::int32_t(frameSize));
    ASSERT_EQ(doc->FrameCount(), std::int32_t(moves.size()));
    const QByteArray source = fileBytes(data);

    // A fixed reference, and the rolling one (each frame against the corrected one before).
    for (const int refFrame : {0, -1}) {
        SCOPED_TRACE(testing::Message() << "reference " << refFrame);
        TFileErr fe = feInvalidName;
        ASSERT_TRUE(doc->MakeMotionCorrectionFile(copy, fe, refFrame, 0, MCF_MEDIAN, 3, 1));
        EXPECT_EQ(fe, feOK);
        for (int c : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "channel " << c);
            const std::vector<std::int16_t> stored = rawSamples(copy, c);
            ASSERT_EQ(stored.size(), moves.size() * frameSize);
            int mismatches = 0;
            for (std::size_t f = 0; f < moves.size(); ++f)
                for (std::size_t i = 0; i < frameSize; ++i) {
                    // The frame moved by moves[f], moved back: a point shows the reference
                    // where its pixel was covered.
                    const TPoint pt = points[i];
                    const TPoint from{pt.x + moves[f].x, pt.y + moves[f].y};
                    const std::int16_t want = inside(pt) && inside(from)
                                                  ? std::int16_t(scene.at(pt.x, pt.y, 0, 0) + 7 * c)
                                                  : std::int16_t(0);
                    mismatches += stored[f * frameSize + i] != want;
                }
            EXPECT_EQ(mismatches, 0);
        }
    }

    // The shifted copy holds each frame as the loader delivers it (frame 2 moved by hand).
    doc->ImagingFrameGroup()->SetManualFrameShifting(true);
    doc->ImagingFrameGroup()->AddFrameOffset(2, -3, 2);
    std::vector<TDataArray> shown;
    for (int f = 0; f < doc->FrameCount(); ++f)
        shown.push_back(doc->GetFrames(f)->channels[1]->data);
    const QString shiftedName = dir.file("scan_Shifted.qyf");
    ASSERT_EQ(doc->SaveShiftedFile(shiftedName), feOK);
    const std::vector<std::int16_t> stored = rawSamples(shiftedName, 1);
    ASSERT_EQ(stored.size(), moves.size() * frameSize);
    int mismatches = 0;
    for (std::size_t f = 0; f < moves.size(); ++f)
        for (std::size_t i = 0; i < frameSize; ++i) {
            const TPoint pt = points[i];
            const std::int16_t want =
                inside(pt) ? shown[f][std::size_t(pt.y * W + pt.x)] : std::int16_t(0);
            mismatches += stored[f * frameSize + i] != want;
        }
    EXPECT_EQ(mismatches, 0);
    EXPECT_NE(shown[2][std::size_t(10 * W + 10)],
              std::int16_t(scene.at(10, 10, moves[2].x, moves[2].y) + 7));
    doc.reset();
    EXPECT_EQ(fileBytes(data), source);

    // Orlix reopens the copy as the region scan it is.
    auto reopened = TJovFile::CreateFromFile(copy, ui);
    ASSERT_TRUE(reopened->OpenedOK());
    EXPECT_EQ(reopened->FrameSize(), std::int32_t(frameSize));
    EXPECT_EQ(reopened->FrameCount(), std::int32_t(moves.size()));
}

} // namespace

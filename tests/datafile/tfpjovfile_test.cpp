/*
 * Tests for TFPJovFile, the writer of floating-point result files. The writer is used as Clone
 * from an open document to a target path, then SetChannel with name, limits and lookup table, then
 * WriteFrame calls, then Complete. The written file is read back through TJovFile, and an
 * independent Python olefile dump compares the class id and streams byte for byte with the source.
 * Other tests check that failed or abandoned writes leave no file and leave the target unchanged.
 * The rest check that unusable scaling limits are refused when writing and again when a file
 * carrying them is opened through TFileList.
 */
#include "datafile/tfpjovfile.h"

#include "common/lookuptable.h"
#include "common/orlixu.h"
#include "datafile/qyfcontainer.h"
#include "datafile/qyfstreams.h"
#include "datafile/tfilelist.h"
#include "datafile/timagingframe.h"
#include "datafile/timagingframegroup.h"
#include "datafile/tjovfile.h"
#include "fakejovfileui.h"
#include "platform/com/comerror.h"
#include "platform/storage/propertysetstorage.h"
#include "platform/storage/storage.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

using namespace orlix::test;

namespace {

// Frame size and count shared by the source writer and the code buffers.
constexpr int FrameW = 6, FrameH = 4, Frames = 3;

// Reads the whole file so a test can compare its bytes before and after a refused write.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// A 16-bit source of two channels, one analog channel and photostimulation points.
void WriteSource(const QString &path)
{
    TQYFProperties p;
    p.fScanMode = SM_XY_MOVIE;
    p.fFrameWidth = FrameW;
    p.fFrameHeight = FrameH;
    p.fFrameResolution = RESOLUTION_16_BITS;
    p.fFrameDuration = 0.04;
    p.fFrameCount = Frames;
    p.fScanningChsEnabled = {true, true, false, false};
    p.fScanningChsName = {"CFP", "YFP", "", ""};
    p.fAnalogChsEnabled[0] = true;
    p.fAnalogChsInputRange[0] = 10;
    p.fAnalogChFrequency = 1000;
    p.fPhotostimEnabled = true;
    p.fComments = QStringLiteral("source comment");
    std::shared_ptr<IStorage> root;
    // The source is built by hand: QYF root, property set, one imaging stream per enabled channel,
    // analog data, then photostim points.
    ASSERT_EQ(QYFCreateFile(path, root), S_OK);
    std::unique_ptr<orlix::PropertyStorage> set;
    ASSERT_EQ(QYFCreatePropertySet(root, set), S_OK);
    ASSERT_EQ(p.WriteProperties(*set, "tester"), S_OK);
    for (int c : {0, 1}) {
        // Every sample of channel c is 100 + c, so the two channels' streams differ.
        std::vector<std::int16_t> s(std::size_t(FrameW * FrameH * Frames), std::int16_t(100 + c));
        ASSERT_EQ(QYFWriteStream(*root, QYFImagingStreamName(c), QYFEncodeSamples(s)), S_OK);
    }
    // An analog header plus 100 bytes, filled with the low byte of i*7. The pattern lets the copy
    // be checked byte for byte.
    QYFBytes analog(std::size_t(QYFAnalogHeaderSize + 2 * 50));
    for (std::size_t i = 0; i < analog.size(); ++i)
        analog[i] = std::uint8_t(i * 7);
    ASSERT_EQ(QYFWriteStream(*root, QYFAnalogStreamName, analog), S_OK);
    ASSERT_EQ(QYFWriteStream(*root, QYFPhotostimPointsStreamName,
                             QYFEncodePoints({{1, 2}, {3, 4}, {5, 1}})),
              S_OK);
    // Committed so the file is complete on disk before any test opens it.
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
}

// The lookup table for the result channel; the read-back checks that its scheme and its min and
// max colors survive.
TLookupTable FRETTable()
{
    TLookupTable lut;
    lut.SetLUTType(CS_FALSECOLORS_RED);
    lut.SetMinPixelColor(0x000000);
    lut.SetMaxPixelColor(0x0000FF);
    lut.SetLookupTableColors();
    return lut;
}

class FPJovFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Orlixu::SetUserName(QStringLiteral("tester"));
        WriteSource(source);
    }
    ScratchDir dir;
    QString source = dir.file("pair.qyf");
    QString result = dir.file("pair_FRET.qyf");
    RecordingUi ui;
};

TEST_F(FPJovFileTest, ResultFileReadsBackAsFloatingPointFile)
{
    // The codes to write: 2047, 0, 1024 and -2047 in the first four pixels, zero in the rest.
    std::vector<std::int16_t> codes(FrameW * FrameH, 0);
    codes[0] = 2047;
    codes[1] = 0;
    codes[2] = 1024;
    codes[3] = -2047;
    {
        auto doc = TJovFile::CreateFromFile(source, ui);
        ASSERT_TRUE(doc->OpenedOK());
        TFPJovFile file;
        ASSERT_EQ(file.Clone(*doc, result), S_OK);
        const TLookupTable lut = FRETTable();
        // Channel 0 is declared with max 3.0 and min -1.0. ScaleFP maps code c to min + (max -
        // min) * c / 2047, so 1024 becomes -1 + 4*1024/2047, about 1.00098.
        ASSERT_EQ(file.SetChannel(0, QStringLiteral("FRET"), 3.0, -1.0, lut), S_OK);
        file.fComments = QStringLiteral("Source: pair.qyf Donor: CFP , Acceptor: YFP");
        for (int f = 0; f < Frames; ++f)
            ASSERT_EQ(file.WriteFrame(0, codes.data(), codes.size()), S_OK);
        // Channel 1 was never declared, so the write reports success but stores nothing, and no
        // "Scanning Ch1_0" stream appears.
        EXPECT_EQ(file.WriteFrame(1, codes.data(), codes.size()), S_OK); // undeclared: nothing
        // The writer goes out of scope after Complete, before anything reads the result.
        ASSERT_EQ(file.Complete(), S_OK);
    }
    // Nothing but the two files in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"pair.qyf", "pair_FRET.qyf"}));

    auto back = TJovFile::CreateFromFile(result, ui);
    ASSERT_TRUE(back->OpenedOK());
    const TQYFProperties &p = back->Properties();
    // The read-back shows only the declared channel enabled, with the name, table and comment
    // given to the writer.
    EXPECT_TRUE(back->IsFPFile());
    EXPECT_EQ(p.fScanningChsEnabled, (std::array<bool, 4>{true, false, false, false}));
    EXPECT_EQ(p.fScanningChsName[0], QStringLiteral("FRET"));
    EXPECT_EQ(p.fLUTColorSchemes[0], CS_FALSECOLORS_RED);
    EXPECT_EQ(p.fLUTMinPixelColors[0], 0u);
    EXPECT_EQ(p.fLUTMaxPixelColors[0], 0x0000FFu);
    EXPECT_EQ(p.fComments, QStringLiteral("Source: pair.qyf Donor: CFP , Acceptor: YFP"));
    // "12-bit" written for the 16-bit source: the codes scale by 2047.
    EXPECT_EQ(back->ChMaxPixelValues(), 2047);
    EXPECT_DOUBLE_EQ(back->ScaleFP(0, 2047), 3.0);
    EXPECT_DOUBLE_EQ(back->ScaleFP(0, 0), -1.0);
    EXPECT_DOUBLE_EQ(back->ScaleFP(0, 1024), -1.0 + 4.0 * 1024 / 2047);
    ASSERT_EQ(back->FrameCount(), Frames);
    for (int f = 0; f < Frames; ++f)
        EXPECT_EQ(back->ChannelFrame(f, 0)->data, codes);
    // The three photostim points of the source are carried into the result.
    EXPECT_EQ(back->PhotostimRegionPts().size(), 3u);

    // An independent reader: class id, the codes, and the analog data and
    // points byte for byte as the source holds them.
    const auto r = runPython(QStringLiteral(R"(
import olefile, sys, json
def dump(path):
    o = olefile.OleFileIO(path)
    out = {'clsid': o.root.clsid, 'streams': sorted('/'.join(e) for e in o.listdir())}
    for s in ['AI Channels', 'Photostim xy list', 'Scanning Ch0_0']:
        out[s] = o.openstream(s).read().hex() if o.exists(s) else None
    return out
print(json.dumps({'source': dump(sys.argv[1]), 'result': dump(sys.argv[2])}))
)"),
                             {source, result});
    // The script needs Python with the olefile module; on failure its stderr is shown.
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    const QJsonObject src = o["source"].toObject(), res = o["result"].toObject();
    // The result carries the source's class id, and that id is not empty.
    EXPECT_EQ(res["clsid"].toString(), src["clsid"].toString());
    EXPECT_FALSE(res["clsid"].toString().isEmpty());
    EXPECT_EQ(res["AI Channels"].toString(), src["AI Channels"].toString());
    EXPECT_EQ(res["Photostim xy list"].toString(), src["Photostim xy list"].toString());
    QByteArray expected;
    for (int f = 0; f < Frames; ++f)
        expected += QByteArray(reinterpret_cast<const char *>(codes.data()), int(codes.size() * 2));
    EXPECT_EQ(res["Scanning Ch0_0"].toString(), QString::fromLatin1(expected.toHex()));
    EXPECT_FALSE(res["streams"].toArray().contains(QStringLiteral("Scanning Ch1_0")));
}

TEST_F(FPJovFileTest, FailuresLeaveNoFileAndNoTargetChanged)
{
    auto doc = TJovFile::CreateFromFile(source, ui);
    ASSERT_TRUE(doc->OpenedOK());
    const QByteArray before = fileBytes(source);
    {
        // The open document reads its own file: refused, the file as it was.
        TFPJovFile file;
        // Targeting the file the open document is reading gives a share violation. SetChannel and
        // Complete on that failed writer then fail as well.
        EXPECT_EQ(file.Clone(*doc, source), STG_E_SHAREVIOLATION);
        EXPECT_TRUE(FAILED(file.SetChannel(0, "FRET", 2, 1, FRETTable())));
        EXPECT_TRUE(FAILED(file.Complete()));
    }
    // The refused clone left the source byte for byte as it was.
    EXPECT_EQ(fileBytes(source), before);
    {
        TFPJovFile file;
        EXPECT_TRUE(FAILED(file.Clone(*doc, dir.file("missing/folder/out.qyf"))));
    }
    {
        // Abandoned before completion: nothing stays.
        TFPJovFile file;
        // Destroyed after SetChannel without Complete: the partial result is removed, and only the
        // source remains in the folder.
        ASSERT_EQ(file.Clone(*doc, result), S_OK);
        ASSERT_EQ(file.SetChannel(0, "FRET", 2, 1, FRETTable()), S_OK);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"pair.qyf"}));
}

// Limits that cannot scale samples: not a number, infinite, the minimum above
// the maximum, or finite limits whose range is not; equal limits scale every
// sample to one value.
struct LimitsCase
{
    const char *name;
    double max, min;
    bool usable;
};
const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();
// "range overflows": both limits are finite, but 1e308 - (-1e308) overflows to infinity.
const LimitsCase limitsCases[] = {
    {"maximum not a number", nan, -1, false},    {"minimum not a number", 3, nan, false},
    {"maximum infinite", inf, -1, false},        {"minimum minus infinite", 3, -inf, false},
    {"minimum above the maximum", -1, 3, false}, {"equal limits", 2, 2, true},
    {"range overflows", 1e308, -1e308, false},
};

// The writer refuses limits that cannot scale, saying why; the file being
// written gets nothing of the channel, and a target of that name stays as it was.
TEST_F(FPJovFileTest, UnusableScalingLimitsAreNeverWritten)
{
    auto doc = TJovFile::CreateFromFile(source, ui);
    ASSERT_TRUE(doc->OpenedOK());
    // A copy of the source sits at the result name, so the test can show that a refused writer
    // leaves an existing target untouched.
    ASSERT_TRUE(QFile::copy(source, result));
    const QByteArray before = fileBytes(result);
    for (const auto &c : limitsCases) {
        SCOPED_TRACE(c.name);
        // The static check must agree with the table; usable cases are not written here.
        EXPECT_EQ(TFPJovFile::ScalingLimitsUsable(c.min, c.max), c.usable);
        if (c.usable)
            continue;
        TFPJovFile file;
        ASSERT_EQ(file.Clone(*doc, result), S_OK);
        // The refusal returns E_INVALIDARG and sets a COM error description naming the reason.
        EXPECT_EQ(file.SetChannel(0, QStringLiteral("FRET"), c.max, c.min, FRETTable()), E_INVALIDARG);
        EXPECT_NE(orlix::com::currentErrorDescription().find(u"cannot scale a floating-point file"),
                  std::u16string::npos);
    }
    // After every refused case the target is unchanged and no other file was left in the folder.
    EXPECT_EQ(fileBytes(result), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"pair.qyf", "pair_FRET.qyf"}));
}

// A result file whose scaling limits cannot scale is refused as damaged, by the
// document and then by the list of open documents; equal limits still open.
// Such files come from elsewhere, so the limits are put into a good file's set.
TEST_F(FPJovFileTest, UnusableScalingLimitsAreRefusedAsDamage)
{
    auto doc = TJovFile::CreateFromFile(source, ui);
    ASSERT_TRUE(doc->OpenedOK());
    const std::vector<std::int16_t> codes(FrameW * FrameH, 5);
    int n = 0;
    for (const auto &c : limitsCases) {
        SCOPED_TRACE(c.name);
        // Each case writes its own file: fp1.qyf, fp2.qyf and so on.
        const QString path = dir.file(QStringLiteral("fp%1.qyf").arg(++n));
        {
            TFPJovFile file;
            ASSERT_EQ(file.Clone(*doc, path), S_OK);
            // Written with good limits first, since the writer would refuse the case's limits.
            ASSERT_EQ(file.SetChannel(0, QStringLiteral("FRET"), 3, -1, FRETTable()), S_OK);
            ASSERT_EQ(file.WriteFrame(0, codes.data(), codes.size()), S_OK);
            ASSERT_EQ(file.Complete(), S_OK);
        }
        {
            // The storage is reopened raw and the limits are overwritten as doubles, going around
            // the writer's check.
            std::shared_ptr<IStorage> root;
            bool readOnly = false;
            ASSERT_EQ(QYFOpenFile(path, root, readOnly), S_OK);
            std::unique_ptr<orlix::PropertyStorage> set;
            ASSERT_EQ(QYFOpenPropertySet(root, set), S_OK);
            const orlix::PropSpec specs[] = {orlix::PropSpec::byName(u"MaxFPValues[0]"),
                                             orlix::PropSpec::byName(u"MinFPValues[0]")};
            const orlix::PropVariant values[] = {orlix::PropVariant::r8(c.max), orlix::PropVariant::r8(c.min)};
            ASSERT_EQ(set->WriteMultiple(specs, values, 2), S_OK);
            // Both the property set and the root are committed, so the new limits reach the file.
            ASSERT_EQ(set->Commit(STGC_DEFAULT), S_OK);
            ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        }
        // Boxes are cleared each round, so each case sees only its own messages.
        ui.errorBoxes.clear();
        TFileList list(ui, ui);
        EXPECT_EQ(list.Open(path), c.usable);
        if (c.usable) {
            EXPECT_TRUE(ui.errorBoxes.isEmpty());
            EXPECT_TRUE(list.JovFiles(0)->IsFPFile());
            list.CloseFile(list.JovFiles(0));
        } else {
            // A refused file gives two error boxes: first with the path and the damage text, then
            // the damage text alone.
            EXPECT_EQ(ui.errorBoxes, (QStringList{path + "\r\nThe file could be a damaged QYF file.",
                                                  "The file could be a damaged QYF file."}));
            EXPECT_EQ(list.Count(), 0);
        }
    }
}

} // namespace

/*
 * Checks the export of an opened data file to multi-page TIFF files and AVI movies, and two
 * readers of frame samples: piecewise page filling and a column-major matrix. Each test builds a
 * DataSpec and opens it through the fixture's open(). It then calls MakeTIFF,
 * FindNumberOfTIFFfiles, MakeAVIMovie or MakeStreamingAVIMovie and checks the result from the raw
 * bytes, from ReadTiff, or from the tiffinfo, tiffdump, ffprobe and ffmpeg programs. Within one
 * test the scratch directory, RecordingUi and FakeProgress are shared across steps, so later steps
 * see files and progress left by earlier ones. The files the tests check end in upper-case .TIF
 * even when the target was given as .tif.
 */
#include "datafile/tjovfile.h"

#include "common/cp1252.h"
#include "common/numeric.h"
#include "common/orlixu.h"
#include "datafile/framematrix.h"
#include "exportfixtures.h"
#include "fakejovfileui.h"
#include "platform/avi/avifile.h"
#include "platform/tiff/multipagetiff.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <csignal>

#include <sys/file.h>
#include <sys/resource.h>

#include <fcntl.h>
#include <unistd.h>

using namespace exporttest;
using namespace orlix::test;

namespace {

class ExportTest : public testing::Test
{
protected:
    // The TIFF description must begin with "Creator: tester", as the first test checks, so the
    // user name is fixed before any document is opened.
    void SetUp() override { Orlixu::SetUserName(QStringLiteral("tester")); }
    // Puts both test-only size limits back, so a limit set by one test cannot split or cut short
    // the files of a later test.
    void TearDown() override
    {
        TIFFExport::SetFileLimitForTest(0);
        orlix::avi::AviFile::SetSizeLimitForTest(0x7FFFFFFF);
    }
    // EXPECT rather than ASSERT: a failed open is reported but the document is still returned, so
    // the test goes on and shows further failures.
    std::unique_ptr<TJovFile> open(const DataSpec &spec)
    {
        WriteDataFile(data, spec);
        auto doc = TJovFile::CreateSimple(data, ui);
        EXPECT_TRUE(doc->OpenedOK());
        return doc;
    }
    // Hidden files are listed too, so a leftover temporary file would break the equality checks.
    // The sort compares characters exactly, which puts upper-case before lower-case: "scan.TIF"
    // comes before "scan.qyf".
    QStringList files() const
    {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    ScratchDir dir;
    // Declared after dir, so dir is already constructed when the data file path is built from it.
    QString data = dir.file("scan.qyf");
    RecordingUi ui;
    FakeProgress progress;
};

// Only channel 0 is enabled, so each frame gives exactly one TIFF page.
constexpr TScanningChsEnabled ch0{true, false, false, false};

// ReadTiff reports each page's pixels as a JSON array under "samples". This returns those pixels
// in row-major order.
std::vector<int> Samples(const QJsonObject &tiff, int page)
{
    std::vector<int> out;
    for (const auto v : tiff[QStringLiteral("samples")].toArray()[page].toArray())
        out.push_back(v.toInt());
    return out;
}

TEST_F(ExportTest, OneChannelFileHasTheFixedLayoutAndReadsInTifffile)
{
    DataSpec spec;
    spec.frames = {5};
    auto doc = open(spec);
    // The description exactly as it is stored: Windows-1252 bytes plus a terminating NUL. Its size
    // D is repeated after every directory block.
    const QByteArray d = unicodeToCp1252(doc->MakeTIFFDescription(ch0)) + '\0';
    EXPECT_TRUE(doc->MakeTIFF(dir.file("scan.tif"), false, ch0, 0, 4));
    EXPECT_EQ(files(), (QStringList{"scan.TIF", "scan.qyf"}));
    const QByteArray bytes = readFile(dir.file("scan.TIF"));
    // page is the pixel data of one 6 x 4 frame at 2 bytes per sample, so 48 bytes.
    const qint64 P = 5, D = d.size(), page = 2 * 6 * 4;
    // The layout is an 8-byte header, then P blocks of 286 bytes each followed by the description,
    // then all pixel data. With P = 5 that is 1678 + 5 D bytes.
    ASSERT_EQ(bytes.size(), 8 + P * (286 + D) + P * page);
    EXPECT_EQ(bytes.left(8), QByteArray("II\x2a\0\x08\0\0\0", 8));
    // Every block is the template with its five offsets; the description follows it.
    for (qint64 k = 0; k < P; ++k) {
        const qint64 at = 8 + k * (286 + D);
        orlix::tiff::IfdBlock block = orlix::tiff::MakeIFD(6, 4, 20000, std::uint32_t(D));
        // The arguments are the block's own position, where its page's pixels start and the next
        // block's position. The last block links to 0.
        orlix::tiff::SetIFDOffsets(block, std::uint32_t(at),
                                   std::uint32_t(8 + P * (286 + D) + k * page),
                                   k + 1 < P ? std::uint32_t(at + 286 + D) : 0);
        EXPECT_EQ(bytes.mid(at, 286), QByteArray(reinterpret_cast<const char *>(block.data()), 286))
            << k;
        EXPECT_EQ(bytes.mid(at + 286, D), d);
    }
    const QJsonObject t = ReadTiff(dir.file("scan.TIF"));
    EXPECT_EQ(t["pages"].toInt(), 5);
    EXPECT_EQ(t["dtype"].toString(), "uint16");
    EXPECT_EQ(t["shape"].toArray(), (QJsonArray{4, 6}));
    // 20000 pixels per unit, with unit 3 (centimetre in TIFF). This matches the 0.5 µm per pixel
    // row of ResolutionFollowsMicronsPerPixel.
    EXPECT_EQ(t["xres"].toArray(), (QJsonArray{20000, 1}));
    EXPECT_EQ(t["yres"].toArray(), (QJsonArray{20000, 1}));
    EXPECT_EQ(t["unit"].toInt(), 3);
    EXPECT_EQ(t["description"].toString(), doc->MakeTIFFDescription(ch0));
    EXPECT_TRUE(t["description"].toString().startsWith("Creator: tester"));
    // Page 3 is frame 3; pixel (x, y) = sample 30 + x + y spread from 2047 to 65535.
    const std::vector<int> p3 = Samples(t, 3);
    ASSERT_EQ(p3.size(), 24u);
    // The index is y * 6 + x, so (2, 1). Frame 3 gives 30 + 2 + 1 = 33, which is scaled by 65535 /
    // 2047.
    EXPECT_EQ(p3[1 * 6 + 2], MulDiv(33, 65535, 2047));
    // Only the expected complaint about the tag order.
    const auto info = runProgram("tiffinfo", {dir.file("scan.TIF")});
    EXPECT_EQ(info.exitCode, 0);
    // Every non-empty line on stderr must be the tag-order warning, so any other complaint from
    // libtiff fails the test.
    for (const QByteArray &line : info.err.split('\n')) {
        if (!line.isEmpty()) {
            EXPECT_TRUE(line.contains("not sorted in ascending order")) << line.toStdString();
        }
    }
    EXPECT_TRUE(info.out.contains("Image Width: 6 Image Length: 4"));
    const auto dump = runProgram("tiffdump", {dir.file("scan.TIF")});
    // The first directory's strip offset is the first byte after all the blocks, where the pixel
    // data begins.
    EXPECT_TRUE(dump.out.contains(QByteArray("StripOffsets (273) LONG (4) 1<") +
                                  QByteArray::number(8 + P * (286 + D)) + ">"))
        << dump.out.toStdString();
}

TEST_F(ExportTest, SamplesAreSpreadOverTheFileResolution)
{
    struct Row
    {
        TFrameResolution resolution;
        std::int16_t sample;
        int expected;
    };
    // 12-bit: 1024 gives 1024 × 65535 / 2047 = 32783.5, rounded to 32784. 8-bit: 255 gives 8164,
    // so it is scaled by 2047 as well. 16-bit: 4000 × 65535 / 32767 gives 8000. Negative samples
    // become 0, and samples at or above the maximum become 65535.
    const Row rows[] = {{RESOLUTION_12_BITS, 2047, 65535},  {RESOLUTION_12_BITS, 1024, 32784},
                        {RESOLUTION_12_BITS, 3000, 65535},  {RESOLUTION_12_BITS, 0, 0},
                        {RESOLUTION_12_BITS, -1, 0},        {RESOLUTION_8_BITS, 255, 8164},
                        {RESOLUTION_16_BITS, 32767, 65535}, {RESOLUTION_16_BITS, 4000, 8000},
                        {RESOLUTION_16_BITS, -32768, 0}};
    for (const Row &r : rows) {
        DataSpec spec;
        spec.resolution = r.resolution;
        spec.frames = {1};
        // Only pixel (0, 0) carries the row's sample; every other pixel is 0.
        spec.sample = [&r](int, int, int, int x, int y) { return x + y == 0 ? r.sample : 0; };
        auto doc = open(spec);
        const bool ok = doc->MakeTIFF(dir.file("px.tif"), false, ch0, 0, 0);
        // MakeTIFF reports false when the frame holds a negative sample, yet it still writes the
        // file that the next line reads.
        EXPECT_EQ(ok, r.sample >= 0) << r.sample;
        EXPECT_EQ(Samples(ReadTiff(dir.file("px.TIF")), 0)[0], r.expected) << r.sample;
    }
}

// Every 16-bit sample value once, in a page wide enough for the vector lanes and with a
// tail after them (257 x 255 = 65535 samples, then 0 .. 254 again).
TEST_F(ExportTest, EverySampleValueMapsAsMulDiv)
{
    for (const TFrameResolution resolution : {RESOLUTION_12_BITS, RESOLUTION_16_BITS}) {
        DataSpec spec;
        spec.resolution = resolution;
        spec.width = 257;
        spec.height = 256;
        spec.frames = {1};
        spec.sample = [](int, int, int, int x, int y) {
            // Pixel i gets i % 65536 − 32768, stored through uint16 so that the cast to int16 is
            // well defined.
            return std::int16_t(std::uint16_t((y * 257 + x) % 65536 - 32768));
        };
        auto doc = open(spec);
        // The frame holds negative samples, so false is expected even though the file is written.
        EXPECT_FALSE(doc->MakeTIFF(dir.file("all.tif"), false, ch0, 0, 0));
        const QByteArray bytes = readFile(dir.file("all.TIF"));
        const qint64 D = unicodeToCp1252(doc->MakeTIFFDescription(ch0)).size() + 1;
        // Byte offset of the only page's pixel data: the header, one block and the description.
        const qint64 pixels = 8 + 286 + D;
        ASSERT_EQ(bytes.size(), pixels + 2 * 257 * 256);
        const int max = doc->ChMaxPixelValues();
        int wrong = 0;
        for (int i = 0; i < 257 * 256; ++i) {
            const int s = i % 65536 - 32768;
            // The same rule as in SamplesAreSpreadOverTheFileResolution, with the maximum taken
            // from the document for each resolution.
            const int expected = s < 0 ? 0 : s >= max ? 65535 : MulDiv(s, 65535, max);
            // Samples are stored little-endian: low byte first.
            const int got =
                std::uint8_t(bytes[pixels + 2 * i]) | std::uint8_t(bytes[pixels + 2 * i + 1]) << 8;
            // Every mismatch is counted, but only the first five are reported, so a broken mapping
            // does not flood the output.
            if (got != expected && ++wrong <= 5)
                ADD_FAILURE() << "max " << max << ", sample " << s << ": " << got << " instead of "
                              << expected;
        }
    }
}

TEST_F(ExportTest, TwoChannelsAlternateAndTheDescriptionTellsWhatWasSaved)
{
    DataSpec spec;
    // The file holds channels 0, 2 and 3.
    spec.channels = {0, 2, 3};
    spec.frames = {2};
    // A 300-character name with a non-ASCII character, to check that long text and the
    // Windows-1252 conversion survive.
    spec.objective = QString(300, QLatin1Char('O')) + QStringLiteral("µ");
    auto doc = open(spec);
    // Channel 1 is requested but absent from the file, and channel 3 is present but not requested.
    // Only channels 0 and 2 give pages: 2 frames × 2 = 4 pages.
    const TScanningChsEnabled chs{true, true, true, false}; // channel 1 is off in the file
    ASSERT_TRUE(doc->MakeTIFF(dir.file("two.tif"), false, chs, 0, 1));
    const QJsonObject t = ReadTiff(dir.file("two.TIF"));
    ASSERT_EQ(t["pages"].toInt(), 4);
    // Pages frame by frame, channel 0 then 2; sample 100 c + 10 f at (0, 0).
    const int expected[] = {0, 200, 10, 210};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(Samples(t, k)[0], MulDiv(expected[k], 65535, 2047)) << k;
    const QString description = t["description"].toString();
    // Channel numbers in the text start at 1. "Channel 2: Saved" follows the requested flags even
    // though that channel is absent from the file.
    for (const char *line : {"Channel 1 Name: Ch1", "Channel 3 Name: Ch3", "Channel 1: Saved",
                             "Channel 2: Saved", "Channel 4: Not Saved", "Scan Mode: "})
        EXPECT_TRUE(description.contains(QLatin1String(line))) << line;
    EXPECT_TRUE(description.contains(QStringLiteral("Objective: ") + spec.objective));
    // The description is stored in Windows-1252: µ is one byte.
    EXPECT_TRUE(readFile(dir.file("two.TIF")).contains(QByteArray(300, 'O') + "\xb5"));
}

TEST_F(ExportTest, ResolutionFollowsMicronsPerPixel)
{
    // The shown text ("%5.3f µm") decides: values it shows as 0 or less, or
    // that give less than one pixel per centimetre, fall back to 10000.
    const std::pair<double, int> rows[] = {{0.5, 20000},  {0.3, 33333}, {0.001, 10000000},
                                           {0, 10000},    {-2, 10000},  {0.0004, 10000},
                                           {30000, 10000}};
    DataSpec spec;
    spec.frames = {1};
    auto doc = open(spec);
    for (const auto &[microns, expected] : rows) {
        // The property is changed on the open document between exports, so each row overwrites
        // r.TIF.
        doc->Properties().fMicronsPerPixel = microns;
        doc->MakeTIFF(dir.file("r.tif"), false, ch0, 0, 0);
        EXPECT_EQ(ReadTiff(dir.file("r.TIF"))["xres"].toArray(), (QJsonArray{expected, 1}))
            << microns;
    }
}

TEST_F(ExportTest, EpisodesAndSplitFilesAreNamedAndCountedAlike)
{
    DataSpec spec;
    // Three episodes of 2, 5 and 0 frames. The empty third episode gives no file.
    spec.frames = {2, 5, 0};
    auto doc = open(spec);
    doc->SetEpisode(1);
    std::int32_t most = 0;
    // With true the range is not used: 0..0 still counts every frame. Two files are needed, and
    // most receives the largest page count, 5.
    EXPECT_EQ(doc->FindNumberOfTIFFfiles(true, ch0, 0, 0, most), 2);
    EXPECT_EQ(most, 5);
    // Counting leaves the current episode where it was.
    EXPECT_EQ(doc->CurrentEpisodeIndex(), 1);
    // With no channel enabled nothing would be written, so no files are counted.
    EXPECT_EQ(doc->FindNumberOfTIFFfiles(true, {}, 0, 0, most), 0);
    ASSERT_TRUE(doc->MakeTIFF(dir.file("scan.tif"), true, ch0, 0, 0));
    // Episodes are numbered from 1 in file names, whichever episode is current.
    EXPECT_EQ(files(), (QStringList{"scan.qyf", "scan_Episode1.TIF", "scan_Episode2.TIF"}));
    EXPECT_EQ(doc->CurrentEpisodeIndex(), 1);
    EXPECT_EQ(ReadTiff(dir.file("scan_Episode2.TIF"))["pages"].toInt(), 5);
    // Sample 1000 e + 10 f: episode 2 (e = 1), frame 4.
    EXPECT_EQ(Samples(ReadTiff(dir.file("scan_Episode2.TIF")), 4)[0], MulDiv(1040, 65535, 2047));

    // Three frames per file: episode 2 needs two files, of 3 and 2 frames.
    const qint64 D = unicodeToCp1252(doc->MakeTIFFDescription(ch0)).size() + 1;
    // Room for three pages of block, description and pixels, plus 5 bytes: a fourth page does not
    // fit. Episode 2's 5 frames split into 3 + 2.
    TIFFExport::SetFileLimitForTest(3 * (D + 2 * 6 * 4 + 286) + 5);
    // The earlier files are removed so the listing below shows only what this export wrote.
    for (const QString &f : files())
        if (f.endsWith(".TIF"))
            QFile::remove(dir.file(f));
    EXPECT_EQ(doc->FindNumberOfTIFFfiles(true, ch0, 0, 0, most), 3);
    EXPECT_EQ(most, 3);
    progress.maxima.clear();
    ASSERT_TRUE(doc->MakeTIFF(dir.file("scan.tif"), true, ch0, 0, 0));
    EXPECT_EQ(files(), (QStringList{"scan.qyf", "scan_Episode1.TIF", "scan_Episode2_001.TIF",
                                    "scan_Episode2_002.TIF"}));
    EXPECT_EQ(ReadTiff(dir.file("scan_Episode2_001.TIF"))["pages"].toInt(), 3);
    const QJsonObject second = ReadTiff(dir.file("scan_Episode2_002.TIF"));
    EXPECT_EQ(second["pages"].toInt(), 2);
    // The second split file starts at frame 3 of episode 2: 1000 + 30.
    EXPECT_EQ(Samples(second, 0)[0], MulDiv(1030, 65535, 2047));
    // One progress maximum per written file, equal to its page count.
    EXPECT_EQ(progress.maxima, (std::vector<int>{2, 3, 2}));
}

TEST_F(ExportTest, RangesClipAtEachEpisodesLastFrame)
{
    DataSpec spec;
    spec.frames = {2, 5, 0};
    auto doc = open(spec);
    std::int32_t most = 0;
    struct Row
    {
        int from, to, files;
        QStringList written;
    };
    // With false the range is used in each episode. For 3..4, episode 1 (frames 0..1) has nothing,
    // so only episode 2 is written. A reversed range such as 4..2 writes nothing.
    const Row rows[] = {{0, 99, 2, {"r_Episode1.TIF", "r_Episode2.TIF"}},
                        {3, 4, 1, {"r_Episode2.TIF"}},
                        {4, 2, 0, {}}};
    for (const Row &r : rows) {
        // The files of the previous row are removed, so each row's listing shows only what it
        // wrote.
        for (const QString &f : files())
            if (f.endsWith(".TIF"))
                QFile::remove(dir.file(f));
        EXPECT_EQ(doc->FindNumberOfTIFFfiles(false, ch0, r.from, r.to, most), r.files);
        doc->MakeTIFF(dir.file("r.tif"), false, ch0, r.from, r.to);
        QStringList tifs = files().filter(".TIF");
        EXPECT_EQ(tifs, r.written) << r.from << ".." << r.to;
    }
    // 0..99 took every frame of episode 2, not more.
    doc->MakeTIFF(dir.file("r.tif"), false, ch0, 0, 99);
    EXPECT_EQ(ReadTiff(dir.file("r_Episode2.TIF"))["pages"].toInt(), 5);
}

TEST_F(ExportTest, CancelLeavesAValidShorterFileAndNoLaterOne)
{
    DataSpec spec;
    spec.frames = {4, 4};
    auto doc = open(spec);
    // The export is cancelled after two pages of the first episode.
    progress.cancelAt = 2;
    ASSERT_TRUE(doc->MakeTIFF(dir.file("c.tif"), true, ch0, 0, 0));
    EXPECT_EQ(files(), (QStringList{"c_Episode1.TIF", "scan.qyf"}));
    const QJsonObject t = ReadTiff(dir.file("c_Episode1.TIF"));
    EXPECT_EQ(t["pages"].toInt(), 2);
    const qint64 D = unicodeToCp1252(doc->MakeTIFFDescription(ch0)).size() + 1;
    // All four directory blocks are already in place, but only two pages of pixels were written.
    // tiffinfo still finds exactly two directories, so the chain ends after the second.
    EXPECT_EQ(QFileInfo(dir.file("c_Episode1.TIF")).size(), 8 + 4 * (286 + D) + 2 * 48);
    const auto info = runProgram("tiffinfo", {dir.file("c_Episode1.TIF")});
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_EQ(info.out.count("TIFF Directory"), 2);
}

TEST_F(ExportTest, AnotherWindowSwitchingEpisodesDoesNotMixThem)
{
    DataSpec spec;
    spec.frames = {3, 3};
    auto doc = open(spec);
    // Each progress step switches the document's current episode. The pixel checks below show that
    // the export keeps reading the episode it is writing.
    progress.onCount = [&doc](int) { doc->SetEpisode(1 - doc->CurrentEpisodeIndex()); };
    ASSERT_TRUE(doc->MakeTIFF(dir.file("m.tif"), true, ch0, 0, 0));
    for (int e = 0; e < 2; ++e) {
        const QJsonObject t = ReadTiff(dir.file(QStringLiteral("m_Episode%1.TIF").arg(e + 1)));
        for (int f = 0; f < 3; ++f)
            EXPECT_EQ(Samples(t, f)[0], MulDiv(1000 * e + 10 * f, 65535, 2047)) << e << f;
    }
}

TEST_F(ExportTest, AFailingFileIsNotLeftAndFinishedFilesStay)
{
    DataSpec spec;
    spec.frames = {1, 1};
    auto doc = open(spec);
    // The second episode's target is a folder: it cannot be replaced.
    ASSERT_TRUE(QDir(dir.path()).mkdir("f_Episode2.TIF"));
    // The reason in words, as the program's other file errors give it.
    const auto reason = [&](const QString &target, bool episodes) {
        try {
            doc->MakeTIFF(target, episodes, ch0, 0, 0);
        } catch (const EOrlixError &e) {
            return e.message();
        }
        return QString("no error");
    };
    EXPECT_EQ(reason(dir.file("f.tif"), true),
              "Cannot create file \"" + dir.file("f_Episode2.TIF") + "\": File access denied.");
    // Episode 1 was finished before the failure and stays, and nothing is left for episode 2.
    EXPECT_EQ(files(), (QStringList{"f_Episode1.TIF", "scan.qyf"}));
    // A target held open by a document (its lock) is refused and kept.
    writeFile(dir.file("held_Episode1.TIF"), "old");
    const int fd = ::open(QFile::encodeName(dir.file("held_Episode1.TIF")).constData(), O_RDONLY);
    // A shared, non-blocking flock on the existing file. The export must refuse it and leave its
    // content untouched.
    ASSERT_EQ(::flock(fd, LOCK_SH | LOCK_NB), 0);
    EXPECT_EQ(reason(dir.file("held.tif"), false), "Cannot create file \"" +
                                                       dir.file("held_Episode1.TIF") +
                                                       "\": Share violation error.");
    ::close(fd);
    EXPECT_EQ(readFile(dir.file("held_Episode1.TIF")), "old");
}

// Frames rendered as solid colours: blue = frame, green = channel, red = x.
class SolidFrames : public IAVIFrameSource
{
public:
    SolidFrames(int width, int height) : w(width), h(height) {}
    void GetAVIFrame(int frameIndex, int chIndex, std::span<TRGBTriple> frame) override
    {
        // The frame indices are recorded so tests can see which frame was asked for first and how
        // many were asked for.
        asked.push_back(frameIndex);
        for (std::size_t i = 0; i < frame.size(); ++i)
            frame[i] = {std::uint8_t(frameIndex), std::uint8_t(chIndex + 1),
                        std::uint8_t(i % std::size_t(w))};
    }
    bool AVISourceClosed() const override
    {
        // closeAfter 0 means the source never reports closed. Otherwise it reports closed once
        // that many frames have been asked for.
        return closeAfter > 0 && int(asked.size()) >= closeAfter;
    }
    int w, h;
    int closeAfter = 0;
    std::vector<int> asked;
};

QJsonObject Probe(const QString &path)
{
    // -count_frames decodes the stream, so nb_read_frames is the number of frames actually
    // readable. ffprobe gives it as a string.
    const auto r = runProgram(
        "ffprobe",
        {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
         "stream=codec_name,width,height,r_frame_rate,nb_read_frames", "-of", "json", path});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QJsonDocument::fromJson(r.out).object()["streams"].toArray()[0].toObject();
}

TEST_F(ExportTest, MoviesCarryTheRateWidthAndFrames)
{
    DataSpec spec;
    spec.channels = {0, 1};
    spec.frames = {6};
    auto doc = open(spec);
    struct Row
    {
        int ch, from, to, rate;
        int width, frames;
        QString r_frame_rate;
    };
    // Channel −1 puts the two file channels side by side, so the width doubles to 12. A rate of
    // 1000 comes out as 500/1. A reversed range 3..1 gives a single frame, starting at 3.
    const Row rows[] = {
        {-1, 0, 5, 25, 12, 6, "25/1"}, {1, 2, 2, 1000, 6, 1, "500/1"}, {0, 3, 1, 10, 6, 1, "10/1"}};
    for (const Row &r : rows) {
        SolidFrames source(6, 4);
        doc->MakeAVIMovie(dir.file("m.AVI"), r.ch, r.from, r.to, r.rate, source);
        const QJsonObject s = Probe(dir.file("m.AVI"));
        EXPECT_EQ(s["codec_name"].toString(), "rawvideo");
        EXPECT_EQ(s["width"].toInt(), r.width);
        EXPECT_EQ(s["height"].toInt(), 4);
        EXPECT_EQ(s["r_frame_rate"].toString(), r.r_frame_rate);
        EXPECT_EQ(s["nb_read_frames"].toString().toInt(), r.frames);
        // The first frame asked of the source is the range's start.
        EXPECT_EQ(source.asked.front(), r.from);
    }
}

TEST_F(ExportTest, MoviesEndShorterOnCancelAndOnAClosedWindow)
{
    DataSpec spec;
    spec.frames = {8};
    auto doc = open(spec);
    // Cancelling at the third progress step leaves three frames.
    progress.cancelAt = 3;
    SolidFrames source(6, 4);
    doc->MakeAVIMovie(dir.file("c.AVI"), 0, 0, 7, 25, source);
    EXPECT_EQ(Probe(dir.file("c.AVI"))["nb_read_frames"].toString(), "3");
    // The progress fake is reset so that the second movie is ended only by its source closing.
    progress.cancelAt = 0;
    progress.cancelled = false;
    SolidFrames closing(6, 4);
    closing.closeAfter = 2;
    doc->MakeAVIMovie(dir.file("c.AVI"), 0, 0, 7, 25, closing);
    EXPECT_EQ(Probe(dir.file("c.AVI"))["nb_read_frames"].toString(), "2");
}

TEST_F(ExportTest, MovieFailuresRaiseTheirTextAndKeepWhatTheyShould)
{
    DataSpec spec;
    spec.frames = {8};
    auto doc = open(spec);
    SolidFrames source(6, 4);
    // Room for two frames of 6 x 4 pixels (rows padded to 20 bytes): the
    // movie stops at the format's limit with those two as a valid movie.
    writeFile(dir.file("big.AVI"), "earlier movie");
    orlix::avi::AviFile::SetSizeLimitForTest(296 + 2 * (8 + 80) + 8 + 2 * 16);
    try {
        doc->MakeAVIMovie(dir.file("big.AVI"), 0, 0, 7, 25, source);
        ADD_FAILURE() << "no error";
    } catch (const EAVIError &e) {
        // Hitting the format's size limit throws, but the two frames written before it stay as a
        // readable movie.
        EXPECT_EQ(e.message(), "Error writing frame to file");
    }
    // Reset before the next export in this test, which must not stop at the format's limit.
    orlix::avi::AviFile::SetSizeLimitForTest(0x7FFFFFFF);
    const QJsonObject limited = Probe(dir.file("big.AVI"));
    EXPECT_EQ(limited["nb_read_frames"].toString(), "2");
    EXPECT_EQ(limited["width"].toInt(), 6);
    // No temporary or extra file is left next to the movie.
    EXPECT_EQ(files(), (QStringList{"big.AVI", "scan.qyf"}));

    // A write that fails for another reason (here the process's file size
    // limit, as a full disk would) leaves the previous file and no other.
    writeFile(dir.file("big.AVI"), "earlier movie");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ is ignored, so a write past RLIMIT_FSIZE fails with an error instead of ending the
    // test process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved;
    lowered.rlim_cur = 296 + 2 * (8 + 80) + 40;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    QString failure;
    try {
        doc->MakeAVIMovie(dir.file("big.AVI"), 0, 0, 7, 25, source);
    } catch (const EAVIError &e) {
        failure = e.message();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(failure, "Error writing frame to file");
    // Unlike the format-limit case above, this failure leaves the earlier file's content in place.
    EXPECT_EQ(readFile(dir.file("big.AVI")), "earlier movie");
    EXPECT_EQ(files(), (QStringList{"big.AVI", "scan.qyf"}));

    const int fd = ::open(QFile::encodeName(dir.file("big.AVI")).constData(), O_RDONLY);
    ASSERT_EQ(::flock(fd, LOCK_SH | LOCK_NB), 0);
    try {
        doc->MakeAVIMovie(dir.file("big.AVI"), 0, 0, 7, 25, source);
        ADD_FAILURE() << "no error";
    } catch (const EAVIError &e) {
        // A shared lock on the target makes movie creation fail with this message, which has a
        // CRLF line break.
        EXPECT_EQ(e.message(), "Error in creating AVI file.\r\nCheck if file is not already open.");
    }
    ::close(fd);
}

TEST_F(ExportTest, BehaviourVideoBecomesGreyPixels)
{
    DataSpec spec;
    spec.videoWidth = 5; // rows of 15 bytes, padded to 16
    spec.videoHeight = 2;
    // Three frames of 10 grey bytes, each 10 f + i, except frame 1 pixel 7, which is 200.
    for (int f = 0; f < 3; ++f)
        for (int i = 0; i < 10; ++i)
            spec.video.push_back(std::uint8_t(f == 1 && i == 7 ? 200 : 10 * f + i));
    auto doc = open(spec);
    // Frames 1 to 2 at 15 per second, so the movie has two frames.
    doc->MakeStreamingAVIMovie(dir.file("v.AVI"), 1, 2, 15);
    const QJsonObject s = Probe(dir.file("v.AVI"));
    EXPECT_EQ(s["width"].toInt(), 5);
    EXPECT_EQ(s["r_frame_rate"].toString(), "15/1");
    EXPECT_EQ(s["nb_read_frames"].toString(), "2");
    const auto rgb = runProgram("ffmpeg", {"-v", "error", "-i", dir.file("v.AVI"), "-frames:v",
                                           "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    // The first decoded frame, 5 × 2 pixels of 3 bytes each.
    ASSERT_EQ(rgb.out.size(), 30);
    // The first frame is data frame 1. Its pixel 7 is 200 (0xc8) in all three colour bytes; its
    // pixel 0 is 10.
    EXPECT_EQ(rgb.out.mid(7 * 3, 3), QByteArray("\xc8\xc8\xc8"));
    EXPECT_EQ(rgb.out.mid(0, 3), QByteArray("\x0a\x0a\x0a"));
}

// A frame read a piece at a time into pages shorter and longer than the frame: every
// piece size gives the frame's samples in order with zeros past the frame or past the
// stream (a frame after the last), and each piece is handed over once, in order.
TEST_F(ExportTest, FramesReadInPiecesAreTheWholeFrame)
{
    DataSpec spec;
    spec.frames = {3};
    auto doc = open(spec);
    const int frameSize = spec.width * spec.height;
    // Frame 3 is past the last of the three frames. Pages of 20, 24 and 31 samples are shorter
    // than, equal to and longer than the 6 × 4 frame.
    for (const std::int32_t f : {0, 2, 3})
        for (const std::size_t pageSize : {20, 24, 31})
            for (const std::size_t piece : {1, 5, 24, 100}) {
                SCOPED_TRACE(testing::Message()
                             << "frame " << f << ", page " << pageSize << ", pieces of " << piece);
                // Filled with 77 so that any sample the read does not write shows up.
                std::vector<std::int16_t> page(pageSize, 77);
                std::size_t handed = 0;
                doc->ReadFrameSamples(f, 0, page, piece, [&](std::span<std::int16_t> part) {
                    // Each piece starts where the previous one ended in the page, so the pieces
                    // cover it in order without overlap.
                    EXPECT_EQ(part.data(), page.data() + handed);
                    EXPECT_LE(part.size(), piece);
                    handed += part.size();
                });
                EXPECT_EQ(handed, pageSize);
                for (std::size_t i = 0; i < pageSize; ++i) {
                    const int x = int(i) % spec.width, y = int(i) / spec.width;
                    // Inside the frame the data's sample, and 0 past the frame's end or for the
                    // frame after the last.
                    const int expected =
                        f < 3 && int(i) < frameSize ? spec.sample(0, 0, f, x, y) : 0;
                    ASSERT_EQ(page[i], expected) << i;
                }
            }
}

TEST_F(ExportTest, FramesReachMatlabAsColumnMajorMatrices)
{
    DataSpec spec;
    spec.width = 5;
    spec.height = 3;
    spec.frames = {2};
    auto doc = open(spec);
    // The matrix is sized from the document. Fill then writes frame 1 of channel 0 into it.
    orlix::com::SafeArray m = FrameMatrix::New(*doc);
    ASSERT_EQ(m.dims(), 2u);
    FrameMatrix::Fill(*doc, 0, 1, m);
    const orlix::com::SafeArray::Access<double> a(m);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(a.data()[r + c * 3], 10 + c + r) << r << c;
}

} // namespace

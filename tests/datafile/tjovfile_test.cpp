/*
 * Tests TJovFile, the document for a QYF data file, by writing compound files with known contents
 * and opening them with FakeUi in place of real windows. Each test fills a FileSpec, writes it
 * with writeSpecFile, opens it through the fixture's open or a TJovFile factory, then checks
 * frames, analog data, video, comments, episodes and the windows the document asked FakeUi for.
 * Sample values are built so each one shows where it came from: in movie, frame f, pixel i of a
 * stream with base b holds b + 100 f + i, so 5201 is base 5000, frame 2, pixel 1. CompoundImage
 * patches the raw bytes of a written file to produce damaged structures and data streams.
 */
#include "datafile/tjovfile.h"

#include "datafile/ijovfilewindow.h"
#include "datafile/ijovfilewindowfactory.h"
#include "datafile/qyfcontainer.h"
#include "datafile/tanalogframegroup.h"
#include "datafile/tframecommentlist.h"
#include "datafile/timagingframegroup.h"
#include "platform/com/comerror.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <sys/file.h>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace orlix::test;

namespace {

using Samples = std::vector<std::int16_t>;

// Records each request from the document as one line of text in calls, so tests compare plain
// string lists; kind tells viewer, scope and video windows apart.
class FakeWindow : public IJovFileWindow
{
public:
    explicit FakeWindow(QString kind) : kind(std::move(kind)) {}
    void SetCurrentFrameIndex(std::int32_t f) override
    {
        calls << QStringLiteral("frame %1").arg(f);
    }
    void SetEpisodeAndFrameIndice(std::int32_t e, std::int32_t f) override
    {
        calls << QStringLiteral("episode %1 frame %2").arg(e).arg(f);
    }
    void SelectEpisode(std::int32_t e) override { calls << QStringLiteral("select %1").arg(e); }
    void Close() override { calls << QStringLiteral("close"); }
    QString kind;
    QStringList calls;
};

// Windows without widgets; remembers what the document asked for.
class FakeUi : public IJovFileWindowFactory
{
public:
    // Each factory method appends "kind number" to opened and returns a pointer into windows,
    // which keeps ownership of the window.
    IJovFileWindow *NewViewer(TJovFile &, std::int32_t number) override
    {
        return make("viewer", number);
    }
    IJovFileWindow *NewScope(TJovFile &, std::int32_t number) override
    {
        return make("scope", number);
    }
    IJovFileWindow *NewVideoWnd(TJovFile &, std::int32_t number) override
    {
        return make("video", number);
    }
    // Lets a test say whether a window closes because the application ends; WindowListsAndClosing
    // shows the document then keeps its window lists.
    bool AppTerminates() const override { return appTerminates; }
    void ShowErrorBox(const QString &text) override { errorBoxes << text; }

    QStringList kinds() const
    {
        QStringList k;
        for (const auto &w : windows)
            k << w->kind;
        return k;
    }

    // Windows in creation order; for the default FileSpec, index 0 is the viewer, 1 the scope and
    // 2 the video window.
    std::vector<std::unique_ptr<FakeWindow>> windows;
    QStringList errorBoxes;
    QStringList opened; // kind and number
    bool appTerminates = false;

private:
    IJovFileWindow *make(const char *kind, std::int32_t number)
    {
        opened << QStringLiteral("%1 %2").arg(kind).arg(number);
        windows.push_back(std::make_unique<FakeWindow>(kind));
        return windows.back().get();
    }
};

// The elements of a VT_I2 array in memory order.
Samples elements(const orlix::com::SafeArray &a)
{
    // A wrong element type is reported as a failure but the bytes are still read as int16.
    EXPECT_EQ(a.vartype(), VT_I2);
    const orlix::com::SafeArray::Access<std::int16_t> data(a);
    // A null data pointer gives an empty vector instead of copying from null.
    return data.data() ? Samples(data.data(), data.data() + a.size()) : Samples{};
}

QYFBytes samplesBytes(const Samples &s)
{
    return QYFEncodeSamples(s);
}

// frames frames of width x height; frame f, pixel i holds base + 100 f + i.
QYFBytes movie(int frames, int size, int base)
{
    // For example, movie(3, 12, 5000) holds 36 samples, and the last one, frame 2 pixel 11, is
    // 5211.
    Samples s;
    for (int f = 0; f < frames; ++f)
        for (int i = 0; i < size; ++i)
            s.push_back(std::int16_t(base + 100 * f + i));
    return samplesBytes(s);
}

// Sample j of the n-th channel is raw j + 1000 n; c1 scales it.
QYFBytes analogStream(int channels, int samples, double c1 = 1)
{
    // The stream starts with a calibration header whose coefficients are {0, c1, 0, 0} for every
    // channel, followed by samples interleaved by channel; with two channels, sample 3 is written
    // as 3 then 1003.
    TAnalogCalibration cal;
    for (auto &c : cal.c)
        c = {0, c1, 0, 0};
    QYFBytes bytes = cal.Encode();
    Samples s;
    for (int j = 0; j < samples; ++j)
        for (int n = 0; n < channels; ++n)
            s.push_back(std::int16_t(j + 1000 * n));
    const QYFBytes b = samplesBytes(s);
    bytes.insert(bytes.end(), b.begin(), b.end());
    return bytes;
}

// A 4 x 3 XY movie of channels 0 and 2, two analog channels, 2 x 2 video, comments.
TQYFProperties movieProperties()
{
    // Sizes match movie(n, 12, base): 4 x 3 is 12 pixels per frame, and the 2 x 2 video needs 4
    // bytes per frame.
    TQYFProperties p;
    p.fScanMode = SM_XY_MOVIE;
    p.fFrameWidth = 4;
    p.fFrameHeight = 3;
    p.fFrameResolution = RESOLUTION_12_BITS;
    p.fFrameDuration = 0.05;
    p.fScanningChsEnabled = {true, false, true, false};
    p.fScanningChsName = {"A", "", "C", ""};
    p.fAnalogChsEnabled[0] = p.fAnalogChsEnabled[3] = true;
    p.fAnalogChsInputRange = {10, 10, 10, 10, 10, 10, 10, 10};
    p.fAnalogChFrequency = 1000;
    p.fStreamingVideoEnabled = true;
    p.fStreamingVideoWidth = 2;
    p.fStreamingVideoHeight = 2;
    return p;
}

struct FileSpec
{
    // The default streams agree with movieProperties: three frames per enabled imaging channel, 50
    // samples of two analog channels, 12 video bytes for three 4-byte frames, and comments where
    // frame 1 appears twice.
    TQYFProperties props = movieProperties();
    std::map<QString, QYFBytes> rootStreams{
        {QYFImagingStreamName(0), movie(3, 12, 0)},
        {QYFImagingStreamName(2), movie(3, 12, 5000)},
        {QYFAnalogStreamName, analogStream(2, 50)},
        {QYFVideoStreamName, QYFBytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {QYFCommentsStreamName, QYFEncodeFrameComments({{1, "first"}, {1, "again"}, {2, "two"}})},
    };
    // Each map becomes one episode storage holding those streams.
    std::vector<std::map<QString, QYFBytes>> episodes;
    // When false, no property set is written, which tests use to make the open fail.
    bool propertySet = true;
    double analogScale = 1; // c1 of every analog channel
};

void writeSpecFile(const QString &path, const FileSpec &spec)
{
    // The ASSERT macros return from this void function at the first failure, leaving the file
    // partly written.
    std::shared_ptr<IStorage> root;
    ASSERT_EQ(QYFCreateFile(path, root), S_OK);
    if (spec.propertySet) {
        std::unique_ptr<orlix::PropertyStorage> set;
        ASSERT_EQ(QYFCreatePropertySet(root, set), S_OK);
        ASSERT_EQ(TQYFProperties(spec.props).WriteProperties(*set, "tester"), S_OK);
        if (!spec.episodes.empty()) {
            // The writer stores files without episodes; acquisitions write these.
            const orlix::PropSpec names[] = {orlix::PropSpec::byName(u"Episode Count"),
                                             orlix::PropSpec::byName(u"Episodes Start Time")};
            // Episode count goes in as a 4-byte integer and the start times as a wide string,
            // under the names the reader looks up.
            const orlix::PropVariant values[] = {
                orlix::PropVariant::i4(spec.props.fEpisodeCount),
                orlix::PropVariant::lpwstr(spec.props.fEpisodesStartTime.toStdU16String())};
            ASSERT_EQ(set->WriteMultiple(names, values, 2), S_OK);
            ASSERT_EQ(set->Commit(STGC_DEFAULT), S_OK);
        }
    }
    for (const auto &[name, bytes] : spec.rootStreams)
        ASSERT_EQ(QYFWriteStream(*root, name, bytes), S_OK);
    // Storages are named from QYFEpisodeStorageName(k + 1), so the first map in episodes is stored
    // as episode 1.
    for (std::size_t k = 0; k < spec.episodes.size(); ++k) {
        std::shared_ptr<IStorage> episode;
        ASSERT_EQ(root->CreateStorage(QYFEpisodeStorageName(int(k) + 1).toStdU16String(),
                                      QYF_CREATE, episode),
                  S_OK);
        for (const auto &[name, bytes] : spec.episodes[k])
            ASSERT_EQ(QYFWriteStream(*episode, name, bytes), S_OK);
    }
    // The root is committed last so every stream and storage is in the file before a document
    // opens it.
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
}

class TJovFileTest : public testing::Test
{
protected:
    // The fixture reuses one path, so each call replaces the file written by the previous one.
    std::unique_ptr<TJovFile> open(const FileSpec &spec)
    {
        writeSpecFile(path, spec);
        return TJovFile::CreateFromFile(path, ui);
    }
    // dir is declared before path, so it already exists when path is initialised from dir.file.
    ScratchDir dir;
    QString path = dir.file("data.qyf");
    FakeUi ui;
};

TEST_F(TJovFileTest, OpensAMovieWithItsWindowsAndServesFrames)
{
    auto doc = open(FileSpec{});
    ASSERT_TRUE(doc->OpenedOK());
    EXPECT_FALSE(doc->Read_Only());
    EXPECT_EQ(doc->OpenMode(), 0x12u);
    // The default file has imaging, analog and video data, so the document asks for one viewer,
    // one scope and one video window, each numbered 1; RefCount 3 counts them.
    EXPECT_EQ(ui.opened, (QStringList{"viewer 1", "scope 1", "video 1"}));
    EXPECT_EQ(doc->RefCount(), 3);
    ASSERT_TRUE(doc->AutoFile());
    EXPECT_TRUE(ui.errorBoxes.isEmpty());
    EXPECT_EQ(doc->FrameCount(), 3);
    EXPECT_EQ(doc->ActiveFrameIndex(), 0);
    // The 12-bit resolution of movieProperties gives 2047.
    EXPECT_EQ(doc->ChMaxPixelValues(), 2047);
    EXPECT_EQ(doc->DefaultImagingCh(), 0);

    // Frame 0 of every enabled channel is read at opening.
    TImagingFrameGroup *group = doc->ImagingFrameGroup();
    ASSERT_TRUE(group && group->channels[0] && group->channels[2] && !group->channels[1]);
    // Pixels(3, 2) on a 4-wide frame is pixel 2 * 4 + 3 = 11, so channel 2 frame 0 gives 5000 +
    // 11.
    EXPECT_EQ(group->channels[2]->Pixels(3, 2), 5011);

    // GetFrame takes a one-based channel and frame: (1, 2) is channel 0, frame index 1, so element
    // (3, 2) is 100 + 11 and element 1 is 101; the read also makes frame 1 active.
    const orlix::com::SafeArray frame = doc->GetFrame(1, 2);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame.dims(), 2u);
    EXPECT_EQ(frame.upperBound(1), 3);
    EXPECT_EQ(frame.upperBound(2), 2);
    LONG at[] = {3, 2};
    std::int16_t last = 0;
    ASSERT_EQ(SafeArrayGetElement(frame.get(), at, &last), S_OK);
    EXPECT_EQ(last, 111); // element (3, 2), the last pixel
    EXPECT_EQ(elements(frame)[1], 101);
    EXPECT_EQ(doc->ActiveFrameIndex(), 1);
    EXPECT_FALSE(doc->GetFrame(2, 1)) << "channel 1 is off";
    // Frame 4 is past the three frames and frame 0 is below the first one-based frame.
    EXPECT_FALSE(doc->GetFrame(1, 4));
    EXPECT_FALSE(doc->GetFrame(1, 0));
    // GetPixelValue takes a zero-based frame, channel, x and y: frame 2, channel 2, pixel (1, 0)
    // is 5000 + 200 + 1; x 4 past the width and frame 3 past the last frame give 0.
    EXPECT_EQ(doc->GetPixelValue(2, 2, 1, 0), 5201);
    EXPECT_EQ(doc->GetPixelValue(2, 2, 4, 0), 0);
    EXPECT_EQ(doc->GetPixelValue(3, 0, 0, 0), 0);

    std::int32_t x = -1, y = -1;
    // TRect corners are inclusive: {0, 0, 3, 2} covers all of frame 0 of channel 0, whose maximum
    // 11 is the last pixel; {1, 1, 2, 2} has its minimum 1 * 4 + 1 = 5 at (1, 1).
    EXPECT_EQ(doc->GetMax(0, 0, TRect{0, 0, 3, 2}, x, y), 11);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(3, 2));
    EXPECT_EQ(doc->GetMin(0, 0, TRect{1, 1, 2, 2}, x, y), 5);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(1, 1));
    // A right edge of 1 left of the left edge 2 leaves no pixels: the lowest int16 comes back and
    // x, y keep (1, 1) from the call before.
    EXPECT_EQ(doc->GetMax(0, 0, TRect{2, 0, 1, 2}, x, y), -32768);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(1, 1)) << "an empty area leaves x and y";
    // Pixels 0 and 1 average 0.5, which rounds to 0.
    EXPECT_EQ(doc->GetAverage(0, 0, TRect{0, 0, 1, 0}), 0); // 0.5 to even

    ASSERT_TRUE(doc->FrameCommentList());
    // Frame 1 has two comments; the first one written is the one returned.
    EXPECT_EQ(doc->FrameCommentList()->GetFrameComment(1), "first");
    EXPECT_EQ(doc->FrameCommentList()->GetFrameComment(2), "two");

    std::vector<std::uint8_t> video;
    // 12 bytes at 4 bytes per 2 x 2 frame make three frames; frame 2 is the last 4 bytes.
    EXPECT_EQ(doc->StreamingVideoFrameCount(), 3);
    doc->ReadVideoFrame(2, video);
    EXPECT_EQ(video, (std::vector<std::uint8_t>{9, 10, 11, 12}));
}

TEST_F(TJovFileTest, AnalogDataRanges)
{
    FileSpec spec;
    // At 10 V, a coefficient of 10 / 32768 keeps the raw samples.
    spec.rootStreams[QYFAnalogStreamName] = analogStream(2, 50, 10.0 / 32768);
    auto doc = open(spec);
    ASSERT_TRUE(doc->OpenedOK());
    EXPECT_EQ(doc->AnalogSampleCount(), 50);
    struct Case
    {
        std::int32_t ch, offset, count;
        std::optional<std::size_t> size;
    };
    // Channels are one-based and count the stored analog channels 0 and 3, so channel 2 is off and
    // channel 4 is the second stored one. A count above the 50 samples, an offset of 50 or one
    // below 0 gives no array; offset 40 with count 50 is cut to the 50 - 40 = 10 samples left.
    const Case cases[] = {
        {1, 10, 100, std::nullopt}, {1, 40, 50, 10}, {1, 50, 1, std::nullopt},
        {2, 0, 1, std::nullopt},    {4, 0, 3, 3},    {1, -1, 1, std::nullopt},
    };
    for (const Case &c : cases) {
        const orlix::com::SafeArray data = doc->GetAnalogData(c.ch, c.offset, c.count);
        ASSERT_EQ(bool(data), c.size.has_value()) << c.ch << " " << c.offset << " " << c.count;
        if (data) {
            EXPECT_EQ(data.dims(), 1u);
            EXPECT_EQ(data.lowerBound(), 0);
            EXPECT_EQ(data.size(), *c.size);
        }
    }
    // With the coefficient keeping raw values, offset 41 yields raw samples 41 and 42; channel 4
    // starts at 0 + 1000.
    EXPECT_EQ(elements(doc->GetAnalogData(1, 41, 2)), (Samples{41, 42}));
    EXPECT_EQ(elements(doc->GetAnalogData(4, 0, 1)), (Samples{1000}));
}

TEST_F(TJovFileTest, WindowListsAndClosing)
{
    auto doc = open(FileSpec{});
    ASSERT_EQ(ui.windows.size(), 3u);
    // Held before NewViewer adds to the list, so the same windows can be passed to OnWndClose
    // later.
    IJovFileWindow *viewer = ui.windows[0].get(), *scope = ui.windows[1].get();
    doc->NewViewer();
    EXPECT_EQ(ui.opened.back(), "viewer 2");
    // DisplayFrame is one-based: frame 3 reaches the new viewer as "frame 2", while 4 and 0 are
    // out of range for three frames and send nothing.
    doc->DisplayFrame(3);
    doc->DisplayFrame(4);
    doc->DisplayFrame(0);
    EXPECT_EQ(ui.windows[3]->calls, QStringList{"frame 2"});
    ui.windows[0]->calls.clear();
    // OnNewFrames repeats the active frame, still 2, to the viewer; SetVideoFrame reaches the
    // video window and ForceScopesToLoadEpisode the scope.
    doc->OnNewFrames();
    doc->SetVideoFrame(0, 7);
    doc->ForceScopesToLoadEpisode();
    EXPECT_EQ(ui.windows[0]->calls, QStringList{"frame 2"});
    EXPECT_EQ(ui.windows[1]->calls, QStringList{"select 0"});
    EXPECT_EQ(ui.windows[2]->calls, QStringList{"episode 0 frame 7"});
    doc->ClientsSetEpisode(1); // not episodic: nothing
    EXPECT_EQ(ui.windows[2]->calls.size(), 1);

    ui.appTerminates = true; // the main window is closing: the lists stay
    // RefCount stays at the four windows: the three first ones and the second viewer.
    EXPECT_FALSE(doc->OnWndClose(viewer));
    EXPECT_EQ(doc->RefCount(), 4);
    ui.appTerminates = false;
    // OnWndClose returns true only for the window that empties the lists: the viewer, the second
    // viewer, the already removed viewer and the video window give false, the scope true, and
    // RefCount ends at 0.
    EXPECT_FALSE(doc->OnWndClose(viewer));
    EXPECT_FALSE(doc->OnWndClose(ui.windows[3].get()));
    EXPECT_FALSE(doc->OnWndClose(viewer)) << "already gone";
    EXPECT_FALSE(doc->OnWndClose(ui.windows[2].get()));
    EXPECT_TRUE(doc->OnWndClose(scope));
    EXPECT_EQ(doc->RefCount(), 0);
}

TEST_F(TJovFileTest, CloseAllAsksEveryWindow)
{
    auto doc = open(FileSpec{});
    // After CloseAll, each window has received one close request.
    doc->CloseAll();
    for (const auto &w : ui.windows)
        EXPECT_EQ(w->calls, QStringList{"close"}) << w->kind.toStdString();
    // Once CloseAll has run, a window closing leaves the lists as they are, so RefCount stays 3.
    EXPECT_FALSE(doc->OnWndClose(ui.windows[0].get())) << "closing documents keep their lists";
    EXPECT_EQ(doc->RefCount(), 3);
}

// Scripts may hold the companions of a document and of its frames past the
// document's end: they answer E_UNEXPECTED and are freed by the last release.
TEST_F(TJovFileTest, CompanionsOutliveTheirDocumentDetached)
{
    // The count before opening lets the test prove both companions are freed by their last
    // release.
    const long objects = orlix::com::objectCount();
    auto doc = open(FileSpec{});
    orlix::com::ComPtr<IQELFile> file(doc->AutoFile());
    orlix::com::ComPtr<IQELFrame> frame(doc->ImagingFrameGroup()->channels[2]->autoFrame.get());
    LONG v = 0;
    ASSERT_EQ(file->get_FrameCount(&v), S_OK);
    EXPECT_EQ(v, 3);
    orlix::com::SafeArray pixels;
    // ReadFrame(1, 3) is channel 0, frame index 2: element 11 is 200 + 11.
    ASSERT_EQ(file->ReadFrame(1, 3, pixels.put()), S_OK);
    EXPECT_EQ(elements(pixels)[11], 211);
    ASSERT_EQ(file->ReadFrame(2, 1, pixels.put()), S_OK);
    EXPECT_FALSE(pixels) << "channel 2 is off: no array, and no failure";
    ASSERT_EQ(file->ReadAnalogData(1, 2, 3, pixels.put()), S_OK);
    EXPECT_EQ(elements(pixels).size(), 2u);
    BSTR name = nullptr;
    ASSERT_EQ(file->get_Filename(&name), S_OK);
    EXPECT_EQ(QString::fromUtf16(name), path);
    SysFreeString(name);
    // ReadFrame(1, 3) made frame 2 active, so channel 2's pixel (3, 2) is 5000 + 200 + 11.
    ASSERT_EQ(frame->get_Pixel(3, 2, &v), S_OK);
    EXPECT_EQ(v, 5211) << "the frame companion follows the document's active frame";

    doc.reset();
    // Only the file and frame companions held here outlive the document, two objects above the
    // baseline.
    EXPECT_EQ(orlix::com::objectCount(), objects + 2);
    EXPECT_EQ(file->get_FrameCount(&v), E_UNEXPECTED);
    EXPECT_EQ(file->ReadFrame(1, 1, pixels.put()), E_UNEXPECTED);
    EXPECT_EQ(file->DisplayFrame(1), E_UNEXPECTED);
    // The failing calls also set the error description that scripts read.
    EXPECT_EQ(orlix::com::currentErrorDescription(), u"The file is no longer open.");
    EXPECT_EQ(frame->get_Pixel(0, 0, &v), E_UNEXPECTED);
    // Releasing both companions brings the object count back to the baseline.
    file.reset();
    frame.reset();
    EXPECT_EQ(orlix::com::objectCount(), objects);
}

TEST_F(TJovFileTest, ManualOffsetsAndPixelShiftReachTheFrameGroup)
{
    auto doc = open(FileSpec{});
    doc->SetManualFrameShifting(true);
    EXPECT_TRUE(doc->ManualFrameShifting());
    // The offset of -300 leaves no trace: frame 1 ends with {1, 0} from the second call alone.
    doc->AddFrameOffset(-300, 0, 1);
    doc->AddFrameOffset(1, 0, 1);
    EXPECT_EQ(doc->ImagingFrameGroup()->manualOffsets[1], (TPoint{1, 0}));
    doc->SetActiveFrameIndex(1);
    // Frame 1 shifted one right leaves (0, 0) empty at 0, and (1, 0) shows the old pixel 0, 100.
    EXPECT_EQ(doc->GetPixelValue(1, 0, 0, 0), 0);
    EXPECT_EQ(doc->GetPixelValue(1, 0, 1, 0), 100);
    doc->SetXPixelShift(-1);
    // Before the reload, (1, 1) still shows old pixel (0, 1), 100 + 4.
    EXPECT_EQ(doc->GetPixelValue(1, 0, 1, 1), 104) << "nothing read until the next load";
    doc->ForceLoadFrame(1);
    // Line 1 moves one left, then the whole frame one right.
    EXPECT_EQ(doc->GetPixelValue(1, 0, 0, 1), 0);
    // Row 1 moved left then right puts old pixel (1, 1), 100 + 5, back at x 1, while (0, 1) is
    // left empty.
    EXPECT_EQ(doc->GetPixelValue(1, 0, 1, 1), 105);
    // Turning manual shifting on again clears the frame offsets.
    doc->SetManualFrameShifting(true);
    EXPECT_EQ(doc->ImagingFrameGroup()->manualOffsets[1], (TPoint{0, 0}));
}

TEST_F(TJovFileTest, FilesThatCannotServeGiveClearErrorsAndNoWindows)
{
    struct Case
    {
        const char *name;
        std::function<void(FileSpec &)> damage;
        QString box;
    };
    // Each case damages an otherwise valid FileSpec; the open must fail with one error box holding
    // the given text and no windows. The case without a property set only checks that the box has
    // a line break.
    const Case cases[] = {
        {"frame width 0", [](FileSpec &s) { s.props.fFrameWidth = 0; },
         "File properties cannot be read."},
        {"frame too large", [](FileSpec &s) { s.props.fFrameWidth = s.props.fFrameHeight = 65536; },
         "The frame size of the file is not valid."},
        {"negative height", [](FileSpec &s) { s.props.fFrameHeight = -3; },
         "The frame size of the file is not valid."},
        {"video too large",
         [](FileSpec &s) { s.props.fStreamingVideoWidth = s.props.fStreamingVideoHeight = 100000; },
         "The video frame size of the file is not valid."},
        {"no property set", [](FileSpec &s) { s.propertySet = false; }, "\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FileSpec spec;
        c.damage(spec);
        // ui is shared by the cases, so its boxes are cleared; windows must stay empty through
        // every case.
        ui.errorBoxes.clear();
        auto doc = open(spec);
        EXPECT_FALSE(doc->OpenedOK());
        ASSERT_EQ(ui.errorBoxes.size(), 1);
        EXPECT_TRUE(ui.errorBoxes[0].contains(c.box)) << ui.errorBoxes[0].toStdString();
        EXPECT_TRUE(ui.windows.empty());
    }
}

TEST_F(TJovFileTest, FilesThatDoNotOpenAreRefusedSilently)
{
    writeSpecFile(path, FileSpec{});
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // A non-blocking exclusive flock is held while the document opens the file, then released; the
    // open fails with no error box.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    auto held = TJovFile::CreateFromFile(path, ui);
    EXPECT_FALSE(held->OpenedOK());
    ::close(fd);

    QFile plain(dir.file("plain.qyf"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("not a compound file");
    plain.close();
    // A file that is not a compound file and a path with no file also fail without an error box.
    EXPECT_FALSE(TJovFile::CreateFromFile(plain.fileName(), ui)->OpenedOK());
    EXPECT_FALSE(TJovFile::CreateFromFile(dir.file("missing.qyf"), ui)->OpenedOK());
    EXPECT_TRUE(ui.errorBoxes.isEmpty());
}

TEST_F(TJovFileTest, AFileThatCannotBeWrittenOpensReadOnly)
{
    writeSpecFile(path, FileSpec{});
    // Even root cannot open an immutable file for writing.
    if (!haveProgram("chattr") || runProgram("chattr", {"+i", path}).exitCode != 0)
        GTEST_SKIP() << "the file system keeps no immutable flag";
    // The destructor clears the immutable flag even when an assertion returns early, so the
    // scratch directory can remove the file.
    struct Mutable
    {
        ~Mutable() { runProgram("chattr", {"-i", file}); }
        QString file;
    } restore{path};
    auto doc = TJovFile::CreateFromFile(path, ui);
    ASSERT_TRUE(doc->OpenedOK());
    EXPECT_TRUE(doc->Read_Only());
    // The open mode differs from the 0x12 of a writable open.
    EXPECT_EQ(doc->OpenMode(), 0x10u);
    // Channel 2, frame 1, pixel 0 is 5000 + 100.
    EXPECT_EQ(doc->GetPixelValue(1, 2, 0, 0), 5100);
}

// A version-4 compound file's bytes, patched the way damaged files are found.
struct CompoundImage
{
    QByteArray bytes;
    // Sector size in bytes; the helpers assume every sector has this size.
    static constexpr std::uint32_t kSector = 4096;
    std::uint32_t u32(qsizetype at) const
    {
        std::uint32_t v = 0;
        std::memcpy(&v, bytes.constData() + at, 4);
        return v;
    }
    void put32(qsizetype at, std::uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
    // Sector n starts at (n + 1) * 4096, so sector 0 starts at 4096.
    static qsizetype offsetOf(std::uint32_t sector) { return qsizetype(sector + 1) * kSector; }
    qsizetype fatEntryAt(std::uint32_t sector) const
    {
        // Each FAT sector holds 1024 four-byte entries: sector 1500 uses the FAT sector listed at
        // 76 + 4 * 1, entry 476, so its entry is at offsetOf(u32(80)) + 1904.
        return offsetOf(u32(76 + 4 * qsizetype(sector / (kSector / 4)))) +
               4 * (sector % (kSector / 4));
    }
    // The directory entry of a stream by name (the directory's sectors followed in the FAT).
    qsizetype entryOf(const QString &name) const
    {
        // Starts at the sector stored at offset 48 and follows the FAT; a value of 0xFFFFFFFA or
        // above ends the walk. Each sector holds 32 entries of 128 bytes.
        for (std::uint32_t sector = u32(48); sector < 0xFFFFFFFA; sector = u32(fatEntryAt(sector)))
            for (qsizetype e = offsetOf(sector); e < offsetOf(sector) + kSector; e += 128) {
                // The length field counts bytes including the terminator: 10 bytes give 10 / 2 - 1
                // = 4 UTF-16 units.
                const qsizetype units = qsizetype(u32(e + 64) & 0xFFFF) / 2 - 1;
                // Only names of 1 to 31 units are compared, which skips empty entries.
                if (units > 0 && units < 32 &&
                    QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + e),
                                       units) == name)
                    return e;
            }
        // -1 when no entry matches, which the tests reject with ASSERT_GT.
        return -1;
    }
};

// Damage in the file's structure is reported with the damaged-file text: a stream whose
// size cannot be (the file does not open), and two channels sharing sectors (the read that
// reaches the shared sector fails; no channel shows the other's samples).
TEST_F(TJovFileTest, DamagedStructureIsReportedAsDamage)
{
    FileSpec spec;
    // A 64 x 64 frame of 16-bit samples is 8192 bytes, two 4096-byte sectors.
    spec.props.fFrameWidth = spec.props.fFrameHeight = 64;
    spec.rootStreams[QYFImagingStreamName(0)] = movie(3, 64 * 64, 0);
    spec.rootStreams[QYFImagingStreamName(2)] = movie(3, 64 * 64, 5000);
    writeSpecFile(path, spec);
    CompoundImage clean{readFile(path)};
    const qsizetype ch0 = clean.entryOf(QYFImagingStreamName(0));
    const qsizetype ch2 = clean.entryOf(QYFImagingStreamName(2));
    ASSERT_GT(ch0, 0);
    ASSERT_GT(ch2, 0);
    const QString damaged = "The file could be a damaged QYF file.";

    CompoundImage highSize = clean;
    highSize.put32(ch0 + 124, 1); // the high half of a version-4 size
    ASSERT_TRUE(orlix::test::writeFile(path, highSize.bytes));
    ui.errorBoxes.clear();
    auto doc = TJovFile::CreateFromFile(path, ui);
    EXPECT_FALSE(doc->OpenedOK());
    // The box text is the file path, a CRLF and the damaged-file text; no window is asked for.
    EXPECT_EQ(ui.errorBoxes, QStringList{path + "\r\n" + damaged});
    EXPECT_TRUE(ui.opened.isEmpty());
    doc.reset();

    // Channel 0's second sector is channel 2's first.
    CompoundImage crossed = clean;
    // Points the FAT entry of channel 0's start sector at channel 2's start sector, so frame 0 of
    // channel 0 reads channel 2's first sector as its second.
    crossed.put32(crossed.fatEntryAt(clean.u32(ch0 + 116)), clean.u32(ch2 + 116));
    ASSERT_TRUE(orlix::test::writeFile(path, crossed.bytes));
    ui.errorBoxes.clear();
    // Opening reads frame 0 of both channels, two sectors each: the read that reaches the
    // shared sector second fails, and its storage error is raised as every failed read's is.
    EXPECT_THROW(TJovFile::CreateFromFile(path, ui), std::exception);
    EXPECT_EQ(ui.errorBoxes, QStringList{path + "\r\n" + damaged});
}

// Damaged data streams (a start sector that is free, past the end or another stream's, a
// chain that leaves the file) give the damaged-file text with the file's name, never the
// storage code's name: raised by the read that meets the damage once the file is open, and
// shown once while the file opens (its open then fails).
TEST_F(TJovFileTest, DamagedDataStreamsGiveTheDamagedFileText)
{
    FileSpec spec;
    spec.props.fFrameWidth = spec.props.fFrameHeight = 64;
    spec.props.fStreamingVideoWidth = spec.props.fStreamingVideoHeight = 64;
    // Chains of whole sectors: two per image frame, one per video frame.
    spec.rootStreams[QYFImagingStreamName(0)] = movie(3, 64 * 64, 0);
    spec.rootStreams[QYFImagingStreamName(2)] = movie(3, 64 * 64, 5000);
    spec.rootStreams[QYFVideoStreamName] = QYFBytes(3 * 64 * 64, 7);
    // 5000 samples of two channels make the analog stream span several sectors.
    spec.rootStreams[QYFAnalogStreamName] = analogStream(2, 5000);
    writeSpecFile(path, spec);
    const CompoundImage clean{readFile(path)};
    // Reads the start sector that a stream's directory entry keeps at offset 116.
    const auto startOf = [&](const QString &stream) { return clean.u32(clean.entryOf(stream) + 116); };
    const std::uint32_t ch0 = startOf(QYFImagingStreamName(0));
    // A sector number far beyond the sectors of this file.
    const std::uint32_t pastTheEnd = 0x00FFFFF0;
    const QString damaged = path + "\r\nThe file could be a damaged QYF file.";
    // True only for a ComError whose text is the damaged-file text; no exception gives false, and
    // other exception types propagate.
    const auto raisesDamage = [&](const std::function<void()> &read) {
        try {
            read();
        } catch (const orlix::com::ComError &e) {
            EXPECT_EQ(e.hr(), STG_E_DOCFILECORRUPT);
            return QString::fromUtf8(e.what()) == damaged;
        }
        return false;
    };
    std::vector<std::uint8_t> video;

    struct Case
    {
        const char *name;
        std::function<void(CompoundImage &)> damage;
        int videoFrame; // the first video frame whose read fails, -1: none
        int imageFrame; // the first frame of channel 0 whose read fails, -1: none
    };
    const Case cases[] = {
        {"video start free",
         [&](CompoundImage &f) { f.put32(f.fatEntryAt(startOf(QYFVideoStreamName)), 0xFFFFFFFF); },
         1, -1},
        {"video start past the end",
         [&](CompoundImage &f) { f.put32(f.entryOf(QYFVideoStreamName) + 116, pastTheEnd); }, 0,
         -1},
        {"video start shared with channel 0",
         [&](CompoundImage &f) { f.put32(f.entryOf(QYFVideoStreamName) + 116, ch0); }, 0, -1},
        {"channel 0 leaves the file after frame 0",
         [&](CompoundImage &f) {
             // Three hops from the start sector reach the third sector, whose next becomes
             // pastTheEnd; frame 0 uses sectors one and two, so frame 1's second sector leaves the
             // file.
             f.put32(f.fatEntryAt(f.u32(f.fatEntryAt(f.u32(f.fatEntryAt(ch0))))), pastTheEnd);
         },
         -1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CompoundImage bytes = clean;
        c.damage(bytes);
        ASSERT_TRUE(orlix::test::writeFile(path, bytes.bytes));
        ui.errorBoxes.clear();
        auto doc = TJovFile::CreateFromFile(path, ui);
        // Frame 0 of channel 0 reads at opening and the damaged parts are read later, so each open
        // succeeds.
        ASSERT_TRUE(doc->OpenedOK());
        if (c.videoFrame >= 0) {
            // Earlier frames are read first so the chain is walked up to the damaged link.
            for (int f = 0; f < c.videoFrame; ++f)
                doc->ReadVideoFrame(f, video);
            EXPECT_TRUE(raisesDamage([&] { doc->ReadVideoFrame(c.videoFrame, video); }));
        }
        if (c.imageFrame >= 0) {
            EXPECT_TRUE(raisesDamage([&] { doc->SetActiveFrameIndex(c.imageFrame); }));
        }
        // Damage met by a read after opening is raised, not shown in a box.
        EXPECT_TRUE(ui.errorBoxes.isEmpty()) << ui.errorBoxes.join('|').toStdString();
    }

    // The analog stream is read while the file opens: the open fails with the text shown.
    CompoundImage analog = clean;
    analog.put32(analog.entryOf(QYFAnalogStreamName) + 116, pastTheEnd);
    ASSERT_TRUE(orlix::test::writeFile(path, analog.bytes));
    ui.errorBoxes.clear();
    EXPECT_TRUE(raisesDamage([&] { TJovFile::CreateFromFile(path, ui); }));
    // The analog stream is read at opening, so the damage shows one box and also escapes as the
    // exception.
    EXPECT_EQ(ui.errorBoxes, QStringList{damaged});

    // A property stream cross-linked into channel 0's chain: no property set to read.
    CompoundImage properties = clean;
    // The property stream's start is pointed at channel 0's first sector, so no property set can
    // be read and the open fails with the damaged-file box.
    properties.put32(properties.entryOf(QString::fromUtf16(u"\x0005"
                                                           u"DocumentSummaryInformation")) +
                         116,
                     ch0);
    ASSERT_TRUE(orlix::test::writeFile(path, properties.bytes));
    ui.errorBoxes.clear();
    EXPECT_FALSE(TJovFile::CreateFromFile(path, ui)->OpenedOK());
    EXPECT_EQ(ui.errorBoxes, QStringList{damaged});
}

TEST_F(TJovFileTest, DamagedStreamsCountOnlyWholeData)
{
    FileSpec spec;
    QYFBytes image = movie(2, 12, 0);
    // Two whole frames of 12 samples plus 5 extra bytes: FrameCount counts only the two.
    image.resize(image.size() + 5); // partial frame
    spec.rootStreams[QYFImagingStreamName(0)] = image;
    spec.rootStreams[QYFAnalogStreamName] = QYFBytes(100, 0); // shorter than its header
    spec.rootStreams.erase(QYFVideoStreamName);
    spec.rootStreams[QYFCommentsStreamName] = QYFBytes{5, 0, 0, 0, 1, 0};
    auto doc = open(spec);
    ASSERT_TRUE(doc->OpenedOK());
    EXPECT_EQ(doc->FrameCount(), 2);
    // An analog stream shorter than its calibration header gives no samples, so even a zero count
    // returns no array.
    EXPECT_EQ(doc->AnalogSampleCount(), 0);
    EXPECT_FALSE(doc->GetAnalogData(1, 0, 0));
    EXPECT_FALSE(doc->StreamingVideoEnabled()) << "a missing video stream switches video off";
    // Without the video stream, video is switched off and no video window is asked for.
    EXPECT_EQ(ui.opened, (QStringList{"viewer 1", "scope 1"}));
    // These comment bytes yield no entry.
    EXPECT_EQ(doc->FrameCommentList()->Count(), 0);
}

TEST_F(TJovFileTest, ModesDecideTheWindows)
{
    struct Case
    {
        TScanMode mode;
        QStringList windows;
        bool frameGroup;
    };
    const Case cases[] = {
        {SM_ANALOG_ONLY, {"scope 1", "video 1"}, false},
        {SM_TIMELAPSE, {"viewer 1", "video 1"}, true},
        {SM_PHOTOSTIM_ONLY, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.mode));
        FileSpec spec;
        spec.props.fScanMode = c.mode;
        // Analog-only mode here has no scanning channels enabled.
        if (c.mode == SM_ANALOG_ONLY)
            spec.props.fScanningChsEnabled = {};
        if (c.mode == SM_PHOTOSTIM_ONLY) {
            // Photostim-only mode has no analog channels or video, only a stream of two points.
            spec.props.fAnalogChsEnabled = {};
            spec.props.fStreamingVideoEnabled = false;
            spec.props.fPhotostimEnabled = true;
            spec.rootStreams[QYFPhotostimPointsStreamName] = QYFEncodePoints({{1, 2}, {3, 4}});
        }
        ui.opened.clear();
        auto doc = open(spec);
        ASSERT_TRUE(doc->OpenedOK());
        EXPECT_EQ(ui.opened, c.windows);
        // Frame group and comment list exist only in the mode with imaging frames, timelapse.
        EXPECT_EQ(doc->ImagingFrameGroup() != nullptr, c.frameGroup);
        EXPECT_EQ(doc->FrameCommentList() != nullptr, c.frameGroup);
        if (c.mode == SM_PHOTOSTIM_ONLY) {
            EXPECT_EQ(doc->PhotostimRegionPts().size(), 2u);
        }
        if (c.mode == SM_ANALOG_ONLY) {
            // Video stays on without frames, and there is no stream to read.
            EXPECT_EQ(doc->AnalogSampleCount(), 50);
            std::vector<std::uint8_t> video{7};
            // With no video stream the buffer is left as it was.
            doc->ReadVideoFrame(0, video);
            EXPECT_EQ(video, std::vector<std::uint8_t>{7});
        }
    }
}

TEST_F(TJovFileTest, RegionScanFramesComeFromThePointList)
{
    FileSpec spec;
    spec.props.fScanMode = SM_REGIONSCAN;
    spec.props.fFrameWidth = 10;
    spec.props.fFrameHeight = 3;
    spec.props.fStreamingVideoEnabled = false;
    spec.props.fAnalogChsEnabled = {};
    spec.rootStreams[QYFRegionPointsStreamName] = QYFEncodePoints({{3, 2}, {0, 0}, {9, 1}});
    spec.rootStreams[QYFImagingStreamName(0)] = samplesBytes({7, 8, 9, 17, 18, 19});
    spec.rootStreams[QYFImagingStreamName(2)] = samplesBytes({1, 2, 3, 4, 5, 6});
    auto doc = open(spec);
    ASSERT_TRUE(doc->OpenedOK());
    // Three region points make a frame of 3 samples, so 6 samples per channel give two frames.
    EXPECT_EQ(doc->FrameSize(), 3);
    EXPECT_EQ(doc->FrameCount(), 2);
    // The first sample goes to point (3, 2) of the 10-wide frame, index 2 * 10 + 3 = 23.
    EXPECT_EQ(doc->ImagingFrameGroup()->channels[0]->data[23], 7);
    // Channel 0, frame index 1 comes back as a one-dimensional array of the three point samples.
    const orlix::com::SafeArray region = doc->GetFrame(1, 2);
    EXPECT_EQ(region.dims(), 1u);
    EXPECT_EQ(elements(region), (Samples{17, 18, 19}));
    // Gives the point's index in the list, or -1 when the point is not listed.
    EXPECT_EQ(doc->FindRegionPoint({9, 1}), 2);
    EXPECT_EQ(doc->FindRegionPoint({1, 1}), -1);
}

TEST_F(TJovFileTest, EpisodesAndTheirStartTimes)
{
    FileSpec spec;
    spec.props.fImagingTriggerMode = ITM_TTL_EDGE_RETRIG;
    spec.props.fEpisodeCount = 3;
    spec.props.fEpisodesStartTime = "1.5,2.5,3.5";
    // Root data streams are removed so frames, samples and video come only from the episode
    // storages.
    spec.rootStreams.erase(QYFImagingStreamName(0));
    spec.rootStreams.erase(QYFImagingStreamName(2));
    spec.rootStreams.erase(QYFAnalogStreamName);
    spec.rootStreams.erase(QYFVideoStreamName);
    const auto episode = [](int frames, int base) {
        return std::map<QString, QYFBytes>{{QYFImagingStreamName(0), movie(frames, 12, base)},
                                           {QYFImagingStreamName(2), movie(frames, 12, base)},
                                           {QYFAnalogStreamName, analogStream(2, 10 * frames)},
                                           {QYFVideoStreamName, QYFBytes(4 * frames, 1)}};
    };
    // Episodes of 2, 4 and 0 frames, with 10 analog samples per frame: 20 and 40 samples for the
    // first two.
    spec.episodes = {episode(2, 0), episode(4, 1000), episode(0, 0)};
    auto doc = open(spec);
    ASSERT_TRUE(doc->OpenedOK());
    EXPECT_TRUE(doc->IsEpisodic());
    EXPECT_EQ(doc->FrameCount(), 2);
    EXPECT_EQ(doc->AnalogSampleCount(), 20);

    doc->SetEpisode(1);
    EXPECT_EQ(doc->CurrentEpisodeIndex(), 1);
    EXPECT_EQ(doc->FrameCount(), 4);
    EXPECT_EQ(doc->AnalogSampleCount(), 40);
    // Episode 1, frame 3, channel 0, pixel 0 is 1000 + 300.
    EXPECT_EQ(doc->GetPixelValue(3, 0, 0, 0), 1300);

    // An episode without frames keeps the streams of the episode shown.
    doc->SetEpisode(2);
    EXPECT_EQ(doc->CurrentEpisodeIndex(), 1);
    EXPECT_EQ(doc->FrameCount(), 4);
    // Episode 1 still shown: frame 2, channel 2, pixel 1 is 1000 + 200 + 1.
    EXPECT_EQ(doc->GetPixelValue(2, 2, 1, 0), 1201);
    EXPECT_EQ(doc->GetAnalogData(1, 39, 1).size(), 1u);
    // Indices 3 and -1 are outside the three episodes and keep episode 1.
    doc->SetEpisode(3);
    doc->SetEpisode(-1);
    EXPECT_EQ(doc->CurrentEpisodeIndex(), 1);

    ui.windows[0]->calls.clear();
    // ClientsSetEpisode reaches window 0 as a select and window 1 as episode 0 at frame 0.
    doc->ClientsSetEpisode(0);
    EXPECT_EQ(ui.windows[0]->calls, QStringList{"select 0"});
    EXPECT_EQ(ui.windows[1]->calls, QStringList{"episode 0 frame 0"});

    // Start times split at commas: missing items give empty strings, extra items stay joined in
    // the last one, as "3,4" shows.
    for (const auto &[text, expected] :
         std::vector<std::pair<QString, QStringList>>{{"1.5,2.5,3.5", {"1.5", "2.5", "3.5"}},
                                                      {"1.5,2.5", {"1.5", "", ""}},
                                                      {"1,2,3,4", {"1", "2", "3,4"}},
                                                      {"", {"", "", ""}}}) {
        doc->Properties().fEpisodesStartTime = text;
        QStringList got;
        for (int k = 0; k < 3; ++k)
            got << doc->GetEpisodeStartTime(k);
        EXPECT_EQ(got, expected) << text.toStdString();
        // An index past the three episodes gives a null string.
        EXPECT_EQ(doc->GetEpisodeStartTime(3), QString());
    }
}

TEST_F(TJovFileTest, WorkspaceAndSimpleDocuments)
{
    auto ws = TJovFile::CreateWorkspace(128, 64, "Workspace 1", ui);
    ASSERT_TRUE(ws->OpenedOK());
    EXPECT_TRUE(ws->IsWorkspace());
    EXPECT_EQ(ws->FrameCount(), 0);
    EXPECT_EQ(ws->ChMaxPixelValues(), 2047);
    // A workspace frame is width times height, 128 * 64.
    EXPECT_EQ(ws->FrameSize(), 128 * 64);
    EXPECT_EQ(ws->Properties().fScanningChsName[0], "Channel 1");
    EXPECT_EQ(ws->GetLUTMaxPixelValues(0), 2047);
    EXPECT_EQ(ui.opened, QStringList{"viewer 1"});
    // A zero width makes the workspace fail to open.
    EXPECT_FALSE(TJovFile::CreateWorkspace(0, 64, "bad", ui)->OpenedOK());

    FileSpec spec;
    // 16-bit resolution gives 32767; channel 2 gets settings unlike the other channels so the
    // template test can trace them.
    spec.props.fFrameResolution = RESOLUTION_16_BITS;
    spec.props.fScanningChsInputRange = {10, 10, 0.5, 10};
    spec.props.fBlackLevels = {0, 0, 17, 0};
    spec.props.fLUTColorSchemes = {CS_GRAYSCALE, CS_GRAYSCALE, CS_GFP, CS_GRAYSCALE};
    spec.props.fLUTMaxPixelValues = {2047, 2047, 900, 2047};
    spec.props.fLUTGammas = {1, 1, 0.5, 1};
    writeSpecFile(path, spec);
    ui.opened.clear();
    auto simple = TJovFile::CreateSimple(path, ui);
    ASSERT_TRUE(simple->OpenedOK());
    // CreateSimple opens the file without asking for any window and without an analog frame group.
    EXPECT_TRUE(ui.opened.isEmpty());
    EXPECT_EQ(simple->AnalogFrameGroup(), nullptr);
    EXPECT_EQ(simple->ChMaxPixelValues(), 32767);
    // Frame 2, channel 0, pixel (3, 2) is 200 + 2 * 4 + 3.
    EXPECT_EQ(simple->GetPixelValue(2, 0, 3, 2), 211);

    // Built from channel 2 of simple: that channel's name, input range, black level and LUT
    // settings become channel 0's, only channel 0 is enabled, and there are no analog channels.
    auto fromTemplate = TJovFile::CreateFromTemplate("Workspace 2", *simple, 2, ui);
    ASSERT_TRUE(fromTemplate->OpenedOK());
    const TQYFProperties &t = fromTemplate->Properties();
    EXPECT_EQ(t.fScanningChsEnabled, (std::array<bool, 4>{true, false, false, false}));
    EXPECT_EQ(fromTemplate->GetScanningChsName(0), "C");
    EXPECT_EQ(fromTemplate->GetScanningChsInputRange(0), 0.5);
    EXPECT_EQ(fromTemplate->GetBlackLevels(0), 17);
    EXPECT_EQ(fromTemplate->GetLUTColorSchemes(0), CS_GFP);
    EXPECT_EQ(fromTemplate->GetLUTMaxPixelValues(0), 900);
    EXPECT_EQ(fromTemplate->GetLUTGammas(0), 0.5);
    // Channels 4 and -1 are out of range and give zero or a null string.
    EXPECT_EQ(fromTemplate->GetLUTGammas(4), 0.0) << "a channel out of range";
    EXPECT_EQ(fromTemplate->GetScanningChsName(-1), QString());
    EXPECT_EQ(fromTemplate->FrameSize(), 12);
    EXPECT_EQ(fromTemplate->ChMaxPixelValues(), 32767);
    EXPECT_EQ(fromTemplate->AnalogChsCount(), 0);
    EXPECT_EQ(ui.opened, QStringList{"viewer 1"});

    simple.reset(); // releases the file
    FileSpec noSet;
    noSet.propertySet = false;
    writeSpecFile(path, noSet);
    EXPECT_FALSE(TJovFile::CreateSimple(path, ui)->OpenedOK());
    // Without a property set, CreateSimple fails and shows this text in a box.
    EXPECT_EQ(ui.errorBoxes, QStringList{"Cannot open property set"});
}

// A workspace keeps every frame group it is given, in memory.
TEST_F(TJovFileTest, WorkspacesCollectFrameGroupsOfTheirSize)
{
    auto ws = TJovFile::CreateWorkspace(4, 3, "Workspace 1", ui);
    ASSERT_TRUE(ws->OpenedOK());
    // Each group gets the given size and its channel 0 filled with one value.
    const auto group = [&](std::int32_t w, std::int32_t h, std::int16_t fill) {
        auto g = TImagingFrameGroup::CreateForOp(ws.get());
        g->SetFrameWidth(w);
        g->SetFrameHeight(h);
        std::fill(g->channels[0]->data.begin(), g->channels[0]->data.end(), fill);
        return g;
    };
    ws->AddFrameGroup(group(4, 3, 7));
    ws->AddFrameGroup(group(5, 3, 8)); // another size: dropped
    ws->AddFrameGroup(group(4, 3, 9));
    ASSERT_EQ(ws->FrameCount(), 2);
    EXPECT_EQ(ws->GetFrames(1)->FrameIndex(), 1);
    // The first group added is frame 0, filled with 7.
    EXPECT_EQ(ws->GetPixelValue(0, 0, 3, 2), 7);
    // The second group kept is frame 1: 12 samples of 9.
    EXPECT_EQ(elements(ws->GetFrame(1, 2)), Samples(12, 9));
    ws->SetActiveFrameIndex(1);
    // Making frame 1 active makes its group the document's imaging frame group.
    EXPECT_EQ(ws->ImagingFrameGroup(), ws->GetFrames(1));
    ws->OnNewFrames();
    // OnNewFrames tells the viewer the active frame, 1.
    EXPECT_EQ(ui.windows[0]->calls.back(), "frame 1");

    // A workspace without frames takes the size of its first frame.
    FileSpec spec;
    writeSpecFile(path, spec);
    auto simple = TJovFile::CreateSimple(path, ui);
    // The template workspace starts with no frames, so its first group's 6 x 2 size sets the
    // workspace size.
    auto fromTemplate = TJovFile::CreateFromTemplate("Workspace 2", *simple, 0, ui);
    auto big = TImagingFrameGroup::CreateForOp(fromTemplate.get());
    big->SetFrameWidth(6);
    big->SetFrameHeight(2);
    fromTemplate->AddFrameGroup(std::move(big));
    EXPECT_EQ(fromTemplate->FrameCount(), 1);
    EXPECT_EQ(fromTemplate->FrameWidth(), 6);
    EXPECT_EQ(fromTemplate->FrameSize(), 12);
    simple->AddFrameGroup(group(4, 3, 1));
    // The data file keeps its own three frames and does not add the group.
    EXPECT_EQ(simple->FrameCount(), 3) << "a data file takes no frame groups";
}

} // namespace

// The automation objects in-process: the type library, dispatch by name and
// DISPID, the frame members' edge cases, and calls from a worker thread.

#include "datafile/guithreadcall.h"
#include "datafile/qelautoinfo.h"
#include "datafile/timagingframe.h"
#include "datafile/timagingframegroup.h"
#include "datafile/tjovfile.h"
#include "datafile/tqelfile.h"
#include "datafile/tqelframe.h"
#include "datafile/troilist.h"
#include "datafile/viewerrois.h"
#include "platform/com/comerror.h"
#include "platform/com/dispatchcall.h"
#include "platform/com/classregistry.h"
#include "platform/com/typelibload.h"
#include "scripting/orlixtypelib.h"
#include "scripting/tautoorlix.h"

#include "../datafile/fakejovfileui.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

using namespace orlix::com;

namespace {

TEST(OrlixTypeLibrary, SevenEntriesInDeclarationOrder)
{
    std::vector<std::u16string> names;
    for (const auto &entry : orlixTypeLibrary().types)
        names.emplace_back(TypeLibraryInfo::entryName(entry));
    EXPECT_EQ(names, (std::vector<std::u16string>{u"IQELFile", u"QELFile", u"IApplication",
                                                   u"IApplicationEvents", u"Application",
                                                   u"IQELFrame", u"QELFrame"}));
    // The help text is compared exactly, trailing space included, and the last member listed is
    // the one checked.
    EXPECT_EQ(qelFileInfo().members.back().help,
              u"Puts a variant 3-D array of 16-bit integer in workspace ");
    EXPECT_EQ(qelFrameClassInfo().majorVersion, 0);
}

// The library read back through the program's file, and through the class
// registry by its identifier.
TEST(OrlixTypeLibrary, LoadedFromTheProgramFileAndTheRegistry)
{
    // Only the path registered here resolves through LoadTypeLib; the unregistered path below
    // fails with TYPE_E_CANTLOADLIBRARY.
    registerTypeLibraryFile("/opt/orlix/orlix", orlixTypeLibrary());
    ComPtr<ITypeLib> lib;
    ASSERT_EQ(LoadTypeLib(u"/opt/orlix/orlix", lib.put()), S_OK);
    std::vector<std::u16string> names;
    for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
        BSTR name = nullptr;
        // Index i is passed as INT to read the name of type i; each returned BSTR is freed at once
        // so the loop holds only its own copy.
        ASSERT_EQ(lib->GetDocumentation(INT(i), &name, nullptr, nullptr, nullptr), S_OK);
        names.emplace_back(name);
        SysFreeString(name);
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"IQELFile", u"QELFile", u"IApplication",
                                                   u"IApplicationEvents", u"Application",
                                                   u"IQELFrame", u"QELFrame"}));
    ComPtr<ITypeInfo> info;
    // Index 2 is IApplication in the order checked above, so its type info must hand back the
    // application's own interface description.
    ASSERT_EQ(lib->GetTypeInfo(2, info.put()), S_OK);
    EXPECT_EQ(info->GetInterfaceInfo(), &applicationInfo());
    EXPECT_EQ(LoadTypeLib(u"/opt/other", lib.put()), TYPE_E_CANTLOADLIBRARY);

    QTemporaryDir dir;
    const ClassRegistry registry(dir.filePath("classes.ini").toStdString());
    ASSERT_EQ(registry.registerTypeLib({LIBID_Orlix, 1, 0, u"Orlix", "/opt/orlix/orlix"}), S_OK);
    // XDG_DATA_HOME is saved and pointed at the scratch folder so LoadRegTypeLib looks for the
    // default registry there, and it is restored at the end.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    // The registry was written as classes.ini directly in the folder, where the default lookup
    // does not search, so the library counts as unregistered.
    EXPECT_EQ(LoadRegTypeLib(LIBID_Orlix, 1, 0, 1033, lib.put()), TYPE_E_LIBNOTREGISTERED)
        << "the default registry lies in orlix/ below the data folder";
    QDir(dir.path()).mkpath("orlix");
    // Moving the same file into orlix/ puts it where the default lookup searches, and the
    // identical LoadRegTypeLib call now succeeds.
    QFile::rename(dir.filePath("classes.ini"), dir.filePath("orlix/classes.ini"));
    ASSERT_EQ(LoadRegTypeLib(LIBID_Orlix, 1, 0, 1033, lib.put()), S_OK);
    EXPECT_EQ(lib->GetLibraryInfo(), &orlixTypeLibrary());
    qputenv("XDG_DATA_HOME", saved);
}

TEST(TAutoOrlix, NamesAndMethodsThroughIDispatch)
{
    // The object is made for an outside client, which is why Quit below answers E_UNEXPECTED.
    ComPtr<TAutoOrlix> app = TAutoOrlix::CreateForClient();
    DISPID id = 0;
    ASSERT_EQ(getDispId(app.get(), u"OpenQELFile", &id), S_OK);
    EXPECT_EQ(id, 201);
    // The lower-case name still resolves to 207, so name lookup ignores case.
    ASSERT_EQ(getDispId(app.get(), u"workspaces", &id), S_OK);
    EXPECT_EQ(id, 207);
    // Workspaces is a method; without a host every index answers null, S_OK.
    Variant index(std::int32_t(0)), result;
    // The index is passed as a single 32-bit argument; with no host the call succeeds with a null
    // dispatch pointer.
    ASSERT_EQ(invoke(app.get(), 207, DISPATCH_METHOD, std::span(&index, 1), &result), S_OK);
    EXPECT_EQ(result.vt, VT_DISPATCH);
    EXPECT_EQ(result.pdispVal, nullptr);
    // An outside client's object has no script to end.
    EXPECT_EQ(callMethod(app.get(), u"Quit"), E_UNEXPECTED);
    ComPtr<IConnectionPointContainer> cpc;
    // The object also answers for connection points, which is how a client would reach the events
    // interface.
    EXPECT_EQ(app->QueryInterface(IConnectionPointContainer::iid, cpc.putVoid()), S_OK);
}

class FrameTest : public ::testing::Test
{
protected:
    // The fixture builds a 4 x 3 workspace with one frame group and fills channel 0 with x*10 +
    // y*100 - 5, so (0,0) is -5 and (3,2) is 225.
    void SetUp() override
    {
        doc = TJovFile::CreateWorkspace(4, 3, QStringLiteral("Workspace 1"), ui);
        ASSERT_TRUE(doc);
        doc->AddFrameGroup(TImagingFrameGroup::Create(doc.get()));
        TImagingFrameGroup *group = doc->GetFrames(0);
        ASSERT_TRUE(group);
        frame = group->channels[0].get();
        ASSERT_TRUE(frame && frame->autoFrame);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                frame->SetPixels(x, y, std::int16_t(x * 10 + y * 100 - 5));
        // disp holds its own reference to the frame's automation object, which the Clear case
        // relies on after the frame itself is gone.
        disp = ComPtr<IDispatch>(static_cast<IQELFrame *>(frame->autoFrame.get()));
    }
    // The pixels are collected row by row, so x = 1, y = 2 lands at index 2*4 + 1 = 9, the same
    // order the restore loop uses.
    std::vector<std::int16_t> pixels() const
    {
        std::vector<std::int16_t> out;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                out.push_back(frame->Pixels(x, y));
        return out;
    }
    // Reads Pixel through IDispatch with x and y as 32-bit arguments; a failing call is recorded
    // by EXPECT_EQ, and lVal is returned anyway.
    LONG pixel(LONG x, LONG y)
    {
        Variant args[2] = {Variant(std::int32_t(x)), Variant(std::int32_t(y))}, result;
        EXPECT_EQ(invoke(disp.get(), DISPID_QELFrame_Pixel, DISPATCH_PROPERTYGET, args, &result),
                  S_OK);
        return result.lVal;
    }

    RecordingUi ui;
    std::unique_ptr<TJovFile> doc;
    TImagingFrame *frame = nullptr;
    ComPtr<IDispatch> disp;
};

TEST_F(FrameTest, PixelReadAndWriteShareOneDispid)
{
    EXPECT_EQ(pixel(0, 0), -5);
    Variant args[3] = {Variant(std::int32_t(1)), Variant(std::int32_t(2)),
                       Variant(std::int32_t(70000))};
    // The put takes x, y and then the value; 70000 does not fit 16 bits and is read back as its
    // low 16 bits, 70000 - 65536 = 4464.
    ASSERT_EQ(invoke(disp.get(), DISPID_QELFrame_Pixel, DISPATCH_PROPERTYPUT, args), S_OK);
    EXPECT_EQ(pixel(1, 2), 4464);
    Variant workspace;
    ASSERT_EQ(getProperty(doc->AutoFile(), u"IsWorkspace", &workspace), S_OK);
    EXPECT_EQ(workspace.vt, VT_BOOL);
    EXPECT_EQ(workspace.boolVal, VARIANT_TRUE);
}

TEST_F(FrameTest, MembersAtTheirLimits)
{
    const std::vector<std::int16_t> before = pixels();
    struct Case
    {
        const char16_t *member;
        std::vector<Variant> args;
        HRESULT hr;
        bool unchanged;
    };
    const auto l = [](int v) { return Variant(std::int32_t(v)); };
    // DivC by zero succeeds without touching pixels, while MulC by zero fails; RectAvg to x = 4
    // reaches past the last column 3; SetEpisode belongs to the file, not the frame.
    const std::vector<Case> cases{
        {u"DivC", {Variant(0.0)}, S_OK, true},
        {u"MulC", {Variant(0.0)}, E_UNEXPECTED, true},
        {u"RectAvg", {l(0), l(0), l(4), l(2)}, E_UNEXPECTED, true},
        {u"CopyFrom", {Variant(static_cast<IDispatch *>(nullptr))}, E_UNEXPECTED, true},
        {u"SetEpisode", {l(1)}, DISP_E_UNKNOWNNAME, true}, // a file member
    };
    for (const Case &c : cases) {
        // A modifiable copy is passed because the case itself is const.
        std::vector<Variant> args = c.args;
        Variant result;
        EXPECT_EQ(callMethod(disp.get(), c.member, args, &result), c.hr)
            << QString::fromStdU16String(c.member).toStdString();
        // Every E_UNEXPECTED case must also leave an error description behind.
        if (c.hr == E_UNEXPECTED) {
            EXPECT_FALSE(currentErrorDescription().empty());
        }
        EXPECT_EQ(pixels() == before, c.unchanged);
    }
    Variant x(std::int32_t(9)), y(std::int32_t(0));
    Variant args[2] = {x, y}, result;
    // x = 9 lies outside a frame only 4 pixels wide.
    EXPECT_EQ(getProperty(disp.get(), u"Pixel", &result, args), E_UNEXPECTED);

    Variant swapped, straight;
    std::vector<Variant> a{Variant(std::int32_t(3)), Variant(std::int32_t(2)),
                           Variant(std::int32_t(0)), Variant(std::int32_t(0))};
    std::vector<Variant> b{Variant(std::int32_t(0)), Variant(std::int32_t(0)),
                           Variant(std::int32_t(3)), Variant(std::int32_t(2))};
    // The same rectangle given with its corners swapped must give the same average as in the usual
    // order.
    ASSERT_EQ(callMethod(disp.get(), u"RectAvg", a, &swapped), S_OK);
    ASSERT_EQ(callMethod(disp.get(), u"RectAvg", b, &straight), S_OK);
    EXPECT_EQ(swapped.lVal, straight.lVal);

    // MulC divides, as DivC does.
    std::vector<Variant> two{Variant(2.0)};
    // MulC(2) halves the pixels; after the snapshot is restored, DivC(2) must produce exactly the
    // same frame.
    ASSERT_EQ(callMethod(disp.get(), u"MulC", two), S_OK);
    const std::vector<std::int16_t> halved = pixels();
    for (int y0 = 0; y0 < 3; ++y0)
        for (int x0 = 0; x0 < 4; ++x0)
            frame->SetPixels(x0, y0, before[std::size_t(y0 * 4 + x0)]);
    ASSERT_EQ(callMethod(disp.get(), u"DivC", two), S_OK);
    EXPECT_EQ(pixels(), halved);
}

TEST_F(FrameTest, ReadsOfTheDocumentAtTheirLimits)
{
    IQELFile *file = doc->AutoFile();
    SAFEARRAY *data = nullptr;
    // Both reads succeed but return no array for these arguments, so a caller must test the
    // pointer as well as the HRESULT.
    EXPECT_EQ(file->ReadAnalogData(1, -1, 0, &data), S_OK);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(file->ReadFrame(1, 0, &data), S_OK);
    EXPECT_EQ(data, nullptr);
    IQELFrame *f = nullptr;
    // Frame index 1 is the workspace's only frame group, counted from 1, and the object returned
    // is the frame's own automation object with a reference added, released just below.
    ASSERT_EQ(file->get_Frames(1, 1, &f), S_OK);
    EXPECT_EQ(f, static_cast<IQELFrame *>(frame->autoFrame.get()));
    f->Release();
    // There is no second frame group, so index 2 fails.
    EXPECT_EQ(file->get_Frames(2, 1, &f), E_UNEXPECTED);
}

// A W x H x n array of 16-bit samples in a variant, element (x, y, f) = fill(x, y, f).
template <typename Fill> Variant frameArray(ULONG w, ULONG h, ULONG n, Fill fill)
{
    // x varies fastest, then y, then f: for w = 4, h = 3, element (1, 2, 0) sits at (0*3 + 2)*4 +
    // 1 = 9.
    SafeArray a(VT_I2, {{w, 0}, {h, 0}, {n, 0}});
    {
        SafeArray::Access<std::int16_t> d(a);
        for (ULONG f = 0; f < n; ++f)
            for (ULONG y = 0; y < h; ++y)
                for (ULONG x = 0; x < w; ++x)
                    d[(f * h + y) * w + x] = fill(x, y, f);
    }
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_I2;
    // detach hands the array to the raw VARIANT and adopt moves it into the returned Variant, so
    // it is owned once.
    v.parray = a.detach();
    return Variant::adopt(v);
}

// The frame operations fill the workspace from a data file and from arrays;
// on a data file they leave it as it is.
TEST_F(FrameTest, FrameOperationsFillAWorkspace)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.qyf");
    writeDataFile(path, movieOf(4, 3), 3); // sample i of frame f: f * 7 + i
    auto data = TJovFile::CreateFromFile(path, ui);
    ASSERT_TRUE(data && data->OpenedOK());
    IQELFile *ws = doc->AutoFile(), *src = data->AutoFile();
    // The first window recorded by ui keeps the frame indexes it was asked to show.
    const auto viewer = static_cast<RecordingWindow *>(ui.windows.front().get());
    // Reads flat sample i of channel 0 in workspace frame group frame, counted from 0.
    const auto sample = [&](int frame, int i) { return doc->GetFrames(frame)->channels[0]->data[i]; };

    // Source frames 2 to 3 of channel 1 are appended after the workspace's own frame, as groups 1
    // and 2: group 1 holds source frame index 1 (7 + i) and group 2 holds index 2 (14 + i).
    ASSERT_EQ(ws->CopyFrames(src, 2, 3, 1), S_OK);
    ASSERT_EQ(doc->FrameCount(), 3);
    EXPECT_EQ(sample(1, 5), 7 + 5);
    EXPECT_EQ(sample(2, 11), 14 + 11);
    EXPECT_EQ(viewer->shownFrames.back(), 2) << "the viewer moves to the new frames";
    // Each rejected or empty call must leave the workspace at its 3 frames.
    const auto noChange = [&](HRESULT hr, HRESULT expected, const char *what) {
        EXPECT_EQ(hr, expected) << what;
        EXPECT_EQ(doc->FrameCount(), 3) << what;
    };
    noChange(ws->CopyFrames(src, 3, 2, 1), S_OK, "backwards range");
    noChange(ws->CopyFrames(src, 1, 1, 2), S_OK, "a channel that is off");
    noChange(ws->CopyFrames(nullptr, 1, 1, 1), E_UNEXPECTED, "no source");
    noChange(ws->CopyFrames(TQELFile::Create().get(), 1, 1, 1), E_UNEXPECTED,
             "a source without a document");
    Variant small = frameArray(3, 3, 1, [](ULONG, ULONG, ULONG) { return std::int16_t(1); });
    // A 3-wide array does not match the 4-wide workspace, so it is refused with E_INVALIDARG.
    noChange(callMethod(doc->AutoFile(), u"PutFrameArray", std::span(&small, 1)), E_INVALIDARG,
             "an array of another width");
    EXPECT_FALSE(currentErrorDescription().empty());

    // Two frames through IDispatch, as a script passes them.
    Variant two = frameArray(4, 3, 2, [](ULONG x, ULONG y, ULONG f) {
        return std::int16_t(1000 * f + 10 * y + x);
    });
    // Both array frames are appended as groups 3 and 4, giving 5; sample 9 of group 3 is x = 1, y
    // = 2, f = 0, so 10*2 + 1 = 21.
    ASSERT_EQ(callMethod(doc->AutoFile(), u"PutFrameArray", std::span(&two, 1)), S_OK);
    ASSERT_EQ(doc->FrameCount(), 5);
    EXPECT_EQ(sample(3, 2 * 4 + 1), 21);
    EXPECT_EQ(sample(4, 0), 1000);

    // The mean of frames 2 to 4 (counted from 1), truncated toward zero.
    ASSERT_EQ(ws->AvgFrames(2, 4), S_OK);
    // Frames 2 to 4 are groups 1 to 3; at sample 9 they hold 16, 23 and 21, and their mean 60 / 3
    // = 20 becomes a sixth group.
    ASSERT_EQ(doc->FrameCount(), 6);
    EXPECT_EQ(sample(5, 9), (7 + 9 + 14 + 9 + 21) / 3);
    EXPECT_EQ(ws->AvgFrames(5, 7), S_OK) << "a range past the frames is ignored";
    EXPECT_EQ(doc->FrameCount(), 6);

    // The data file is never a destination.
    for (HRESULT hr : {src->CopyFrames(ws, 1, 1, 1), src->AvgFrames(1, 2), src->Clear(),
                       src->PutFrameArray(two)})
        EXPECT_EQ(hr, S_OK);
    // All four calls on the data file report S_OK, yet it keeps its 3 frames.
    EXPECT_EQ(data->FrameCount(), 3);

    ASSERT_EQ(ws->Clear(), S_OK);
    EXPECT_EQ(doc->FrameCount(), 0);
    // A frame object held across the clearing outlives its frame.
    frame = nullptr;
    Variant at[2] = {Variant(std::int32_t(0)), Variant(std::int32_t(0))}, pixel;
    // The pointer is cleared because the frame no longer exists, while disp still holds its
    // automation object, whose Pixel read now fails.
    EXPECT_EQ(getProperty(disp.get(), u"Pixel", &pixel, at), E_UNEXPECTED);
}

// The ROI members read the first viewer's list; a document without a viewer
// and indexes outside the list or the frames fail.
TEST_F(FrameTest, ROIMembersReadTheFirstViewersList)
{
    IQELFile *file = doc->AutoFile();
    // What the viewers register; a second viewer's list is not read.
    TROIList rois, second;
    // Both lists are registered as viewers of the document; only the first one registered is read.
    AddViewerROIs(doc.get(), &rois);
    AddViewerROIs(doc.get(), &second);
    second.AddRectangularROI(0, {0, 0, 1, 1}, 0);
    LONG count = -1;
    ASSERT_EQ(file->get_ROICount(&count), S_OK);
    EXPECT_EQ(count, 0);
    // The rectangle's bounds are inclusive, so x and y run over 1 to 2 and cover four pixels.
    rois.AddRectangularROI(0, {1, 1, 2, 2}, 0); // pixels 105, 115, 205, 215
    // A zero-size rectangle still covers pixel (0,0), so its mean is -5.
    rois.AddRectangularROI(0, {0, 0, 0, 0}, 0);
    ASSERT_EQ(file->get_ROICount(&count), S_OK);
    EXPECT_EQ(count, 2);
    Variant args[2] = {Variant(std::int32_t(1)), Variant(std::int32_t(1))}, mean;
    ASSERT_EQ(callMethod(file, u"ROIValue", args, &mean), S_OK);
    EXPECT_EQ(mean.vt, VT_R8);
    EXPECT_DOUBLE_EQ(mean.dblVal, (105 + 115 + 205 + 215) / 4.0);
    double value = 0;
    ASSERT_EQ(file->ROIValue(2, 1, &value), S_OK);
    EXPECT_DOUBLE_EQ(value, -5);
    // ROI and frame indexes count from 1, so 0 is below range, ROI 3 is past two ROIs and frame 2
    // is past the one frame group.
    for (auto [roi, frameIndex] : {std::pair{0, 1}, {3, 1}, {1, 0}, {1, 2}}) {
        EXPECT_EQ(file->ROIValue(roi, frameIndex, &value), E_UNEXPECTED) << roi << "," << frameIndex;
    }

    // Once the first viewer has gone, the next one's list is read; without
    // any viewer both members fail.
    WithdrawViewerROIs(&rois);
    ASSERT_EQ(file->get_ROICount(&count), S_OK);
    EXPECT_EQ(count, 1);
    WithdrawViewerROIs(&second);
    EXPECT_EQ(file->get_ROICount(&count), E_UNEXPECTED);
    EXPECT_NE(currentErrorDescription().find(u"viewer"), std::u16string::npos);
    EXPECT_EQ(file->ROIValue(1, 1, &value), E_UNEXPECTED);
}

// A worker thread's call runs on the GUI thread; its failure's text comes back.
TEST_F(FrameTest, CallsFromAWorkerThreadRunOnTheGuiThread)
{
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name};
    // The application is created here so processEvents below can serve the calls queued by the
    // worker.
    QCoreApplication app(argc, argv);
    std::atomic<bool> done{false};
    LONG value = 0;
    HRESULT failed = S_OK;
    std::u16string text;
    std::thread worker([&] {
        disp.get();
        IQELFrame *f = frame->autoFrame.get();
        // The frame call is made from the worker thread; the read at (4,0) fails because x = 4 is
        // one past the last column, and the final read leaves 225.
        f->get_Pixel(3, 2, &value);
        failed = f->get_Pixel(4, 0, &value);
        text = currentErrorDescription();
        f->get_Pixel(3, 2, &value);
        done = true;
    });
    // The GUI thread pumps events in 10 ms slices until the worker finishes; without this the
    // worker's calls would not be served.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(value, 30 + 200 - 5);
    EXPECT_EQ(failed, E_UNEXPECTED);
    EXPECT_NE(text.find(u"outside"), std::u16string::npos);
}

// Once the loop has ended, a worker waiting for the GUI thread returns an
// error instead of waiting forever, and its work never runs afterwards (it
// refers to the worker's own frame).
TEST(GuiThreadCall, ProgramsCloseEndsTheWait)
{
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name};
    QCoreApplication app(argc, argv);
    std::atomic<int> ran{0};
    HRESULT waiting = S_OK, later = S_OK;
    std::u16string text;
    std::thread worker([&] {
        // Nothing pumps events on the GUI thread, so this call waits until EndGuiThreadCalls ends
        // it with E_ABORT.
        waiting = orlix::CallOnGuiThread([&] { ++ran; return S_OK; });
        text = orlix::com::currentErrorDescription();
        // Made after the loop has ended, this call must also return E_ABORT.
        later = orlix::CallOnGuiThread([&] { ++ran; return S_OK; });
    });
    // The GUI thread never serves the call; then its loop is over.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    orlix::EndGuiThreadCalls();
    worker.join();
    EXPECT_EQ(waiting, E_ABORT);
    EXPECT_EQ(later, E_ABORT);
    EXPECT_EQ(text, u"The program is closing.");
    // Events are processed after the fact so that any call still queued would run now; ran staying
    // 0 shows neither call was ever executed.
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 0);
}

} // namespace

// The automation objects in-process: the type library, dispatch by name and
// DISPID, the frame members' edge cases, and calls from a worker thread.

#include "datafile/qelautoinfo.h"
#include "datafile/timagingframe.h"
#include "datafile/timagingframegroup.h"
#include "datafile/tjovfile.h"
#include "datafile/tqelfile.h"
#include "datafile/tqelframe.h"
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
    EXPECT_EQ(qelFileInfo().members.back().help,
              u"Puts a variant 3-D array of 16-bit integer in workspace ");
    EXPECT_EQ(qelFrameClassInfo().majorVersion, 0);
}

// The library read back through the program's file, and through the class
// registry by its identifier.
TEST(OrlixTypeLibrary, LoadedFromTheProgramFileAndTheRegistry)
{
    registerTypeLibraryFile("/opt/orlix/orlix", orlixTypeLibrary());
    ComPtr<ITypeLib> lib;
    ASSERT_EQ(LoadTypeLib(u"/opt/orlix/orlix", lib.put()), S_OK);
    std::vector<std::u16string> names;
    for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
        BSTR name = nullptr;
        ASSERT_EQ(lib->GetDocumentation(INT(i), &name, nullptr, nullptr, nullptr), S_OK);
        names.emplace_back(name);
        SysFreeString(name);
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"IQELFile", u"QELFile", u"IApplication",
                                                   u"IApplicationEvents", u"Application",
                                                   u"IQELFrame", u"QELFrame"}));
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(lib->GetTypeInfo(2, info.put()), S_OK);
    EXPECT_EQ(info->GetInterfaceInfo(), &applicationInfo());
    EXPECT_EQ(LoadTypeLib(u"/opt/other", lib.put()), TYPE_E_CANTLOADLIBRARY);

    QTemporaryDir dir;
    const ClassRegistry registry(dir.filePath("classes.ini").toStdString());
    ASSERT_EQ(registry.registerTypeLib({LIBID_Orlix, 1, 0, u"Orlix", "/opt/orlix/orlix"}), S_OK);
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    EXPECT_EQ(LoadRegTypeLib(LIBID_Orlix, 1, 0, 1033, lib.put()), TYPE_E_LIBNOTREGISTERED)
        << "the default registry lies in orlix/ below the data folder";
    QDir(dir.path()).mkpath("orlix");
    QFile::rename(dir.filePath("classes.ini"), dir.filePath("orlix/classes.ini"));
    ASSERT_EQ(LoadRegTypeLib(LIBID_Orlix, 1, 0, 1033, lib.put()), S_OK);
    EXPECT_EQ(lib->GetLibraryInfo(), &orlixTypeLibrary());
    qputenv("XDG_DATA_HOME", saved);
}

TEST(TAutoOrlix, NamesAndMethodsThroughIDispatch)
{
    ComPtr<TAutoOrlix> app = TAutoOrlix::CreateForClient();
    DISPID id = 0;
    ASSERT_EQ(getDispId(app.get(), u"OpenQELFile", &id), S_OK);
    EXPECT_EQ(id, 201);
    ASSERT_EQ(getDispId(app.get(), u"workspaces", &id), S_OK);
    EXPECT_EQ(id, 207);
    // Workspaces is a method; without a host every index answers null, S_OK.
    Variant index(std::int32_t(0)), result;
    ASSERT_EQ(invoke(app.get(), 207, DISPATCH_METHOD, std::span(&index, 1), &result), S_OK);
    EXPECT_EQ(result.vt, VT_DISPATCH);
    EXPECT_EQ(result.pdispVal, nullptr);
    // An outside client's object has no script to end.
    EXPECT_EQ(callMethod(app.get(), u"Quit"), E_UNEXPECTED);
    ComPtr<IConnectionPointContainer> cpc;
    EXPECT_EQ(app->QueryInterface(IConnectionPointContainer::iid, cpc.putVoid()), S_OK);
}

class FrameTest : public ::testing::Test
{
protected:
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
        disp = ComPtr<IDispatch>(static_cast<IQELFrame *>(frame->autoFrame.get()));
    }
    std::vector<std::int16_t> pixels() const
    {
        std::vector<std::int16_t> out;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                out.push_back(frame->Pixels(x, y));
        return out;
    }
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
    const std::vector<Case> cases{
        {u"DivC", {Variant(0.0)}, S_OK, true},
        {u"MulC", {Variant(0.0)}, E_UNEXPECTED, true},
        {u"RectAvg", {l(0), l(0), l(4), l(2)}, E_UNEXPECTED, true},
        {u"CopyFrom", {Variant(static_cast<IDispatch *>(nullptr))}, E_UNEXPECTED, true},
        {u"SetEpisode", {l(1)}, DISP_E_UNKNOWNNAME, true}, // a file member
    };
    for (const Case &c : cases) {
        std::vector<Variant> args = c.args;
        Variant result;
        EXPECT_EQ(callMethod(disp.get(), c.member, args, &result), c.hr)
            << QString::fromStdU16String(c.member).toStdString();
        if (c.hr == E_UNEXPECTED) {
            EXPECT_FALSE(currentErrorDescription().empty());
        }
        EXPECT_EQ(pixels() == before, c.unchanged);
    }
    Variant x(std::int32_t(9)), y(std::int32_t(0));
    Variant args[2] = {x, y}, result;
    EXPECT_EQ(getProperty(disp.get(), u"Pixel", &result, args), E_UNEXPECTED);

    Variant swapped, straight;
    std::vector<Variant> a{Variant(std::int32_t(3)), Variant(std::int32_t(2)),
                           Variant(std::int32_t(0)), Variant(std::int32_t(0))};
    std::vector<Variant> b{Variant(std::int32_t(0)), Variant(std::int32_t(0)),
                           Variant(std::int32_t(3)), Variant(std::int32_t(2))};
    ASSERT_EQ(callMethod(disp.get(), u"RectAvg", a, &swapped), S_OK);
    ASSERT_EQ(callMethod(disp.get(), u"RectAvg", b, &straight), S_OK);
    EXPECT_EQ(swapped.lVal, straight.lVal);

    // MulC divides, as DivC does.
    std::vector<Variant> two{Variant(2.0)};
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
    EXPECT_EQ(file->ReadAnalogData(1, -1, 0, &data), S_OK);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(file->ReadFrame(1, 0, &data), S_OK);
    EXPECT_EQ(data, nullptr);
    IQELFrame *f = nullptr;
    ASSERT_EQ(file->get_Frames(1, 1, &f), S_OK);
    EXPECT_EQ(f, static_cast<IQELFrame *>(frame->autoFrame.get()));
    f->Release();
    EXPECT_EQ(file->get_Frames(2, 1, &f), E_UNEXPECTED);
    EXPECT_EQ(file->Clear(), E_NOTIMPL);
}

// A worker thread's call runs on the GUI thread; its failure's text comes back.
TEST_F(FrameTest, CallsFromAWorkerThreadRunOnTheGuiThread)
{
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name};
    QCoreApplication app(argc, argv);
    std::atomic<bool> done{false};
    LONG value = 0;
    HRESULT failed = S_OK;
    std::u16string text;
    std::thread worker([&] {
        disp.get();
        IQELFrame *f = frame->autoFrame.get();
        f->get_Pixel(3, 2, &value);
        failed = f->get_Pixel(4, 0, &value);
        text = currentErrorDescription();
        f->get_Pixel(3, 2, &value);
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(value, 30 + 200 - 5);
    EXPECT_EQ(failed, E_UNEXPECTED);
    EXPECT_NE(text.find(u"outside"), std::u16string::npos);
}

} // namespace

// Scripts in the script window of the real program (offscreen): every member
// of Application, QELFile and QELFrame that a script reaches, each observed on
// the program's own objects: the documents the file manager lists, their
// viewers, the samples of their frames, the files written, the message pane.

#include "datafile/tfilelist.h"
#include "datafile/timagingframe.h"
#include "datafile/timagingframegroup.h"
#include "datafile/tjovfile.h"
#include "datafile/tqelfile.h"
#include "platform/com/bstr.h"
#include "scripting/tautoorlix.h"
#include "shell/samplefile.h"
#include "viewer/image/tviewer.h"

#include "scriptwindowfixture.h"
#include "viewerfixtures.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>

#include <Qsci/qsciscintilla.h>

#include <functional>

namespace {

using orlix::test::waitFor;

const SampleFile::Spec Sample{64, 48, 3, 16, 12, 10};

class ScriptMembers : public ScriptWindowTest
{
protected:
    QString sampleFile(const QString &name)
    {
        const QString path = m_dir.file(name);
        QString error;
        EXPECT_TRUE(SampleFile::Write(path, Sample, error)) << error.toStdString();
        return path;
    }
    TFileList &files() const { return windows->fileMngr.fileList(); }
    TJovFile *document(int i) const { return i < files().Count() ? files().JovFiles(i) : nullptr; }
    TJovFile *workspace(int i) const { return windows->fileMngr.Workspaces(i); }
    // A copy of channel 0 of frame f of a document, without a companion.
    static std::unique_ptr<TImagingFrame> copyOf(TJovFile *doc, int f)
    {
        auto copy = TImagingFrame::CreateWithoutAutoObject(doc, 0, f);
        copy->data = doc->ChannelFrame(f, 0)->data;
        return copy;
    }
    // A script's number as written to the pane (its decimal separator may be
    // the user's).
    static double number(QString text) { return text.replace(u',', u'.').toDouble(); }
};

// Lines written to the pane, an opened file, the list read, a frame shown,
// frames and pixels read, properties read, workspaces made, frames copied and
// averaged, regions averaged, episodes chosen, workspaces saved and cleared,
// a file closed and the script ended: one row per member, each observed on
// the program's objects after the script ran.
TEST_F(ScriptMembers, EveryMemberDoesItsWorkOnTheProgramsObjects)
{
    const QString first = sampleFile("first.qyf"), second = sampleFile("second.qyf");
    const QString episodic = m_dir.file("episodes.qyf");
    orlix::test::ViewerFile episodes;
    episodes.episodes = 2;
    ASSERT_TRUE(orlix::test::writeViewerFile(episodic, episodes));
    ASSERT_TRUE(start({first}));
    ASSERT_EQ(files().Count(), 1);
    TJovFile *doc1 = document(0);
    const QString saved = m_dir.file("saved.qyf");
    const QByteArray firstBytes = orlix::test::readFile(first);
    TJovFile *savedWorkspace = nullptr;

    struct Row
    {
        const char *member;
        QString script;
        std::function<void(const Run &)> check;
        std::function<void()> before = {};
    };
    const Row rows[] = {
        {"WriteMessage", "WriteMessage \"plain\"\r\nApplication.WriteMessage \"dotted\"",
         [&](const Run &r) {
             EXPECT_EQ(r.lines, (QStringList{"plain", "dotted"}));
         }},
        {"QELFiles, Filename",
         "WriteMessage QELFiles(1).Filename\r\nWriteMessage \"\" & (QELFiles(2) Is Nothing)\r\n"
         "WriteMessage \"\" & (QELFiles(0) Is Nothing)",
         [&](const Run &r) {
             EXPECT_EQ(r.lines, (QStringList{first, "True", "True"}));
         }},
        {"OpenQELFile", "Set f = OpenQELFile(\"" + second + "\")\r\nWriteMessage f.Filename",
         [&](const Run &r) {
             ASSERT_EQ(files().Count(), 2);
             EXPECT_EQ(document(1)->Filename(), second);
             EXPECT_EQ(viewersOf(document(1)).size(), 1u);
             EXPECT_EQ(r.lines, QStringList{second});
         }},
        {"FrameCount, IsWorkspace",
         "Set f = QELFiles(2)\r\nWriteMessage f.FrameCount & \",\" & f.IsWorkspace",
         [&](const Run &r) {
             EXPECT_EQ(r.lines, QStringList{QString::number(document(1)->FrameCount()) + ",False"});
         }},
        {"ReadProperty",
         "WriteMessage QELFiles(1).ReadProperty(\"Frame Width\")\r\n"
         "WriteMessage QELFiles(1).ReadProperty(\"Pixel Clock\")",
         [&](const Run &r) {
             EXPECT_EQ(r.lines, (QStringList{doc1->PropertyNameToValue("Frame Width"),
                                             doc1->PropertyNameToValue("Pixel Clock")}));
             // Scripts parse these texts: the microseconds follow the number unspaced.
             EXPECT_EQ(r.lines,
                       (QStringList{"64", QString("0.000").replace('.', QLocale().decimalPoint()) +
                                              QChar(0x00B5) + "s"}));
         }},
        {"ReadFrame",
         "a = QELFiles(1).ReadFrame(1, 2)\r\n"
         "WriteMessage UBound(a, 1) & \",\" & UBound(a, 2) & \",\" & a(5, 7)",
         [&](const Run &r) {
             EXPECT_EQ(
                 r.lines,
                 QStringList{QString("63,47,%1").arg(SampleFile::Sample(Sample, 0, 1, 5, 7))});
         }},
        {"ReadAnalogData",
         "d = QELFiles(1).ReadAnalogData(2, 5, 3)\r\nWriteMessage UBound(d) & \",\" & d(0) & "
         "\",\" & d(4)",
         [&](const Run &r) {
             orlix::com::SafeArray data = doc1->GetAnalogData(2, 3, 5);
             orlix::com::SafeArray::Access<std::int16_t> samples(data);
             ASSERT_NE(samples.data(), nullptr);
             EXPECT_EQ(
                 r.lines,
                 QStringList{QString("4,%1,%2").arg(samples.data()[0]).arg(samples.data()[4])});
         }},
        {"DisplayFrame", "QELFiles(1).DisplayFrame 3",
         [&](const Run &) { EXPECT_EQ(viewersOf(doc1).at(0)->CurrentFrameIndex(), 2); }},
        {"Frames, Pixel, Width, Height, RectAvg",
         "Set fr = QELFiles(1).Frames(2, 1)\r\n"
         "WriteMessage fr.Width & \"x\" & fr.Height & \":\" & fr.Pixel(3, 4) & \":\" & "
         "fr.RectAvg(9, 5, 2, 1)",
         [&](const Run &r) {
             const TImagingFrame *frame = doc1->ChannelFrame(1, 0);
             ASSERT_NE(frame, nullptr);
             EXPECT_EQ(frame->Pixels(3, 4), SampleFile::Sample(Sample, 0, 1, 3, 4));
             EXPECT_EQ(r.lines, QStringList{QString("64x48:%1:%2")
                                                .arg(frame->Pixels(3, 4))
                                                .arg(frame->RectAvg(2, 1, 9, 5))});
         }},
        {"NewWorkspace",
         "Set w = NewWorkspace(QELFiles(1), 2)\r\nWriteMessage \"\" & w.IsWorkspace",
         [&](const Run &r) {
             ASSERT_EQ(files().Count(), 3);
             TJovFile *ws = document(2);
             EXPECT_TRUE(ws->IsWorkspace());
             EXPECT_EQ(ws->GetScanningChsName(0), doc1->GetScanningChsName(1));
             EXPECT_EQ(workspace(0), ws);
             EXPECT_EQ(r.lines, QStringList{"True"});
         }},
        {"CreateWorkspace, Workspaces",
         "Set w = CreateWorkspace(8, 6)\r\nWriteMessage Workspaces(2).Filename\r\n"
         "WriteMessage \"\" & (Workspaces(3) Is Nothing)",
         [&](const Run &r) {
             ASSERT_EQ(files().Count(), 4);
             TJovFile *ws = document(3);
             EXPECT_EQ(ws->FrameWidth(), 8);
             EXPECT_EQ(ws->FrameHeight(), 6);
             EXPECT_EQ(r.lines, (QStringList{ws->Filename(), "True"}));
         }},
        {"CopyFrames", "Workspaces(1).CopyFrames QELFiles(1), 1, 3, 1",
         [&](const Run &) {
             TJovFile *ws = workspace(0);
             ASSERT_EQ(ws->FrameCount(), 3);
             for (int f = 0; f < 3; ++f)
                 EXPECT_EQ(ws->ChannelFrame(f, 0)->Pixels(7, 2),
                           SampleFile::Sample(Sample, 0, f, 7, 2))
                     << f;
         }},
        {"AvgFrames", "Workspaces(1).AvgFrames 1, 3",
         [&](const Run &) {
             TJovFile *ws = workspace(0);
             ASSERT_EQ(ws->FrameCount(), 4);
             double sum = 0;
             for (int f = 0; f < 3; ++f)
                 sum += SampleFile::Sample(Sample, 0, f, 9, 3);
             EXPECT_NEAR(ws->ChannelFrame(3, 0)->Pixels(9, 3), sum / 3, 1.0);
         }},
        {"ROICount, ROIValue",
         "Set f = QELFiles(1)\r\nWriteMessage f.ROICount\r\nWriteMessage f.ROIValue(1, 2)",
         [&](const Run &r) {
             TViewer *viewer = viewersOf(doc1).at(0);
             ASSERT_EQ(r.lines.size(), 2);
             EXPECT_EQ(r.lines[0], "1");
             EXPECT_DOUBLE_EQ(number(r.lines[1]), doc1->GetROIAverageValue(viewer->ROIList, 0, 1));
         },
         [&] {
             viewersOf(doc1).at(0)->ROIList.AddRectangularROI(0, {1, 1, 6, 4}, 0);
         }},
        {"SetEpisode", "Set e = OpenQELFile(\"" + episodic + "\")\r\ne.SetEpisode 2",
         [&](const Run &) {
             ASSERT_EQ(files().Count(), 5);
             TJovFile *doc = document(4);
             EXPECT_EQ(doc->EpisodeCount(), 2);
             ASSERT_EQ(viewersOf(doc).size(), 1u);
             EXPECT_EQ(viewersOf(doc)[0]->CurrentEpisodeIndex(), 1);
         }},
        {"Clear", "Workspaces(2).Clear",
         [&](const Run &) { EXPECT_EQ(workspace(1)->FrameCount(), 0); },
         [&] {
             // The sized workspace gets a frame to lose.
             TJovFile *ws = workspace(1);
             ws->AddFrameGroup(TImagingFrameGroup::Create(ws));
             ASSERT_EQ(ws->FrameCount(), 1);
         }},
        {"Save", "Workspaces(1).Save \"" + saved + "\"\r\nQELFiles(1).Save \"" + first + "\"",
         [&](const Run &) {
             // The workspace became the data file it was saved as (through the
             // document: the list's entry keeps its text).
             ASSERT_NE(savedWorkspace, nullptr);
             EXPECT_FALSE(savedWorkspace->IsWorkspace());
             EXPECT_EQ(savedWorkspace->Filename(), saved);
             EXPECT_GT(QFileInfo(saved).size(), 0);
             EXPECT_EQ(orlix::test::readFile(first), firstBytes) << "a data file is not saved";
         },
         [&] { savedWorkspace = workspace(0); }},
        {"Close", "QELFiles(2).Close",
         [&](const Run &) {
             settle();
             EXPECT_EQ(files().IndexOf(second), -1);
             EXPECT_EQ(files().Count(), 4);
         }},
        {"Quit", "WriteMessage \"before\"\r\nQuit\r\nWriteMessage \"after\"",
         [&](const Run &r) {
             EXPECT_EQ(r.lines, QStringList{"before"});
             EXPECT_TRUE(r.success);
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.member);
        if (row.before)
            row.before();
        const Run r = run(row.script);
        ASSERT_TRUE(r.ended);
        EXPECT_FALSE(r.error.has_value()) << r.error->text.toStdString();
        row.check(r);
    }
}

// The frame operations of a workspace's frames: each script line changes the
// frame's samples exactly as the frame operation does on a copy.
TEST_F(ScriptMembers, FrameOperationsChangeTheWorkspacesSamples)
{
    const QString first = sampleFile("first.qyf");
    ASSERT_TRUE(start({first}));
    const Run made = run("Set w = NewWorkspace(QELFiles(1), 1)\r\n"
                         "w.CopyFrames QELFiles(1), 1, 3, 1");
    ASSERT_TRUE(made.ended);
    TJovFile *ws = windows->fileMngr.Workspaces(0);
    ASSERT_NE(ws, nullptr);
    ASSERT_EQ(ws->FrameCount(), 3);

    using Op = std::function<void(TImagingFrame &, TImagingFrame &, TImagingFrame &)>;
    const struct
    {
        const char *member;
        const char *line; // on the frame t, with the frames a and b
        Op op;
    } rows[] = {
        {"AddC", "t.AddC 5", [](auto &t, auto &, auto &) { t.AddC(5); }},
        {"SubC", "t.SubC 3", [](auto &t, auto &, auto &) { t.SubC(3); }},
        {"MulC", "t.MulC 2", [](auto &t, auto &, auto &) { t.MulC(2); }},
        {"DivC", "t.DivC 4", [](auto &t, auto &, auto &) { t.DivC(4); }},
        {"Add", "t.Add a, b", [](auto &t, auto &a, auto &b) { t.Add(a, b); }},
        {"Sub", "t.Sub a, b", [](auto &t, auto &a, auto &b) { t.Sub(a, b); }},
        {"Divf", "t.Divf a, b", [](auto &t, auto &a, auto &b) { t.Divf(a, b); }},
        {"LinCombi", "t.LinCombi 0.5, a, 2, b",
         [](auto &t, auto &a, auto &b) { t.LinCombi(0.5, a, 2, b); }},
        {"CopyFrom", "t.CopyFrom b", [](auto &t, auto &, auto &b) { t.CopyFrom(b); }},
        {"Pixel write", "t.Pixel(2, 1) = 70000",
         [](auto &t, auto &, auto &) { t.SetPixels(2, 1, 4464); }},
        {"MedianFilter", "t.MedianFilter 3", [](auto &t, auto &, auto &) { t.MedianFilter(3); }},
        {"LowPassFilter", "t.LowPassFilter 5", [](auto &t, auto &, auto &) { t.LowPassFilter(5); }},
        {"HighPassFilter", "t.HighPassFilter 3",
         [](auto &t, auto &, auto &) { t.HighPassFilter(3); }},
        {"Sharpen", "t.Sharpen", [](auto &t, auto &, auto &) { t.Sharpen(); }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.member);
        // Frame 1 takes a fresh copy of the file's frame 1 with a spike, so
        // that every operation has something to change.
        TImagingFrame *target = ws->ChannelFrame(0, 0);
        target->data = document(0)->ChannelFrame(0, 0)->data;
        target->SetPixels(20, 20, 900);
        auto expected = copyOf(ws, 0);
        auto a = copyOf(ws, 1), b = copyOf(ws, 2);
        row.op(*expected, *a, *b);
        ASSERT_NE(expected->data, target->data) << "the operation changes nothing";
        const Run r = run(QString("Set w = Workspaces(1)\r\nSet t = w.Frames(1, 1)\r\n"
                                  "Set a = w.Frames(2, 1)\r\nSet b = w.Frames(3, 1)\r\n") +
                          row.line);
        ASSERT_TRUE(r.ended);
        EXPECT_FALSE(r.error.has_value()) << r.error->text.toStdString();
        EXPECT_EQ(ws->ChannelFrame(0, 0)->data, expected->data);
    }

    // A script's own array is no 16-bit array: refused, with the workspace as it was.
    const Run put = run("Dim v(63, 47, 0)\r\nWorkspaces(1).PutFrameArray v");
    ASSERT_TRUE(put.error);
    EXPECT_TRUE(put.error->text.contains("3-D array of 16-bit integers"))
        << put.error->text.toStdString();
    EXPECT_EQ(ws->FrameCount(), 3);
}

// A 16-bit array, as an outside program passes it through the automation
// interface, adds a frame to the real workspace.
TEST_F(ScriptMembers, PutFrameArrayAddsTheFramesOfA16BitArray)
{
    ASSERT_TRUE(start());
    const Run made = run("Set w = CreateWorkspace(4, 3)");
    ASSERT_TRUE(made.ended);
    TJovFile *ws = windows->fileMngr.Workspaces(0);
    ASSERT_NE(ws, nullptr);
    orlix::com::ComPtr<IQELFile> file(ws->AutoFile());
    SAFEARRAYBOUND bounds[3] = {{4, 0}, {3, 0}, {2, 0}};
    SAFEARRAY *array = SafeArrayCreate(VT_I2, 3, bounds);
    void *raw = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, &raw), S_OK);
    for (int i = 0; i < 24; ++i)
        static_cast<std::int16_t *>(raw)[i] = std::int16_t(10 * i - 7);
    SafeArrayUnaccessData(array);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_I2;
    v.parray = array;
    EXPECT_EQ(file->PutFrameArray(v), S_OK);
    VariantClear(&v);
    ASSERT_EQ(ws->FrameCount(), 2);
    // Storage order, the first index fastest: element (x, y, f).
    EXPECT_EQ(ws->ChannelFrame(1, 0)->Pixels(3, 2), std::int16_t(10 * (12 + 2 * 4 + 3) - 7));
}

// WriteMessage writes one line to the pane in both languages, from a run and
// from the console; the line is there while the script goes on. An outside
// client's line reaches the pane while the window is open, and goes nowhere
// without it.
TEST_F(ScriptMembers, WriteMessageReachesThePaneInBothLanguages)
{
    using orlix::com::BStr;
    ASSERT_TRUE(start());
    const auto client = TAutoOrlix::CreateForClient();
    for (const bool vbScript : {true, false}) {
        SCOPED_TRACE(vbScript ? "VBScript" : "JScript");
        window().SetLanguage(vbScript);
        ASSERT_TRUE(waitFor([&] { return windows->mainform.ScriptingStatus() == scsReady; }));
        const Run r = run(vbScript ? "WriteMessage \"run\"\r\nApplication.WriteMessage 42"
                                   : "WriteMessage(\"run\");\r\nApplication.WriteMessage(42);");
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(r.lines, (QStringList{"run", "42"}));
        EXPECT_EQ(console(vbScript ? "WriteMessage \"from the console\""
                                   : "WriteMessage(\"from the console\")"),
                  QStringList{"from the console"});

        // Seen before the script goes on: the file manager's box about the
        // next call finds it there.
        QStringList seen;
        prompts.whileShown([&](const PromptRecord &) { seen = paneLines(); });
        const QString missing = m_dir.file("missing.qyf");
        const Run boxed =
            run(vbScript ? "WriteMessage \"first\"\r\nOpenQELFile \"" + missing + "\""
                         : "WriteMessage(\"first\");\r\nOpenQELFile(\"" + missing + "\");");
        prompts.whileShown({});
        ASSERT_TRUE(boxed.ended);
        ASSERT_FALSE(seen.isEmpty());
        EXPECT_EQ(seen.last(), "first");
    }
    EXPECT_EQ(client->WriteMessage(BStr(u"outside").get()), S_OK);
    EXPECT_EQ(paneLines().last(), "outside");
    window().close();
    settle();
    ASSERT_EQ(ScriptWnd, nullptr);
    EXPECT_EQ(client->WriteMessage(BStr(u"nowhere").get()), S_OK);
}

} // namespace

namespace {

// JScript over the program's objects: Enumerator walks the arrays that the
// file members hand out, the engine names itself, and a compile error on the
// first run of a new engine shows its box while the run is at its start: no
// line has been written, the window still shows the run, and the run ends
// aborted once the box is closed.
TEST_F(ScriptMembers, JScriptWalksTheProgramsArraysAndReportsCompileErrorsAtOnce)
{
    const QString first = sampleFile("first.qyf");
    ASSERT_TRUE(start({first}, false));
    TJovFile *doc = document(0);

    bool runShownWithTheBox = false;
    prompts.whileShown([&](const PromptRecord &) {
        runShownWithTheBox = window().ScriptInProgress() &&
                             window().StatusFields[1]->text() == "Script Running" &&
                             paneLines().last().startsWith("Script started at ");
    });
    const Run bad = run("WriteMessage('never');\r\nvar x = ;");
    prompts.whileShown({});
    ASSERT_TRUE(bad.ended);
    ASSERT_TRUE(bad.error.has_value());
    EXPECT_TRUE(runShownWithTheBox);
    EXPECT_TRUE(bad.lines.isEmpty()) << bad.lines.join('|').toStdString();
    EXPECT_FALSE(bad.success);
    EXPECT_TRUE(bad.error->text.startsWith("JScript compilation error\r\nError in "
                                           "\"Initialization\" code section: line 2, column 1 =>  "
                                           "var x = ;\r\n"))
        << bad.error->text.toStdString();

    const Run r = run("var e = new Enumerator(QELFiles(1).ReadAnalogData(1, 4, 2));\r\n"
                      "for (; !e.atEnd(); e.moveNext()) WriteMessage(e.item());\r\n"
                      "WriteMessage(ScriptEngine() + ' ' + ScriptEngineMajorVersion() + '.' +\r\n"
                      "    ScriptEngineMinorVersion() + '.' + ScriptEngineBuildVersion());");
    ASSERT_TRUE(r.ended);
    EXPECT_FALSE(r.error.has_value()) << r.error->text.toStdString();
    orlix::com::SafeArray data = doc->GetAnalogData(1, 2, 4);
    orlix::com::SafeArray::Access<std::int16_t> samples(data);
    ASSERT_NE(samples.data(), nullptr);
    QStringList expected;
    for (int i = 0; i < 4; ++i)
        expected << QString::number(samples.data()[i]);
    expected << "JScript 5.8.16384";
    EXPECT_EQ(r.lines, expected);
}

// In JScript the arrays a file's reads hand over are of the type "unknown",
// as scripts test before they make a VBArray of them; the file object and
// the VBArray are objects, and a frame goes back to the program as it came.
TEST_F(ScriptMembers, JScriptTypeofTheProgramsArraysIsUnknown)
{
    ASSERT_TRUE(start({sampleFile("first.qyf")}, false));
    const Run r = run("var f = QELFiles(1), a = f.ReadFrame(1, 1), b = f.ReadAnalogData(1, 4, 2);\r\n"
                      "WriteMessage(typeof f.ReadFrame(1, 1) + ' ' + typeof a + ' ' + typeof b +"
                      " ' ' + typeof f + ' ' + typeof new VBArray(b));\r\n"
                      "if (typeof a == 'unknown') a = new VBArray(a).toArray();\r\n"
                      "WriteMessage(typeof a + ' ' + (a.length > 0) + ' ' +"
                      " new VBArray(b).toArray().length);");
    ASSERT_TRUE(r.ended);
    EXPECT_FALSE(r.error.has_value()) << r.error->text.toStdString();
    EXPECT_EQ(r.lines, (QStringList{"unknown unknown unknown object object", "object true 4"}));
}

// Elements of the arrays a file's reads hand over (a frame's Integer() and the
// analog samples' Integer()) passed to a ByRef parameter keep the procedure's
// change: a statement call, Call, and a copy of the array.
TEST_F(ScriptMembers, ByRefElementsOfTheArraysAFileReadsKeepTheirChanges)
{
    ASSERT_TRUE(start({sampleFile("first.qyf")}));
    const struct
    {
        const char *name, *read, *at, *first;
    } reads[] = {
        {"ReadFrame", "QELFiles(1).ReadFrame(1, 1)", "3, 4", "0, 0"},
        {"ReadAnalogData", "QELFiles(1).ReadAnalogData(1, 8, 0)", "3", "0"},
    };
    for (const auto &r : reads) {
        const Run run = ScriptWindowTest::run(
            QString("Sub Inc(n)\r\n  n = n + 1\r\nEnd Sub\r\n"
                    "a = %1\r\nv = a(%2)\r\nInc a(%2)\r\nCall Inc(a(%2))\r\n"
                    "b = a\r\nInc b(%3)\r\n"
                    "WriteMessage TypeName(a) & \" \" & (a(%2) - v) & \" \" & (b(%3) - a(%3)) & "
                    "\" \" & (b(%2) - v)")
                .arg(r.read, r.at, r.first));
        ASSERT_TRUE(run.ended) << r.name;
        EXPECT_FALSE(run.error.has_value()) << r.name << ": " << run.error->text.toStdString();
        EXPECT_EQ(run.lines, QStringList{"Integer() 2 1 2"}) << r.name;
    }
}

} // namespace

// The viewer's frame operations as a user runs them: the frame arithmetic
// into workspaces with its checks, the workspace question, the filters of a
// workspace, manual shifting by keys and X shift, the shifted copy and the
// motion-corrected copy, with scripted prompts and real dialogs.

#include "tests/viewer/viewertest.h"

#include "common/widgets/promptservice.h"
#include "datafile/ifilelistprompts.h"
#include "datafile/tfilelist.h"
#include "datafile/timagingframe.h"
#include "datafile/timagingframegroup.h"
#include "viewer/dialogs/tbinopform.h"
#include "viewer/dialogs/tmotioncorrdlg.h"
#include "viewer/dialogs/topframedlg.h"
#include "viewer/iviewerhost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

namespace orlix::test {
namespace {

class SilentPrompts : public IFileListPrompts
{
public:
    void ShowInformationBox(const QString &) override {}
    void ShowErrorBox(const QString &) override {}
};

class RecordingHost : public IViewerHost
{
public:
    explicit RecordingHost(TFileList &list) : m_list(list) { ViewerHost::setHost(this); }
    ~RecordingHost() { ViewerHost::withdrawHost(this); }
    TFileList *OpenDocuments() const override { return &m_list; }
    QWidget *HostWindow() const override { return nullptr; }
    bool BinaryOpOpen() const override { return binaryOp; }
    void SetBinaryOpOpen(bool open) override { binaryOp = open; }
    void NewWorkspace() override
    {
        ++newWorkspaceCalls;
        if (makesWorkspace)
            m_list.CreateWorkspace(8, 4);
    }
    bool OpenDataFile(const QString &fileName) override
    {
        opened << fileName;
        return true;
    }
    void UpdateFileView() override { ++fileViewUpdates; }
    bool binaryOp = false, makesWorkspace = true;
    int newWorkspaceCalls = 0, fileViewUpdates = 0;
    QStringList opened;

private:
    TFileList &m_list;
};

struct Dialogs
{
    Dialogs()
    {
        OpFrameDlg.Set(&op);
        MotionCorrDlg.Set(&mc);
    }
    ~Dialogs()
    {
        OpFrameDlg.Set(nullptr);
        MotionCorrDlg.Set(nullptr);
    }
    TOpFrameDlg op;
    TMotionCorrDlg mc;
};

class FrameOpsTest : public ViewerTest
{
protected:
    FrameOpsTest() { ui.SetShowWindows(false); }

    // Opens the file into the list; its viewer.
    TViewer *openListed(const ViewerFile &spec)
    {
        EXPECT_TRUE(writeViewerFile(path, spec));
        EXPECT_TRUE(list.Open(path));
        data = list.JovFiles(0);
        return firstViewer(data);
    }
    QString lastMessage() const
    {
        return prompts.records().empty() ? QString() : prompts.records().back().text;
    }
    // Pixel (x, y) of channel 0 of every frame of a workspace.
    static std::vector<int> pixels(TJovFile *w, int x = 0, int y = 0)
    {
        std::vector<int> v;
        for (int f = 0; f < w->FrameCount(); ++f)
            v.push_back(w->GetFrames(f)->channels[0]->Pixels(x, y));
        return v;
    }

    Dialogs dialogs; // before the viewers: they connect only the commands whose dialog exists
    SilentPrompts filePrompts;
    TFileList list{ui, filePrompts};
    RecordingHost host{list};
    ScriptedPrompts prompts;
    TJovFile *data = nullptr;
};

// f squared at every pixel's base, so each frame pairing gives its own value.
ViewerFile squares(int frames)
{
    ViewerFile spec;
    spec.frames = frames;
    spec.enabled = {true, false, false, false};
    spec.sample = [](int, int f, int x, int y) { return std::int16_t(10 * x + 7 * y + f * f); };
    return spec;
}

} // namespace

// Each command with its dialog's values: what it appends to a new workspace
// (pixel (0, 0) of each new frame) or the message it reports.
TEST_F(FrameOpsTest, FrameArithmeticChecksAndResults)
{
    TViewer *v = openListed(squares(12));
    ASSERT_NE(v, nullptr);
    struct Case
    {
        const char *command;
        int a, b, repeat;
        const char *message; // empty: no message
        std::vector<int> appended;
    };
    const Case cases[] = {
        // averages of 1-3, 4-6, 7-9, 10-12 (1-based), truncated
        {"Average Frames...", 1, 3, 4, "", {1, 16, 49, 100}},
        {"Average Frames...", 1, 3, 5, "Too many repeats.", {}},
        {"Average Frames...", 3, 2, 1, "Invalid Average Frames parameters", {}},
        // 5-1, 6-2, 7-3
        {"Subtract Frames...", 5, 1, 3, "", {16, 24, 32}},
        {"Subtract Frames...", 12, 1, 2, "Too many repeats.", {}},
        {"Subtract Frames...", 12, 12, 1, "", {0}},
        {"Copy Frames...", 2, 3, 1, "", {1, 4}},
        {"Copy Frames...", 3, 2, 1, "Invalid Copy Frames parameters", {}},
        {"Project Frames on Z axis...", 2, 4, 1, "", {9}},
        {"Project Frames on Z axis...", 4, 2, 1, "Invalid Projection Frames parameters", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.a) + " " +
                     std::to_string(c.b) + " x" + std::to_string(c.repeat));
        TJovFile *w = list.CreateWorkspace(8, 4);
        const std::size_t records = prompts.records().size();
        bool repeatShown = false;
        AnswerDialog<TOpFrameDlg>(&dialogs.op, [&](TOpFrameDlg &d) {
            d.ComboBox1->setCurrentIndex(d.ComboBox1->count() - 1);
            repeatShown = d.SpinEdit3->isVisible() && d.Label4->text() == "Repeat" &&
                          !d.SpinEdit4->isVisible();
            d.SpinEdit1->setValue(c.a);
            d.SpinEdit2->setValue(c.b);
            d.SpinEdit3->setValue(c.repeat);
        });
        command(v, c.command)->trigger();
        const bool repeats = QByteArray(c.command).startsWith("Average") ||
                             QByteArray(c.command).startsWith("Subtract");
        EXPECT_EQ(repeatShown, repeats);
        if (*c.message) {
            ASSERT_EQ(prompts.records().size(), records + 1);
            EXPECT_EQ(lastMessage(), QString::fromLatin1(c.message));
            EXPECT_EQ(prompts.records().back().type, mtError);
        } else {
            EXPECT_EQ(prompts.records().size(), records);
        }
        EXPECT_EQ(pixels(w), c.appended);
    }
    EXPECT_EQ(dialogs.op.windowTitle(), QStringLiteral("Project Frames on Z axis"));
}

// Frames 1-20 of a 256 x 128 file projected on Y need a destination that is
// empty or holds 128 x 20 frames; X uses the rows chosen.
TEST_F(FrameOpsTest, ProjectionsCheckTheDestinationSize)
{
    ViewerFile spec;
    spec.width = 256;
    spec.height = 128;
    spec.frames = 20;
    spec.enabled = {true, false, false, false};
    spec.sample = [](int, int f, int x, int y) { return std::int16_t((x + y + f) % 100); };
    TViewer *v = openListed(spec);
    ASSERT_NE(v, nullptr);
    TJovFile *w = list.CreateWorkspace(8, 4);
    const auto project = [&](int from, int to) {
        AnswerDialog<TOpFrameDlg>(&dialogs.op, [&](TOpFrameDlg &d) {
            EXPECT_EQ(d.Label4->text(), QStringLiteral("From X"));
            EXPECT_EQ(d.Label5->text(), QStringLiteral("To X"));
            EXPECT_EQ(d.SpinEdit4->maximum(), 255);
            EXPECT_EQ(d.SpinEdit4->value(), 255);
            d.SpinEdit1->setValue(from);
            d.SpinEdit2->setValue(to);
        });
        command(v, "Project Frames on Y axis...")->trigger();
    };
    project(1, 20);
    EXPECT_TRUE(prompts.records().empty());
    ASSERT_EQ(w->FrameCount(), 1);
    EXPECT_EQ(w->FrameWidth(), 128);
    EXPECT_EQ(w->FrameHeight(), 20);
    // Row 5 (frame 6): the largest of row y over all columns: 99 wherever x + y + 5 reaches it.
    EXPECT_EQ(w->GetFrames(0)->channels[0]->Pixels(3, 5), 99);

    project(1, 10);
    EXPECT_EQ(lastMessage(),
              QStringLiteral("Operation not possible.\r\nDestination workspace has different frame size."));
    EXPECT_EQ(w->FrameCount(), 1);

    // From Y above To Y: refused before anything runs.
    AnswerDialog<TOpFrameDlg>(&dialogs.op, [&](TOpFrameDlg &d) {
        EXPECT_EQ(d.Label4->text(), QStringLiteral("From Y"));
        EXPECT_EQ(d.SpinEdit4->maximum(), 127);
        d.SpinEdit3->setValue(9);
        d.SpinEdit4->setValue(8);
    });
    command(v, "Project Frames on X axis...")->trigger();
    EXPECT_EQ(lastMessage(), QStringLiteral("Invalid Projection Frames parameters"));
}

// Without a workspace the commands ask for one: No ends them, Yes asks the
// program for one and goes on only when it exists.
TEST_F(FrameOpsTest, WorkspaceQuestion)
{
    TViewer *v = openListed(squares(3));
    ASSERT_NE(v, nullptr);
    const QString question =
        QStringLiteral("No workspace for this operation.\r\nDo you want to create a workspace now?");
    struct Case
    {
        TModalResult answer;
        bool makes;
        bool dialogShown;
    };
    for (const Case c : {Case{mrNo, true, false}, Case{mrYes, false, false}, Case{mrYes, true, true}}) {
        SCOPED_TRACE(int(c.answer));
        host.makesWorkspace = c.makes;
        const int calls = host.newWorkspaceCalls;
        bool shown = false;
        AnswerDialog<TOpFrameDlg>(&dialogs.op, [&](TOpFrameDlg &) { shown = true; }, false);
        prompts.answer(c.answer);
        command(v, "Copy Frames...")->trigger();
        EXPECT_EQ(lastMessage(), question);
        EXPECT_EQ(prompts.records().back().buttons, (TMsgDlgButtons{mbYes, mbNo}));
        EXPECT_EQ(host.newWorkspaceCalls, calls + (c.answer == mrYes));
        EXPECT_EQ(shown, c.dialogShown);
        DropAnswers(&dialogs.op);
    }
    // A workspace exists now: the binary operation window opens without a question.
    const std::size_t records = prompts.records().size();
    command(v, "&Binary Frame Operations...")->trigger();
    EXPECT_EQ(prompts.records().size(), records);
    EXPECT_TRUE(host.binaryOp);
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<TBinOpForm *>(w))
            form->close();
    processPostedEvents();
    EXPECT_FALSE(host.binaryOp);
}

// A filter run cancelled after two of four frames leaves those two filtered;
// a workspace without frames only shows and hides the progress window.
TEST_F(FrameOpsTest, FilterRunsOverChannelZeroUntilCancelled)
{
    ViewerFile spec = squares(4);
    spec.sample = [](int, int, int x, int y) { return std::int16_t(x == 3 && y == 2 ? 1000 : 5); };
    openListed(spec);
    TJovFile *w = list.CreateWorkspace(8, 4);
    data->CopyFrames(0, 0, 3, *w);
    w->OnNewFrames();
    TViewer *wv = firstViewer(w);
    ASSERT_NE(wv, nullptr);
    ASSERT_TRUE(submenu(wv, "Filter")->menuAction()->isEnabled());

    ScriptedProgress progress;
    progress.step = [&](int count) { progress.cancelled = count == 2; };
    QMenu *median = submenu(wv, "Median");
    ASSERT_NE(median, nullptr);
    median->actions().at(0)->trigger(); // "3 x 3"
    EXPECT_EQ(pixels(w, 3, 2), (std::vector<int>{5, 5, 1000, 1000}));
    EXPECT_EQ(progress.shows, 1);
    EXPECT_FALSE(progress.visible);

    TJovFile *empty = list.CreateWorkspace(8, 4);
    progress.step = nullptr;
    command(firstViewer(empty), "Sharpen")->trigger();
    EXPECT_EQ(progress.shows, 2);
    EXPECT_FALSE(progress.visible);
    EXPECT_EQ(empty->FrameCount(), 0);
}

// Ctrl + 1..4 released moves the current frame by one pixel while manual
// shifting is on; repeated releases and other moments do nothing.
TEST_F(FrameOpsTest, ManualShiftingKeys)
{
    TViewer *v = openListed(squares(3));
    ASSERT_NE(v, nullptr);
    QAction *shifting = command(v, "Manual Frame Shifting");
    QAction *save = command(v, "Save Shifted File...");
    EXPECT_FALSE(save->isEnabled());
    const auto sample = [&] { return data->GetFrames(0)->channels[0]->Pixels(3, 2); };
    const int base = sample(); // 10 x 3 + 7 x 2
    const auto release = [&](QWidget *target, int key, bool autoRepeat = false) {
        QKeyEvent e(QEvent::KeyRelease, key, Qt::ControlModifier, QString(), autoRepeat);
        QCoreApplication::sendEvent(target, &e);
    };

    release(v, Qt::Key_1);
    EXPECT_EQ(sample(), base); // not shifting yet
    shifting->trigger();
    EXPECT_TRUE(shifting->isChecked());
    EXPECT_TRUE(data->ManualFrameShifting());
    EXPECT_TRUE(save->isEnabled());

    // The content moves by the offset: pixel (3, 2) shows the sample from (3 - dx, 2 - dy).
    const struct
    {
        int key, dx, dy;
    } keys[] = {{Qt::Key_1, 1, 0}, {Qt::Key_2, -1, 0}, {Qt::Key_3, 0, -1}, {Qt::Key_4, 0, 1}};
    for (const auto &k : keys) {
        SCOPED_TRACE(k.key);
        release(v, k.key);
        EXPECT_EQ(sample(), 10 * (3 - k.dx) + 7 * (2 - k.dy));
        release(v, k.key, true); // an auto-repeated release
        EXPECT_EQ(sample(), 10 * (3 - k.dx) + 7 * (2 - k.dy));
        // back to no offset through the opposite key, sent to a control of the window
        const int opposite = k.key == Qt::Key_1   ? Qt::Key_2
                             : k.key == Qt::Key_2 ? Qt::Key_1
                             : k.key == Qt::Key_3 ? Qt::Key_4
                                                  : Qt::Key_3;
        release(v->findChild<QSlider *>(), opposite);
        EXPECT_EQ(sample(), base);
    }
    shifting->trigger();
    EXPECT_FALSE(data->ManualFrameShifting());
    EXPECT_FALSE(save->isEnabled());
    release(v, Qt::Key_1);
    EXPECT_EQ(sample(), base);
}

// The X shift box: texts that are no usable shift change nothing.
TEST_F(FrameOpsTest, XShiftBox)
{
    TViewer *v = openListed(squares(2)); // 8 pixels wide
    ASSERT_NE(v, nullptr);
    QAction *save = command(v, "Save Shifted File...");
    for (const char *text : {"abc", "inf", "nan", "8", "-8", ""}) {
        SCOPED_TRACE(text);
        prompts.answerText(QString::fromLatin1(text));
        command(v, "Manual Pixel X- Shifting...")->trigger();
        EXPECT_EQ(data->XPixelShift(), 0.0);
        EXPECT_FALSE(save->isEnabled());
    }
    const PromptRecord &box = prompts.records().back();
    EXPECT_EQ(box.caption, QStringLiteral("Manual Pixel Shift in X Direction"));
    EXPECT_EQ(box.text, QStringLiteral("Enter shift (in pixel)"));
    EXPECT_EQ(box.defaultText, QStringLiteral("0"));

    prompts.answerText(QStringLiteral("2.5"));
    command(v, "Manual Pixel X- Shifting...")->trigger();
    EXPECT_EQ(data->XPixelShift(), 2.5);
    EXPECT_TRUE(save->isEnabled());
    prompts.cancel();
    command(v, "Manual Pixel X- Shifting...")->trigger();
    EXPECT_EQ(prompts.records().back().defaultText, QStringLiteral("2.5"));
    EXPECT_EQ(data->XPixelShift(), 2.5);
}

// The shifted copy: the save dialog's proposal, the copy reopened, a refused
// target reported; the folder view is read anew every time, also after Cancel.
TEST_F(FrameOpsTest, SaveShiftedFile)
{
    TViewer *v = openListed(squares(3));
    ASSERT_NE(v, nullptr);
    command(v, "Manual Frame Shifting")->trigger();
    data->AddFrameOffset(1, 0, 1);
    ScriptedProgress progress;

    prompts.cancel();
    command(v, "Save Shifted File...")->trigger();
    EXPECT_EQ(host.fileViewUpdates, 1);
    const PromptRecord &dialog = prompts.records().back();
    EXPECT_EQ(dialog.kind, PromptKind::SaveFile);
    EXPECT_EQ(dialog.caption, QStringLiteral("Save Manually Shifted File"));
    EXPECT_EQ(dialog.defaultText, dir.file("data_Shifted.qyf"));
    EXPECT_EQ(dialog.text, QStringLiteral("QEL Data Files (*.QYF);;All Files (*.*)"));

    prompts.answerFile(dir.file("moved")); // no extension: the default one is added
    command(v, "Save Shifted File...")->trigger();
    EXPECT_EQ(host.fileViewUpdates, 2);
    EXPECT_EQ(prompts.records().back().kind, PromptKind::SaveFile);
    const QString copy = dir.file("moved.QYF");
    ASSERT_TRUE(QFileInfo::exists(copy));
    auto reopened = TJovFile::CreateSimple(copy, ui);
    ASSERT_TRUE(reopened->OpenedOK());
    ASSERT_EQ(reopened->FrameCount(), 3);
    // Frame 2 (index 1) as shown with its offset: pixel (3, 2) holds the sample of (2, 2).
    EXPECT_EQ(reopened->GetFrames(1)->channels[0]->Pixels(3, 2), 10 * 2 + 7 * 2 + 1);
    EXPECT_EQ(progress.shows, 1);
    EXPECT_FALSE(progress.visible);

    // The open source itself cannot be the target: the storage error's box.
    prompts.answerFile(path);
    command(v, "Save Shifted File...")->trigger();
    EXPECT_EQ(host.fileViewUpdates, 3);
    EXPECT_EQ(prompts.records().back().kind, PromptKind::Message);
    EXPECT_EQ(prompts.records().back().type, mtError);
    EXPECT_FALSE(prompts.records().back().text.isEmpty());
    EXPECT_EQ(data->FrameCount(), 3);
}

// Motion correction: the save dialog, the settings, then the success question
// (Yes opens the copy) or one failure box; a viewer closed mid-run.
TEST_F(FrameOpsTest, MotionCorrectionSuccessAndFailure)
{
    TViewer *v = openListed(squares(4));
    ASSERT_NE(v, nullptr);
    ScriptedProgress progress;
    ASSERT_TRUE(submenu(v, "Motion Correction")->menuAction()->isEnabled());

    prompts.cancel();
    command(v, "5x5 Median Filter...")->trigger();
    EXPECT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].caption, QStringLiteral("Perform motion correction"));
    EXPECT_EQ(prompts.records()[0].defaultText, dir.file("data_MC.qyf"));

    const QString target = dir.file("corrected.qyf");
    prompts.answerFile(target);
    AnswerDialog<TMotionCorrDlg>(&dialogs.mc, [](TMotionCorrDlg &d) { d.SpinEdit1->setValue(2); });
    prompts.answer(mrYes);
    command(v, "3x3 Median Filter...")->trigger();
    EXPECT_EQ(prompts.records().back().text,
              QStringLiteral("Motion correction was successful.\r\nDo you want to open the file?"));
    EXPECT_EQ(host.opened, QStringList{target});
    auto copy = TJovFile::CreateSimple(target, ui);
    ASSERT_TRUE(copy->OpenedOK());
    EXPECT_EQ(copy->FrameCount(), 4);

    // Onto the open source: one failure box, no question.
    const std::size_t before = prompts.records().size();
    prompts.answerFile(path);
    AnswerDialog<TMotionCorrDlg>(&dialogs.mc, nullptr);
    command(v, "3x3 Low-Pass Filter...")->trigger();
    ASSERT_EQ(prompts.records().size(), before + 2);
    EXPECT_TRUE(prompts.records().back().text.startsWith(QStringLiteral("Motion correction failed.\r\n")));
    EXPECT_EQ(prompts.records().back().type, mtError);
    EXPECT_EQ(host.opened.size(), 1);
    EXPECT_EQ(data->FrameCount(), 4);

    // Cancelled after the second of four frames: the file keeps those two, and
    // the question says so before it offers to open it.
    const QString partial = dir.file("partial.qyf");
    prompts.answerFile(partial);
    AnswerDialog<TMotionCorrDlg>(&dialogs.mc, nullptr);
    prompts.answer(mrYes);
    progress.step = [&](int count) {
        if (count == 2)
            progress.cancelled = true;
    };
    command(v, "3x3 Median Filter...")->trigger();
    progress.step = nullptr;
    EXPECT_EQ(prompts.records().back().text,
              QStringLiteral("Motion correction was cancelled.\r\nThe file holds 2 of 4 "
                             "frames.\r\nDo you want to open the file?"));
    EXPECT_EQ(prompts.records().back().type, mtInformation);
    EXPECT_EQ(host.opened, (QStringList{target, partial}));
    auto cut = TJovFile::CreateSimple(partial, ui);
    ASSERT_TRUE(cut->OpenedOK());
    EXPECT_EQ(cut->FrameCount(), 2);

    // The viewer closed while the copy is written: no box afterwards, no crash.
    QPointer<TViewer> watched(v);
    prompts.answerFile(dir.file("closed.qyf"));
    AnswerDialog<TMotionCorrDlg>(&dialogs.mc, nullptr);
    progress.step = [&](int count) {
        if (count == 1 && watched)
            watched->close();
    };
    const std::size_t records = prompts.records().size();
    command(v, "5x5 Low-Pass Filter...")->trigger();
    EXPECT_EQ(prompts.records().size(), records + 1); // the save dialog only
    processPostedEvents();
    EXPECT_FALSE(watched);
}

} // namespace orlix::test

namespace orlix::test {

// A viewer closed while one of its prompts is up (the prompt's loop runs the
// pending deletions) stands until the prompt is answered, then goes; the
// command asks nothing more and touches nothing of it.
TEST_F(FrameOpsTest, AViewerClosedDuringAPromptGoesAfterIt)
{
    enum Answer { Yes, Text, File };
    struct Case
    {
        const char *menu; // the command's menu, null for any
        const char *command;
        Answer answer;
        bool shifted;
    };
    const Case cases[] = {
        {nullptr, "Copy Frames...", Yes, false},
        {nullptr, "Manual Pixel X- Shifting...", Text, false},
        {nullptr, "Save Shifted File...", File, true},
        {"Motion Correction", "3x3 Median Filter...", File, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        const QString file = dir.file(QStringLiteral("closed%1.qyf").arg(++n));
        ASSERT_TRUE(writeViewerFile(file, squares(2)));
        ASSERT_TRUE(list.Open(file));
        TJovFile *doc = list.JovFiles(list.Count() - 1);
        QPointer<TViewer> v = firstViewer(doc);
        ASSERT_TRUE(v);
        if (c.shifted) {
            command(v, "Manual Frame Shifting")->trigger();
            doc->AddFrameOffset(1, 0, 1);
        }
        QAction *item = command(v, QString::fromLatin1(c.command));
        if (c.menu)
            for (QAction *a : submenu(v, QString::fromLatin1(c.menu))->actions())
                if (a->text() == QLatin1String(c.command))
                    item = a;
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled());
        switch (c.answer) {
        case Yes:
            prompts.answer(mrYes);
            break;
        case Text:
            prompts.answerText(QStringLiteral("1"));
            break;
        case File:
            prompts.answerFile(dir.file(QStringLiteral("copy%1.qyf").arg(n)));
            break;
        }
        prompts.whileShown([&v](const PromptRecord &) {
            if (v)
                v->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(v) << "the viewer stands while its prompt is up";
        });
        const std::size_t before = prompts.records().size();
        const int workspaces = host.newWorkspaceCalls;
        item->trigger();
        prompts.whileShown(nullptr);
        EXPECT_EQ(prompts.records().size(), before + 1);
        EXPECT_EQ(host.newWorkspaceCalls, workspaces);
        EXPECT_EQ(doc->XPixelShift(), 0.0);
        EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("copy%1.qyf").arg(n))));
        processPostedEvents();
        EXPECT_FALSE(v);
    }
}

} // namespace orlix::test

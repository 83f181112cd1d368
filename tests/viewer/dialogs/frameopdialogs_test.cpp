// The frame-operation and option dialogs as real widgets: their lists, the
// values their initialisation sets, their checks and messages.

#include "common/widgets/promptservice.h"
#include "datafile/ifilelistprompts.h"
#include "datafile/tfilelist.h"
#include "datafile/timagingframegroup.h"
#include "tests/viewer/viewertest.h"
#include "viewer/dialogs/taviooptdlg.h"
#include "viewer/dialogs/tbinopform.h"
#include "viewer/dialogs/tdetectroidlg.h"
#include "viewer/dialogs/tmotioncorrdlg.h"
#include "viewer/dialogs/tmtransferdlg.h"
#include "viewer/dialogs/topframedlg.h"
#include "viewer/dialogs/tstatdlg.h"
#include "viewer/dialogs/ttiffoptdlg.h"
#include "viewer/iviewerhost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

using namespace orlix::test;

namespace {

// Builds one (text, integer data) pair per item in list order, so a single comparison checks both
// the captions and the channel index each item carries; an empty box gives an empty list.
QList<QPair<QString, int>> entries(const QComboBox *box)
{
    QList<QPair<QString, int>> list;
    for (int i = 0; i < box->count(); ++i)
        list.append({box->itemText(i), box->itemData(i).toInt()});
    return list;
}

QString lastMessage(const ScriptedPrompts &prompts)
{
    // A null string when nothing has been recorded, so a check for an expected message fails
    // instead of reading the back of an empty record list.
    return prompts.records().empty() ? QString() : prompts.records().back().text;
}

// Both boxes do nothing, so the file list's information and error messages neither show nor wait
// during the binary-operation test.
class SilentFilePrompts : public IFileListPrompts
{
public:
    void ShowInformationBox(const QString &) override {}
    void ShowErrorBox(const QString &) override {}
};

// Gives the dialogs the test's own file list and no host window, and keeps the binary-operation
// flag in a public field the test can read.
class FakeHost : public IViewerHost
{
public:
    explicit FakeHost(TFileList &list) : m_list(list) {}
    TFileList *OpenDocuments() const override { return &m_list; }
    QWidget *HostWindow() const override { return nullptr; }
    bool BinaryOpOpen() const override { return open; }
    void SetBinaryOpOpen(bool value) override { open = value; }
    // Written only by SetBinaryOpOpen; the test expects it true after TBinOpForm::Open and false
    // once the form has closed.
    bool open = false;

private:
    // Held by reference, so the TFileList must outlive this host.
    TFileList &m_list;
};

} // namespace

// A document with channels 2 and 3: every channel list holds them, with their
// indexes, and selects channel 2.
TEST_F(ViewerTest, ChannelListsCarryTheChannelIndex)
{
    ViewerFile spec;
    // Only channels 2 and 3 are on, so a list position (0, 1) differs from the channel index (2,
    // 3) it must carry.
    spec.enabled = {false, false, true, true};
    spec.frames = 5;
    TJovFile *doc = open(spec);
    // Item data is the channel index, not the list position: "Blue" sits at position 0 but carries
    // 2.
    const QList<QPair<QString, int>> expected{{"Blue", 2}, {"White", 3}};

    TOpFrameDlg op;
    op.SpinEdit1->setValue(4);
    op.InitGUI(doc);
    EXPECT_EQ(entries(op.ComboBox2), expected);
    EXPECT_EQ(op.SelectedCh(), 2);
    // The spec's 5 frames set both the end-frame value and the frame maximum.
    EXPECT_EQ(op.SpinEdit2->value(), 5);
    EXPECT_EQ(op.SpinEdit4->maximum(), 5);
    EXPECT_EQ(op.SpinEdit1->value(), 4); // not reset

    TDetectROIDlg detect;
    // Set before SetGUI to show that SetGUI keeps it; the other values checked below are set by
    // SetGUI.
    detect.SpinEdit4->setValue(7);
    detect.SetGUI(doc);
    EXPECT_EQ(entries(detect.ComboBox1), expected);
    EXPECT_EQ(detect.SelectedCh(), 2);
    EXPECT_EQ(detect.SpinEdit6->value(), 5);
    EXPECT_EQ(detect.SpinEdit2->value(), 5);
    EXPECT_EQ(detect.SpinEdit4->value(), 7);
    EXPECT_EQ(detect.SpinEdit3->value(), 1024);
    EXPECT_TRUE(detect.CheckBox1->isChecked());
    EXPECT_TRUE(detect.Label7->isHidden()); // not a floating-point file

    TMotionCorrDlg motion;
    motion.InitJovFile(doc);
    EXPECT_EQ(entries(motion.ComboBox1), expected);
    EXPECT_EQ(motion.SelectedCh(), 2);
    EXPECT_EQ(motion.SpinEdit1->maximum(), 5);
    // Ticking CheckBox1 disables the frame spin box.
    QTest::mouseClick(motion.CheckBox1, Qt::LeftButton);
    EXPECT_FALSE(motion.SpinEdit1->isEnabled());

    TMTransferDlg transfer;
    transfer.SpinEdit3->setValue(5);
    // The label follows SpinEdit3 even before InitGUI has seen a document: value 5 gives
    // "Frame_5".
    EXPECT_EQ(transfer.Label6->text(), QStringLiteral("Frame_5"));
    transfer.InitGUI(doc);
    EXPECT_EQ(transfer.SelectedCh(), 2);
    // The radio buttons mirror the spec's enabled channels one for one.
    const std::array<bool, 4> enabled{false, false, true, true};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(transfer.RadioButtons[std::size_t(c)]->isEnabled(), enabled[std::size_t(c)]);
    EXPECT_EQ(transfer.SpinEdit2->value(), 5);
    EXPECT_EQ(transfer.Label6->text(), QStringLiteral("Frame_5"));

    // One scanning channel: no channel to choose. The video: no channel buttons.
    ViewerFile single;
    single.enabled = {false, true, false, false};
    // A single scanning channel (index 1) plus streaming video, so both the one-channel case and
    // the video case can be checked on one file.
    single.analogAndVideo = true;
    ASSERT_TRUE(writeViewerFile(dir.file("single.qyf"), single));
    // Created directly rather than through open(), so the viewers it makes are deleted by hand at
    // the end of the test.
    auto one = TJovFile::CreateFromFile(dir.file("single.qyf"), ui);
    ASSERT_TRUE(one->OpenedOK());
    transfer.InitGUI(one.get());
    // With one channel the selection is that channel, and every button is disabled because there
    // is nothing to choose.
    EXPECT_EQ(transfer.SelectedCh(), 1);
    for (QRadioButton *b : transfer.RadioButtons)
        EXPECT_FALSE(b->isEnabled());
    ASSERT_GT(one->StreamingVideoFrameCount(), 0);
    // The video form hides the channel buttons, switches the label prefix to "VideoFrame_" and
    // takes its frame range from the video frame count.
    transfer.InitGUIForVideo(one.get());
    EXPECT_TRUE(transfer.RadioButtons[0]->isHidden());
    EXPECT_EQ(transfer.Label6->text(), QStringLiteral("VideoFrame_5"));
    EXPECT_EQ(transfer.SpinEdit2->maximum(), one->StreamingVideoFrameCount());
    EXPECT_EQ(transfer.SpinEdit2->value(), one->StreamingVideoFrameCount());
    // A later InitGUI brings the channel buttons back, so the video form does not persist between
    // uses.
    transfer.InitGUI(one.get());
    EXPECT_FALSE(transfer.RadioButtons[0]->isHidden());
    for (TViewer *v : viewersOf(one.get()))
        delete v;
}

// The AVI dialog after the FRET window's use: the channel list is enabled
// again and lists the channels, while "All channels or" keeps its tick.
TEST_F(ViewerTest, AVIDialogAfterTheFRETMovieListsTheChannelsAgain)
{
    TJovFile *doc = open();
    TAVIOptDlg dlg;
    // The FRET form disables both the channel list and the all-channels box.
    dlg.InitFRET(*doc);
    EXPECT_FALSE(dlg.ComboBox1->isEnabled());
    EXPECT_FALSE(dlg.CheckBox1->isEnabled());
    dlg.InitGUI(*doc);
    EXPECT_TRUE(dlg.ComboBox1->isEnabled());
    EXPECT_TRUE(dlg.CheckBox1->isEnabled());
    EXPECT_TRUE(dlg.CheckBox1->isChecked());
    // The default file's two enabled channels, listed with their indexes.
    EXPECT_EQ(entries(dlg.ComboBox1), (QList<QPair<QString, int>>{{"Red", 0}, {"Green", 1}}));
    // Unticking it still enables the list, ticking disables it (a click on
    // the box itself: the laid-out row is wider than its caption).
    const QPoint box(5, dlg.CheckBox1->height() / 2);
    // First click unticks the box.
    QTest::mouseClick(dlg.CheckBox1, Qt::LeftButton, {}, box);
    EXPECT_FALSE(dlg.CheckBox1->isChecked());
    EXPECT_TRUE(dlg.ComboBox1->isEnabled());
    QTest::mouseClick(dlg.CheckBox1, Qt::LeftButton, {}, box);
    EXPECT_TRUE(dlg.CheckBox1->isChecked());
    EXPECT_FALSE(dlg.ComboBox1->isEnabled());
}

// The TIFF dialog's channel boxes: a channel without a name (as files keep
// their disabled channels) shows the channel's number rather than no caption.
TEST_F(ViewerTest, TIFFDialogNamesEveryChannelBox)
{
    ViewerFile spec;
    // Empty names for channels 2 and 3.
    spec.adjust = [](TQYFProperties &p) { p.fScanningChsName[2] = p.fScanningChsName[3] = {}; };
    TJovFile *doc = open(spec);
    TTIFFOptDlg dlg;
    dlg.InitGUI(*doc);
    // A channel without a name is captioned "Imaging Ch N", with N one more than its index.
    const QStringList captions{"Red", "Green", "Imaging Ch 3", "Imaging Ch 4"};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(dlg.ChannelBoxes[std::size_t(c)]->text(), captions[c]);
        // Only the default file's two enabled channels are enabled and ticked.
        EXPECT_EQ(dlg.ChannelBoxes[std::size_t(c)]->isEnabled(), c < 2);
        EXPECT_EQ(dlg.ChannelBoxes[std::size_t(c)]->isChecked(), c < 2);
    }
}

TEST_F(ViewerTest, StatDialogChecksAndNormalisesTheArea)
{
    TJovFile *doc = open(); // 8 x 4; channel 0 sample 10 x + 7 y in frame 0
    ScriptedPrompts prompts;
    TStatDlg dlg;
    // Channel 0, frame 0. The area spans x 1 to 5 and y 0 to 3, 20 samples of 10x + 7y: mean 10·3
    // + 7·1.5 = 40.5, maximum 50 + 21 = 71 at (5, 3), minimum 10 at (1, 0).
    dlg.Initialize(doc, 0, 0, {5, 3, 1, 0});
    EXPECT_TRUE(prompts.records().empty());
    EXPECT_EQ(dlg.Label6->text(), QStringLiteral("Red"));
    EXPECT_EQ(dlg.Label11->text(), QStringLiteral("40")); // 40.5, half to even
    EXPECT_EQ(dlg.Label12->text(), QStringLiteral("71"));
    EXPECT_EQ(dlg.Label13->text(), QStringLiteral("X = 5, Y = 3"));
    EXPECT_EQ(dlg.Label15->text(), QStringLiteral("10"));
    EXPECT_EQ(dlg.Label17->text(), QStringLiteral("X = 1, Y = 0"));

    // Each row names the edit to retype, the text typed into it and the message that SpeedButton1
    // must then give.
    struct
    {
        int edit;
        const char *typed;
        const char *message;
    } rows[] = {
        {2, "8", "Area Parameters Out Of Bounds."},  // right edge of an 8-pixel-wide frame
        {3, "1000", "Area Parameters Out Of Bounds."}, // four digits are taken
        {0, "", "Invalid Area Parameters."},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.typed);
        // Re-initialised for each row so an earlier row's typing does not carry over; after the
        // refusal the typed text stays and the maximum is unchanged.
        dlg.Initialize(doc, 0, 0, {5, 3, 1, 0});
        QLineEdit *edit = dlg.MaskEdits[std::size_t(r.edit)];
        edit->clear();
        QTest::keyClicks(edit, QString::fromLatin1(r.typed));
        QTest::mouseClick(dlg.SpeedButton1, Qt::LeftButton);
        EXPECT_EQ(lastMessage(prompts), QString::fromLatin1(r.message));
        EXPECT_EQ(edit->text(), QString::fromLatin1(r.typed));
        EXPECT_EQ(dlg.Label12->text(), QStringLiteral("71"));
    }
    // The last row left this edit empty; a letter is refused by the edit itself, so it stays
    // empty.
    QTest::keyClicks(dlg.MaskEdits[0], QStringLiteral("x"));
    EXPECT_EQ(dlg.MaskEdits[0]->text(), QString());
}

TEST_F(ViewerTest, BinaryOperationWindow)
{
    SilentFilePrompts filePrompts;
    // Windows are not shown, and the list reports through the silent prompts.
    ui.SetShowWindows(false);
    TFileList list(ui, filePrompts);
    ViewerFile spec;
    // Channels 1 and 3 are on, so the channel list carries indexes 1 and 3.
    spec.enabled = {false, true, false, true};
    ASSERT_TRUE(writeViewerFile(path, spec));
    ASSERT_TRUE(list.Open(path));
    TJovFile *data = list.JovFiles(0);
    // An 8 x 4 workspace matches the data frame and receives the result; the 4 x 8 workspace
    // opened next serves for the incompatible case.
    TJovFile *result = list.CreateWorkspace(8, 4);
    list.CreateWorkspace(4, 8);
    FakeHost host(list);
    ScriptedPrompts prompts;

    QPointer<TBinOpForm> form = TBinOpForm::Open(host);
    ASSERT_TRUE(form);
    EXPECT_TRUE(host.open);
    // A second Open while the form is up returns nullptr.
    EXPECT_EQ(TBinOpForm::Open(host), nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Binary Frame Operation"));
    EXPECT_EQ(form->ComboBox1->itemText(0), QStringLiteral("data.qyf"));
    // Three documents are listed here (the data file and both workspaces); ComboBox3 holds two.
    EXPECT_EQ(form->ComboBox2->count(), 3);
    EXPECT_EQ(form->ComboBox3->count(), 2);
    EXPECT_EQ(entries(form->ComboBox4), (QList<QPair<QString, int>>{{"Green", 1}, {"White", 3}}));
    // The data file's two frames set this maximum.
    EXPECT_EQ(form->SpinEdit1->maximum(), 2);
    // "?" until a result frame has been created.
    EXPECT_EQ(form->Label9->text(), QStringLiteral("?"));

    QTest::mouseClick(form->BitBtn2, Qt::LeftButton); // before "Create Result Frame"
    EXPECT_EQ(lastMessage(prompts), QStringLiteral("Invalid binary operation parameter(s)."));

    // Frame 2: the 4 x 8 workspace.
    form->ComboBox2->setCurrentIndex(2);
    // The 4 x 8 workspace does not match the 8 x 4 result, so the frame is refused.
    QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(lastMessage(prompts), QStringLiteral("Frame 1 and Frame 2 are incompatible."));

    // Index 0 is the data file, which matches the result workspace; creating the frame gives the
    // result one frame and sets Label9 to "1".
    form->ComboBox2->setCurrentIndex(0);
    QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(form->Label9->text(), QStringLiteral("1"));
    EXPECT_EQ(result->FrameCount(), 1);

    // Result = 1 x channel 1 of frame 1 + (-0.3) x channel 3 of frame 2.
    form->TrackBar2->setValue(-3);
    // The track bar counts tenths: -3 shows as -0.3.
    EXPECT_EQ(form->Edit2->text(), QStringLiteral("-0.3"));
    // Position 1 of the channel list is channel 3, and SpinEdit2 picks frame 2, as in the formula
    // above.
    form->ComboBox5->setCurrentIndex(1);
    form->SpinEdit2->setValue(2);
    // The count before the run, to show that a successful operation adds no prompt.
    const std::size_t records = prompts.records().size();
    QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
    EXPECT_EQ(prompts.records().size(), records);
    // Pixel (1, 2): 10 + 14 + 13 - 0.3 x (10 + 14 + 39 + 50) = 3.1.
    EXPECT_EQ(result->GetFrames(0)->channels[0]->data[2 * 8 + 1], 3);
    // The source keeps its two frames; only the workspace is written.
    EXPECT_EQ(data->FrameCount(), 2);

    // A gain that is no number: the conversion error, nothing changed.
    form->Edit1->setText(QStringLiteral("abc"));
    QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
    EXPECT_EQ(lastMessage(prompts), QStringLiteral("'abc' is not a valid floating point value."));
    // A valid gain again, so the failures below come from the closed file alone.
    form->Edit1->setText(QStringLiteral("2"));

    // The data file closed: its entries read as absent.
    list.CloseFile(data);
    // Posted events let the form learn of the close before the next click.
    processPostedEvents();
    QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(lastMessage(prompts), QStringLiteral("Frame 1 and Frame 2 are incompatible."));
    QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
    EXPECT_EQ(lastMessage(prompts), QStringLiteral("Invalid binary operation parameter(s)."));
    // Neither failure added a frame to the result.
    EXPECT_EQ(result->FrameCount(), 1);

    // BitBtn1 closes the form; once the posted events have run, the QPointer is null and the
    // host's flag is cleared.
    QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    processPostedEvents();
    EXPECT_FALSE(form);
    EXPECT_FALSE(host.open);
}

/*
 * Tests the oscilloscope window end to end: each fixture test writes a generated recording with
 * writeScopeFile and opens it through the window factory. The tests then check panel layout,
 * cursors, zoom, frames, episodes, settings persistence, the dialogs and closing. The fixture
 * points the config home at a scratch folder so the settings the windows read and write stay
 * inside it. TearDown closes every opened document's windows and then flushes deferred deletes. A
 * few tests call the XOR dot helper and the copy dialog directly, without a window.
 */
#include "common/orlixu.h"
#include "common/widgets/promptservice.h"
#include "controls/cursortrackbars.h"
#include "controls/tphysedit.h"
#include "controls/tvertbtn.h"
#include "platform/settings/tregistryinifile.h"
#include "scopefixture.h"
#include "testsupport.h"
#include "viewer/scopedialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace orlix::test {
namespace {

// Opens a generated file through the program's factory, which makes real
// oscilloscopes; the settings file lies in a scratch folder.
class ScopeTest : public testing::Test
{
protected:
    // Settings land in the scratch folder's config directory, where SettingsRoundTripWithClamps
    // reads config/Orlix.ini; the user name is the section they go under.
    void SetUp() override
    {
        qputenv("XDG_CONFIG_HOME", dir.file("config").toUtf8());
        Orlixu::SetUserName(QStringLiteral("tester"));
        factory.SetShowWindows(false);
    }
    void TearDown() override
    {
        // As the file list closes a document: its windows first.
        for (auto &doc : receiver.documents)
            doc->CloseAll();
        receiver.documents.clear();
        // Flushes deleteLater requests so the closed windows are gone before the factory and the
        // scratch folder are destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Each call writes a fresh numbered file, so windows in one test never share a file; the scope
    // kept is the last top-level TScope of this document that is not closing.
    TScope *open(const ScopeFile &spec = {})
    {
        const QString path = dir.file(QStringLiteral("scope%1.qyf").arg(++files));
        EXPECT_TRUE(writeScopeFile(path, spec));
        auto doc = TJovFile::CreateFromFile(path, factory);
        EXPECT_TRUE(doc && doc->OpenedOK());
        TScope *scope = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *s = qobject_cast<TScope *>(w);
                s && !s->Closing() && s->Document() == doc.get())
                scope = s;
        EXPECT_NE(scope, nullptr);
        // The receiver keeps the document so TearDown closes its windows.
        receiver.documents.push_back(TJovFilePtr(doc.release()));
        if (scope) {
            // A fixed size keeps the pixel-based checks stable; FormResize is called directly so
            // the layout follows the new size before any check.
            scope->resize(842, 563);
            scope->FormResize();
        }
        return scope;
    }
    ScratchDir dir;
    TOrlixWindowFactory factory;
    CloseReceiver receiver;
    int files = 0;
};

TEST_F(ScopeTest, PanelsInChannelOrderWithTheirButtons)
{
    TScope *scope = open();
    ASSERT_TRUE(scope);
    ASSERT_EQ(scope->PanelCount(), 3);
    // The panels must appear in this channel order.
    const int channels[] = {1, 4, 6};
    for (int k = 0; k < 3; ++k) {
        const TDataPanel *p = scope->Panel(k);
        EXPECT_EQ(p->panelIndex, k);
        EXPECT_EQ(p->channelIndex, channels[k]);
        EXPECT_EQ(p->vertButton->FirstLine(), QStringLiteral("AI %1").arg(channels[k]));
        EXPECT_EQ(p->vertButton->SecondLine(), QString("V"));
        // The extent counts both ends: from 32767 down to -32767 is 65535 values, the same form as
        // 1209 - 900 + 1 below.
        EXPECT_EQ(p->yTop, 32767);
        EXPECT_EQ(p->YExtent, 65535);
        // The panels stack without gaps over the scope area.
        EXPECT_EQ(p->drawingRect.top(), k == 0 ? scope->ScopeRect().top()
                                               : scope->Panel(k - 1)->drawingRect.bottom() + 1);
    }
    EXPECT_EQ(scope->Panel(2)->drawingRect.bottom(), scope->ScopeRect().bottom());
    EXPECT_TRUE(scope->windowTitle().endsWith(" - Oscilloscope 1"));
    // The sweep: 1 s at 1 kHz, channel 4's samples.
    EXPECT_EQ(scope->SweepSize(), 1000);
    EXPECT_EQ(scope->SweepLength(), 1000);
    EXPECT_EQ(scope->Panel(1)->sweepData[42], 4042);
    EXPECT_EQ(scope->FrameLabel()->text(), QString("Frame 1/6"));
    EXPECT_EQ(scope->OffscreenBitmap().size(), scope->ScopeRect().size());
    // Commands of this window work; those of the later exports stay disabled.
    EXPECT_TRUE(scope->Command("Panel Settings...")->isEnabled());
    EXPECT_TRUE(scope->Command("Y-Axis Autoscale")->isEnabled());
    EXPECT_FALSE(scope->Command("Next Screen")->isEnabled());
    EXPECT_FALSE(scope->Command("To Matlab...")->isEnabled());
}

TEST_F(ScopeTest, CursorsXorAndTheirLabels)
{
    TScope *scope = open();
    ASSERT_TRUE(scope);
    const QImage before = scope->OffscreenBitmap().copy();
    // Drawing a cursor twice gives the picture back, byte for byte.
    scope->DrawVertCursor();
    EXPECT_NE(scope->OffscreenBitmap(), before);
    scope->DrawVertCursor();
    EXPECT_EQ(scope->OffscreenBitmap(), before);

    const int W = scope->OffscreenBitmap().width();
    // The last pixel column maps to sample 999 of the 1000-sample sweep, which reads 999.00 ms at
    // 1 kHz.
    scope->XTrackBar()->setPosition(W - 1);
    EXPECT_EQ(scope->PhysXCursorPosition(), W - 1);
    EXPECT_EQ(scope->XCursorPos(), 999);
    EXPECT_EQ(scope->XLabel()->text(), QString("X = 999.00 ms"));
    EXPECT_EQ(scope->RXLabel()->text(), QString("rX = 999.00 ms"));
    // Resetting makes the present cursor the reference, so rX drops to zero, and moving back to 0
    // then reads -999 ms.
    scope->ResetRelativeValues1Click();
    EXPECT_EQ(scope->RXLabel()->text(), QString("rX = 0.00 ms"));
    // Moving back restores the original picture.
    scope->XTrackBar()->setPosition(0);
    EXPECT_EQ(scope->OffscreenBitmap(), before);
    EXPECT_EQ(scope->RXLabel()->text(), QString("rX = -999.00 ms"));

    // The horizontal cursor of the active panel reads its value.
    TVertTrackBar *y = scope->YTrackBar();
    // The trackbar's maximum maps to the panel's top value 32767; at 10 / 32768 volts per count
    // that is 9.9997 V, shown as 10.00 V.
    y->setPosition(y->Max());
    EXPECT_EQ(scope->Panel(0)->yCursorPos, 32767);
    EXPECT_EQ(scope->YLabel()->text(), QString("Y = 10.00 V"));
    y->setPosition(0);
    EXPECT_EQ(scope->OffscreenBitmap(), before);
}

// The cursors' pixels are those the painter's XOR raster operation gives.
TEST(ScopeCursor, DotsMatchThePaintersXor)
{
    QImage image(40, 30, QImage::Format_RGB32);
    // A gradient makes neighbouring pixels differ, so a wrong colour or position shows up in the
    // comparison.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            image.setPixel(x, y, qRgb(x * 6, y * 8, (x * y) % 256));
    QImage painted = image.copy();
    {
        QPainter p(&painted);
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.setPen(QColor(0x80, 0x00, 0x80)); // TColor 0x800080
        for (int y = 0; y < 30; y += 2)
            p.drawPoint(7, y);
        for (int x = 0; x < 40; x += 2)
            p.drawPoint(x, 11);
    }
    QImage dotted = image.copy();
    // For the images to match, XorDots must dot every other position along its count: 30 positions
    // down column 7 give rows 0, 2 .. 28, as the painter drew.
    XorDots(dotted, 0x800080, QPoint(7, 0), QPoint(0, 1), 30);
    XorDots(dotted, 0x800080, QPoint(0, 11), QPoint(1, 0), 40);
    EXPECT_EQ(dotted, painted);
    // Points outside the image are left out.
    XorDots(dotted, 0x800080, QPoint(-4, 100), QPoint(1, 0), 40);
    EXPECT_EQ(dotted, painted);
}

TEST_F(ScopeTest, ActivePanelCarriesTheYControls)
{
    TScope *scope = open();
    ASSERT_TRUE(scope);
    scope->Panel(2)->vertButton->click();
    EXPECT_EQ(scope->ActivePanelIndex(), 2);
    EXPECT_TRUE(scope->Panel(2)->vertButton->isChecked());
    const QRect rows = scope->Panel(2)->drawingRect;
    // The Y trackbar sits in the right panel, so its top in scope coordinates adds that panel's y
    // and lines up with the active panel's rows.
    EXPECT_EQ(scope->YTrackBar()->geometry().top() + scope->RightPanel()->y(), rows.top());
    EXPECT_EQ(scope->YTrackBar()->height(), rows.height());
    // One step up halves the active panel's extent, 65535 / 2 rounded up to 32768, shown as x2;
    // the other panels keep theirs.
    scope->YSpinUpClick();
    EXPECT_EQ(scope->Panel(2)->YExtent, 32768);
    EXPECT_EQ(scope->Panel(0)->YExtent, 65535);
    EXPECT_EQ(scope->YMagLabel()->text(), QString("x2"));
    scope->Panel(0)->vertButton->click();
    EXPECT_FALSE(scope->Panel(2)->vertButton->isChecked());
    // The magnification label follows the newly active panel, which is still at full range.
    EXPECT_EQ(scope->YMagLabel()->text(), QString("x1"));
    // Indexes outside the panels change nothing.
    for (int bad : {-1, 3, 100}) {
        // The index stays at 0, set by the click on panel 0 above.
        scope->SetActivePanelIndex(bad);
        EXPECT_EQ(scope->ActivePanelIndex(), 0);
    }
    // Autoscale fits the active panel to its trace (1000 .. 1099).
    scope->YAxisAutoscale1Click();
    // The fitted range 900 .. 1209 holds the trace with room on both sides; counting both ends,
    // that is 310 values.
    EXPECT_EQ(scope->Panel(0)->yTop, 1209);
    EXPECT_EQ(scope->Panel(0)->YExtent, 1209 - 900 + 1);
}

TEST_F(ScopeTest, TimeBaseBoxAndZoom)
{
    TScope *scope = open();
    ASSERT_TRUE(scope);
    // A 1 s sweep at 250 ms per division means four divisions.
    EXPECT_EQ(scope->TimeBaseBox()->currentText(), QString("1 s"));
    EXPECT_EQ(scope->TimePerDivLabel()->text(), QString("250.00 ms per div"));
    scope->TimeBaseBox()->setCurrentIndex(0);
    scope->TimeBaseComboClick();
    // The first time-base entry gives 200 samples at 1 kHz, a 0.2 s sweep.
    EXPECT_EQ(scope->SweepSize(), 200);
    // Frames: 2 frames of 0.5 s fit the 3000 samples; 10 frames do not.
    scope->TimeBaseBox()->setCurrentIndex(scopemath::FramesItem);
    scope->FramesEdit()->setText("2");
    scope->TimeBaseComboClick();
    // Two frames of 500 samples make a 1000-sample sweep, and the edit is rewritten with three
    // decimals.
    EXPECT_EQ(scope->SweepSize(), 1000);
    EXPECT_EQ(scope->FramesEdit()->text(), QString("2.000"));
    scope->FramesEdit()->setText("10");
    scope->TeSEdit1KeyUp();
    // Ten frames would need 5000 samples, more than the 3000 recorded, so the sweep and the text
    // stay at two frames.
    EXPECT_EQ(scope->SweepSize(), 1000);
    EXPECT_EQ(scope->FramesEdit()->text(), QString("2.000"));
    // A text that is no number: an error box, and the old time base.
    ScriptedPrompts prompts;
    scope->FramesEdit()->setText("abc");
    scope->TeSEdit1KeyUp();
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(scope->FramesEdit()->text(), QString("2.000"));
    // X zoom: ends of the table change nothing.
    scope->XSpinDownClick();
    EXPECT_EQ(scope->XZoomIndex(), 0);
    for (int i = 0; i < 12; ++i)
        scope->XSpinUpClick();
    EXPECT_EQ(scope->XZoomIndex(), 9);
    EXPECT_EQ(scope->SamplesInView(), 2); // 1000 div 1000, at least two
    EXPECT_EQ(scope->XMagLabel()->text(), QString("x1000"));
}

TEST_F(ScopeTest, FramesAndOffsets)
{
    TScope *scope = open();
    ASSERT_TRUE(scope);
    scope->SetFrameIndex(3);
    // Frame 3 starts at sample 1500, so a frame spans 500 samples, and the 3000 samples make six
    // frames.
    EXPECT_EQ(scope->XOffset(), 1500);
    EXPECT_EQ(scope->FrameIndex(), 3);
    EXPECT_EQ(scope->XScrollBar()->value(), 1500);
    EXPECT_EQ(scope->FrameLabel()->text(), QString("Frame 4/6"));
    // The sweep holds only the samples that exist.
    EXPECT_EQ(scope->SweepLength(), 1000);
    // From 2500 only 500 samples remain, so the sweep and each panel's data shrink to 500.
    scope->SetXOffset(2500);
    EXPECT_EQ(scope->SweepLength(), 500);
    EXPECT_EQ(scope->Panel(0)->sweepData.size(), 500u);
    // Frame 10 would start at 5000, past the end of the data.
    scope->SetFrameIndex(10); // past the data: the view stays
    EXPECT_EQ(scope->XOffset(), 2500);
    // Frame 1, zero-based, starts at sample 500; with -1 as the episode, only the frame takes
    // effect here.
    scope->SetEpisodeAndFrameIndice(-1, 1);
    EXPECT_EQ(scope->XOffset(), 500);
}

TEST_F(ScopeTest, EpisodesFromTheBoxAndFromTheDocument)
{
    ScopeFile spec;
    spec.episodes = 2;
    TScope *scope = open(spec);
    ASSERT_TRUE(scope);
    TJovFile *doc = scope->Document();
    ASSERT_TRUE(doc->IsEpisodic());
    QComboBox *box = scope->EpisodeBox();
    EXPECT_TRUE(box->isEnabled());
    EXPECT_TRUE(box->isVisibleTo(scope));
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(1), QString("Episode 2"));
    EXPECT_EQ(scope->Panel(0)->sweepData[5], 1005);

    // The document sets the box silently: nothing else moves.
    scope->SelectEpisode(1);
    EXPECT_EQ(box->currentIndex(), 1);
    EXPECT_EQ(doc->CurrentEpisodeIndex(), 0);
    EXPECT_EQ(scope->Panel(0)->sweepData[5], 1005);

    // The user's choice switches the document and starts the episode at 0.
    scope->SetFrameIndex(2);
    // The change handler is called directly after the box is set, as a user's pick would call it.
    box->setCurrentIndex(1);
    scope->ComboBox1Change();
    EXPECT_EQ(doc->CurrentEpisodeIndex(), 1);
    EXPECT_EQ(scope->XOffset(), 0);
    // At the same index, episode 2's sample reads 5000 more than episode 1's.
    EXPECT_EQ(scope->Panel(0)->sweepData[5], 6005);
    EXPECT_EQ(scope->FrameLabel()->text(), QString("Frame 1/6"));

    // A synchronised viewer: the document has switched, the window follows.
    doc->SetEpisode(0);
    // The document switches first and the window is told afterwards, as a synchronising viewer
    // does; frame 1 starts at 500.
    scope->SetEpisodeAndFrameIndice(0, 1);
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(scope->XOffset(), 500);
    EXPECT_EQ(scope->Panel(0)->sweepData[5], 1005);
}

// At its smallest the window has no rows for its panels: every command
// still runs, and the picture comes back when it grows.
TEST_F(ScopeTest, SqueezedWindowKeepsWorking)
{
    TScope *scope = open();
    ASSERT_TRUE(scope);
    scope->resize(300, 200);
    scope->FormResize();
    // 300 x 200 is the window's minimum; at that size the panels have no rows, and the commands
    // below must still run.
    EXPECT_EQ(scope->minimumSize(), QSize(300, 200));
    scope->YAxisAutoscale1Click();
    scope->YSpinUpClick();
    scope->XSpinUpClick();
    scope->SetActivePanelIndex(2);
    scope->XTrackBar()->setPosition(40);
    scope->YTrackBar()->setPosition(3);
    scope->ResetRelativeValues1Click();
    scope->resize(842, 563);
    scope->FormResize();
    EXPECT_EQ(scope->OffscreenBitmap().size(), scope->ScopeRect().size());
    EXPECT_GT(scope->ScopeRect().height(), 300);
}

TEST_F(ScopeTest, UnusableTimingReadsNoFrames)
{
    ScopeFile spec;
    // With a zero frame duration no frames can be derived, so frame moves leave the offset at 0.
    spec.frameDuration = 0;
    TScope *scope = open(spec);
    ASSERT_TRUE(scope);
    EXPECT_EQ(scope->FrameCount(), 0);
    EXPECT_EQ(scope->FrameIndex(), 0);
    scope->SetFrameIndex(2);
    EXPECT_EQ(scope->XOffset(), 0);
}

TEST_F(ScopeTest, SettingsRoundTripWithClamps)
{
    TScope *scope = open();
    ASSERT_TRUE(scope);
    // An empty store gives the built-in values.
    EXPECT_EQ(scope->Display(), TScopeDisplay{});
    TScopeDisplay d;
    d.bShowGrid = false;
    d.xdivisionCount = 10;
    d.gridColor = 0x123456;
    d.gridStyle = 0;
    d.bShowYAxis = false;
    scope->SetDisplay(d);
    QPointer<TScope> guard(scope);
    scope->Close(); // hides, reports, and goes; the settings are written on the way
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The QPointer becomes null only once the deferred delete has run.
    EXPECT_TRUE(guard.isNull());
    TRegistryIniFile ini = TRegistryIniFile::atPath(dir.file("config/Orlix.ini"));
    EXPECT_EQ(ini.ReadString("tester", "xDivision Count", ""), QString("10"));
    EXPECT_EQ(ini.ReadString("tester", "Show Grid", ""), QString("0"));
    // After one close, the user's section holds 13 keys.
    EXPECT_EQ(ini.ReadSection("tester").size(), 13);
    TScopeDisplay read;
    read.Read(ini, "tester");
    EXPECT_EQ(read, d);

    // Hand-edited values are kept in range.
    ini.WriteInteger("tester", "xDivision Count", 0);
    ini.WriteInteger("tester", "yDivision Count", 5000);
    ini.WriteInteger("tester", "gridStyle", 7);
    ini.WriteInteger("tester", "Cursor Color", int(0xFF123456));
    // UpdateFile writes the edits out so the second window reads them when it opens.
    ini.UpdateFile();
    TScope *second = open();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Display().xdivisionCount, 1);
    EXPECT_EQ(second->Display().yDivisionCount, 100);
    EXPECT_EQ(second->Display().gridStyle, 2);
    EXPECT_EQ(second->Display().cursorColor, 0x123456u);
}

TEST_F(ScopeTest, PanelSettingsRefuseAnEmptyRange)
{
    TScope *scope = open();
    ASSERT_TRUE(scope);
    TpanelSettings dialog(scope);
    dialog.SetScope(scope);
    // The dialog starts from the panel's range, 32767 down to -32767.
    EXPECT_EQ(dialog.PhysUnitEdit1->int32Value(), 32767);
    EXPECT_EQ(dialog.PhysUnitEdit2->int32Value(), -32767);
    EXPECT_EQ(dialog.PhysUnitEdit1->UnitList()->currentText(), QString("V"));
    ScriptedPrompts prompts;
    dialog.PhysUnitEdit1->Setint32Value(1000);
    dialog.PhysUnitEdit2->Setint32Value(1000);
    // An equal From and To is refused with one prompt, and the panel keeps its range.
    EXPECT_FALSE(dialog.BitBtn1Click());
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].text,
              QString("\"From\" value must be larger than \"To\" value."));
    EXPECT_EQ(scope->Panel(0)->YExtent, 65535);
    // With the To value lowered to 950 and the division box set to 10, the apply succeeds; the
    // panel's top becomes 1000 and the division count is stored in the display.
    dialog.PhysUnitEdit2->Setint32Value(950);
    dialog.ComboBox1->setCurrentText("10");
    EXPECT_TRUE(dialog.BitBtn1Click());
    EXPECT_EQ(scope->Panel(0)->YExtent, 100);
    EXPECT_EQ(scope->Panel(0)->yTop, 1000);
    EXPECT_EQ(scope->Display().yDivisionCount, 10);
    scope->ApplyPanelSettings();
    // 65535 / 100 = 655.35, shown as x655 once applied.
    EXPECT_EQ(scope->YMagLabel()->text(), QString("x655"));
}

TEST_F(ScopeTest, ScopeSettingsDialogSelectsAndApplies)
{
    TScope *scope = open();
    ASSERT_TRUE(scope);
    TScopeDisplay d;
    d.xdivisionCount = 7; // stored by hand
    scope->SetDisplay(d);
    TscopeSettings dialog(scope);
    dialog.SetScope(scope);
    // A stored count of 7 shows as 5 in the box, and applying stores that 5.
    EXPECT_EQ(dialog.ComboBox1->currentText(), QString("5"));
    EXPECT_EQ(dialog.ComboBox2->currentIndex(), 2);
    // Unchecking this box leaves the panels' buttons hidden after apply.
    dialog.CheckBox5->setChecked(false);
    dialog.BitBtn1Click();
    scope->ApplyScopeSettings(true);
    EXPECT_EQ(scope->Display().xdivisionCount, 5);
    EXPECT_FALSE(scope->Panel(0)->vertButton->isVisibleTo(scope));
}

TEST(CopyAnalogDlg, ClampsSwapsAndCoversTheWholeRecording)
{
    TCopyAnalogDlg dialog(nullptr);
    // 60 s at 30 kHz: the whole sweep ends on the last sample exactly.
    const std::int32_t N = 1800000;
    // InitRange takes the rate and the sample count; the edits hold sample positions.
    dialog.InitRange(30000, N);
    EXPECT_EQ(dialog.TimeEdit1->lTime(), 0);
    EXPECT_EQ(dialog.TimeEdit2->lTime(), N - 1);
    dialog.BitBtn1Click();
    EXPECT_DOUBLE_EQ(dialog.startTime, 0);
    EXPECT_DOUBLE_EQ(dialog.endTime, (N - 1) / 30000.0);
    // Start after the end: swapped; beyond the data: the last sample; before it: 0.
    dialog.TimeEdit1->SetlTime(N + 50);
    dialog.TimeEdit2->SetlTime(-3);
    dialog.BitBtn1Click();
    EXPECT_DOUBLE_EQ(dialog.startTime, 0);
    EXPECT_DOUBLE_EQ(dialog.endTime, (N - 1) / 30000.0);
    // 600 and 300 are swapped: 300 / 30000 = 0.01 s and 600 / 30000 = 0.02 s.
    dialog.TimeEdit1->SetlTime(600);
    dialog.TimeEdit2->SetlTime(300);
    dialog.BitBtn1Click();
    EXPECT_DOUBLE_EQ(dialog.startTime, 0.01);
    EXPECT_DOUBLE_EQ(dialog.endTime, 0.02);
    // The button puts the end edit back on the last sample.
    dialog.Button1Click();
    EXPECT_EQ(dialog.TimeEdit2->lTime(), N - 1);
}

// A close that arrives while the window's own dialog runs hides and reports
// the window; it is destroyed once the dialog has returned.
TEST_F(ScopeTest, ClosedWhileItsDialogRunsGoesAfterTheDialog)
{
    TScope *scope = open();
    ASSERT_TRUE(scope);
    QPointer<TScope> guard(scope);
    bool aliveAfterClose = false, dialogSeen = false;
    // The timer fires inside the dialog's modal loop: the close hides and reports the window, but
    // the window must survive until the dialog returns.
    QTimer::singleShot(0, [&] {
        scope->Close();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        aliveAfterClose = !guard.isNull();
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            dialogSeen = true;
            d->reject();
        }
    });
    scope->ScopeSettings1Click();
    EXPECT_TRUE(dialogSeen);
    EXPECT_TRUE(aliveAfterClose);
    EXPECT_EQ(receiver.received, 1);
    // Only after the dialog has returned does the deferred delete destroy the window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST_F(ScopeTest, ClosingReportsOnceAndLeavesTheDocument)
{
    TScope *scope = open();
    ASSERT_TRUE(scope);
    TJovFile *doc = scope->Document();
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->ScopeCount(), 1);
    QPointer<TScope> guard(scope);
    scope->Close();
    // The close detaches the window from its document at once.
    EXPECT_EQ(scope->Document(), nullptr);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(receiver.received, 1);
    EXPECT_TRUE(guard.isNull());

    // While the program ends nothing is posted.
    TScope *other = open();
    ASSERT_TRUE(other);
    // While the program ends, a close posts no report, so the count stays at 1.
    factory.SetAppTerminates(true);
    other->Close();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(receiver.received, 1);
    factory.SetAppTerminates(false);
}

} // namespace
} // namespace orlix::test

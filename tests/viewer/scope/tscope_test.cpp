/*
 * Tests of the oscilloscope window, each built by the ScopeTest fixture's open(), which writes a
 * scope file into the scratch directory and returns the window its document opened; the default
 * file gives channels 1, 4 and 6 with 3000 samples at 1 kHz in frames of 0.5 s. ScriptedPrompts
 * records every message and input box and supplies scripted answers. Modal dialogs are answered
 * from zero-delay QTimer callbacks armed before the blocking call, so they run inside the dialog's
 * own event loop. Close and delete tests flush posted events, then check a QPointer, since the
 * window reports to the fixture's receiver and is deleted later.
 */
#include "common/orlixu.h"
#include "common/widgets/promptservice.h"
#include "controls/cursortrackbars.h"
#include "controls/tphysedit.h"
#include "controls/tvertbtn.h"
#include "datafile/tanalogframegroup.h"
#include "platform/settings/tregistryinifile.h"
#include "scopetest.h"
#include "testsupport.h"
#include "viewer/scope/scopedialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace orlix::test {
namespace {

// Panels follow the file's channel order, so panel k shows channels[k] and its button's first line
// names that channel.
TEST_F(ScopeTest, PanelsInChannelOrderWithTheirButtons)
{
    TScope *scope = open();
    ASSERT_TRUE(scope);
    ASSERT_EQ(scope->PanelCount(), 3);
    const int channels[] = {1, 4, 6};
    for (int k = 0; k < 3; ++k) {
        const TDataPanel *p = scope->Panel(k);
        EXPECT_EQ(p->panelIndex, k);
        EXPECT_EQ(p->channelIndex, channels[k]);
        EXPECT_EQ(p->vertButton->FirstLine(), QStringLiteral("AI %1").arg(channels[k]));
        EXPECT_EQ(p->vertButton->SecondLine(), QString("V"));
        // The full raw range: yTop 32767 and YExtent 65535 put the bottom row at 32767 - 65535 + 1
        // = -32767, the value the horizontal cursor reads at the start in a later test.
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
    // Panel 1 holds channel 4, whose sample 42 the written file sets to 4042.
    EXPECT_EQ(scope->Panel(1)->sweepData[42], 4042);
    // 3000 samples in frames of 0.5 s at 1 kHz give 3000 / 500 = 6 frames, and the view starts on
    // the first.
    EXPECT_EQ(scope->FrameLabel()->text(), QString("Frame 1/6"));
    EXPECT_EQ(scope->OffscreenBitmap().size(), scope->ScopeRect().size());
    // Every command works; without the program's notebook and MATLAB link
    // (nothing registered here) theirs stay disabled.
    for (const char *caption :
         {"Panel Settings...", "Next Screen", "Fast Forward", "Stop", "FF/BB Delay...",
          "Save Screen As Bitmap...", "To Clipboard...", "As Binary File..."})
        EXPECT_TRUE(scope->Command(caption)->isEnabled()) << caption;
    // Both depend on services the fixture does not register, so their commands stay disabled while
    // every other listed command is enabled.
    EXPECT_FALSE(scope->Command("To Matlab...")->isEnabled());
    EXPECT_FALSE(scope->Command("Send Screenshot to Lab Notebook")->isEnabled());
}

// A channel's name comes from the file: a long one neither sizes the window
// nor runs out of its button; it is cut there and whole in the tooltip.
TEST_F(ScopeTest, LongChannelNamesStayInsideTheirButtons)
{
    TScope *plain = open();
    ASSERT_TRUE(plain);
    // The size hint with short names is the baseline; the long name must not raise it.
    const QSize least = plain->minimumSizeHint();
    ScopeFile spec;
    const QString longName = mixedText(255);
    // Only channel 4, which is panel 1, gets the 255-character name, so panel 0 serves as the
    // unelided control.
    spec.name = [&](int ch) { return ch == 4 ? longName : QStringLiteral("AI %1").arg(ch); };
    TScope *scope = open(spec);
    ASSERT_TRUE(scope);
    EXPECT_EQ(scope->minimumSizeHint(), least);
    const TVertBtn *button = scope->Panel(1)->vertButton;
    EXPECT_EQ(button->FirstLine(), longName);
    ASSERT_FALSE(button->size().isEmpty());
    EXPECT_TRUE(button->IsElided());
    EXPECT_FALSE(scope->Panel(0)->vertButton->IsElided());
    // Each placed line's y stays between 0 and the button's height, so no text is drawn outside
    // the button.
    for (const TVertBtn::LinePlace &line : button->LinePlaces()) {
        EXPECT_GE(button->height() - line.at.y(), 0);
        EXPECT_LE(line.at.y(), button->height());
    }
}

TEST_F(ScopeTest, CursorsXorAndTheirLabels)
{
    TScope *scope = open();
    ASSERT_TRUE(scope);
    // copy() takes a deep snapshot, so the in-place XOR drawing on the live bitmap cannot alter
    // the reference picture.
    const QImage before = scope->OffscreenBitmap().copy();
    // Drawing a cursor twice gives the picture back, byte for byte.
    scope->DrawVertCursor();
    EXPECT_NE(scope->OffscreenBitmap(), before);
    scope->DrawVertCursor();
    EXPECT_EQ(scope->OffscreenBitmap(), before);

    // The last pixel column maps to sample 999 of the 1000-sample sweep, which is 999 ms at 1 kHz.
    const int W = scope->OffscreenBitmap().width();
    scope->XTrackBar()->setPosition(W - 1);
    EXPECT_EQ(scope->PhysXCursorPosition(), W - 1);
    EXPECT_EQ(scope->XCursorPos(), 999);
    EXPECT_EQ(scope->XLabel()->text(), QString("X = 999.00 ms"));
    EXPECT_EQ(scope->RXLabel()->text(), QString("rX = 999.00 ms"));
    // The reset makes the current X the reference, so rX reads 0, and moving back to 0 then reads
    // 0 - 999 = -999 ms.
    scope->ResetRelativeValues1Click();
    EXPECT_EQ(scope->RXLabel()->text(), QString("rX = 0.00 ms"));
    // Moving back restores the original picture.
    scope->XTrackBar()->setPosition(0);
    EXPECT_EQ(scope->OffscreenBitmap(), before);
    EXPECT_EQ(scope->RXLabel()->text(), QString("rX = -999.00 ms"));

    // The horizontal cursor of the active panel reads its value.
    TVertTrackBar *y = scope->YTrackBar();
    // The track bar's maximum reaches the top row, whose raw value 32767 is shown as full scale,
    // 10.00 V.
    y->setPosition(y->Max());
    EXPECT_EQ(scope->Panel(0)->yCursorPos, 32767);
    EXPECT_EQ(scope->YLabel()->text(), QString("Y = 10.00 V"));
    y->setPosition(0);
    // Position 0 puts the horizontal cursor back on the bottom row where it started. Together with
    // X back at 0, the picture equals the snapshot again.
    EXPECT_EQ(scope->OffscreenBitmap(), before);
}

// The cursors' pixels are those the painter's XOR raster operation gives.
TEST(ScopeCursor, DotsMatchThePaintersXor)
{
    // Each pixel gets its own colour, so any dot XORed at the wrong place or with the wrong colour
    // breaks the comparison.
    QImage image(40, 30, QImage::Format_RGB32);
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
    // XorDots is given a step of one pixel and a count of 30, yet it matches the painter's loop
    // that steps by 2. The dotting into alternate points is therefore done inside XorDots.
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
    // Clicking a panel's button makes that panel active and checks its button.
    scope->Panel(2)->vertButton->click();
    EXPECT_EQ(scope->ActivePanelIndex(), 2);
    EXPECT_TRUE(scope->Panel(2)->vertButton->isChecked());
    const QRect rows = scope->Panel(2)->drawingRect;
    // The track bar is placed inside the right panel, so adding the right panel's y gives scope
    // coordinates that must equal the active panel's rows.
    EXPECT_EQ(scope->YTrackBar()->geometry().top() + scope->RightPanel()->y(), rows.top());
    EXPECT_EQ(scope->YTrackBar()->height(), rows.height());
    // One step up halves the extent of the active panel only, from 65535 to 32768, which the label
    // shows as x2.
    scope->YSpinUpClick();
    EXPECT_EQ(scope->Panel(2)->YExtent, 32768);
    EXPECT_EQ(scope->Panel(0)->YExtent, 65535);
    EXPECT_EQ(scope->YMagLabel()->text(), QString("x2"));
    scope->Panel(0)->vertButton->click();
    EXPECT_FALSE(scope->Panel(2)->vertButton->isChecked());
    EXPECT_EQ(scope->YMagLabel()->text(), QString("x1"));
    // Indexes outside the panels change nothing.
    for (int bad : {-1, 3, 100}) {
        scope->SetActivePanelIndex(bad);
        EXPECT_EQ(scope->ActivePanelIndex(), 0);
    }
    // Autoscale fits the active panel to its trace (1000 .. 1099).
    scope->YAxisAutoscale1Click();
    // The fitted range spans rows 1209 down to 900, so the extent is 1209 - 900 + 1 = 310.
    EXPECT_EQ(scope->Panel(0)->yTop, 1209);
    EXPECT_EQ(scope->Panel(0)->YExtent, 1209 - 900 + 1);
}

TEST_F(ScopeTest, TimeBaseBoxAndZoom)
{
    TScope *scope = open();
    ASSERT_TRUE(scope);
    // The default view of 1 s over 4 divisions gives 1000 / 4 = 250 ms per division.
    EXPECT_EQ(scope->TimeBaseBox()->currentText(), QString("1 s"));
    EXPECT_EQ(scope->TimePerDivLabel()->text(), QString("250.00 ms per div"));
    scope->TimeBaseBox()->setCurrentIndex(0);
    scope->TimeBaseComboClick();
    EXPECT_EQ(scope->SweepSize(), 200);
    // Frames: 2 frames of 0.5 s fit the 3000 samples; 10 frames do not.
    scope->TimeBaseBox()->setCurrentIndex(scopemath::FramesItem);
    // Two frames of 500 samples give a 1000-sample sweep, and the edit is rewritten with three
    // decimals.
    scope->FramesEdit()->setText("2");
    scope->TimeBaseComboClick();
    EXPECT_EQ(scope->SweepSize(), 1000);
    EXPECT_EQ(scope->FramesEdit()->text(), QString("2.000"));
    // Ten frames would need 5000 samples but only 3000 exist, so the sweep and the edit keep the
    // two-frame values.
    scope->FramesEdit()->setText("10");
    scope->TeSEdit1KeyUp();
    EXPECT_EQ(scope->SweepSize(), 1000);
    EXPECT_EQ(scope->FramesEdit()->text(), QString("2.000"));
    // A text that is no number: an error box, and the old time base.
    ScriptedPrompts prompts;
    // Text that does not parse raises one message box, and the edit gets back the last valid
    // value.
    scope->FramesEdit()->setText("abc");
    scope->TeSEdit1KeyUp();
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(scope->FramesEdit()->text(), QString("2.000"));
    // X zoom: ends of the table change nothing.
    scope->XSpinDownClick();
    EXPECT_EQ(scope->XZoomIndex(), 0);
    // Twelve steps up stop at index 9, the last entry, so extra clicks are ignored.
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
    // Frame 3 starts at 3 × 500 = 1500, and the scroll bar and the 1-based label follow.
    scope->SetFrameIndex(3);
    EXPECT_EQ(scope->XOffset(), 1500);
    EXPECT_EQ(scope->FrameIndex(), 3);
    EXPECT_EQ(scope->XScrollBar()->value(), 1500);
    EXPECT_EQ(scope->FrameLabel()->text(), QString("Frame 4/6"));
    // The sweep holds only the samples that exist.
    EXPECT_EQ(scope->SweepLength(), 1000);
    // At offset 2500 only 3000 - 2500 = 500 samples remain, so every sweep shrinks to 500.
    scope->SetXOffset(2500);
    EXPECT_EQ(scope->SweepLength(), 500);
    EXPECT_EQ(scope->Panel(0)->sweepData.size(), 500u);
    scope->SetFrameIndex(10); // past the data: the view stays
    EXPECT_EQ(scope->XOffset(), 2500);
    // Frame 1 moves the offset to 1 × 500 = 500.
    scope->SetEpisodeAndFrameIndice(-1, 1);
    EXPECT_EQ(scope->XOffset(), 500);
}

TEST_F(ScopeTest, EpisodesFromTheBoxAndFromTheDocument)
{
    // With two episodes, the same sample reads 1005 in episode 1 and 6005 in episode 2, so the
    // sweep shows which episode is loaded.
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
    box->setCurrentIndex(1);
    scope->ComboBox1Change();
    EXPECT_EQ(doc->CurrentEpisodeIndex(), 1);
    EXPECT_EQ(scope->XOffset(), 0);
    EXPECT_EQ(scope->Panel(0)->sweepData[5], 6005);
    EXPECT_EQ(scope->FrameLabel()->text(), QString("Frame 1/6"));

    // A synchronised viewer: the document has switched, the window follows.
    doc->SetEpisode(0);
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
    // It stops at its least size, 300 x 200 or more as its controls need.
    scope->resize(300, 200);
    scope->FormResize();
    EXPECT_EQ(scope->size(), scope->minimumSize());
    EXPECT_GE(scope->width(), 300);
    EXPECT_GE(scope->height(), 200);
    // Each call runs with no panel rows to draw into; the test passes as long as none of them
    // crashes.
    scope->YAxisAutoscale1Click();
    scope->YSpinUpClick();
    scope->XSpinUpClick();
    scope->SetActivePanelIndex(2);
    scope->XTrackBar()->setPosition(40);
    scope->YTrackBar()->setPosition(3);
    scope->ResetRelativeValues1Click();
    // Growing again must rebuild the offscreen bitmap at the new scope size.
    scope->resize(842, 563);
    scope->FormResize();
    EXPECT_EQ(scope->OffscreenBitmap().size(), scope->ScopeRect().size());
    EXPECT_GT(scope->ScopeRect().height(), 300);
}

TEST_F(ScopeTest, UnusableTimingReadsNoFrames)
{
    ScopeFile spec;
    // A frame duration of 0 gives no frames, so frame navigation leaves the offset at 0.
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
    // The QPointer clears itself when the window is deleted, which shows that Close really
    // destroys it.
    QPointer<TScope> guard(scope);
    scope->Close(); // hides, reports, and goes; the settings are written on the way
    // The first flush delivers the close report; the second runs the deferred delete.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    // The settings land in the scratch directory's Orlix.ini under the "tester" section.
    TRegistryIniFile ini = TRegistryIniFile::atPath(dir.file("config/Orlix.ini"));
    EXPECT_EQ(ini.ReadString("tester", "xDivision Count", ""), QString("10"));
    EXPECT_EQ(ini.ReadString("tester", "Show Grid", ""), QString("0"));
    // The section holds 13 keys, each written on close.
    EXPECT_EQ(ini.ReadSection("tester").size(), 13);
    TScopeDisplay read;
    read.Read(ini, "tester");
    EXPECT_EQ(read, d);

    // Hand-edited values are kept in range.
    ini.WriteInteger("tester", "xDivision Count", 0);
    ini.WriteInteger("tester", "yDivision Count", 5000);
    ini.WriteInteger("tester", "gridStyle", 7);
    // Each edited value is clamped on load: 0 divisions become 1, 5000 become 100, style 7 becomes
    // 2, and the colour keeps only its low 24 bits, 0x123456.
    ini.WriteInteger("tester", "Cursor Color", int(0xFF123456));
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
    // The dialog starts with panel 0's top and bottom raw values, 32767 and -32767, in the panel's
    // unit V.
    TpanelSettings dialog(scope);
    dialog.SetScope(scope);
    EXPECT_EQ(dialog.PhysUnitEdit1->int32Value(), 32767);
    EXPECT_EQ(dialog.PhysUnitEdit2->int32Value(), -32767);
    EXPECT_EQ(dialog.PhysUnitEdit1->UnitList()->currentText(), QString("V"));
    ScriptedPrompts prompts;
    // Equal From and To values are refused with one message, and the panel keeps its full range.
    dialog.PhysUnitEdit1->Setint32Value(1000);
    dialog.PhysUnitEdit2->Setint32Value(1000);
    EXPECT_FALSE(dialog.BitBtn1Click());
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].text,
              QString("\"From\" value must be larger than \"To\" value."));
    EXPECT_EQ(scope->Panel(0)->YExtent, 65535);
    // Once accepted, the range sets yTop 1000 and YExtent 100 and the combo's 10 y divisions. The
    // magnification becomes 65535 / 100 = 655.35, shown as x655.
    dialog.PhysUnitEdit2->Setint32Value(950);
    dialog.ComboBox1->setCurrentText("10");
    EXPECT_TRUE(dialog.BitBtn1Click());
    EXPECT_EQ(scope->Panel(0)->YExtent, 100);
    EXPECT_EQ(scope->Panel(0)->yTop, 1000);
    EXPECT_EQ(scope->Display().yDivisionCount, 10);
    scope->ApplyPanelSettings();
    EXPECT_EQ(scope->YMagLabel()->text(), QString("x655"));
}

// The settings dialogs open with the values in force, also a division count
// their lists do not offer (the default 4 of the grid, one stored by hand):
// OK without a change leaves the grid as drawn.
TEST_F(ScopeTest, ScopeSettingsDialogSelectsAndApplies)
{
    TScope *scope = open();
    ASSERT_TRUE(scope);
    // Collects a combo box's entries so the offered division counts can be compared as a whole.
    const auto items = [](const QComboBox *box) {
        QStringList list;
        for (int i = 0; i < box->count(); ++i)
            list << box->itemText(i);
        return list;
    };
    {
        EXPECT_EQ(scope->Display().xdivisionCount, 4);
        TscopeSettings dialog(scope);
        dialog.SetScope(scope);
        // The lists show that the current count is merged into the fixed entries 2, 5, 10 and 20
        // in order: 4 by default, 7 when set by hand.
        EXPECT_EQ(dialog.ComboBox1->currentText(), QString("4"));
        EXPECT_EQ(items(dialog.ComboBox1), QStringList({"2", "4", "5", "10", "20"}));
        dialog.BitBtn1Click();
        EXPECT_EQ(scope->Display().xdivisionCount, 4);
    }
    TScopeDisplay d;
    d.xdivisionCount = 7; // stored by hand
    d.yDivisionCount = 3;
    scope->SetDisplay(d);
    TscopeSettings dialog(scope);
    dialog.SetScope(scope);
    EXPECT_EQ(dialog.ComboBox1->currentText(), QString("7"));
    EXPECT_EQ(items(dialog.ComboBox1), QStringList({"2", "5", "7", "10", "20"}));
    EXPECT_EQ(dialog.ComboBox2->currentIndex(), 2);
    // Unchecking this box and applying hides the panels' buttons, as the visibility check after
    // ApplyScopeSettings shows.
    dialog.CheckBox5->setChecked(false);
    dialog.BitBtn1Click();
    scope->ApplyScopeSettings(true);
    EXPECT_EQ(scope->Display().xdivisionCount, 7);
    EXPECT_FALSE(scope->Panel(0)->vertButton->isVisibleTo(scope));
    dialog.ComboBox1->setCurrentText(QString("20"));
    dialog.BitBtn1Click();
    EXPECT_EQ(scope->Display().xdivisionCount, 20);

    TpanelSettings panel(scope);
    panel.SetScope(scope);
    // The panel dialog opens on the y division count in force, and OK keeps it.
    EXPECT_EQ(panel.ComboBox1->currentText(), QString("3"));
    EXPECT_TRUE(panel.BitBtn1Click());
    EXPECT_EQ(scope->Display().yDivisionCount, 3);
}

// The horizontal cursor starts on its panel's bottom row, and its label reads
// that row's value from the start; a resize keeps both.
TEST_F(ScopeTest, HorizontalCursorLabelReadsItsRowFromTheStart)
{
    TScope *scope = open();
    ASSERT_TRUE(scope);
    const TDataPanel *p = scope->Panel(0);
    TVertTrackBar *y = scope->YTrackBar();
    // The cursor starts on the bottom row, whose raw value is yTop - YExtent + 1 = -32767, read as
    // -10.00 V.
    EXPECT_EQ(p->physYCursorPosition, y->Max());
    EXPECT_EQ(p->yCursorPos, -32767);
    EXPECT_EQ(scope->YLabel()->text(), QString("Y = -10.00 V"));
    scope->resize(700, 480);
    scope->FormResize();
    EXPECT_EQ(p->physYCursorPosition, y->Max());
    EXPECT_EQ(scope->YLabel()->text(), QString("Y = -10.00 V"));
    // Halfway up it reads about 0 V, as the cursor's own move gives it.
    y->setPosition(y->Max() / 2);
    EXPECT_EQ(scope->YLabel()->text(), QStringLiteral("Y = ") + p->FormatValue(p->yCursorPos));
    // The tolerance is one row's worth of raw units: 32767 spread over half the track bar's rows,
    // plus one.
    EXPECT_LT(std::abs(p->yCursorPos), 32767 / std::max(y->Max() / 2, 1) + 1);
}

TEST(CopyAnalogDlg, ClampsSwapsAndCoversTheWholeRecording)
{
    TCopyAnalogDlg dialog(nullptr);
    // 60 s at 30 kHz: the whole sweep ends on the last sample exactly.
    const std::int32_t N = 1800000;
    // Times are edited in samples: at 30 kHz, N - 1 = 1799999 is the last sample, at 59.99997 s.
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
    // Reversed values are swapped: samples 300 and 600 at 30 kHz give 0.01 s and 0.02 s.
    dialog.TimeEdit1->SetlTime(600);
    dialog.TimeEdit2->SetlTime(300);
    dialog.BitBtn1Click();
    EXPECT_DOUBLE_EQ(dialog.startTime, 0.01);
    EXPECT_DOUBLE_EQ(dialog.endTime, 0.02);
    // This button resets the end to the last sample, N - 1.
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
    // The timer fires inside the settings dialog's modal loop, which the call below starts and
    // which blocks until the timer rejects the dialog.
    QTimer::singleShot(0, [&] {
        scope->Close();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The window must still exist after the flushes, because its own dialog is running.
        aliveAfterClose = !guard.isNull();
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            dialogSeen = true;
            d->reject();
        }
    });
    scope->ScopeSettings1Click();
    EXPECT_TRUE(dialogSeen);
    EXPECT_TRUE(aliveAfterClose);
    // The close is reported exactly once, even though the window stays alive until the dialog
    // ends.
    EXPECT_EQ(receiver.received, 1);
    // Once the dialog has returned, the deferred delete finally runs and destroys the window.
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
    // Close detaches the document at once, before any posted event runs.
    EXPECT_EQ(scope->Document(), nullptr);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(receiver.received, 1);
    EXPECT_TRUE(guard.isNull());

    // While the program ends nothing is posted.
    TScope *other = open();
    ASSERT_TRUE(other);
    // While the program terminates, closing posts no report, so the count stays at 1.
    factory.SetAppTerminates(true);
    other->Close();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(receiver.received, 1);
    factory.SetAppTerminates(false);
}

// ---------------------------------------------------------------- commands

TEST_F(ScopeTest, ScreensFramesAndGoTo)
{
    TScope *scope = open(); // 3000 samples at 1 kHz, frames of 0.5 s, 1 s in view
    ASSERT_TRUE(scope);
    // One screen is the 1000-sample view, so the offset grows by 1000 per click.
    scope->NextScreen1Click();
    EXPECT_EQ(scope->XOffset(), 1000);
    EXPECT_EQ(scope->XScrollBar()->value(), 1000);
    scope->NextScreen1Click();
    scope->NextScreen1Click(); // 3000 lies past the data
    EXPECT_EQ(scope->XOffset(), 2000);
    scope->PrevScreen1Click();
    scope->PrevScreen1Click();
    scope->PrevScreen1Click();
    EXPECT_EQ(scope->XOffset(), 0);
    // These buttons step one frame forward and back, and back stops at frame 0.
    scope->TeSpeedButton1Click();
    EXPECT_EQ(scope->FrameIndex(), 1);
    scope->TeSpeedButton2Click();
    scope->TeSpeedButton2Click();
    EXPECT_EQ(scope->FrameIndex(), 0);

    struct Case
    {
        const char *typed; // nullptr: cancelled
        int frame;         // frame index afterwards
        bool errorBox;
    };
    // Frame numbers are 1-based: "4" gives index 3. Out-of-range numbers change nothing and show
    // no error; non-integers add an error box; a cancelled prompt changes nothing; " 2" with a
    // leading space is accepted as frame 2.
    const Case cases[] = {{"4", 3, false},  {"6", 5, false}, {"7", 5, false},     {"0", 5, false},
                          {"2.5", 5, true}, {"x", 5, true},  {nullptr, 5, false}, {" 2", 1, false}};
    for (const Case &c : cases) {
        // A fresh recorder per case makes each case's record count its own.
        ScriptedPrompts prompts;
        if (c.typed)
            prompts.answerText(QString::fromLatin1(c.typed));
        scope->GotoFrame1Click();
        EXPECT_EQ(scope->FrameIndex(), c.frame) << (c.typed ? c.typed : "cancel");
        ASSERT_GE(prompts.records().size(), 1u);
        EXPECT_EQ(prompts.records()[0].caption, QString("Go to frame"));
        EXPECT_EQ(prompts.records()[0].text, QString("Enter frame index"));
        EXPECT_EQ(prompts.records()[0].defaultText, QString());
        EXPECT_EQ(prompts.records().size(), c.errorBox ? 2u : 1u) << (c.typed ? c.typed : "cancel");
    }
}

TEST_F(ScopeTest, OneKeyPressMovesOneScreen)
{
    TScope *scope = open();
    ASSERT_TRUE(scope);
    // Key clicks reach the window only once it is active, so the test waits for that first.
    scope->show();
    scope->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(scope));
    QTest::keyClick(scope, Qt::Key_Right);
    EXPECT_EQ(scope->XOffset(), 1000);
    QTest::keyClick(scope, Qt::Key_Left);
    EXPECT_EQ(scope->XOffset(), 0);
    ScriptedPrompts prompts;
    prompts.answerText("3");
    // Ctrl+G opens the go-to prompt, and "3" selects index 2.
    QTest::keyClick(scope, Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(scope->FrameIndex(), 2);
    EXPECT_EQ(prompts.records().size(), 1u);
}

TEST_F(ScopeTest, FastForwardAndReverseEndAtTheEnds)
{
    TScope *scope = open();
    ASSERT_TRUE(scope);
    QToolButton *ff = scope->ToolButton("FF"), *bb = scope->ToolButton("BB");
    // From frame 4 the fast-forward loop has one frame to go; the click returns only after the
    // loop ends, with the button released.
    scope->SetFrameIndex(4); // the last frame but one
    QTest::mouseClick(ff, Qt::LeftButton);
    EXPECT_EQ(scope->FrameIndex(), 5);
    EXPECT_FALSE(ff->isChecked());
    EXPECT_FALSE(scope->FastReviewRunning());
    // From the last frame nothing moves; reverse runs back to frame 0.
    scope->TeSpeedButton3Click();
    EXPECT_EQ(scope->FrameIndex(), 5);
    QTest::mouseClick(bb, Qt::LeftButton);
    EXPECT_EQ(scope->FrameIndex(), 0);
    EXPECT_FALSE(bb->isChecked());
}

TEST_F(ScopeTest, DelayBoxTakesIntegersUpTo1000)
{
    TScope *scope = open();
    ASSERT_TRUE(scope);
    // The default delay is 20 ms.
    EXPECT_EQ(scope->FrameDelay(), 20);
    struct Case
    {
        const char *typed;
        int delay;
    };
    // Out-of-range or non-numeric text leaves the previous delay: "1001" and "-1" keep 20, "x"
    // keeps 0, and "" keeps 1000. Only 0..1000 are taken.
    for (const Case &c : {Case{"1001", 20}, Case{"-1", 20}, Case{"0", 0}, Case{"x", 0},
                          Case{"1000", 1000}, Case{"", 1000}}) {
        ScriptedPrompts prompts;
        prompts.answerText(QString::fromLatin1(c.typed));
        scope->CustomItem8Click();
        EXPECT_EQ(scope->FrameDelay(), c.delay) << c.typed;
        ASSERT_EQ(prompts.records().size(), 1u);
        EXPECT_EQ(prompts.records()[0].caption, QString("FF/BB delay"));
        EXPECT_EQ(prompts.records()[0].text, QString("Enter delay in ms (0 to 1000)"));
    }
}

// A long recording: 600 frames, so that a loop runs until it is stopped.
ScopeFile longFile()
{
    // 300000 samples in frames of 500 give 600 frames, far more than a loop covers before the
    // timers fire.
    ScopeFile spec;
    spec.channels = {2};
    spec.samples = 300000;
    spec.frequency = 1000;
    spec.frameDuration = 0.5;
    return spec;
}

TEST_F(ScopeTest, StopEndsTheLoopAndClicksStartNoSecondLoop)
{
    TScope *scope = open(longFile());
    ASSERT_TRUE(scope);
    ScriptedPrompts prompts;
    // A 2 ms delay keeps the loop running while both timers fire from inside it.
    prompts.answerText("2");
    scope->CustomItem8Click();
    QToolButton *ff = scope->ToolButton("FF"), *bb = scope->ToolButton("BB");
    bool clicksReturned = false, stillRunning = false, ffDown = false, bbUp = false;
    int stops = 0;
    QTimer::singleShot(40, [&] {
        // Were a second loop started here, these clicks would return only after Stop.
        QTest::mouseClick(ff, Qt::LeftButton);
        QTest::mouseClick(bb, Qt::LeftButton);
        scope->TeSpeedButton3Click();
        // The clicks returned before the Stop timer ran, which shows they started no nested loop.
        clicksReturned = stops == 0;
        stillRunning = scope->FastReviewRunning();
        ffDown = ff->isChecked();
        bbUp = !bb->isChecked();
    });
    QTimer::singleShot(120, [&] {
        ++stops;
        QTest::mouseClick(scope->ToolButton("Stop"), Qt::LeftButton);
    });
    // This click starts the fast-forward loop and returns only after Stop.
    QTest::mouseClick(ff, Qt::LeftButton);
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(clicksReturned);
    EXPECT_TRUE(stillRunning);
    EXPECT_TRUE(ffDown);
    EXPECT_TRUE(bbUp);
    // The loop stopped partway through, between frame 1 and the last frame, 599.
    EXPECT_GT(scope->FrameIndex(), 1);
    EXPECT_LT(scope->FrameIndex(), 599);
    EXPECT_FALSE(ff->isChecked());
    EXPECT_FALSE(scope->FastReviewRunning());
}

TEST_F(ScopeTest, ClosingMidLoopWithTheDocumentGoneRightAfter)
{
    TScope *scope = open(longFile());
    ASSERT_TRUE(scope);
    QPointer<TScope> guard(scope);
    // At 30 ms this fires from within the reverse loop started below.
    QTimer::singleShot(30, [&] {
        // The document closes its windows, the scope among them (its viewer
        // too, which would otherwise outlive it), and goes, as the file list
        // lets it once it has no window left.
        receiver.documents.front()->CloseAll();
        receiver.documents.clear();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    QElapsedTimer clock;
    clock.start();
    scope->TeSpeedButton3Click();
    // The loop must notice that its window has gone and return promptly, well under 20 s.
    EXPECT_LT(clock.elapsed(), 20000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST_F(ScopeTest, ScreenAsBitmapFileOfTheScopeArea)
{
    TScope *scope = open();
    ASSERT_TRUE(scope);
    // The data directory supplies the save dialog's default path.
    Orlixu::SetDataDirectory(dir.file("data"));
    const QString target = dir.file("screen"); // the default extension is added
    ScriptedPrompts prompts;
    prompts.answerFile(target);
    scope->SaveScreenAsBitmap1Click();
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].caption, QString("Save Scope Screen"));
    EXPECT_EQ(prompts.records()[0].text, QString("Bitmap Files (*.BMP *.bmp);;All Files (*.*)"));
    // The default is scope1.BMP in the data directory.
    EXPECT_EQ(prompts.records()[0].defaultText, dir.file("data/scope1.BMP"));
    // The chosen name had no extension, so .BMP was added.
    const QImage saved(target + ".BMP");
    EXPECT_EQ(saved.size(), scope->ScopeRect().size());
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32),
              scope->OffscreenBitmap().convertToFormat(QImage::Format_RGB32));
}

// The copy-range dialog, answered once it runs: the samples from .. to.
void answerCopyRange(std::int32_t from, std::int32_t to, bool ok = true)
{
    // Fired from the modal dialog's loop, the callback finds the copy dialog as the active modal
    // widget. Sample numbers 100..250 at 1 kHz match the 0.1..0.25 s used for the direct writes.
    QTimer::singleShot(0, [=] {
        auto *d = qobject_cast<TCopyAnalogDlg *>(QApplication::activeModalWidget());
        if (!d)
            return;
        d->TimeEdit1->SetlTime(from);
        d->TimeEdit2->SetlTime(to);
        if (ok) {
            // BitBtn1Click stores the start and end times before accept closes the dialog with
            // success.
            d->BitBtn1Click();
            d->accept();
        } else {
            d->reject();
        }
    });
}

TEST_F(ScopeTest, ExportsThroughTheSaveAndRangeDialogs)
{
    TScope *scope = open();
    ASSERT_TRUE(scope);
    Orlixu::SetDataDirectory(dir.file("data"));
    TAnalogFrameGroup *group = scope->Document()->AnalogFrameGroup();
    struct Case
    {
        // Each case pairs a menu command with the writer it should match, so both produce files
        // for comparison.
        void (TScope::*command)();
        const char *title, *filter, *name;
        void (TAnalogFrameGroup::*direct)(const QString &, double, double);
    };
    const Case cases[] = {
        {&TScope::CustomItem12Click, "Save Analog Data As Text (ANSI 8-bit encoding)",
         "Text Files (*.txt *.TXT);;All Files (*.*)", "a8",
         &TAnalogFrameGroup::SaveChannelsToTextFile8},
        {&TScope::CustomItem10Click, "Save Analog Data As Text (UNICODE 16-bit encoding)",
         "Text Files (*.txt *.TXT);;All Files (*.*)", "a16.txt",
         &TAnalogFrameGroup::SaveChannelsToTextFile16},
        {&TScope::CustomItem11Click, "Save Analog Data in Binary File",
         "Binary Files (*.bin *.BIN);;All Files (*.*)", "a",
         &TAnalogFrameGroup::SaveChannelsToBinaryFile},
    };
    for (const Case &c : cases) {
        ScriptedPrompts prompts;
        prompts.answerFile(dir.file(c.name));
        // Both answers are armed before the command, because its dialogs block.
        answerCopyRange(100, 250);
        (scope->*c.command)();
        ASSERT_EQ(prompts.records().size(), 1u) << c.title;
        EXPECT_EQ(prompts.records()[0].caption, QString(c.title));
        EXPECT_EQ(prompts.records()[0].text, QString(c.filter));
        const bool binary = c.command == &TScope::CustomItem11Click;
        EXPECT_EQ(prompts.records()[0].defaultText,
                  dir.file(binary ? "data/scope1.bin" : "data/scope1.txt"));
        // A name without a suffix gets the default extension, .bin or .txt; "a16.txt" is kept as
        // given.
        const QString written = QFileInfo(c.name).suffix().isEmpty()
                                    ? dir.file(c.name) + (binary ? ".bin" : ".txt")
                                    : dir.file(c.name);
        (group->*c.direct)(dir.file("direct"), 0.1, 0.25);
        QFile a(written), b(dir.file("direct"));
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly)) << c.title;
        EXPECT_EQ(a.readAll(), b.readAll()) << c.title;
        // The busy cursor must be restored after each export.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }

    // The clipboard holds the 16-bit file's text.
    QFile text16(dir.file("a16.txt"));
    ASSERT_TRUE(text16.open(QIODevice::ReadOnly));
    // The file's bytes are read as 16-bit units, so half the byte count gives the number of
    // characters.
    const QByteArray units = text16.readAll();
    {
        ScriptedPrompts prompts;
        answerCopyRange(100, 250);
        scope->CustomItem2Click();
        EXPECT_TRUE(prompts.records().empty());
        EXPECT_EQ(QGuiApplication::clipboard()->text(),
                  QString(reinterpret_cast<const QChar *>(units.constData()), units.size() / 2));
    }
    // Too large for the (lowered) limit: the message, and the clipboard stays empty.
    {
        ScriptedPrompts prompts;
        // The lowered limit is restored before any assertion, since a failing ASSERT would return
        // and leave it lowered for later tests.
        TAnalogFrameGroup::ClipboardUnitLimit = 1000;
        answerCopyRange(100, 250);
        scope->CustomItem2Click();
        TAnalogFrameGroup::ClipboardUnitLimit = TAnalogFrameGroup::DefaultClipboardUnitLimit;
        ASSERT_EQ(prompts.records().size(), 1u);
        EXPECT_EQ(prompts.records()[0].text,
                  QString("Insufficient memory to export data; try saving data to disk as a text "
                          "file.\r\n(Menu: Export\\To Data File...)"));
        EXPECT_EQ(prompts.records()[0].type, mtError);
        EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
    }
    // A cancelled range or save dialog writes nothing.
    {
        ScriptedPrompts prompts;
        prompts.answerFile(dir.file("never.txt"));
        // The range dialog is rejected, so the text export stops there, and neither command writes
        // never.txt.
        answerCopyRange(0, 10, false);
        scope->CustomItem12Click();
        scope->CustomItem11Click(); // the save dialog cancelled
        EXPECT_FALSE(QFile::exists(dir.file("never.txt")));
    }
}

TEST_F(ScopeTest, NoExportReplacesAnOpenDataFile)
{
    TScope *scope = open();
    ASSERT_TRUE(scope);
    // The export target is the open document's own data file.
    const QString path = scope->Document()->Filename();
    QFile before(path);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    before.close();
    // The writer refuses a file that an open document holds.
    ScriptedPrompts prompts;
    prompts.answerFile(path);
    answerCopyRange(0, 10);
    scope->CustomItem11Click();
    // The first record is the save dialog; the second is an error box that names the path.
    ASSERT_EQ(prompts.records().size(), 2u);
    EXPECT_EQ(prompts.records()[1].type, mtError);
    EXPECT_TRUE(prompts.records()[1].text.contains(path))
        << prompts.records()[1].text.toStdString();
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // The data file's bytes are unchanged.
    EXPECT_EQ(after.readAll(), bytes);
}

} // namespace
} // namespace orlix::test

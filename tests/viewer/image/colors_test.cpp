// The viewer's colours and contrast: the histogram and colour-bar pictures,
// the gamma positions, the colour buttons and schemes, the contrast drag and
// the readouts.

#include "common/lookuptable.h"
#include "common/widgets/listfillers.h"
#include "common/widgets/promptservice.h"
#include "controls/tdualtrackbar.h"
#include "tests/viewer/viewertest.h"
#include "viewer/colorschemedelegate.h"
#include "viewer/image/viewerpictures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStandardItemModel>
#include <QTest>

#include <numeric>

using namespace orlix::test;
using namespace ViewerPictures;

namespace {

// Checks the viewer's colour pictures and controls in two ways. Plain tests call Histogram,
// HistogramBin, ColorBar, the gamma track conversions and ColorSchemeDelegate directly, then
// compare single pixels of what they draw. The ColorsTest fixture opens a generated data file in a
// viewer, finds its widgets by object name and drives them. It then reads back the viewer's lookup
// tables, histogram and label texts. The colour constants here are the values the pixel
// comparisons expect.
const QColor Grey(Qt::gray), White(Qt::white), Red(Qt::red), Black(Qt::black);

// The first grey row of column x, the height when the column has none.
int barTop(const QImage &image, int x)
{
    // Scans from the top, so the result is where the bar starts: a bar n rows tall in an image h
    // rows high reads h - n.
    for (int y = 0; y < image.height(); ++y)
        if (image.pixelColor(x, y) == Grey)
            return y;
    // A column with no bar reads as the full height, 100 in the histogram cases below, which is
    // why empty bins expect 100.
    return image.height();
}

TEST(ViewerPictures, HistogramBarsAndContrastLines)
{
    // 65 pixels wide: bin b is column b. Heights: nine tenths of 100 for the
    // largest bin, linear or log2.
    struct Case
    {
        std::vector<std::int32_t> bins;
        bool log;
        // Linear worked example: the largest bin, 10, is 90 rows tall, so its top is 100 - 90 =
        // 10; bin 5 gets 45 rows (top 55) and bin 1 gets 9 rows (top 91).
        std::vector<int> tops; // of bins 0..3
    };
    // In the log cases a count of 1 draws nothing, since log2 of 1 is 0, so the case whose largest
    // bin is 1 has no bars at all; the all-zero case likewise draws none.
    const Case cases[] = {
        {{10, 5, 0, 1}, false, {10, 55, 100, 91}},
        {{10, 5, 0, 1}, true, {9, 36, 100, 100}},
        {{1, 1, 0, 1}, true, {100, 100, 100, 100}}, // largest bin 1: no bar
        {{0, 0, 0, 0}, false, {100, 100, 100, 100}},
    };
    for (const Case &k : cases) {
        // Only the first four bins are set; the rest stay zero, so no bar covers the columns where
        // the red lines are checked.
        std::vector<std::int32_t> h(HistogramBins, 0);
        std::copy(k.bins.begin(), k.bins.end(), h.begin());
        // 1000 and 2047 are the contrast minimum and maximum, whose red lines are expected at
        // columns 31 and 63.
        const QImage image = Histogram(h, QSize(65, 100), k.log, 1000, 2047);
        for (int b = 0; b < 4; ++b) {
            EXPECT_EQ(barTop(image, b), k.tops[std::size_t(b)]) << b << (k.log ? " log" : "");
            // Only bins with a bar get their bottom row and the white pixel just above their top
            // checked, which pins the bar's exact extent.
            if (k.tops[std::size_t(b)] < 100) {
                EXPECT_EQ(image.pixelColor(b, 99), Grey);
                EXPECT_EQ(image.pixelColor(b, k.tops[std::size_t(b)] - 1), White);
            }
        }
        // Red: up at the minimum (column 31), diagonally, down at the maximum (63).
        EXPECT_EQ(image.pixelColor(31, 50), Red);
        EXPECT_EQ(image.pixelColor(63, 50), Red);
        // Column 47 lies midway between 31 and 63, so the rising line crosses it near row 50; the
        // last red row is kept and allowed 2 rows of rounding.
        int diagonal = -1; // the rising line crosses column 47 half-way up
        for (int y = 0; y < 100; ++y)
            if (image.pixelColor(47, y) == Red)
                diagonal = y;
        EXPECT_NEAR(diagonal, 50, 2);
        // A point above the diagonal and above every bar must stay background.
        EXPECT_EQ(image.pixelColor(40, 10), White);
    }
    // The bin readout: 1 < x < width + 2.
    EXPECT_EQ(HistogramBin(1, 252), -1);
    EXPECT_EQ(HistogramBin(2, 252), 0);
    EXPECT_EQ(HistogramBin(10, 252), 2);
    EXPECT_EQ(HistogramBin(253, 252), 64);
    EXPECT_EQ(HistogramBin(254, 252), -1);
}

TEST(ViewerPictures, ColorBarColumnsAndGammaPositions)
{
    TLookupTable red, green;
    // TColor keeps red in its low byte, as the expected pixels show: 0x0000FF draws red and
    // 0x00FF00 green. Each table runs from black at value 0 to its colour at 100, so the top rows,
    // for values far above 100, show the full colour.
    for (auto [t, top] : {std::pair{&red, TColor(0x0000FF)}, std::pair{&green, TColor(0x00FF00)}}) {
        TLUTParams p;
        p.colorScheme = CS_CUSTOMLUT;
        p.baseColor = top;
        p.minimalPixelValue = 0;
        p.maximalPixelValue = 100;
        p.minimalPixelColor = 0;
        p.maximalPixelColor = top;
        p.gammaIndex = 1;
        t->SetLUTParams(p);
    }
    // Width 10: two columns of 4 from x = 1; rows 1..11 run from 2047 down to 0.
    const QImage bar = ColorBar(QSize(10, 13), {&red, &green});
    EXPECT_EQ(bar.pixelColor(1, 1), Red);
    EXPECT_EQ(bar.pixelColor(4, 1), Red);
    EXPECT_EQ(bar.pixelColor(5, 1), QColor(Qt::green));
    EXPECT_EQ(bar.pixelColor(8, 1), QColor(Qt::green));
    // Columns 0 and 9 and rows 0 and 12 form the black frame; row 11 is value 0, which maps to
    // black.
    for (const QPoint pt : {QPoint(0, 1), QPoint(9, 1), QPoint(2, 0), QPoint(2, 12), QPoint(2, 11)})
        EXPECT_EQ(bar.pixelColor(pt), Black) << pt.x() << "," << pt.y();
    // With no tables nothing is drawn inside the frame, so the inside stays black.
    EXPECT_EQ(ColorBar(QSize(10, 13), {}).pixelColor(2, 2), Black);

    // Positions run 0..10, with position 0 the largest gamma (30) and 10 the smallest (0); a gamma
    // that matches no position, such as 1.5 or 0.21, lands in the middle at 5.
    const std::pair<double, int> gammas[] = {{0, 10}, {0.2, 9}, {1, 5},   {2, 4},
                                             {30, 0}, {1.5, 5}, {0.21, 5}};
    for (const auto &[g, pos] : gammas)
        EXPECT_EQ(GammaToTrackPos(g), pos) << g;
    EXPECT_EQ(TrackPosToGamma(0), 30);
    EXPECT_EQ(TrackPosToGamma(10), 0);
}

TEST(ViewerPictures, ColorSchemeEntriesShowTheirStripes)
{
    QStandardItemModel model;
    // Row 0 carries red as its colour; rows 1 and 2 carry the same value 0 yet draw different
    // stripes below, so what the delegate draws there depends on the row, not only on this value.
    for (const TColor c : {TColor(0x0000FF), TColor(0), TColor(0)}) {
        auto *item = new QStandardItem(QStringLiteral("scheme"));
        item->setData(uint(c), ColorItemRole);
        model.appendRow(item);
    }
    ColorSchemeDelegate delegate;
    const auto draw = [&](int row) {
        QImage image(120, 20, QImage::Format_RGB32);
        // Magenta matches none of the expected colours, so any pixel the delegate leaves unpainted
        // fails its case.
        image.fill(Qt::magenta);
        QPainter p(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 120, 20);
        option.palette.setColor(QPalette::Base, Qt::white);
        delegate.paint(&p, option, model.index(row, 0));
        return image;
    };
    struct Case
    {
        int row, x;
        QColor want;
    };
    // Each case reads one pixel on the middle row, y = 10: column 1 of row 0 is black, and rows 1
    // and 2 show three stripes around x = 5, 14 and 23.
    const Case cases[] = {
        {0, 5, Red},         {0, 24, Red},           {0, 1, Black},
        {1, 5, Qt::blue},    {1, 14, Qt::cyan},      {1, 23, Red},
        {2, 5, {127, 0, 0}}, {2, 14, {0, 127, 127}}, {2, 23, White},
    };
    for (const Case &k : cases)
        EXPECT_EQ(draw(k.row).pixelColor(k.x, 10), k.want) << k.row << " " << k.x;
}

class ColorsTest : public ViewerTest
{
};

TEST_F(ColorsTest, HistogramOfTheContrastChannelAndItsReadout)
{
    ViewerFile spec;
    // Channel 0 holds 40 in frame 1 and 72 in frame 2, which fall in bins 2 and 3; every other
    // channel holds 3000.
    spec.sample = [](int c, int f, int, int) { return std::int16_t(c == 0 ? 40 + 32 * f : 3000); };
    TViewer *v = firstViewer(open(spec));
    auto *box = child<QWidget>(v, "TePaintBox1");
    EXPECT_EQ(v->HistogramBitmap().size(), box->size());
    // 8 x 4 samples of 40: all in bin 2.
    EXPECT_EQ(v->Histogram()[2], 32);
    EXPECT_EQ(std::accumulate(v->Histogram().begin(), v->Histogram().end(), 0), 32);
    // Besides QTest's move, a MouseMove event is sent straight to the box; at x = 10 the readout
    // names bin 2, which holds all 32 samples.
    QTest::mouseMove(box, QPoint(10, 50));
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 50), box->mapToGlobal(QPointF(10, 50)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &move);
    EXPECT_EQ(child<QLabel>(v, "TeLabel9")->text(), "Bin value: 32");
    // "Auto Update" follows each frame; without it "Update" does.
    command(v, "&Next Frame")->trigger();
    EXPECT_EQ(v->Histogram()[3], 32);
    EXPECT_EQ(child<QLabel>(v, "FrameLabel")->text(), "Frame: 2");
    auto *autoUpdate = child<QCheckBox>(v, "TeCheckBox2");
    // Auto Update starts checked, since Next Frame just refreshed the histogram; this click turns
    // it off and shows the Update button.
    autoUpdate->click();
    EXPECT_FALSE(child<QPushButton>(v, "TeButton2")->isHidden());
    command(v, "&Prev Frame")->trigger();
    EXPECT_EQ(v->Histogram()[3], 32) << "not updated";
    // Update reads the current frame, now frame 1, so the samples move back to bin 2.
    child<QPushButton>(v, "TeButton2")->click();
    EXPECT_EQ(v->Histogram()[2], 32);
    EXPECT_EQ(child<QLabel>(v, "FrameLabel")->text(), "Frame: 1");
    // The channel of 3000s counts nothing (2048 and above are left out).
    auto *combo = child<QComboBox>(v, "ContrastComboBox");
    // setCurrentIndex does not emit activated, so the signal is emitted by hand to run the
    // viewer's handler as a user's choice would; the other combo boxes below use the same pattern.
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    EXPECT_EQ(std::accumulate(v->Histogram().begin(), v->Histogram().end(), 0), 0);
}

TEST_F(ColorsTest, GammaButtonsAndSchemes)
{
    ViewerFile spec;
    spec.adjust = [](TQYFProperties &p) { p.fLUTGammas[0] = 1.5; };
    TViewer *v = firstViewer(open(spec));
    auto *gamma = child<QSlider>(v, "TrackBar1");
    auto *label = child<QLabel>(v, "GammaLabel");
    // 1.5 matches no position, so the thumb sits in the middle while the table keeps 1.5 until the
    // bar moves.
    EXPECT_EQ(gamma->value(), 5);
    EXPECT_EQ(v->LUTs[0]->Gamma(), 1.5) << "shown in the middle, kept until moved";
    EXPECT_EQ(label->text(), "1.50");
    // Position 0 is the top of the range, gamma 30; position 10 is gamma 0.
    gamma->setValue(0);
    EXPECT_EQ(v->LUTs[0]->Gamma(), 30);
    EXPECT_EQ(label->text(), "30.00");
    gamma->setValue(10);
    EXPECT_EQ(label->text(), "0.00");

    struct Button
    {
        const char *name;
        // A pointer to a TLookupTable getter, so each button's effect can be read from either
        // channel's table.
        TColor (TLookupTable::*field)() const;
    };
    const Button buttons[] = {{"ButtonColor1", &TLookupTable::BaseColor},
                              {"ButtonColor3", &TLookupTable::MinPixelColor},
                              {"ButtonColor4", &TLookupTable::MaxPixelColor},
                              {"ButtonColor2", &TLookupTable::CursorColor}};
    for (const Button &k : buttons) {
        // Calls the getter on channel 0's table; channel 1's value is kept to check that a button
        // changes only the shown channel.
        const TColor before = (*v->LUTs[0].*k.field)();
        const TColor otherBefore = (*v->LUTs[1].*k.field)();
        {
            // Scoped so the cancelling script is gone before the answering one is made; a
            // cancelled colour prompt must leave the table unchanged.
            ScriptedPrompts script;
            script.cancel();
            child<QPushButton>(v, k.name)->click();
            ASSERT_EQ(script.records().size(), 1u);
            EXPECT_EQ(script.records()[0].kind, PromptKind::Color);
        }
        EXPECT_EQ((*v->LUTs[0].*k.field)(), before) << k.name;
        ScriptedPrompts script;
        script.answerColor(0x123456);
        child<QPushButton>(v, k.name)->click();
        EXPECT_EQ((*v->LUTs[0].*k.field)(), 0x123456u) << k.name;
        // The button's symbolColor property shows the chosen colour as well.
        EXPECT_EQ(child<QPushButton>(v, k.name)->property("symbolColor").toUInt(), 0x123456u);
        EXPECT_EQ((*v->LUTs[1].*k.field)(), otherBefore) << "the other channel keeps its table";
    }

    auto *schemes = child<QComboBox>(v, "colorSchemeComboBox");
    // Switching channel 0 to grayscale hides the base-colour button. Switching to channel 1 then
    // shows channel 1's own custom scheme, its button and its gamma of 1.00, since only channel 0
    // was set to 1.5.
    schemes->setCurrentIndex(int(CS_GRAYSCALE));
    emit schemes->activated(int(CS_GRAYSCALE));
    EXPECT_EQ(v->LUTs[0]->LUTType(), CS_GRAYSCALE);
    EXPECT_TRUE(child<QPushButton>(v, "ButtonColor1")->isHidden());
    // The colours page follows its channel.
    auto *channel = child<QComboBox>(v, "colorComboBox");
    channel->setCurrentIndex(1);
    emit channel->activated(1);
    EXPECT_EQ(schemes->currentIndex(), int(CS_CUSTOMLUT));
    EXPECT_FALSE(child<QPushButton>(v, "ButtonColor1")->isHidden());
    EXPECT_EQ(label->text(), "1.00");
}

// The gamma bar stands upright with position 0 at the top: the arrow keys
// move the thumb the way they point, the positions keep their gammas. (Page
// Up and Page Down step the frames.)
TEST_F(ColorsTest, GammaBarMovesWithItsArrowKeys)
{
    TViewer *v = firstViewer(open());
    // The thumb's place is read from the slider's on-screen geometry, so the window is shown and
    // exposed first.
    v->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
    auto *gamma = child<QSlider>(v, "TrackBar1");
    gamma->setValue(5);
    const int middle = thumbCentre(gamma, 5).y();
    struct Step
    {
        Qt::Key key;
        int position;
    };
    // Up lowers the position (5 to 4 to 3) and Down raises it; each step sets the gamma of the new
    // position.
    for (const Step &s : {Step{Qt::Key_Up, 4}, Step{Qt::Key_Up, 3}, Step{Qt::Key_Down, 4},
                          Step{Qt::Key_Down, 5}, Step{Qt::Key_Down, 6}}) {
        QTest::keyClick(gamma, s.key);
        EXPECT_EQ(gamma->value(), s.position) << QKeySequence(s.key).toString().toStdString();
        EXPECT_EQ(v->LUTs[0]->Gamma(), TrackPosToGamma(s.position));
    }
    gamma->setValue(5);
    QTest::keyClick(gamma, Qt::Key_Up);
    // Starting again from 5, one Up puts the thumb above the middle and raises the gamma, because
    // lower positions hold larger gammas.
    EXPECT_LT(thumbCentre(gamma, gamma->value()).y(), middle) << "Up moves the thumb up";
    EXPECT_GT(TrackPosToGamma(gamma->value()), TrackPosToGamma(5));
}

TEST_F(ColorsTest, ContrastDragAppliesOnReleaseAndFloatingPointLabels)
{
    TViewer *v = firstViewer(open());
    auto *bar = child<TDualTrackBar>(v, "DualTrackBar1");
    // Between OnMouseDown and OnMouseUp the bar only moves; the table's maximum changes once the
    // button is released, while a position change with no button down reaches the table at once.
    emit bar->OnMouseDown(Qt::LeftButton, {}, QPoint());
    bar->setPosition2(50);
    EXPECT_EQ(v->LUTs[0]->MaxPixelValue(), 100) << "nothing during the drag";
    emit bar->OnMouseUp(Qt::LeftButton, {}, QPoint());
    EXPECT_EQ(v->LUTs[0]->MaxPixelValue(), 50) << "once on release";
    EXPECT_EQ(child<QLabel>(v, "MaxLabel")->text(), "Max Pixel Value: 50");
    bar->setPosition1(-32); // keys apply at once
    EXPECT_EQ(v->LUTs[0]->MinPixelValue(), -32);

    // Turning the file into a floating-point one with range -1..3 changes what the labels show,
    // while positions still run over 0..2047. A position p reads -1 + 4p / 2047: 2047 gives 3.000,
    // the earlier -32 gives -1.0625 (shown as -1.063), and 1023.5 gives exactly 1.
    TQYFProperties &p = v->mpFile->Properties();
    p.fIsFPFile = true;
    p.minFPValues[0] = -1;
    p.maxFPValues[0] = 3;
    bar->setPosition2(2047);
    // Moving the second position redraws both labels, so the minimum's label also uses the new
    // range.
    EXPECT_EQ(child<QLabel>(v, "MaxLabel")->text(), "Max Pixel Value: 3.000");
    EXPECT_EQ(child<QLabel>(v, "MinLabel")->text(), "Min Pixel Value: -1.063");
    EXPECT_DOUBLE_EQ(v->mpFile->ScaleFP(0, 1023.5), 1.0);
    EXPECT_EQ(v->mpFile->ScaleFP(4, 1), 0);
}

} // namespace

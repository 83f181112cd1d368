// The viewer's heat map and photostimulation points: the filtered copy and
// its border, the colours of rises and drops against the background, the
// controls' redraws, contrast changes, movie frames.

#include "tests/viewer/viewertest.h"

#include "common/lookuptable.h"
#include "controls/tdualtrackbar.h"
#include "viewer/image/heatmap.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <random>

namespace orlix::test {
namespace {

// The median of the m x m samples around (x, y), ranked as unsigned numbers.
std::int16_t medianAt(const std::vector<std::int16_t> &f, int W, int x, int y, int r)
{
    // The samples are ranked as std::uint16_t, so a negative value such as -50 (65486 unsigned)
    // ranks above every positive one, up to 3000.
    std::vector<std::uint16_t> window;
    for (int j = y - r; j <= y + r; ++j)
        for (int i = x - r; i <= x + r; ++i)
            window.push_back(std::uint16_t(f[std::size_t(j * W + i)]));
    // A window of radius r holds (2r + 1)² samples, always an odd count, so the element at size /
    // 2 is the exact middle; for r = 1 that is index 4 of 9.
    std::nth_element(window.begin(), window.begin() + window.size() / 2, window.end());
    return std::int16_t(window[window.size() / 2]);
}

TEST(HeatMapFilter, InteriorIsTheMedianAndTheBorderTheCurrentFrame)
{
    const int W = 64, H = 48;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> value(-50, 3000);
    std::vector<std::int16_t> frame(W * H);
    for (auto &s : frame)
        s = std::int16_t(value(rng));
    struct Row
    {
        int sizeIndex;
        int w, h;
        bool filtered; // false: an exact copy
    };
    // The size index also serves as the radius. Index 0 copies the frame. An 8 x 4 frame is too
    // low for a 5 x 5 window and is copied. At 29 x 29 a 29 x 29 window leaves the single pixel
    // (14, 14) filtered. A 28-wide frame is too narrow for it and is copied.
    const Row rows[] = {{0, W, H, false}, {1, W, H, true},    {2, W, H, true},    {14, W, H, true},
                        {2, 8, 4, false}, {14, 29, 29, true}, {14, 28, 48, false}};
    for (const Row &r : rows) {
        const int rad = r.sizeIndex;
        // Smaller frames reuse the first w * h random samples, laid out at width w.
        std::vector<std::int16_t> src(frame.begin(), frame.begin() + r.w * r.h);
        // A destination holding an earlier frame: nothing of it may survive.
        std::vector<std::int16_t> dst(src.size(), 12345);
        HeatMap::FilterHeatMapFrame(r.sizeIndex, src.data(), r.w, r.h, dst.data());
        int medians = 0;
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x) {
                // Only pixels at least rad from every edge are filtered; the border keeps the
                // source frame's values.
                const bool inside =
                    r.filtered && x >= rad && x < r.w - rad && y >= rad && y < r.h - rad;
                const std::int16_t want =
                    inside ? medianAt(src, r.w, x, y, rad) : src[std::size_t(y * r.w + x)];
                medians += inside;
                ASSERT_EQ(dst[std::size_t(y * r.w + x)], want)
                    << "size " << r.sizeIndex << " frame " << r.w << "x" << r.h << " at " << x
                    << "," << y;
            }
        // For 64 x 48 at radius 14 that is 36 * 20 = 720 medians.
        if (r.sizeIndex == 14 && r.w == W) {
            EXPECT_EQ(medians, (W - 28) * (H - 28)) << "29 x 29 leaves a 14-pixel border";
        }
    }
}

// One channel of 40 x 40, background 300; frame 1 holds 7 x 7 blocks that
// rise by 150 and by exactly 100 and one that drops by 150, and a one-pixel
// rise of 150 that a 5 x 5 median removes. Contrast 0 .. 2000.
constexpr int Side = 40;
// Each block is 7 x 7 around its centre (|dx|, |dy| <= 3). The spike is one pixel, which a 5 x 5
// median replaces with the surrounding 300.
constexpr TPoint RiseBlock{8, 8}, EdgeBlock{23, 8}, DropBlock{8, 23}, Spike{30, 30};

// Frame 0 is the flat background of 300. In frame 1 the blocks differ from it by +150, +100 and
// -150, and the spike by +150.
std::int16_t heatSample(int f, int x, int y)
{
    if (f == 0)
        return 300;
    const auto in = [&](TPoint c) { return std::abs(x - c.x) <= 3 && std::abs(y - c.y) <= 3; };
    if (in(RiseBlock))
        return 450;
    if (in(EdgeBlock))
        return 400;
    if (in(DropBlock))
        return 150;
    if (x == Spike.x && y == Spike.y)
        return 450;
    return 300;
}

class HeatMapTest : public ViewerTest
{
protected:
    // Opens one enabled 40 x 40 channel with contrast maximum 2000, so heat() below ranges over
    // the same values. The photostimulation points go into the file.
    TViewer *heatViewer(const TPtsArray &photostim = {})
    {
        ViewerFile spec;
        spec.width = spec.height = Side;
        spec.enabled = {true, false, false, false};
        spec.sample = [](int, int f, int x, int y) { return heatSample(f, x, y); };
        spec.adjust = [](TQYFProperties &p) { p.fLUTMaxPixelValues[0] = 2000; };
        spec.photostim = photostim;
        TViewer *v = firstViewer(open(spec));
        EXPECT_NE(v, nullptr);
        return v;
    }
    // p is a pixel of channel 0: only x is shifted by that panel's left edge in the window bitmap.
    TColor at(TViewer *v, TPoint p)
    {
        return pixel(v->frameBitmap, v->bitmapChRect[0].left + p.x, p.y);
    }
    // The heat table's colour for a value, from a table made as the viewer's is.
    static TColor heat(int value)
    {
        TLookupTable t;
        // Red false colours with a blue top colour and range 0..2000; the contrast test checks the
        // viewer's own table for these same settings.
        t.SetLUTType(CS_FALSECOLORS_RED);
        t.SetMaxPixelColor(0x0000FF);
        t.SetMinPixelValue(0);
        t.SetMaxPixelValue(2000);
        return t.GetPixelColor(std::int16_t(value));
    }
};

TEST_F(HeatMapTest, RisesAndDropsBeyondTheThresholdTakeTheHeatColours)
{
    TViewer *v = heatViewer();
    auto *box = child<QCheckBox>(v, "TeCheckBox12");
    auto *direction = child<QComboBox>(v, "TeComboBox1");
    auto *median = child<QComboBox>(v, "TeComboBox4");
    // The plain frame 1 is captured before any background exists and serves as the colour expected
    // wherever no heat is drawn.
    v->SetCurrentFrameIndex(1);
    const QImage plain = v->frameBitmap.copy();
    const auto plainAt = [&](TPoint p) { return pixel(plain, v->bitmapChRect[0].left + p.x, p.y); };
    v->SetCurrentFrameIndex(0);
    // The background is taken with frame 0 shown, so every expected heat value is a difference
    // from its 300.
    child<QPushButton>(v, "TeButton1")->click();
    ASSERT_TRUE(v->HeatMapAllocated());
    box->setChecked(true);
    // Ticking the box alone redraws nothing, so a frame change is needed to show the heat map.
    v->SetCurrentFrameIndex(1);

    struct Row
    {
        int direction; // 0 "greater than", 1 "less than"
        int median;    // entry of the size list
        TPoint where;
        int heatValue; // -1: the plain display colour
    };
    // The drop of 150 in the less-than direction is expected in heat(1850), 2000 less 150. The
    // rise of exactly 100 stays plain, and so does the spike under the 5 x 5 median (index 2).
    // With no median (index 0), the spike shows.
    const Row rows[] = {
        {0, 2, RiseBlock, 150},  {0, 2, EdgeBlock, -1}, {0, 2, DropBlock, -1},
        {0, 2, Spike, -1},       {0, 0, Spike, 150},    {0, 0, RiseBlock, 150},
        {1, 2, DropBlock, 1850}, {1, 2, RiseBlock, -1}, {1, 0, {0, 0}, -1},
    };
    for (const Row &r : rows) {
        direction->setCurrentIndex(r.direction);
        median->setCurrentIndex(r.median); // redraws once a background exists
        v->DrawFrame();
        // The direction list's entry 0 is the positive heat map.
        EXPECT_EQ(v->PositiveHeatmap(), r.direction == 0);
        EXPECT_EQ(at(v, r.where), r.heatValue < 0 ? plainAt(r.where) : heat(r.heatValue))
            << "direction " << r.direction << " median " << r.median << " at " << r.where.x << ","
            << r.where.y;
    }

    // A higher threshold leaves the rise of 150 alone at once.
    direction->setCurrentIndex(0);
    child<QSpinBox>(v, "SpinEdit5")->setValue(150);
    EXPECT_EQ(at(v, RiseBlock), plainAt(RiseBlock));
    // At 149 the rise of 150 exceeds the threshold again, so the heat colour returns without a
    // DrawFrame call.
    child<QSpinBox>(v, "SpinEdit5")->setValue(149);
    EXPECT_EQ(at(v, RiseBlock), heat(150));
}

TEST_F(HeatMapTest, NothingBeforeTheBackgroundAndTheBoxAloneRedrawsNothing)
{
    TViewer *v = heatViewer();
    auto *box = child<QCheckBox>(v, "TeCheckBox12");
    // The background button is enabled before any background exists.
    EXPECT_TRUE(child<QPushButton>(v, "TeButton1")->isEnabled());
    v->SetCurrentFrameIndex(1);
    const QImage plain = v->frameBitmap.copy();
    box->setChecked(true);
    v->DrawFrame();
    EXPECT_EQ(v->frameBitmap, plain) << "no background yet";

    box->setChecked(false);
    v->SetCurrentFrameIndex(0);
    child<QPushButton>(v, "TeButton1")->click();
    // The background has one sample per pixel: 40 * 40 = 1600.
    EXPECT_EQ(v->HeatmapBackground(0).size(), std::size_t(Side * Side));
    EXPECT_EQ(v->HeatmapBackground(1).size(), 0u) << "only enabled channels";
    v->SetCurrentFrameIndex(1);
    // Taking the background with the box unticked leaves frame 1 as it was.
    EXPECT_EQ(v->frameBitmap, plain);
    box->setChecked(true);
    EXPECT_EQ(v->frameBitmap, plain) << "ticking the box redraws nothing";
    v->SetCurrentFrameIndex(0);
    v->SetCurrentFrameIndex(1);
    EXPECT_EQ(at(v, RiseBlock), heat(150)) << "shown at the next frame change";
}

TEST_F(HeatMapTest, ContrastChangesReachTheHeatTable)
{
    TViewer *v = heatViewer();
    child<QPushButton>(v, "TeButton1")->click();
    // The pointer is kept to show later that a second background reuses the same table.
    const TLookupTable *t = v->heatmaplookupTables[0].get();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->LUTType(), CS_FALSECOLORS_RED);
    EXPECT_EQ(t->MaxPixelColor(), TColor(0x0000FF));
    EXPECT_EQ(t->MaxPixelValue(), 2000);
    auto *bar = child<TDualTrackBar>(v, "DualTrackBar1");
    // The upper handle sets the table's maximum and the lower one its minimum, both at once.
    bar->setPosition2(1500);
    bar->setPosition1(-20);
    EXPECT_EQ(t->MaxPixelValue(), 1500);
    EXPECT_EQ(t->MinPixelValue(), -20);
    // A second background keeps the table and its limits.
    child<QPushButton>(v, "TeButton1")->click();
    EXPECT_EQ(v->heatmaplookupTables[0].get(), t);
    EXPECT_EQ(t->MaxPixelValue(), 1500);
}

TEST_F(HeatMapTest, MovieFramesCarryTheHeatMapButNoPhotostimulationPoints)
{
    // The point (39, 0) is the last column of a 40-wide frame. (40, 1) and (-1, 2) lie just
    // outside it.
    TViewer *v = heatViewer({{8, 8}, {39, 0}, {40, 1}, {-1, 2}});
    QAction *photostim = command(v, "Overlay Photostimulation");
    ASSERT_TRUE(photostim->isEnabled());
    v->SetCurrentFrameIndex(1);
    photostim->trigger();
    EXPECT_TRUE(photostim->isChecked());
    EXPECT_EQ(at(v, {8, 8}), TColor(0xFFFFFF));
    EXPECT_EQ(at(v, {39, 0}), TColor(0xFFFFFF));
    // (40, 1) and (-1, 2) lie outside the frame: skipped, nothing written past the panel.
    EXPECT_NE(at(v, {0, 2}), TColor(0xFFFFFF));
    photostim->trigger();
    EXPECT_NE(at(v, {8, 8}), TColor(0xFFFFFF)) << "unticked: redrawn without the points";
    // The points are ticked on again, so the movie frame below leaves them out even while they are
    // shown.
    photostim->trigger();

    v->SetCurrentFrameIndex(0);
    child<QPushButton>(v, "TeButton1")->click();
    child<QCheckBox>(v, "TeCheckBox12")->setChecked(true);
    // One triple per pixel of the single enabled channel, row by row.
    std::vector<TRGBTriple> movie(Side * Side);
    v->GetAVIFrame(1, -1, movie);
    const auto colour = [&](TPoint p) {
        const TRGBTriple &t = movie[std::size_t(p.y * Side + p.x)];
        // The blue, green and red bytes are packed as 0xBBGGRR, the layout of the TColor values
        // used here; a triple with only red at 0xFF gives 0x0000FF.
        return TColor(t.rgbtBlue) << 16 | TColor(t.rgbtGreen) << 8 | t.rgbtRed;
    };
    EXPECT_EQ(colour(RiseBlock), heat(150)) << "the point at (8, 8) is not drawn";
    EXPECT_NE(colour({39, 0}), TColor(0xFFFFFF));
    // Rendering a movie frame leaves the viewer's current frame at 0.
    EXPECT_EQ(v->CurrentFrameIndex(), 0);
}

TEST_F(HeatMapTest, PhotostimulationIsOfferedForItsScanModes)
{
    struct Row
    {
        TScanMode mode;
        bool points;
        bool enabled;
    };
    const Row rows[] = {{SM_XY_MOVIE, true, true},
                        {SM_XY_MOVIE, false, false},
                        {SM_XZ_MOVIE, true, false},
                        {SM_TIMELAPSE, true, false}};
    int k = 0;
    for (const Row &r : rows) {
        ViewerFile spec;
        if (r.points)
            spec.photostim = {{1, 1}};
        // The lambda captures r by reference; open() is called in the same iteration, so r is
        // still the current row.
        spec.adjust = [&](TQYFProperties &p) { p.fScanMode = r.mode; };
        // Each row gets its own file name (p0.qyf, p1.qyf, …), so each opens a separate file.
        path = dir.file(QStringLiteral("p%1.qyf").arg(k++));
        TViewer *v = firstViewer(open(spec));
        ASSERT_NE(v, nullptr) << r.mode;
        EXPECT_EQ(command(v, "Overlay Photostimulation")->isEnabled(), r.enabled) << r.mode;
        // The heat map box follows the scan mode alone, whatever the points.
        EXPECT_EQ(child<QCheckBox>(v, "TeCheckBox12")->isEnabled(), r.mode == SM_XY_MOVIE);
    }
}

} // namespace
} // namespace orlix::test

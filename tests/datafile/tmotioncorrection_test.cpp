/*
 * Tests the motion-correction code: the power-of-two helpers, and TMotionCorrelator, which takes a
 * reference frame and finds the integer shift that moves a later frame back onto it. It also
 * covers the mapping from a correlation surface's peak to a shift, and the copies that move
 * samples by a shift, for whole frames and for region point lists. Test frames come from a seeded
 * synthetic scene or seeded noise, so every run sees the same pixels. The last test compares the
 * correlator with scikit-image's phase_cross_correlation, run in Python on the same frames.
 */
#include "datafile/tmotioncorrection.h"
#include "testsupport.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// A scene of blurred spots and fine texture, seen through a width x height
// frame whose content is moved by (sx, sy): sample (x, y) shows scene point (x - sx, y - sy).
std::vector<std::int16_t> sceneFrame(int width, int height, int sx, int sy)
{
    // The fixed seed gives every call the same 400 spots, so frames made with different (sx, sy)
    // show the same scene moved. Spot centres range from -20 to 600, so spots also reach the edges
    // of 512-wide frames.
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> pos(-20.0, 600.0), sigma(1.5, 6.0), amp(200.0, 1500.0);
    struct Spot
    {
        double x, y, s, a;
    };
    std::vector<Spot> spots(400);
    for (Spot &s : spots)
        s = {pos(gen), pos(gen), sigma(gen), amp(gen)};
    std::vector<std::int16_t> frame(std::size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double u = x - sx, v = y - sy;
            // A fine sine-cosine texture over a base of 100 keeps each value at least 60. Each
            // spot adds a Gaussian of its amplitude, skipped beyond sqrt(50), about 7, sigmas.
            double value = 100.0 + 40.0 * std::sin(u * 1.3) * std::cos(v * 0.7);
            for (const Spot &s : spots) {
                const double r2 = (u - s.x) * (u - s.x) + (v - s.y) * (v - s.y);
                if (r2 < 50.0 * s.s * s.s)
                    value += s.a * std::exp(-r2 / (2.0 * s.s * s.s));
            }
            // Sums are capped at 2047; with the floor of 60, every sample fits int16_t.
            frame[std::size_t(y * width + x)] = std::int16_t(std::min(value, 2047.0));
        }
    return frame;
}

} // namespace

TEST(TMotionCorrection, PowersOfTwo)
{
    const struct
    {
        int n, power, exponent;
    } cases[] = {{-3, 1, 0}, {0, 1, 0}, {1, 1, 0}, {2, 2, 1}, {3, 4, 2},
                 {37, 64, 6}, {500, 512, 9}, {512, 512, 9}, {513, 1024, 10}};
    for (const auto &c : cases) {
        // PowerOfTwo gives the smallest power of two not below n, and 1 for n of 1 or less;
        // ExponentofTwo gives its exponent. So 37 gives 64 and 6, while 512 stays 512 and 9.
        EXPECT_EQ(PowerOfTwo(c.n), c.power) << c.n;
        EXPECT_EQ(ExponentofTwo(c.n), c.exponent) << c.n;
    }
}

// The shift found moves the frame back onto the reference, and the copy moved by it lies
// on the reference wherever it is covered; uncovered rows and columns are 0.
TEST(TMotionCorrection, FindsTheShiftThatMovesAFrameBackAndTheCopyLiesOnTheReference)
{
    struct Case
    {
        int width, height, sx, sy;
        TMotionCorrectionFilter filter;
        int filterSize;
    };
    // Sizes include non-powers of two (37 x 50, 500 x 300) and quarter-frame shifts (24 of 96
    // columns, 16 of 64 rows), and the 0, 0 case must find no shift.
    const std::vector<Case> cases{
        {64, 64, 3, 2, MCF_MEDIAN, 3},      {64, 64, 0, 0, MCF_MEDIAN, 3},
        {128, 96, -5, 4, MCF_LOWPASS, 3},   {100, 60, 7, -6, MCF_LOWPASS, 5},
        {37, 50, 3, 2, MCF_MEDIAN, 5},      {512, 512, 3, 2, MCF_MEDIAN, 5},
        {500, 300, -12, -9, MCF_MEDIAN, 3}, {500, 300, 1, -1, MCF_LOWPASS, 3},
        {96, 64, 24, 0, MCF_MEDIAN, 3},     {96, 64, 0, -16, MCF_LOWPASS, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " moved by " << c.sx
                                        << "," << c.sy << " filter " << c.filter << "/"
                                        << c.filterSize);
        const auto reference = sceneFrame(c.width, c.height, 0, 0);
        const auto moved = sceneFrame(c.width, c.height, c.sx, c.sy);
        // The correlator is set up once for the frame size and prefilter, and the reference is
        // given before any frame is searched.
        TMotionCorrelator correlator(c.width, c.height, c.filter, c.filterSize);
        correlator.SetReferenceFrame(reference.data());
        // Starting at 99 catches a call that leaves dx or dy unset.
        int dx = 99, dy = 99;
        correlator.FindFrameShift(moved.data(), dx, dy);
        EXPECT_EQ(dx, -c.sx);
        EXPECT_EQ(dy, -c.sy);

        std::vector<std::int16_t> corrected(reference.size(), -1);
        // corrected(x, y) takes moved(x - dx, y - dy), which shows scene point (x - dx - sx, y -
        // dy - sy) = (x, y) since dx = -sx and dy = -sy. That is the same point as reference(x,
        // y). Prefilling with -1 makes any sample the copy leaves unwritten count as a mismatch.
        CopyShiftedSamples(moved.data(), c.width, c.height, dx, dy, corrected.data());
        int mismatches = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const bool covered = x - dx >= 0 && x - dx < c.width && y - dy >= 0 &&
                                     y - dy < c.height;
                const std::size_t i = std::size_t(y * c.width + x);
                if (corrected[i] != (covered ? reference[i] : 0))
                    ++mismatches;
            }
        EXPECT_EQ(mismatches, 0);
    }
}

// The shifts found in stacks of noise frames, unrelated to the reference or moved copies
// of it with noise added, are pinned: they are the peaks of surfaces without a clear
// winner, so any change in how the spectra are computed or normalised moves some of them.
TEST(TMotionCorrection, ShiftsInNoiseStacksStayAsTheyWere)
{
    const struct
    {
        int width, height;
        TMotionCorrectionFilter filter;
        int filterSize;
    } cases[] = {{64, 64, MCF_MEDIAN, 3},
                 {100, 60, MCF_LOWPASS, 5},
                 {37, 50, MCF_MEDIAN, 5},
                 {512, 512, MCF_LOWPASS, 3},
                 {1, 9, MCF_MEDIAN, 3}};
    // (dx, dy) of frames 0 to 7 of each case.
    const std::vector<std::pair<int, int>> pinned[] = {
        {{2, 1}, {6, -4}, {6, 12}, {-8, -1}, {-13, -5}, {4, 0}, {0, 5}, {1, 0}},
        {{3, 0}, {-9, 6}, {1, 0}, {-6, -6}, {0, -6}, {6, 1}, {13, 5}, {-7, 5}},
        {{-5, 1}, {9, 0}, {3, 16}, {-1, -2}, {-1, 7}, {4, 1}, {1, -9}, {-1, -7}},
        {{21, 8}, {-4, 7}, {-1, 48}, {8, 2}, {29, -29}, {1, -7}, {77, 47}, {-9, -8}},
        {{0, 1}, {0, 2}, {0, 2}, {0, 1}, {0, 2}, {0, 1}, {0, 1}, {0, 1}},
    };
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const auto &c = cases[k];
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        // The seed comes from the size (64 x 64 gives 64064). All draws come from this one
        // generator in a fixed order: the reference first, then each frame's pixels, shift and
        // noise. The pinned shifts hold only for that order.
        std::mt19937 gen(unsigned(c.width * 1000 + c.height));
        std::uniform_int_distribution<int> level(0, 4095), noise(-300, 300), move(-9, 9);
        const std::size_t n = std::size_t(c.width) * c.height;
        std::vector<std::int16_t> reference(n);
        for (auto &v : reference)
            v = std::int16_t(level(gen));
        TMotionCorrelator correlator(c.width, c.height, c.filter, c.filterSize);
        correlator.SetReferenceFrame(reference.data());
        std::vector<std::pair<int, int>> found;
        for (int f = 0; f < 8; ++f) {
            std::vector<std::int16_t> frame(n);
            // Even frames are fresh noise unrelated to the reference. Odd frames are the reference
            // moved by up to 9 on each axis with wrap-around, plus noise of up to 300.
            if (f % 2 == 0) {
                for (auto &v : frame)
                    v = std::int16_t(level(gen));
            } else {
                const int sx = move(gen), sy = move(gen);
                for (int y = 0; y < c.height; ++y)
                    for (int x = 0; x < c.width; ++x) {
                        // The double remainder wraps negative offsets: x = 0, sx = 3, width 64
                        // gives -3 % 64 = -3, then 61.
                        const int fx = ((x - sx) % c.width + c.width) % c.width;
                        const int fy = ((y - sy) % c.height + c.height) % c.height;
                        frame[std::size_t(y * c.width + x)] =
                            std::int16_t(reference[std::size_t(fy * c.width + fx)] + noise(gen));
                    }
            }
            int dx = 0, dy = 0;
            correlator.FindFrameShift(frame.data(), dx, dy);
            found.emplace_back(dx, dy);
        }
        EXPECT_EQ(found, pinned[k]);
    }
}

TEST(TMotionCorrection, ReferenceAgainstItselfAndTinyFrames)
{
    // Frames smaller than the mask are correlated unfiltered; the reference finds (0, 0).
    const struct
    {
        int width, height;
        TMotionCorrectionFilter filter;
        int filterSize;
    } cases[] = {{64, 48, MCF_MEDIAN, 3}, {4, 4, MCF_MEDIAN, 5},  {3, 7, MCF_LOWPASS, 1},
                 {1, 1, MCF_MEDIAN, 3},   {5, 2, MCF_LOWPASS, 5}, {2, 9, MCF_MEDIAN, 29}};
    for (const auto &c : cases) {
        const auto frame = sceneFrame(c.width, c.height, 0, 0);
        TMotionCorrelator correlator(c.width, c.height, c.filter, c.filterSize);
        correlator.SetReferenceFrame(frame.data());
        // Starting at 99 means both outputs must be written, even for a 1 x 1 frame.
        int dx = 99, dy = 99;
        correlator.FindFrameShift(frame.data(), dx, dy);
        EXPECT_EQ(dx, 0) << c.width << "x" << c.height;
        EXPECT_EQ(dy, 0) << c.width << "x" << c.height;
    }
}

TEST(TMotionCorrection, PeakPositionToShift)
{
    // The surface has 512 columns and 8 rows. A peak in column c gives dx = c up to p / 2 and c -
    // p above it (256 gives 256, 257 gives -255). A peak in row r gives dy = r up to q / 2 and r -
    // q above it (4 gives 4, 5 gives -3, 6 gives -2).
    const int p = 512, q = 8;
    const struct
    {
        int column, row, dx, dy;
    } cases[] = {{256, 0, 256, 0}, {257, 0, -255, 0}, {509, 6, -3, -2}, {3, 4, 3, 4},
                 {0, 5, 0, -3},    {511, 1, -1, 1}};
    for (const auto &c : cases) {
        // Every other value is -1, so the single 5 is the only peak.
        std::vector<float> surface(std::size_t(p) * q, -1.0f);
        surface[std::size_t(c.row * p + c.column)] = 5.0f;
        int dx = 0, dy = 0;
        TMotionCorrelator::PeakToShift(surface.data(), p, q, dx, dy);
        EXPECT_EQ(dx, c.dx) << c.column << "," << c.row;
        EXPECT_EQ(dy, c.dy) << c.column << "," << c.row;
    }
    // No value above 0 gives (0, 0); of equal peaks the first, rows outer, wins.
    std::vector<float> surface(std::size_t(p) * q, 0.0f);
    int dx = 7, dy = 7;
    TMotionCorrelator::PeakToShift(surface.data(), p, q, dx, dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    // The value at row 1, column 20 is written second but comes first in row-major order, so it
    // wins over row 2, column 10.
    surface[std::size_t(2 * p + 10)] = 3.0f;
    surface[std::size_t(1 * p + 20)] = 3.0f;
    TMotionCorrelator::PeakToShift(surface.data(), p, q, dx, dy);
    EXPECT_EQ(dx, 20);
    EXPECT_EQ(dy, 1);
}

TEST(TMotionCorrection, CopyShiftedSamplesDropsWhatLeavesTheFrame)
{
    // 4 x 3 frame, samples 1..12.
    const std::vector<std::int16_t> src{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const struct
    {
        int dx, dy;
        std::vector<std::int16_t> out;
    } cases[] = {
        {0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {1, 0, {0, 1, 2, 3, 0, 5, 6, 7, 0, 9, 10, 11}},
        {-2, 0, {3, 4, 0, 0, 7, 8, 0, 0, 11, 12, 0, 0}},
        {0, 1, {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {0, -2, {9, 10, 11, 12, 0, 0, 0, 0, 0, 0, 0, 0}},
        {-1, 1, {0, 0, 0, 0, 2, 3, 4, 0, 6, 7, 8, 0}},
        {4, 0, std::vector<std::int16_t>(12, 0)},
        {0, -3, std::vector<std::int16_t>(12, 0)},
        {-100, 100, std::vector<std::int16_t>(12, 0)},
    };
    for (const auto &c : cases) {
        // Prefilling with -7 makes the check cover every output sample. CopyShiftedSamples writes
        // 0 where the source pixel (x - dx, y - dy) is off the frame, so a shift of the full width
        // (4) or height (3), or more, gives all zeros; for dx = 1, row 0 becomes 0, 1, 2, 3.
        std::vector<std::int16_t> out(12, -7);
        CopyShiftedSamples(src.data(), 4, 3, c.dx, c.dy, out.data());
        EXPECT_EQ(out, c.out) << c.dx << "," << c.dy;
    }
}

TEST(TMotionCorrection, RegionScanCopyTakesEachPointsPixelOfTheShiftedFrame)
{
    // 4 x 3 frame, samples 1..12; points in stream order, one outside, one repeated,
    // and one beyond the frame size that is not part of the frame.
    const std::vector<std::int16_t> src{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const TPtsArray points{{0, 0}, {3, 2}, {1, 1}, {9, 0}, {1, 1}, {2, 0}, {0, 2}};
    const int frameSize = 6;
    // RegionPixelTable keeps only the first frameSize points, 6 of the 7 here. It maps each to y *
    // width + x, or to -1 when the point is outside the 4 x 3 frame: (3, 2) gives 11, (1, 1) gives
    // 5 both times, and (9, 0) gives -1.
    const auto table = RegionPixelTable(points, frameSize, 4, 3);
    EXPECT_EQ(table, (std::vector<std::int32_t>{0, 11, 5, -1, 5, 2}));

    const struct
    {
        int dx, dy;
        std::vector<std::int16_t> out;
    } cases[] = {
        {0, 0, {1, 12, 6, 0, 6, 3}},
        {1, 1, {0, 7, 1, 0, 1, 0}},  // (0,0)->(1,1); (2,1)->(3,2)
        {-1, 0, {2, 0, 7, 0, 7, 4}}, // (1,0)->(0,0); (2,1)->(1,1); (3,0)->(2,0)
        {0, -3, {0, 0, 0, 0, 0, 0}},
    };
    // scratch is given a full frame's 12 samples. Entries of -1, and points whose shifted source
    // is off the frame, give 0; for (1, 1), point (3, 2) takes source (2, 1) = 7.
    std::vector<std::int16_t> scratch(12);
    for (const auto &c : cases) {
        std::vector<std::int16_t> out(frameSize, -7);
        CopyShiftedRegionSamples(src.data(), 4, 3, c.dx, c.dy, table, scratch.data(), out.data(),
                                 frameSize);
        EXPECT_EQ(out, c.out) << c.dx << "," << c.dy;
    }
}

// The independent oracle: scikit-image's phase_cross_correlation finds the same
// (dy, dx) as the correlator for crops of one textured scene (noise smoothed
// by a Gaussian of sigma 1) moved by a table of translations, up to a quarter
// of the 500 x 300 frame, both signs on both axes.
TEST(TMotionCorrection, AgreesWithScikitImageOnTranslatedCrops)
{
    // The scene is larger than the frame by MX columns and MY rows on each side (760 x 460), so
    // crops moved by up to 125 and 75 stay inside. For example, tx = -125 at x = 499 reads column
    // 499 + 130 + 125 = 754.
    constexpr int W = 500, H = 300, MX = 130, MY = 80;
    constexpr int SW = W + 2 * MX, SH = H + 2 * MY;
    std::vector<double> noise(std::size_t(SW) * SH), blurred(noise.size()), scene(noise.size());
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> level(0.0, 2000.0);
    for (double &v : noise)
        v = level(gen);
    // Separable Gaussian, sigma 1, radius 3; the border rows and columns keep the noise.
    double kernel[7], sum = 0;
    // The kernel weights are exp(-i*i/2) for i = -3..3, divided by their sum so the blur keeps the
    // mean level.
    for (int i = -3; i <= 3; ++i)
        sum += kernel[i + 3] = std::exp(-0.5 * i * i);
    for (double &k : kernel)
        k /= sum;
    blurred = noise;
    // The horizontal pass goes from noise into blurred, then the vertical pass from blurred into
    // scene. Each pass starts from a copy of its input, so the 3-wide borders keep the earlier
    // values.
    for (int y = 0; y < SH; ++y)
        for (int x = 3; x < SW - 3; ++x) {
            double v = 0;
            for (int i = -3; i <= 3; ++i)
                v += kernel[i + 3] * noise[std::size_t(y * SW + x + i)];
            blurred[std::size_t(y * SW + x)] = v;
        }
    scene = blurred;
    for (int y = 3; y < SH - 3; ++y)
        for (int x = 0; x < SW; ++x) {
            double v = 0;
            for (int i = -3; i <= 3; ++i)
                v += kernel[i + 3] * blurred[std::size_t((y + i) * SW + x)];
            scene[std::size_t(y * SW + x)] = v;
        }
    // The crop whose content is the scene moved by (tx, ty).
    const auto crop = [&](int tx, int ty) {
        std::vector<std::int16_t> f(std::size_t(W) * H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                f[std::size_t(y * W + x)] =
                    std::int16_t(std::lround(scene[std::size_t((y + MY - ty) * SW + x + MX - tx)]));
        return f;
    };
    const std::pair<int, int> moves[] = {{1, 0},   {0, 1},   {-1, 0},  {0, -1}, {1, -1},
                                         {7, -3},  {-12, 9}, {125, 0}, {-125, 0}, {0, 75},
                                         {0, -75}, {40, -60}, {-90, 50}};
    const std::vector<std::int16_t> reference = crop(0, 0);
    // frames holds the reference and then every moved crop, two bytes per sample. The script reads
    // them from stdin as int16 and reshapes them into H x W frames.
    QByteArray frames(reinterpret_cast<const char *>(reference.data()), int(reference.size() * 2));
    TMotionCorrelator correlator(W, H, MCF_MEDIAN, 3);
    correlator.SetReferenceFrame(reference.data());
    std::vector<std::pair<int, int>> ours; // (dy, dx)
    for (const auto &[tx, ty] : moves) {
        const std::vector<std::int16_t> moved = crop(tx, ty);
        frames.append(reinterpret_cast<const char *>(moved.data()), int(moved.size() * 2));
        int dx = 0, dy = 0;
        correlator.FindFrameShift(moved.data(), dx, dy);
        ours.emplace_back(dy, dx);
        // The correlator's shift undoes the move, so it is (-tx, -ty); ours stores it as (dy, dx)
        // to match scikit-image's row, column order.
        EXPECT_EQ(std::make_pair(dx, dy), std::make_pair(-tx, -ty));
    }
    // phase_cross_correlation(reference, moved) gives the shift that registers moved onto the
    // reference. The script rounds it to integers and prints one line per move; %1 and %2 are
    // replaced by H and W.
    const orlix::test::ProcessResult r = orlix::test::runPython(
        QStringLiteral(R"(
import sys
import numpy as np
from skimage.registration import phase_cross_correlation
a = np.frombuffer(sys.stdin.buffer.read(), dtype='<i2').reshape(-1, %1, %2).astype(np.float64)
for moved in a[1:]:
    s = phase_cross_correlation(a[0], moved)[0]
    print(int(round(s[0])), int(round(s[1])))
)")
            .arg(H)
            .arg(W),
        {}, frames);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // One output line is expected per move, and the lines are compared in order.
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), qsizetype(std::size(moves)));
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const QList<QByteArray> v = lines[qsizetype(i)].split(' ');
        EXPECT_EQ(std::make_pair(v.value(0).toInt(), v.value(1).toInt()), ours[i])
            << "move " << moves[i].first << ", " << moves[i].second;
    }
}

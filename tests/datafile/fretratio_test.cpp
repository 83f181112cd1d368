#include "datafile/fretratio.h"

#include "common/lookuptable.h"
#include "datafile/fretratio_p.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>

using namespace FRETRatio;

TEST(FRETRatio, RatioOfOnePixel)
{
    const struct
    {
        std::int16_t donor, acceptor;
        int bD, bA, t;
        double ratio;
    } cases[] = {
        {120, 150, 20, 30, 10, 1.2},          // 150 - 30 over 120 - 20
        {120, 580, 20, 30, 10, 0.0},          // 5.5 is dropped, not clamped
        {120, 525, 20, 25, 10, 5.0},          // 5 itself stays
        {29, 500, 20, 0, 10, 0.0},            // D = 9 below t
        {30, 500, 20, 0, 10, 0.0},            // 500 / 10 is dropped
        {30, 25, 20, 0, 10, 2.5},             // D = t is taken
        {120, 39, 20, 30, 10, 0.0},           // A = 9 below t
        {20, 100, 20, 0, 1, 0.0},             // D = 0
        {10, 100, 20, 0, 1, 0.0},             // D negative
        // The differences wrap as 16-bit numbers: -32768 - 1 is 32767.
        {-32768, 32767, 1, 0, 10, 1.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.donor << "/" << c.acceptor);
        std::vector<double> ratio;
        ComputeRatio(&c.donor, &c.acceptor, 1, c.bD, c.bA, c.t, ratio);
        ASSERT_EQ(ratio.size(), 1u);
        EXPECT_DOUBLE_EQ(ratio[0], c.ratio);
    }
}

TEST(FRETRatio, RenderAndResultCodes)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        double ratio, minV, maxV;
        int render;
        int result;
    } cases[] = {
        {1.5, 1.0, 2.0, 1024, 1024},  // Round(1023.5) to even
        {1.0, 1.0, 2.0, 0, 0},
        {2.0, 1.0, 2.0, 2047, 2047},
        {2.0005, 1.0, 2.0, 2048, 2048},
        {3.0, 1.0, 2.0, 2048, 4094},  // above the scale: the file keeps its position
        {0.0, 1.0, 2.0, -1, -2047},   // a rejected pixel
        {0.99, 1.0, 2.0, -1, -20},
        // A scale whose ends nearly meet: codes saturate in the file; the
        // render code is no 32-bit integer and so 0.
        {4.9, 0.1, 0.1000001, 0, 32767},
        {0.0, 4.9, 4.9000001, 0, -32768},
        {inf, 1.0, 2.0, 0, 32767},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.ratio << " on " << c.minV << ".." << c.maxV);
        EXPECT_EQ(RenderCode(c.ratio, c.minV, c.maxV), c.render);
        EXPECT_EQ(ResultCode(c.ratio, c.minV, c.maxV), c.result);
    }
}

TEST(FRETRatio, BackgroundLevelRoundsHalfToEven)
{
    EXPECT_EQ(BackgroundLevel(2.5), 2);
    EXPECT_EQ(BackgroundLevel(3.5), 4);
    EXPECT_EQ(BackgroundLevel(20.4), 20);
    EXPECT_EQ(BackgroundLevel(0.0), 0);
}

TEST(FRETRatio, BackgroundAverage)
{
    // Frame i (0-based) holds i + 1 in pixel 0 and -(i + 1) in pixel 1.
    std::vector<std::vector<std::int16_t>> frames;
    for (int i = 0; i < 40; ++i)
        frames.push_back({std::int16_t(i + 1), std::int16_t(-(i + 1)), 32767});
    std::vector<int> asked;
    const auto frame = [&](int f) -> const std::int16_t * {
        asked.push_back(f);
        return f >= 0 && f < int(frames.size()) ? frames[std::size_t(f)].data() : nullptr;
    };
    const struct
    {
        int s, e, count;
        std::int16_t pixel0, pixel1;
    } cases[] = {
        {3, 30, 17, 11, -11}, // frames 3 to 19
        {5, 2, 1, 5, -5},     // one frame when s >= e
        {5, 5, 1, 5, -5},
        {1, 2, 2, 1, -1},     // 3 / 2 truncated toward zero, both signs
        {39, 45, 2, 39, -39}, // frames past the end are not counted
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << ".." << c.e);
        std::vector<std::int16_t> background;
        EXPECT_EQ(AverageBackground(c.s, c.e, 3, frame, background), c.count);
        ASSERT_EQ(background.size(), 3u);
        EXPECT_EQ(background[0], c.pixel0);
        EXPECT_EQ(background[1], c.pixel1);
        EXPECT_EQ(background[2], 32767); // the sum is wide enough
    }
}

TEST(FRETRatio, MedianKeepsTheBorderAndSkipsOversizedMasks)
{
    // 5 x 4 frame of 10s with one spike inside and one on the border.
    const int W = 5, H = 4;
    std::vector<std::int16_t> src(W * H, 10);
    src[1 * W + 2] = 900;
    src[0 * W + 0] = 700;
    std::vector<std::int16_t> out;
    MedianFiltered(src.data(), W, H, 3, out);
    EXPECT_EQ(out[1 * W + 2], 10); // the spike is filtered away
    EXPECT_EQ(out[0 * W + 0], 700); // the border keeps its value
    for (int mask : {5, 7, 29}) {
        SCOPED_TRACE(mask);
        MedianFiltered(src.data(), W, H, mask, out);
        EXPECT_EQ(out, src);
    }
}

TEST(FRETRatio, RenderTakesTheBackgroundOnlyOutsideTheScale)
{
    TLookupTable lut;
    lut.SetLUTType(CS_FALSECOLORS_RED);
    lut.SetMinPixelColor(0x000000);
    lut.SetMaxPixelColor(0x0000FF);
    lut.SetLookupTableColors();
    TLookupTable grey; // grey scale 0..2047
    const std::vector<double> ratio{1.5, 0.0, 3.0};
    const std::int16_t background[] = {1500, 1500, 1023};
    std::uint8_t rgb[9] = {};
    RenderRGB(ratio, 1.0, 2.0, lut, background, &grey, rgb);
    const TColor mid = lut.GetPixelColor(1024);
    EXPECT_EQ(rgb[0], mid & 0xFF);
    EXPECT_EQ(rgb[1], (mid >> 8) & 0xFF);
    EXPECT_EQ(rgb[2], (mid >> 16) & 0xFF);
    // Below and above the scale: the background through its own table.
    EXPECT_EQ(rgb[3], grey.GetPixelColor(1500) & 0xFF);
    EXPECT_EQ(rgb[6], grey.GetPixelColor(1023) & 0xFF);
    EXPECT_NE(rgb[3], rgb[6]);

    RenderRGB(ratio, 1.0, 2.0, lut, nullptr, nullptr, rgb);
    EXPECT_EQ((std::array<int, 3>{rgb[3], rgb[4], rgb[5]}), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ((std::array<int, 3>{rgb[6], rgb[7], rgb[8]}), (std::array<int, 3>{255, 0, 0}));
}

TEST(FRETRatio, ColorBarRunsFromAboveTheScaleToItsBottom)
{
    const int h = 400;
    EXPECT_EQ(ColorBarCode(1, h, h), 2048);
    EXPECT_EQ(ColorBarCode(h - 2, h, h), 0);
}

TEST(FRETRatio, StatsOverEveryPixel)
{
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(StatsText(Stats({0.0, 1.2, 0.5})),
              QStringLiteral("Max FRET in frame: 1.200\rMin FRET in frame: 0.000"));
    // Nothing computed: the starting values.
    EXPECT_EQ(StatsText(Stats({})),
              QStringLiteral("Max FRET in frame: -1.000\rMin FRET in frame: 10.000"));
}

// ---- the vector kernels against plain per-pixel formulas ----------------------

namespace {

std::vector<std::pair<std::string, const detail::Kernels *>> KernelSets()
{
    std::vector<std::pair<std::string, const detail::Kernels *>> sets{
        {"plain", &detail::plainKernels()}};
    if (const detail::Kernels *avx2 = detail::avx2Kernels())
        sets.emplace_back("avx2", avx2);
    return sets;
}

// The rules written out once more, pixel by pixel, with the library's own
// rounding left aside.
double ReferenceRatio(std::int16_t donor, std::int16_t acceptor, int bD, int bA, int t)
{
    const auto wrap = [](std::int64_t v) { return int(std::int16_t(std::uint16_t(v & 0xFFFF))); };
    const int D = wrap(std::int64_t(donor) - bD), A = wrap(std::int64_t(acceptor) - bA);
    if (!(D > 0 && D >= t && A >= t))
        return 0.0;
    const double r = double(A) / double(D);
    return r < 0.0 || r > 5.0 ? 0.0 : r;
}

int ReferenceCode(double r, double minV, double maxV)
{
    const double x = (r - minV) * 2047 / (maxV - minV);
    if (!(x > -2147483648.5 && x < 2147483647.5))
        return 0;
    const int c = int(std::nearbyint(x)); // the default rounding: to nearest, a half to even
    return c < 0 ? -1 : std::min(c, 2048);
}

// Colours that name their code (code + 1 in R and G) and background
// colours that name their sample (in G and B, R a mark), so a pixel shows
// exactly what decided it.
std::uint32_t CodeColor(int code)
{
    return std::uint32_t(code + 1) & 0xFFFF;
}

TRGBTriple BackgroundColor(std::uint16_t sample)
{
    TRGBTriple t;
    t.rgbtRed = 0xEE;
    t.rgbtGreen = std::uint8_t(sample);
    t.rgbtBlue = std::uint8_t(sample >> 8);
    return t;
}

std::array<int, 3> ReferencePixel(double r, double minV, double maxV,
                                  const std::int16_t *background, std::size_t i)
{
    if (background && (r > maxV || r < minV)) {
        const TRGBTriple t = BackgroundColor(std::uint16_t(background[i]));
        return {t.rgbtRed, t.rgbtGreen, t.rgbtBlue};
    }
    const std::uint32_t c = CodeColor(ReferenceCode(r, minV, maxV));
    return {int(c & 0xFF), int((c >> 8) & 0xFF), int(c >> 16)};
}

} // namespace

TEST(FRETRatio, VectorRatiosEqualThePlainRule)
{
    std::mt19937 rng(20261214);
    const auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (const auto &[name, kernels] : KernelSets()) {
        SCOPED_TRACE(name);
        for (int round = 0; round < 400; ++round) {
            // Lengths around the vector width and the tail, up to several blocks.
            const std::size_t n = round < 40 ? std::size_t(round) : std::size_t(any(1, 2000));
            const int t = any(-3, 3) == 0 ? any(-40000, 40000) : any(-5, 60);
            const int bD = any(0, 3) == 0 ? any(-70000, 70000) : any(-50, 50);
            const int bA = any(0, 3) == 0 ? any(-70000, 70000) : any(-50, 50);
            std::vector<std::int16_t> donor(n), acceptor(n);
            for (std::size_t i = 0; i < n; ++i) {
                switch (any(0, 4)) {
                case 0: // anything, wrapping included
                    donor[i] = std::int16_t(any(-32768, 32767));
                    acceptor[i] = std::int16_t(any(-32768, 32767));
                    break;
                case 1: { // exact ratios 0, 5 and simple fractions, around t
                    const int D = any(-2, 6000), num = any(0, 10), den = any(1, 2);
                    donor[i] = std::int16_t(D + bD);
                    acceptor[i] = std::int16_t(D * num / den + bA);
                    break;
                }
                case 2: { // just above 5 and just below 0
                    const int D = any(1, 6000);
                    donor[i] = std::int16_t(D + bD);
                    acceptor[i] = std::int16_t((any(0, 1) ? 5 * D + 1 : -1) + bA);
                    break;
                }
                default: // D and A near t
                    donor[i] = std::int16_t(t + any(-2, 2) + bD);
                    acceptor[i] = std::int16_t(t + any(-2, 2) + bA);
                }
            }
            std::vector<double> out(n + 1, -7.0);
            kernels->ratios(donor.data(), acceptor.data(), n, bD, bA, t, out.data());
            for (std::size_t i = 0; i < n; ++i) {
                const double want = ReferenceRatio(donor[i], acceptor[i], bD, bA, t);
                ASSERT_EQ(std::memcmp(&out[i], &want, sizeof want), 0)
                    << "pixel " << i << " of " << n << ": " << donor[i] << "/" << acceptor[i]
                    << " bD " << bD << " bA " << bA << " t " << t << " gave " << out[i]
                    << " not " << want;
            }
            EXPECT_EQ(out[n], -7.0); // nothing written past the end
        }
    }
}

TEST(FRETRatio, VectorRenderEqualsThePlainRule)
{
    std::mt19937 rng(4711);
    const auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const auto real = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    };
    const double inf = std::numeric_limits<double>::infinity(),
                 nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<std::uint32_t> colors;
    for (int code = -1; code <= 2048; ++code)
        colors.push_back(CodeColor(code));
    std::vector<TRGBTriple> backgroundColors;
    for (int sample = 0; sample < 65536; ++sample)
        backgroundColors.push_back(BackgroundColor(std::uint16_t(sample)));
    const struct
    {
        double minV, maxV;
    } fixedScales[] = {
        {1.0, 2.0}, {0.5, 1.5}, {0.0, 5.0}, {0.1, 0.1000001}, // positions far off the scale
        {1.0, 1.0 + 1e-20},                                    // too narrow for the fast mapping
        {2.0, 1.0}, {1.0, 1.0}, {-1.0, 3.0}, {1e-300, 4.9}, {0.3, 0.7},
    };
    for (const auto &[name, kernels] : KernelSets()) {
        SCOPED_TRACE(name);
        for (int round = 0; round < 300; ++round) {
            double minV, maxV;
            if (round < int(std::size(fixedScales))) {
                minV = fixedScales[round].minV;
                maxV = fixedScales[round].maxV;
            } else {
                minV = real(0.0, 4.9);
                maxV = any(0, 9) == 0 ? minV + real(0.0, 1e-6) : real(minV, 5.0);
            }
            const std::size_t n = round < 30 ? std::size_t(round % 13) : std::size_t(any(1, 1500));
            std::vector<double> ratio(n);
            std::vector<std::int16_t> background(n);
            for (std::size_t i = 0; i < n; ++i) {
                background[i] = std::int16_t(any(-32768, 32767));
                switch (any(0, 5)) {
                case 0: // a ratio as the window makes them
                    ratio[i] = any(0, 3) == 0 ? 0.0 : double(any(0, 5000)) / any(1, 1000);
                    if (ratio[i] > 5.0)
                        ratio[i] = 0.0;
                    break;
                case 1:
                case 2: { // a half-way point of the scale and its neighbours
                    const int k = any(-3, 2050);
                    double r = minV + (k + 0.5) * (maxV - minV) / 2047;
                    for (int step = any(-3, 3); step != 0; step += step > 0 ? -1 : 1)
                        r = std::nextafter(r, step > 0 ? inf : -inf);
                    ratio[i] = r;
                    break;
                }
                case 3: // the scale's ends
                    ratio[i] = any(0, 1) ? minV : maxV;
                    break;
                case 4:
                    ratio[i] = real(-1.0, 6.0);
                    break;
                default: { // values no ratio takes, all the same handled
                    const double odd[] = {nan, inf, -inf, -0.0, 1e300, -1e300, 5e-324, 5.0};
                    ratio[i] = odd[any(0, 7)];
                }
                }
            }
            for (const bool withBackground : {false, true}) {
                SCOPED_TRACE(testing::Message() << "scale " << minV << ".." << maxV << ", " << n
                                                << " pixels, background " << withBackground);
                const std::int16_t *bg = withBackground ? background.data() : nullptr;
                std::vector<std::uint8_t> rgb(3 * n + 4, 0xA5);
                detail::Render(*kernels, ratio, minV, maxV, colors.data(), bg,
                               backgroundColors.data(), rgb.data());
                for (std::size_t i = 0; i < n; ++i) {
                    const std::array<int, 3> got{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
                    ASSERT_EQ(got, ReferencePixel(ratio[i], minV, maxV, bg, i))
                        << "pixel " << i << " ratio " << std::hexfloat << ratio[i] << std::defaultfloat
                        << " code " << ReferenceCode(ratio[i], minV, maxV);
                }
                for (std::size_t i = 3 * n; i < rgb.size(); ++i)
                    ASSERT_EQ(rgb[i], 0xA5) << "written past the last pixel";
            }
        }
    }
}

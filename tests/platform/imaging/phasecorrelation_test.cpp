#include "platform/imaging/phasecorrelation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace orlix::imaging;

namespace {

// The scan the peak must equal: in order, keeping only strictly greater values above 0.
Point scannedPeak(const std::vector<float> &surface, Size size, float scale)
{
    Point peak;
    float best = 0.0f;
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            if (const float v = surface[std::size_t(y * size.width + x)] * scale; v > best) {
                best = v;
                peak = {x, y};
            }
    return peak;
}

// Surfaces of few distinct values (many ties for the maximum, in one row and across
// rows), all negative, and with NaN among them; every width up to a few vectors.
TEST(PhaseCorrelation, PeakIsTheFirstLargestValueAboveZero)
{
    std::mt19937 gen(4);
    for (int width = 1; width <= 37; ++width)
        for (const int height : {1, 2, 5})
            for (int kind = 0; kind < 4; ++kind) {
                SCOPED_TRACE(testing::Message() << width << "x" << height << " kind " << kind);
                const Size size{width, height};
                std::uniform_int_distribution<int> level(kind == 1 ? -9 : -3, kind == 1 ? -1 : 3);
                std::vector<float> surface(std::size_t(width) * height);
                for (float &v : surface)
                    v = float(level(gen)) * (kind == 3 ? 1.0e-30f : 0.5f);
                if (kind == 2)
                    for (std::size_t i = 0; i < surface.size(); i += 3)
                        surface[i] = std::nanf("");
                const float scale = kind == 3 ? 0x1p-18f : 1.0f;
                Point peak{-1, -1};
                ASSERT_EQ(correlationPeak(surface.data(), width * 4, size, scale, peak),
                          Status::Ok);
                const Point want = scannedPeak(surface, size, scale);
                EXPECT_EQ(peak.x, want.x);
                EXPECT_EQ(peak.y, want.y);
            }
}

TEST(PhaseCorrelation, WindowedSamplesAndBadArguments)
{
    const std::vector<std::int16_t> src{-32768, 32767, 5, 9, /* row 2 */ -1, 0, 7, 9};
    const std::vector<float> window{0.5f, 0.25f, 2.0f, /* row 2 */ 1.0f, 3.0f, 2.0f};
    std::vector<float> dst(8, -7.0f);
    // 3 x 2 of a source with rows of 4 samples into rows of 4 floats.
    ASSERT_EQ(windowedSamples(src.data(), 8, window.data(), dst.data(), 16, {3, 2}), Status::Ok);
    EXPECT_EQ(dst,
              (std::vector<float>{-16384.0f, 8191.75f, 10.0f, -7.0f, -1.0f, 0.0f, 14.0f, -7.0f}));
    Point peak;
    EXPECT_EQ(windowedSamples(src.data(), 4, window.data(), dst.data(), 16, {3, 2}),
              Status::BadStep);
    EXPECT_EQ(windowedSamples(src.data(), 8, nullptr, dst.data(), 16, {3, 2}), Status::NullPointer);
    EXPECT_EQ(correlationPeak(dst.data(), 16, {0, 2}, 1.0f, peak), Status::BadSize);
    EXPECT_EQ(correlationPeak(dst.data(), 8, {4, 2}, 1.0f, peak), Status::BadStep);
}

} // namespace

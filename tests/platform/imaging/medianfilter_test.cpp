#include "platform/imaging/medianfilter.h"

#include "oracle.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace orlix::imaging;
using orlix::test::FilterJob;
using orlix::test::TestFrame;

namespace {

constexpr std::int16_t kUntouched = 0x5A5A;

// Filters the interior of a frame the way the frame filters call the kernel: the
// region starts h samples in from the top-left, rows are the frame's rows, and
// the border of the destination keeps what it held.
std::vector<std::int16_t> medianInterior(const TestFrame &f, int m, Status *status = nullptr)
{
    const int h = m / 2;
    std::vector<std::int16_t> out(f.samples.size(), kUntouched);
    const auto *src = reinterpret_cast<const std::uint16_t *>(f.samples.data()) + h * (f.width + 1);
    auto *dst = reinterpret_cast<std::uint16_t *>(out.data()) + h * (f.width + 1);
    const Status s =
        medianFilter16u(src, f.width * 2, dst, f.width * 2, Size{f.width - 2 * h, f.height - 2 * h},
                        Size{m, m}, Point{h, h});
    if (status)
        *status = s;
    return out;
}

// Compares the interior with the reference and checks the border was left alone.
void expectInterior(const TestFrame &f, int m, const std::vector<std::int16_t> &got,
                    const std::vector<std::int16_t> &want, const std::string &what)
{
    const int h = m / 2;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const std::size_t i = std::size_t(y) * f.width + x;
            const bool inside = x >= h && y >= h && x < f.width - h && y < f.height - h;
            const std::int16_t expected = inside ? want[i] : kUntouched;
            if (got[i] != expected) {
                ADD_FAILURE() << what << ": first difference at (" << x << ", " << y
                              << "): " << got[i] << " instead of " << expected;
                return;
            }
        }
}

TEST(MedianFilter, MatchesScipyForEveryMaskOnUnsignedSamples)
{
    const std::vector<TestFrame> frames{
        orlix::test::randomFrame(100, 77, -32768, 32767, 1), // negatives rank as large values
        orlix::test::randomFrame(37, 23, -32768, 32767, 2),
        orlix::test::randomFrame(64, 64, 0, 4095, 3),
        orlix::test::randomFrame(31, 45, -3, 3, 4), // many equal samples
    };
    std::vector<FilterJob> jobs;
    for (int i = 0; i < int(frames.size()); ++i)
        for (int m = 3; m <= 29; m += 2)
            if (m <= std::min(frames[std::size_t(i)].width, frames[std::size_t(i)].height))
                jobs.push_back({QStringLiteral("median"), i, m});
    const auto want = orlix::test::runFilterOracle(frames, jobs);
    ASSERT_EQ(want.size(), jobs.size());
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        const TestFrame &f = frames[std::size_t(jobs[j].frame)];
        const std::string what = std::to_string(f.width) + "x" + std::to_string(f.height) +
                                 " mask " + std::to_string(jobs[j].mask);
        Status s = Status::BadSize;
        const auto got = medianInterior(f, jobs[j].mask, &s);
        EXPECT_EQ(s, Status::Ok) << what;
        expectInterior(f, jobs[j].mask, got, want[j], what);
    }
}

TEST(MedianFilter, SmallFrames)
{
    struct Case
    {
        const char *name;
        TestFrame frame;
        int mask;
        std::vector<std::int16_t> interior; // expected interior, row by row
    };
    TestFrame spike{5, 5, std::vector<std::int16_t>(25, 100)};
    spike.samples[12] = 30000;
    const TestFrame flat{7, 6, std::vector<std::int16_t>(42, -1234)};
    // Signed ranking would give 5; as unsigned numbers the four -1 rank highest.
    const TestFrame negatives{3, 3, {-1, 5, -1, 7, 5, 7, -1, 5, -1}};
    const std::vector<Case> cases{
        {"spike removed", spike, 3, std::vector<std::int16_t>(9, 100)},
        {"constant frame unchanged", flat, 5, std::vector<std::int16_t>(6, -1234)},
        {"negative samples rank above positive ones", negatives, 3, {7}},
    };
    for (const Case &c : cases) {
        const auto got = medianInterior(c.frame, c.mask);
        const int h = c.mask / 2;
        std::vector<std::int16_t> interior;
        for (int y = h; y < c.frame.height - h; ++y)
            for (int x = h; x < c.frame.width - h; ++x)
                interior.push_back(got[std::size_t(y) * c.frame.width + x]);
        EXPECT_EQ(interior, c.interior) << c.name;
    }
}

TEST(MedianFilter, InPlaceAndRectangularMasksMatchDirectRanking)
{
    const TestFrame f = orlix::test::randomFrame(23, 19, -40, 40, 9);
    // Direct ranking of the unsigned samples under a 5 wide, 3 high mask anchored at (1, 2).
    const Size mask{5, 3};
    const Point anchor{1, 2};
    const Size roi{f.width - 4, f.height - 2};
    const int first = anchor.y * f.width + anchor.x;
    std::vector<std::int16_t> want(f.samples);
    for (int y = 0; y < roi.height; ++y)
        for (int x = 0; x < roi.width; ++x) {
            std::vector<std::uint16_t> window;
            for (int j = 0; j < mask.height; ++j)
                for (int i = 0; i < mask.width; ++i)
                    window.push_back(
                        std::uint16_t(f.samples[std::size_t((y + j) * f.width + x + i)]));
            std::nth_element(window.begin(), window.begin() + 7, window.end());
            want[std::size_t(first + y * f.width + x)] = std::int16_t(window[7]);
        }
    // Source and destination are the same buffer: every output still comes from unfiltered samples.
    std::vector<std::int16_t> got(f.samples);
    auto *p = reinterpret_cast<std::uint16_t *>(got.data()) + first;
    ASSERT_EQ(medianFilter16u(p, f.width * 2, p, f.width * 2, roi, mask, anchor), Status::Ok);
    EXPECT_EQ(got, want);
}

TEST(MedianFilter, RefusesBadArgumentsAndWritesNothing)
{
    std::vector<std::uint16_t> src(100, 7), dst(100, 0);
    struct Case
    {
        const char *name;
        const std::uint16_t *src;
        int srcStep;
        Size roi;
        Size mask;
        Point anchor;
        Status want;
    };
    const std::uint16_t *s = src.data() + 11;
    const std::vector<Case> cases{
        {"null source", nullptr, 20, {8, 8}, {3, 3}, {1, 1}, Status::NullPointer},
        {"region of width 0 (frame narrower than the mask)",
         s,
         20,
         {0, 8},
         {3, 3},
         {1, 1},
         Status::BadSize},
        {"region of negative height", s, 20, {8, -1}, {3, 3}, {1, 1}, Status::BadSize},
        {"even mask", s, 20, {8, 8}, {4, 4}, {1, 1}, Status::BadMask},
        {"empty mask", s, 20, {8, 8}, {0, 3}, {0, 1}, Status::BadMask},
        {"anchor outside the mask", s, 20, {8, 8}, {3, 3}, {3, 1}, Status::BadAnchor},
        {"step shorter than the source window", s, 18, {8, 8}, {3, 3}, {1, 1}, Status::BadStep},
        {"step of half a sample", s, 21, {8, 8}, {3, 3}, {1, 1}, Status::BadStep},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(medianFilter16u(c.src, c.srcStep, dst.data() + 11, 20, c.roi, c.mask, c.anchor),
                  c.want)
            << c.name;
        EXPECT_EQ(std::count(dst.begin(), dst.end(), 0), 100) << c.name;
    }
}

} // namespace

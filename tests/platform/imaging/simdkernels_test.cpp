// Both builds of the vector kernels (the baseline one and, where the processor
// has it, the AVX2 one) against direct computation, on every width from a
// single sample to a few vectors and beyond, so the lane-by-lane path for narrow regions,
// whole vectors and the overlapping last vector all run.

#include "platform/imaging/simdkernels_p.h"

#include "platform/imaging/samplesum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace orlix::imaging;
using namespace orlix::imaging::detail;

namespace {

std::vector<std::pair<std::string, const SimdKernels *>> kernelSets()
{
    std::vector<std::pair<std::string, const SimdKernels *>> sets{{"baseline", &baselineKernelSet()}};
    if (const SimdKernels *avx2 = avx2Kernels())
        sets.emplace_back("avx2", avx2);
    return sets;
}

struct Samples
{
    const char *name;
    int lo;
    int hi;
};

// Full range (saturation, negatives ranking high), few distinct values (ties), extremes only.
constexpr Samples kSampleKinds[] = {{"full range", 0, 65535}, {"ties", 0, 3}, {"extremes", -1, 0}};

std::vector<std::uint16_t> randomSamples(std::size_t n, const Samples &kind, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> dist(kind.lo, kind.hi);
    std::vector<std::uint16_t> v(n);
    for (auto &s : v) {
        const int d = dist(gen);
        // "extremes": only 0x0000, 0x7FFF, 0x8000 and 0xFFFF
        s = kind.lo < 0 ? std::uint16_t((gen() & 1 ? 0x7FFF : 0) + (gen() & 1 ? 0x8000 : 0))
                        : std::uint16_t(d);
    }
    return v;
}

int roundHalfEven(int num, int den)
{
    const double q = double(num) / den;
    const double f = std::floor(q);
    const double rest = q - f;
    int r = int(f);
    if (rest > 0.5 || (rest == 0.5 && (r & 1)))
        ++r;
    return r;
}

// Every width from 1 to 40, and widths around the 512 columns the 3 x 3 median sorts at a time.
std::vector<int> testWidths()
{
    std::vector<int> widths;
    for (int w = 1; w <= 40; ++w)
        widths.push_back(w);
    for (int w : {511, 512, 513, 520, 527, 528, 1100})
        widths.push_back(w);
    return widths;
}

TEST(SimdKernels, MediansEqualDirectRanking)
{
    constexpr int kHeight = 4;
    for (const auto &[setName, set] : kernelSets())
        for (const Samples &kind : kSampleKinds)
            for (int side : {3, 5})
                for (int width : testWidths()) {
                    const int stride = width + side - 1 + 3; // rows longer than the window
                    const auto src = randomSamples(std::size_t(stride) * (kHeight + side - 1), kind,
                                                   unsigned(width * 7 + side));
                    std::vector<std::uint16_t> got(std::size_t(width + 2) * kHeight, 0xABCD);
                    (side == 3 ? set->median3 : set->median5)(src.data(), stride, got.data(),
                                                              width + 2, Size{width, kHeight});
                    for (int y = 0; y < kHeight; ++y)
                        for (int x = 0; x < width + 2; ++x) {
                            std::uint16_t want = 0xABCD;
                            if (x < width) {
                                std::vector<std::uint16_t> w;
                                for (int j = 0; j < side; ++j)
                                    for (int i = 0; i < side; ++i)
                                        w.push_back(src[std::size_t((y + j) * stride + x + i)]);
                                std::nth_element(w.begin(), w.begin() + w.size() / 2, w.end());
                                want = w[w.size() / 2];
                            }
                            ASSERT_EQ(got[std::size_t(y * (width + 2) + x)], want)
                                << setName << " median " << side << " " << kind.name << " width "
                                << width << " at (" << x << ", " << y << ")";
                        }
                }
}

TEST(SimdKernels, BoxFiltersEqualIntegerArithmetic)
{
    constexpr int kHeight = 5;
    for (const auto &[setName, set] : kernelSets())
        for (const Samples &kind : kSampleKinds)
            for (int side : {3, 5})
                for (BoxKind box : {BoxKind::Mean, BoxKind::HighPass, BoxKind::Sharpen}) {
                    if (box == BoxKind::Sharpen && side == 5)
                        continue;
                    for (int width = 1; width <= 40; ++width) {
                        const int stride = width + side - 1 + 2;
                        const auto raw = randomSamples(std::size_t(stride) * (kHeight + side - 1),
                                                       kind, unsigned(width * 13 + side));
                        std::vector<std::int16_t> src(raw.size());
                        std::memcpy(src.data(), raw.data(), raw.size() * 2);
                        std::vector<std::int16_t> got(std::size_t(width) * kHeight);
                        std::vector<std::int32_t> scratch(std::size_t(width + side - 1 +
                                                                      boxScratchSpare));
                        set->boxFilter(src.data(), stride, got.data(), width, Size{width, kHeight},
                                       side, box, scratch.data());
                        const int area = side * side;
                        for (int y = 0; y < kHeight; ++y)
                            for (int x = 0; x < width; ++x) {
                                int sum = 0;
                                for (int j = 0; j < side; ++j)
                                    for (int i = 0; i < side; ++i)
                                        sum += src[std::size_t((y + j) * stride + x + i)];
                                const int c = src[std::size_t((y + side / 2) * stride + x + side / 2)];
                                int want = box == BoxKind::Mean       ? roundHalfEven(sum, area)
                                           : box == BoxKind::HighPass ? area * c - sum
                                                                      : roundHalfEven(17 * c - sum, 8);
                                want = std::clamp(want, -32768, 32767);
                                ASSERT_EQ(got[std::size_t(y * width + x)], want)
                                    << setName << " box " << int(box) << " side " << side << " "
                                    << kind.name << " width " << width << " at (" << x << ", " << y
                                    << ")";
                            }
                    }
                }
}

// The magnitudes are the square root of the squared norm taken in double
// precision and rounded once to float: against hypotf they differ by at most one
// unit in the last place, and not at all for most values.
TEST(SimdKernels, MagnitudesStayWithinOneUlpOfHypot)
{
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-60, 60);
    std::vector<float> pairs(2 * 4099);
    for (auto &v : pairs)
        v = std::ldexp(mantissa(gen), exponent(gen));
    pairs[0] = pairs[1] = 0.0f;
    pairs[2] = 3.0f;
    pairs[3] = -4.0f;
    for (const auto &[setName, set] : kernelSets()) {
        for (std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(3), pairs.size() / 2}) {
            std::vector<float> out(count + 1, -1.0f);
            set->magnitudes(pairs.data(), out.data(), count);
            EXPECT_EQ(out[count], -1.0f) << setName << ": wrote past the end";
            for (std::size_t i = 0; i < count; ++i) {
                const float want = std::hypot(pairs[2 * i], pairs[2 * i + 1]);
                EXPECT_LE(std::abs(out[i] - want), std::abs(std::nextafter(want, 0.0f) - want))
                    << setName << " pair " << i;
            }
        }
        std::vector<float> out(2);
        set->magnitudes(pairs.data(), out.data(), 2);
        EXPECT_EQ(out[0], 0.0f);
        EXPECT_EQ(out[1], 5.0f);
    }
}

// The normalised cross-power in vector lanes rounds as plain float code does: the
// conjugate product, the magnitude in double precision, one division of each part,
// nothing for a magnitude of 0. Bit for bit against that code, for every length up to a
// few vectors (whole vectors and the scalar tail), with zeros, opposite signs and a wide
// range of exponents among the values.
TEST(SimdKernels, NormalisedCrossPowerRoundsAsScalarCode)
{
    std::mt19937 gen(9);
    std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-40, 40);
    std::vector<float> ref(2 * 1031), frame(ref.size());
    for (std::size_t i = 0; i < ref.size(); ++i) {
        ref[i] = std::ldexp(mantissa(gen), exponent(gen));
        frame[i] = std::ldexp(mantissa(gen), exponent(gen));
    }
    for (std::size_t i : {0, 1, 2, 9, 12, 13}) // products of magnitude 0
        ref[i] = 0.0f;
    frame[3] = -0.0f;
    frame[2] = 0.0f;
    std::vector<float> want = frame;
    for (std::size_t i = 0; i < want.size() / 2; ++i) {
        const float sr = ref[2 * i], si = ref[2 * i + 1], dr = want[2 * i], di = want[2 * i + 1];
        const float re = sr * dr + si * di;
        const float im = si * dr - sr * di;
        const float m = float(std::sqrt(double(re) * re + double(im) * im));
        want[2 * i] = m != 0.0f ? re / m : re;
        want[2 * i + 1] = m != 0.0f ? im / m : im;
    }
    for (const auto &[setName, set] : kernelSets())
        for (std::size_t count = 0; count <= 40; ++count) {
            for (std::size_t total : {count, ref.size() / 2}) {
                std::vector<float> got = frame;
                set->normalisedCrossPower(ref.data(), got.data(), total);
                EXPECT_EQ(std::memcmp(got.data(), want.data(), 2 * total * sizeof(float)), 0)
                    << setName << " count " << total;
                EXPECT_EQ(std::memcmp(got.data() + 2 * total, frame.data() + 2 * total,
                                      (frame.size() - 2 * total) * sizeof(float)),
                          0)
                    << setName << ": wrote past count " << total;
            }
        }
}

// The maximum in vector lanes is the scalar one: NaN passed over, minus infinity for
// nothing, every length up to a few vectors.
TEST(SimdKernels, ScaledMaximumPassesOverNaN)
{
    std::mt19937 gen(2);
    std::uniform_real_distribution<float> dist(-5.0f, 5.0f);
    std::vector<float> values(67);
    for (float &v : values)
        v = dist(gen);
    for (std::size_t i = 0; i < values.size(); i += 4)
        values[i] = std::nanf("");
    for (const auto &[setName, set] : kernelSets())
        for (std::size_t count = 0; count <= values.size(); ++count) {
            float want = -INFINITY;
            for (std::size_t i = 0; i < count; ++i)
                if (values[i] * 0.25f > want)
                    want = values[i] * 0.25f;
            EXPECT_EQ(set->scaledMaximum(values.data(), count, 0.25f), want)
                << setName << " count " << count;
        }
}

// Exact sums from both kernel sets and from sumSamples: lengths around the vector
// widths and the blocks after which the lanes join the total, starts at every
// alignment, values at both extremes.
TEST(SimdKernels, SampleSumsAreExactForEveryLengthAndExtreme)
{
    std::mt19937 rng(141);
    std::uniform_int_distribution<int> any(-32768, 32767);
    std::vector<std::int16_t> noise((std::size_t(1) << 20) + 64);
    for (auto &v : noise)
        v = std::int16_t(any(rng));
    std::vector<std::int16_t> lowest(noise.size(), -32768), highest(noise.size(), 32767);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 70; ++n)
        lengths.push_back(n);
    for (const std::size_t block : {std::size_t(1) << 17, std::size_t(1) << 19})
        for (const std::size_t n : {block - 1, block, block + 1, 2 * block + 33})
            lengths.push_back(n);
    for (const auto *samples : {&noise, &lowest, &highest})
        for (const std::size_t n : lengths)
            for (const std::size_t start : {0, 1, 7, 15}) {
                const std::int16_t *p = samples->data() + start;
                std::int64_t expected = 0;
                for (std::size_t i = 0; i < n; ++i)
                    expected += p[i];
                ASSERT_EQ(sumSamples(p, n), expected) << n << " from " << start;
                for (const auto &[setName, set] : kernelSets())
                    ASSERT_EQ(set->sumSamples(p, n), expected)
                        << setName << ": " << n << " from " << start;
            }
}

} // namespace

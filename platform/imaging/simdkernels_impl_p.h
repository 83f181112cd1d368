// Private: the bodies of the vector kernels (simdkernels_p.h). A source file
// includes this once, after defining ORLIX_SIMD_BYTES (the vector width it is
// compiled for, 16 or 32), ORLIX_SIMD_SET (the name of the function that
// returns its kernel set) and ORLIX_SIMD_SUM (its sample sum, which is built
// apart: samplesum_kernels.cpp). Everything here has internal linkage, so the copies
// built for different instruction sets never mix. No standard library template
// is used here for the same reason.

#include "platform/imaging/medianetwork_p.h"
#include "platform/imaging/simdkernels_p.h"

#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace orlix::imaging::detail {
namespace {

constexpr int kBytes = ORLIX_SIMD_BYTES;

template <typename T> T loadAs(const void *p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

template <typename T> void storeAs(void *p, T v)
{
    std::memcpy(p, &v, sizeof(T));
}

// ---- medians ---------------------------------------------------------------

// Samples are ranked as unsigned numbers. Where the processor has no unsigned
// 16-bit minimum (SSE2), they are moved by 0x8000 into the signed range, whose
// order is the same.
#if ORLIX_SIMD_BYTES == 32
using Rank = std::uint16_t;
constexpr std::uint16_t kRankBias = 0;
#else
using Rank = std::int16_t;
constexpr std::uint16_t kRankBias = 0x8000;
#endif
using RankVector = Rank __attribute__((vector_size(kBytes)));
using WordVector = std::uint16_t __attribute__((vector_size(kBytes)));
constexpr int kRankLanes = kBytes / 2;

template <typename T> T lower(T a, T b)
{
    return a < b ? a : b;
}
template <typename T> T upper(T a, T b)
{
    return a < b ? b : a;
}
template <typename T> T median3(T a, T b, T c)
{
    return upper(lower(a, b), lower(upper(a, b), c));
}

// One lane (Rank) or kRankLanes lanes (RankVector) of samples starting at p.
template <typename T> T loadRanks(const std::uint16_t *p)
{
    if constexpr (sizeof(T) == sizeof(Rank))
        return T(std::uint16_t(*p ^ kRankBias));
    else
        return (T)(loadAs<WordVector>(p) ^ kRankBias);
}

template <typename T> void storeRanks(std::uint16_t *p, T v)
{
    if constexpr (sizeof(T) == sizeof(Rank))
        *p = std::uint16_t(std::uint16_t(v) ^ kRankBias);
    else
        storeAs(p, (WordVector)v ^ kRankBias);
}

// The 3 x 3 median of the windows whose top-left samples are p .. p + lanes - 1:
// sort each column, then the median is the median of the largest of the
// columns' smallest, the median of their middles and the smallest of their largest.
template <typename T> T median3x3At(const std::uint16_t *p, std::ptrdiff_t stride)
{
    T lo[3], mid[3], hi[3];
    for (int c = 0; c < 3; ++c) {
        const T a = loadRanks<T>(p + c);
        const T b = loadRanks<T>(p + stride + c);
        const T d = loadRanks<T>(p + 2 * stride + c);
        const T ab0 = lower(a, b), ab1 = upper(a, b);
        hi[c] = upper(ab1, d);
        const T m = lower(ab1, d);
        lo[c] = lower(ab0, m);
        mid[c] = upper(ab0, m);
    }
    return median3(upper(lo[0], upper(lo[1], lo[2])), median3(mid[0], mid[1], mid[2]),
                   lower(hi[0], lower(hi[1], hi[2])));
}

template <typename T, std::size_t... I> T runMedian25(T *v, std::index_sequence<I...>)
{
    (
        [&] {
            constexpr CompareStep s = kMedian25.steps[I];
            const T a = v[s.low], b = v[s.high];
            if constexpr ((s.keep & 1) != 0)
                v[s.low] = lower(a, b);
            if constexpr ((s.keep & 2) != 0)
                v[s.high] = upper(a, b);
        }(),
        ...);
    return v[kMedian25.result];
}

template <typename T> T median5x5At(const std::uint16_t *p, std::ptrdiff_t stride)
{
    T v[25];
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i)
            v[5 * j + i] = loadRanks<T>(p + j * stride + i);
    return runMedian25(v, std::make_index_sequence<std::size_t(kMedian25.count)>());
}

// Runs the window median over the region: whole vectors, then one last vector
// ending at the region's right edge (it recomputes a few outputs); regions
// narrower than a vector go lane by lane.
template <typename Median>
void medianRows(const std::uint16_t *src, std::ptrdiff_t srcStride, std::uint16_t *dst,
                std::ptrdiff_t dstStride, Size roi, Median median)
{
    for (int y = 0; y < roi.height; ++y) {
        const std::uint16_t *in = src + y * srcStride;
        std::uint16_t *out = dst + y * dstStride;
        if (roi.width < kRankLanes) {
            for (int x = 0; x < roi.width; ++x)
                storeRanks(out + x, median.template operator()<Rank>(in + x, srcStride));
            continue;
        }
        int x = 0;
        for (; x + kRankLanes <= roi.width; x += kRankLanes)
            storeRanks(out + x, median.template operator()<RankVector>(in + x, srcStride));
        if (x < roi.width) {
            x = roi.width - kRankLanes;
            storeRanks(out + x, median.template operator()<RankVector>(in + x, srcStride));
        }
    }
}

// 3 x 3: each column's three samples are sorted once into row buffers (every
// sorted column serves three outputs), then the outputs are formed from them.
void median3(const std::uint16_t *src, std::ptrdiff_t srcStride, std::uint16_t *dst,
             std::ptrdiff_t dstStride, Size roi)
{
    if (roi.width < kRankLanes) {
        medianRows(src, srcStride, dst, dstStride, roi,
                   []<typename T>(const std::uint16_t *p, std::ptrdiff_t s) {
                       return median3x3At<T>(p, s);
                   });
        return;
    }
    constexpr int kChunk = 512;
    Rank lo[kChunk + 2], mid[kChunk + 2], hi[kChunk + 2];
    // Runs f(i) for i = 0, L, 2L, ... and once more for the last L of n (n >= L).
    const auto forVectors = [](int n, auto f) {
        int i = 0;
        for (; i + kRankLanes <= n; i += kRankLanes)
            f(i);
        if (i < n)
            f(n - kRankLanes);
    };
    for (int y = 0; y < roi.height; ++y) {
        const std::uint16_t *r0 = src + y * srcStride;
        const std::uint16_t *r1 = r0 + srcStride;
        const std::uint16_t *r2 = r1 + srcStride;
        std::uint16_t *out = dst + y * dstStride;
        for (int cx = 0; cx < roi.width;) {
            int cw = roi.width - cx < kChunk ? roi.width - cx : kChunk;
            if (cw < kRankLanes) { // a short last chunk ends where the region ends
                cx = roi.width - kRankLanes;
                cw = kRankLanes;
            }
            forVectors(cw + 2, [&](int i) {
                const RankVector a = loadRanks<RankVector>(r0 + cx + i);
                const RankVector b = loadRanks<RankVector>(r1 + cx + i);
                const RankVector d = loadRanks<RankVector>(r2 + cx + i);
                const RankVector ab0 = lower(a, b), ab1 = upper(a, b);
                const RankVector m = lower(ab1, d);
                storeAs(hi + i, upper(ab1, d));
                storeAs(lo + i, lower(ab0, m));
                storeAs(mid + i, upper(ab0, m));
            });
            forVectors(cw, [&](int i) {
                const auto at = [](const Rank *row, int k) { return loadAs<RankVector>(row + k); };
                const RankVector maxLo = upper(at(lo, i), upper(at(lo, i + 1), at(lo, i + 2)));
                const RankVector minHi = lower(at(hi, i), lower(at(hi, i + 1), at(hi, i + 2)));
                const RankVector medMid = median3(at(mid, i), at(mid, i + 1), at(mid, i + 2));
                storeRanks(out + cx + i, median3(maxLo, medMid, minHi));
            });
            cx += cw;
        }
    }
}

void median5(const std::uint16_t *src, std::ptrdiff_t srcStride, std::uint16_t *dst,
             std::ptrdiff_t dstStride, Size roi)
{
    medianRows(src, srcStride, dst, dstStride, roi,
               []<typename T>(const std::uint16_t *p, std::ptrdiff_t s) {
                   return median5x5At<T>(p, s);
               });
}

// ---- box filters -----------------------------------------------------------

using IntVector = std::int32_t __attribute__((vector_size(kBytes)));
using FloatVector = float __attribute__((vector_size(kBytes)));
using ShortVector = std::int16_t __attribute__((vector_size(kBytes / 2)));
constexpr int kIntLanes = kBytes / 4;

// Rounds num / Den to the nearest integer, a half to the even one, for
// |num| <= 32768 Den. An odd Den never meets a half, so the result is
// floor(t / Den) - 32768 with t = num + 32768 Den + Den / 2: t is a positive odd
// multiple of 1/2 below 2^23 (exact in single precision) and t / Den lies at
// least 1 / (2 Den) from every integer, while its product with the rounded
// reciprocal is off by less than 2^-23 x 2^16; truncating that product gives the
// exact floor. Den 8 goes by shifts.
template <int Den> inline __attribute__((always_inline)) IntVector divideRoundHalfEven(IntVector num)
{
    if constexpr (Den % 2 == 1) {
        static_assert(2 * 32768 * Den + Den < (1 << 23));
        const FloatVector t =
            __builtin_convertvector(num + 32768 * Den, FloatVector) + float(Den) / 2.0f;
        return __builtin_convertvector(t * (1.0f / float(Den)), IntVector) - 32768;
    } else {
        static_assert(Den == 8);
        const IntVector q = num >> 3;
        const IntVector r = num & 7;
        return q - ((r > 4) | ((r == 4) & ((q & 1) != 0)));
    }
}

template <int Den> int divideRoundHalfEven(int num)
{
    constexpr int den = Den;
    int q = num / den;
    int r = num % den;
    if (r < 0) {
        --q;
        r += den;
    }
    if (2 * r > den || (2 * r == den && (q & 1)))
        ++q;
    return q;
}

template <int Side, BoxKind Kind, typename T>
inline __attribute__((always_inline)) T boxResult(T centre, T sum)
{
    constexpr int area = Side * Side;
    T v;
    if constexpr (Kind == BoxKind::Mean)
        v = divideRoundHalfEven<area>(sum);
    else if constexpr (Kind == BoxKind::HighPass)
        v = area * centre - sum;
    else
        v = divideRoundHalfEven<8>(17 * centre - sum);
    v = v < -32768 ? T{} - 32768 : v;
    return v > 32767 ? T{} + 32767 : v;
}

// colSums holds the side-row sums of every column of the source window (the
// region's width + side - 1 columns) and kIntLanes spare entries.
template <int side, BoxKind kind>
void boxFilterOf(const std::int16_t *src, std::ptrdiff_t srcStride, std::int16_t *dst,
                 std::ptrdiff_t dstStride, Size roi, std::int32_t *colSums)
{
    const int h = side / 2;
    const int columns = roi.width + side - 1;
    for (int x = columns; x < columns + kIntLanes; ++x)
        colSums[x] = 0;
    auto addRow = [&](const std::int16_t *row, const std::int16_t *dropped) {
        int x = 0;
        for (; x + kIntLanes <= columns; x += kIntLanes) {
            IntVector s = loadAs<IntVector>(colSums + x) +
                          __builtin_convertvector(loadAs<ShortVector>(row + x), IntVector);
            if (dropped)
                s -= __builtin_convertvector(loadAs<ShortVector>(dropped + x), IntVector);
            storeAs(colSums + x, s);
        }
        for (; x < columns; ++x)
            colSums[x] += row[x] - (dropped ? dropped[x] : 0);
    };
    for (int x = 0; x < columns; ++x)
        colSums[x] = 0;
    for (int j = 0; j < side - 1; ++j)
        addRow(src + j * srcStride, nullptr);
    for (int y = 0; y < roi.height; ++y) {
        addRow(src + (y + side - 1) * srcStride, y > 0 ? src + (y - 1) * srcStride : nullptr);
        const std::int16_t *centre = src + (y + h) * srcStride + h;
        std::int16_t *out = dst + y * dstStride;
        int x = 0;
        for (; x + kIntLanes <= roi.width; x += kIntLanes) {
            IntVector sum = loadAs<IntVector>(colSums + x);
            for (int i = 1; i < side; ++i)
                sum += loadAs<IntVector>(colSums + x + i);
            const IntVector c =
                __builtin_convertvector(loadAs<ShortVector>(centre + x), IntVector);
            storeAs(out + x,
                    __builtin_convertvector(boxResult<side, kind>(c, sum), ShortVector));
        }
        for (; x < roi.width; ++x) {
            int sum = 0;
            for (int i = 0; i < side; ++i)
                sum += colSums[x + i];
            out[x] = std::int16_t(boxResult<side, kind>(int(centre[x]), sum));
        }
    }
}

void boxFilter(const std::int16_t *src, std::ptrdiff_t srcStride, std::int16_t *dst,
               std::ptrdiff_t dstStride, Size roi, int side, BoxKind kind, std::int32_t *colSums)
{
    const auto run = [&]<int Side, BoxKind Kind>() {
        boxFilterOf<Side, Kind>(src, srcStride, dst, dstStride, roi, colSums);
    };
    if (kind == BoxKind::Sharpen)
        run.template operator()<3, BoxKind::Sharpen>();
    else if (kind == BoxKind::Mean)
        side == 3 ? run.template operator()<3, BoxKind::Mean>()
                  : run.template operator()<5, BoxKind::Mean>();
    else
        side == 3 ? run.template operator()<3, BoxKind::HighPass>()
                  : run.template operator()<5, BoxKind::HighPass>();
}

// ---- magnitudes ------------------------------------------------------------

using DoubleVector = double __attribute__((vector_size(kBytes)));
constexpr int kDoubleLanes = kBytes / 8;
using HalfFloatVector = float __attribute__((vector_size(kBytes / 2)));

DoubleVector squareRoot(DoubleVector v)
{
#if ORLIX_SIMD_BYTES == 32 && defined(__AVX__)
    return (DoubleVector)_mm256_sqrt_pd((__m256d)v);
#elif ORLIX_SIMD_BYTES == 16 && defined(__SSE2__)
    return (DoubleVector)_mm_sqrt_pd((__m128d)v);
#else
    for (int i = 0; i < kDoubleLanes; ++i)
        v[i] = std::sqrt(v[i]);
    return v;
#endif
}

// Re and Im of the pairs of one vector, each in half a vector.
void splitPairs(FloatVector p, HalfFloatVector &re, HalfFloatVector &im)
{
#if ORLIX_SIMD_BYTES == 32
    re = __builtin_shufflevector(p, p, 0, 2, 4, 6);
    im = __builtin_shufflevector(p, p, 1, 3, 5, 7);
#else
    re = __builtin_shufflevector(p, p, 0, 2);
    im = __builtin_shufflevector(p, p, 1, 3);
#endif
}

FloatVector joinPairs(HalfFloatVector re, HalfFloatVector im)
{
#if ORLIX_SIMD_BYTES == 32
    return __builtin_shufflevector(re, im, 0, 4, 1, 5, 2, 6, 3, 7);
#else
    return __builtin_shufflevector(re, im, 0, 2, 1, 3);
#endif
}

void magnitudes(const float *pairs, float *out, std::size_t count)
{
    std::size_t i = 0;
    for (; i + kDoubleLanes <= count; i += kDoubleLanes) {
        HalfFloatVector re, im;
        splitPairs(loadAs<FloatVector>(pairs + 2 * i), re, im);
        const DoubleVector r = __builtin_convertvector(re, DoubleVector);
        const DoubleVector m = __builtin_convertvector(im, DoubleVector);
        storeAs(out + i, __builtin_convertvector(squareRoot(r * r + m * m), HalfFloatVector));
    }
    for (; i < count; ++i) {
        const double r = pairs[2 * i], m = pairs[2 * i + 1];
        out[i] = float(std::sqrt(r * r + m * m));
    }
}

// ---- normalised cross-power -------------------------------------------------

void normalisedCrossPower(const float *ref, float *frame, std::size_t count)
{
    std::size_t i = 0;
    for (; i + kDoubleLanes <= count; i += kDoubleLanes) {
        HalfFloatVector sr, si, dr, di;
        splitPairs(loadAs<FloatVector>(ref + 2 * i), sr, si);
        splitPairs(loadAs<FloatVector>(frame + 2 * i), dr, di);
        const HalfFloatVector re = sr * dr + si * di;
        const HalfFloatVector im = si * dr - sr * di;
        const DoubleVector r = __builtin_convertvector(re, DoubleVector);
        const DoubleVector m = __builtin_convertvector(im, DoubleVector);
        const HalfFloatVector magnitude =
            __builtin_convertvector(squareRoot(r * r + m * m), HalfFloatVector);
        // An element of magnitude 0 is divided by 1, which leaves it as it is.
        const HalfFloatVector one = HalfFloatVector{} + 1.0f;
        const HalfFloatVector divisor = magnitude != 0.0f ? magnitude : one;
        storeAs(frame + 2 * i, joinPairs(re / divisor, im / divisor));
    }
    for (; i < count; ++i) {
        const float sr = ref[2 * i], si = ref[2 * i + 1];
        const float dr = frame[2 * i], di = frame[2 * i + 1];
        const float re = sr * dr + si * di;
        const float im = si * dr - sr * di;
        const double r = re, m = im;
        const float magnitude = float(std::sqrt(r * r + m * m));
        frame[2 * i] = magnitude != 0.0f ? re / magnitude : re;
        frame[2 * i + 1] = magnitude != 0.0f ? im / magnitude : im;
    }
}

// ---- maximum ----------------------------------------------------------------

float scaledMaximum(const float *values, std::size_t count, float scale)
{
    constexpr int lanes = kBytes / 4;
    // A comparison with NaN is false, so a NaN never replaces a lane's maximum.
    FloatVector best = FloatVector{} - __builtin_inff();
    std::size_t i = 0;
    for (; i + lanes <= count; i += lanes) {
        const FloatVector v = loadAs<FloatVector>(values + i) * scale;
        best = v > best ? v : best;
    }
    float m = -__builtin_inff();
    for (int lane = 0; lane < lanes; ++lane)
        if (best[lane] > m)
            m = best[lane];
    for (; i < count; ++i)
        if (const float v = values[i] * scale; v > m)
            m = v;
    return m;
}

} // namespace

const SimdKernels &ORLIX_SIMD_SET()
{
    static const SimdKernels set{
        median3,       median5,       boxFilter, magnitudes, normalisedCrossPower,
        scaledMaximum, ORLIX_SIMD_SUM};
    return set;
}

} // namespace orlix::imaging::detail

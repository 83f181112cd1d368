/*
 * Tests an image-processing binding whose FFT and frame filters use an IPP-style interface and
 * report FFTW as the underlying library. The FFT test creates a spec, runs a forward and an
 * inverse transform in place, then frees the spec, checking the error codes at each step. The
 * filter tests call every kernel through filterFrame, which sets up the copy, offsets, steps and
 * region the way a frame object does. The last test checks the library load result and the version
 * strings.
 */
#include "datafile/zq_ippi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

TEST(ZqIppi, FftSpecsCheckOrdersAndFlagsAndRoundTrip)
{
    // The spec is first pointed at itself so that it starts non-null; the check below proves that
    // a failed init writes nullptr.
    TIppiFFTSpec *spec = reinterpret_cast<TIppiFFTSpec *>(&spec);
    EXPECT_EQ(ippiFFTInitAlloc_R_32f(&spec, 3, 2, 3, fftHintAccurate), ippiErrFlag);
    EXPECT_EQ(spec, nullptr);
    EXPECT_EQ(ippiFFTInitAlloc_R_32f(&spec, -1, 2, fftDivInverseByN, 0), ippiErrSize);
    EXPECT_EQ(ippiFFTInitAlloc_R_32f(&spec, 3, 17, fftDivInverseByN, 0), ippiErrSize);
    EXPECT_EQ(ippiFFTInitAlloc_R_32f(nullptr, 3, 2, fftDivInverseByN, 0), ippiErrNullPointer);

    // Orders 3 and 2 give an 8 x 4 image of 32 floats, so a row of 8 floats is 32 bytes.
    ASSERT_EQ(ippiFFTInitAlloc_R_32f(&spec, 3, 2, fftDivInverseByN, fftHintAccurate), ippiOk);
    int bufferSize = -1;
    EXPECT_EQ(ippiFFTGetBufSize_R_32f(spec, &bufferSize), ippiOk);
    // A buffer size of 0 is why the transforms below are passed nullptr as their buffer.
    EXPECT_EQ(bufferSize, 0);
    std::vector<float> image(32), original;
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = float(i * i % 17);
    original = image;
    EXPECT_EQ(ippiFFTFwd_RToPack_32f_C1IR(image.data(), 32, spec, nullptr), ippiOk);
    // Element 0 is the sum of the samples: the forward transform is not divided.
    EXPECT_FLOAT_EQ(image[0], 267.0f);
    EXPECT_EQ(ippiFFTInv_PackToR_32f_C1IR(image.data(), 32, spec, nullptr), ippiOk);
    for (std::size_t i = 0; i < image.size(); ++i)
        EXPECT_NEAR(image[i], original[i], 1e-4f);
    // A 28-byte step is shorter than the 32-byte row of 8 floats, so it is rejected.
    EXPECT_EQ(ippiFFTFwd_RToPack_32f_C1IR(image.data(), 28, spec, nullptr), ippiErrStep);
    EXPECT_EQ(ippiFFTFree_R_32f(spec), ippiOk);
}

enum class FrameFilter { Median, Lowpass, Hipass, Sharpen };

// A frame filter as the frame object runs it: the samples copied aside, the
// kernel called from sample h x (W + 1) of the copy into the same sample of the
// frame, rows of W x 2 bytes, region (W - 2h) x (H - 2h).
TIppStatus filterFrame(std::vector<std::int16_t> &data, int w, int h, FrameFilter kind, int size)
{
    // The kernels read from the copy, so samples written into the frame never feed back into later
    // outputs.
    const std::vector<std::int16_t> copy(data);
    const int d = size / 2;
    // For size 5, d is 2, so a 7 x 7 frame gives a 3 x 3 region.
    const TIppiSize roi{w - 2 * d, h - 2 * d};
    // Skips d rows and d columns: d x w + d samples.
    const std::int16_t *src = copy.data() + d * (w + 1);
    std::int16_t *dst = data.data() + d * (w + 1);
    const TIppiMask mask = size == 3 ? mask3x3 : mask5x5;
    switch (kind) {
    case FrameFilter::Median:
        return ippiFilterMedian_16u_C1R(reinterpret_cast<const std::uint16_t *>(src), w * 2,
                                        reinterpret_cast<std::uint16_t *>(dst), w * 2, roi,
                                        TIppiSize{size, size}, TIppiPoint{d, d});
    case FrameFilter::Lowpass:
        return ippiFilterLowpass_16s_C1R(src, w * 2, dst, w * 2, roi, mask);
    case FrameFilter::Hipass:
        return ippiFilterHipass_16s_C1R(src, w * 2, dst, w * 2, roi, mask);
    case FrameFilter::Sharpen:
        return ippiFilterSharpen_16s_C1R(src, w * 2, dst, w * 2, roi);
    }
    // Reached only for a value outside the four enumerators.
    return ippiErrMaskSize;
}

TEST(ZqIppi, FrameFilters)
{
    // 7 x 7 frames with one spike in the middle.
    auto spike = [](std::int16_t background, std::int16_t peak) {
        std::vector<std::int16_t> f(49, background);
        // Sample 24 is row 3, column 3, the centre of the frame.
        f[24] = peak;
        return f;
    };
    auto row = [](const std::vector<std::int16_t> &f, int y) {
        return std::vector<std::int16_t>(f.begin() + y * 7, f.begin() + y * 7 + 7);
    };
    struct Case
    {
        const char *name;
        FrameFilter kind;
        int size;
        std::vector<std::int16_t> frame;
        std::vector<std::int16_t> middleRow; // row 3 after filtering
    };
    const std::vector<Case> cases{
        {"median removes a spike",
         FrameFilter::Median,
         3,
         spike(50, 9000),
         {50, 50, 50, 50, 50, 50, 50}},
        {"3 x 3 low pass spreads a spike",
         FrameFilter::Lowpass,
         3,
         spike(0, 90),
         {0, 0, 10, 10, 10, 0, 0}},
        {"5 x 5 low pass spreads a spike",
         FrameFilter::Lowpass,
         5,
         spike(0, 100),
         {0, 0, 4, 4, 4, 0, 0}},
        {"5 x 5 high pass: centre 24, neighbours -1",
         FrameFilter::Hipass,
         5,
         spike(0, 10),
         {0, 0, -10, 240, -10, 0, 0}},
        {"3 x 3 high pass: centre 8",
         FrameFilter::Hipass,
         3,
         spike(1, 11),
         {1, 0, -10, 80, -10, 0, 1}},
        {"sharpen rounds halves to even (-2.5 to -2)",
         FrameFilter::Sharpen,
         3,
         spike(0, 20),
         {0, 0, -2, 40, -2, 0, 0}},
        {"high pass saturates",
         FrameFilter::Hipass,
         3,
         spike(-30000, 30000),
         {-30000, 0, -32768, 32767, -32768, 0, -30000}},
    };
    for (const Case &c : cases) {
        std::vector<std::int16_t> f = c.frame;
        EXPECT_EQ(filterFrame(f, 7, 7, c.kind, c.size), ippiOk) << c.name;
        EXPECT_EQ(row(f, 3), c.middleRow) << c.name;
        // Row 0 lies outside the region for both mask sizes, so it must match the input.
        EXPECT_EQ(row(f, 0), row(c.frame, 0)) << c.name << ": the border keeps its samples";
    }
}

TEST(ZqIppi, FramesThatTheFiltersLeaveUnchanged)
{
    const std::vector<std::int16_t> flat(40 * 35, 321);
    // At 29, d is 14, which still leaves a 12 x 7 region in a 40 x 35 frame.
    for (int m = 3; m <= 29; m += 2) {
        std::vector<std::int16_t> f = flat;
        // The status is not checked here; only the samples are compared.
        filterFrame(f, 40, 35, FrameFilter::Median, m);
        EXPECT_EQ(f, flat) << "median " << m;
    }
    for (const auto &[kind, size] : {std::pair{FrameFilter::Lowpass, 3},
                                     {FrameFilter::Lowpass, 5},
                                     {FrameFilter::Sharpen, 3}}) {
        std::vector<std::int16_t> f = flat;
        filterFrame(f, 40, 35, kind, size);
        EXPECT_EQ(f, flat) << "fixed filter " << size;
    }
    // A frame 4 samples wide: a 5 x 5 mask leaves a region of width 0.
    std::vector<std::int16_t> narrow(4 * 9);
    for (std::size_t i = 0; i < narrow.size(); ++i)
        narrow[i] = std::int16_t(i * 37 % 101);
    const std::vector<std::int16_t> before = narrow;
    // A failed call must leave the frame as it was, which the comparison after the second call
    // confirms.
    EXPECT_EQ(filterFrame(narrow, 4, 9, FrameFilter::Lowpass, 5), ippiErrSize);
    EXPECT_EQ(filterFrame(narrow, 4, 9, FrameFilter::Median, 5), ippiErrSize);
    EXPECT_EQ(narrow, before);
    std::vector<std::int16_t> frame(49);
    // 44 is not one of the mask values, so the mask is rejected even though the sizes and steps
    // fit a 7 x 7 frame.
    EXPECT_EQ(ippiFilterLowpass_16s_C1R(frame.data() + 8, 14, frame.data() + 8, 14, TIppiSize{5, 5},
                                        TIppiMask(44)),
              ippiErrMaskSize);
}

TEST(ZqIppi, BindingReportsFftwAsTheLibrary)
{
    EXPECT_EQ(ippiLoadResult(), 0);
    // An empty path with -1 must still report success.
    EXPECT_EQ(InitDLL(QString(), -1), 0);
    const TIppLibVersion *v = ippiGetLibVersion();
    ASSERT_NE(v, nullptr);
    const QString name = QString::fromLatin1(v->name);
    EXPECT_TRUE(name.startsWith(QLatin1String("fftw-"))) << v->name;
    // The name must begin with the numeric fields joined as major.minor.majorBuild, so the text
    // and the numbers agree.
    EXPECT_TRUE(name.startsWith(
        QStringLiteral("fftw-%1.%2.%3").arg(v->major).arg(v->minor).arg(v->majorBuild)))
        << v->name;
    EXPECT_EQ(QString::fromLatin1(v->version),
              QStringLiteral("%1.%2.%3").arg(v->major).arg(v->minor).arg(v->majorBuild));
    EXPECT_GE(v->major, 3);
    // The text helper must return the same name that the version struct holds.
    EXPECT_EQ(ippiLibraryVersionText(), name);
}

} // namespace

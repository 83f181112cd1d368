#include "platform/imaging/realfft2d.h"

#include "platform/imaging/packedspectrum.h"

#include "oracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

using namespace orlix::imaging;

namespace {

const char *const kFftScript = R"(
import sys
import numpy as np
data = np.fromfile(sys.argv[1], dtype='<f4')
out, pos = [], 0
for s in sys.argv[3:]:
    w, h = (int(v) for v in s.split('x'))
    out.append(np.fft.fft2(data[pos:pos + w * h].reshape(h, w).astype(np.float64)).ravel())
    pos += w * h
np.concatenate(out).astype('<c8').tofile(sys.argv[2])
)";

std::vector<float> randomImage(Size size, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1000.0f, 1000.0f);
    std::vector<float> v(std::size_t(size.width) * size.height);
    for (float &x : v)
        x = dist(gen);
    return v;
}

// Power-of-two, odd, even and degenerate sizes: the packed layout differs for each.
const std::vector<Size> kFftSizes{{16, 16}, {64, 32}, {8, 1}, {1, 4},
                               {2, 2},   {7, 5},   {6, 9}, {12, 10}};

TEST(RealFft2d, ForwardSpectrumMatchesNumpy)
{
    QByteArray input;
    QStringList shapes;
    std::vector<std::vector<float>> images;
    for (std::size_t i = 0; i < kFftSizes.size(); ++i) {
        images.push_back(randomImage(kFftSizes[i], unsigned(i)));
        input += orlix::test::toBytes(images.back());
        shapes << QStringLiteral("%1x%2").arg(kFftSizes[i].width).arg(kFftSizes[i].height);
    }
    const QByteArray output =
        orlix::test::runOracle(QString::fromLatin1(kFftScript), input, shapes);
    std::size_t offset = 0;
    for (std::size_t i = 0; i < kFftSizes.size(); ++i) {
        const Size size = kFftSizes[i];
        const std::size_t n = images[i].size();
        const auto want = orlix::test::fromBytes<Complex>(output, offset, n);
        offset += n;

        std::unique_ptr<RealFft2d> fft;
        ASSERT_EQ(RealFft2d::create(size, RealFft2d::Scaling::DivideInverse, fft), Status::Ok);
        std::vector<float> packed = images[i];
        ASSERT_EQ(fft->forwardToPack(packed.data(), size.width * 4), Status::Ok);
        std::vector<Complex> full(n);
        ASSERT_EQ(packToComplexFull(packed.data(), size.width * 4, size, full.data(),
                                    size.width * int(sizeof(Complex))),
                  Status::Ok);
        const float tolerance = 1e-5f * 1000.0f * float(n);
        for (std::size_t k = 0; k < n; ++k)
            ASSERT_LT(std::abs(full[k] - want[k]), tolerance)
                << size.width << "x" << size.height << " element " << k;
    }
}

TEST(RealFft2d, InverseRestoresTheImageWithEachScaling)
{
    const std::vector<std::pair<RealFft2d::Scaling, float>> scalings{
        {RealFft2d::Scaling::DivideInverse, 1.0f},
        {RealFft2d::Scaling::DivideForward, 1.0f},
        {RealFft2d::Scaling::DivideBothBySqrtN, 1.0f},
        {RealFft2d::Scaling::None, 0.0f}, // 0: the result is N times the image
    };
    for (const Size size : kFftSizes)
        for (const auto &[scaling, factor] : scalings) {
            const std::vector<float> image = randomImage(size, 99);
            const float n = float(image.size());
            // Rows wider than the image: the step is honoured and the padding left alone.
            const int stride = size.width + 3;
            std::vector<float> buffer(std::size_t(stride) * size.height, -7.0f);
            for (int y = 0; y < size.height; ++y)
                std::copy_n(image.begin() + y * size.width, size.width,
                            buffer.begin() + y * stride);
            std::unique_ptr<RealFft2d> fft;
            ASSERT_EQ(RealFft2d::create(size, scaling, fft), Status::Ok);
            ASSERT_EQ(fft->forwardToPack(buffer.data(), stride * 4), Status::Ok);
            ASSERT_EQ(fft->inverseFromPack(buffer.data(), stride * 4), Status::Ok);
            const float scale = factor == 0.0f ? n : 1.0f;
            for (int y = 0; y < size.height; ++y) {
                for (int x = 0; x < size.width; ++x)
                    ASSERT_NEAR(buffer[std::size_t(y * stride + x)],
                                image[std::size_t(y * size.width + x)] * scale, 0.05f * scale)
                        << size.width << "x" << size.height;
                EXPECT_EQ(buffer[std::size_t(y * stride + size.width)], -7.0f);
            }
        }
}

TEST(RealFft2d, TransformsMadeAndRunOnSeveralThreadsAgree)
{
    // Plans are made under one lock and shared; every thread plans the same sizes at once.
    releaseCachedFftPlans();
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &failures] {
            for (int round = 0; round < 10; ++round) {
                const Size size{4 << (round % 4), 6 + t % 3};
                const std::vector<float> image = randomImage(size, unsigned(t));
                std::vector<float> buffer = image;
                std::unique_ptr<RealFft2d> fft;
                if (RealFft2d::create(size, RealFft2d::Scaling::DivideInverse, fft) != Status::Ok ||
                    fft->forwardToPack(buffer.data(), size.width * 4) != Status::Ok ||
                    fft->inverseFromPack(buffer.data(), size.width * 4) != Status::Ok) {
                    ++failures[std::size_t(t)];
                    continue;
                }
                for (std::size_t i = 0; i < image.size(); ++i)
                    if (std::abs(buffer[i] - image[i]) > 0.05f)
                        ++failures[std::size_t(t)];
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(failures, std::vector<int>(8, 0));
}

TEST(RealFft2d, RefusesBadSizesAndSteps)
{
    std::unique_ptr<RealFft2d> fft;
    EXPECT_EQ(RealFft2d::create({0, 8}, RealFft2d::Scaling::None, fft), Status::BadSize);
    EXPECT_EQ(RealFft2d::create({1 << 15, 1 << 15}, RealFft2d::Scaling::None, fft),
              Status::BadSize);
    EXPECT_FALSE(fft);
    ASSERT_EQ(RealFft2d::create({8, 8}, RealFft2d::Scaling::None, fft), Status::Ok);
    std::vector<float> image(64);
    EXPECT_EQ(fft->forwardToPack(image.data(), 28), Status::BadStep);
    EXPECT_EQ(fft->inverseFromPack(nullptr, 32), Status::NullPointer);
    // The half-spectrum transforms run only on arrays aligned as the plans were made.
    AlignedArray<float> real = allocateRealArray({8, 8});
    AlignedArray<Complex> half = allocateHalfSpectrum({8, 8});
    EXPECT_EQ(fft->forwardToHalf(real.get() + 1, half.get()), Status::BadStep);
    EXPECT_EQ(fft->inverseFromHalf(half.get() + 1, real.get()), Status::BadStep);
    EXPECT_EQ(fft->forwardToHalf(nullptr, half.get()), Status::NullPointer);
    EXPECT_FALSE(allocateRealArray({0, 8}));
    EXPECT_FALSE(allocateHalfSpectrum({1 << 15, 1 << 15}));
}

} // namespace

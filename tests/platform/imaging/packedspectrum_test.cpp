#include "platform/imaging/packedspectrum.h"

#include "platform/imaging/realfft2d.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace orlix::imaging;

namespace {

struct Spectrum
{
    Size size;
    std::vector<float> packed;
    std::vector<Complex> full;
};

// The spectrum of a random real image, packed and in full.
Spectrum spectrumOf(Size size, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-10.0f, 10.0f);
    Spectrum s{size, std::vector<float>(std::size_t(size.width) * size.height), {}};
    for (float &x : s.packed)
        x = dist(gen);
    std::unique_ptr<RealFft2d> fft;
    EXPECT_EQ(RealFft2d::create(size, RealFft2d::Scaling::DivideInverse, fft), Status::Ok);
    EXPECT_EQ(fft->forwardToPack(s.packed.data(), size.width * 4), Status::Ok);
    s.full.resize(s.packed.size());
    EXPECT_EQ(packToComplexFull(s.packed.data(), size.width * 4, size, s.full.data(),
                                size.width * int(sizeof(Complex))),
              Status::Ok);
    return s;
}

const std::vector<Size> kSizes{{8, 8}, {16, 4}, {5, 3}, {6, 7}, {1, 6}, {2, 1}};

TEST(PackedSpectrum, FullFormIsConjugateSymmetricAndPacksBack)
{
    for (const Size size : kSizes) {
        const Spectrum s = spectrumOf(size, 1);
        for (int r = 0; r < size.height; ++r)
            for (int k = 0; k < size.width; ++k) {
                const Complex a = s.full[std::size_t(r * size.width + k)];
                const Complex b =
                    s.full[std::size_t(((size.height - r) % size.height) * size.width +
                                       (size.width - k) % size.width)];
                ASSERT_EQ(a, std::conj(b)) << size.width << "x" << size.height;
            }
        std::vector<float> repacked(s.packed.size(), 12345.0f);
        ASSERT_EQ(complexFullToPack(s.full.data(), size.width * int(sizeof(Complex)), size,
                                    repacked.data(), size.width * 4),
                  Status::Ok);
        EXPECT_EQ(repacked, s.packed) << size.width << "x" << size.height;
    }
}

TEST(PackedSpectrum, ConjugateProductAndMagnitudeFollowTheFullForm)
{
    for (const Size size : kSizes) {
        const Spectrum a = spectrumOf(size, 2);
        const Spectrum b = spectrumOf(size, 3);
        const int step = size.width * 4;
        std::vector<float> product = b.packed;
        ASSERT_EQ(multiplyPackedByConjugate(a.packed.data(), step, product.data(), step, size),
                  Status::Ok);
        std::vector<float> magnitude(a.packed.size());
        ASSERT_EQ(packedMagnitude(a.packed.data(), step, magnitude.data(), step, size), Status::Ok);
        for (int r = 0; r < size.height; ++r)
            for (int k = 0; k < size.width; ++k) {
                const std::size_t i = std::size_t(r * size.width + k);
                // first operand times the conjugate of the second, which receives it
                const Complex want = a.full[i] * std::conj(b.full[i]);
                const Complex got = packedElement(product.data(), step, size, r, k);
                ASSERT_LT(std::abs(got - want), 1e-3f * (1.0f + std::abs(want)))
                    << size.width << "x" << size.height << " at " << r << "," << k;
                ASSERT_NEAR(magnitude[i], std::abs(a.full[i]),
                            1e-3f * (1.0f + std::abs(a.full[i])));
            }
    }
}

// The one-pass normalised cross-power on half spectra against the packed steps it
// replaces (multiply by the conjugate, magnitudes, full form divided, packed again and
// unpacked for the inverse), bit for bit, and the correlation surfaces of both
// inverses. Images: random, constant (every element but the first 0, so the magnitude-0
// path runs), and one whose spectrum vanishes on every other column.
TEST(PackedSpectrum, NormalisedCrossPowerOnHalfSpectraEqualsThePackedStepsBitForBit)
{
    std::vector<Size> sizes = kSizes;
    sizes.insert(sizes.end(), {{1, 1}, {2, 2}, {1, 2}, {64, 32}, {512, 512}});
    for (const Size size : sizes)
        for (int kind = 0; kind < 3; ++kind) {
            SCOPED_TRACE(testing::Message()
                         << size.width << "x" << size.height << " kind " << kind);
            const std::size_t n = std::size_t(size.width) * size.height;
            const int step = size.width * 4;
            const int halfWidth = size.width / 2 + 1;
            const std::size_t halfCount = std::size_t(halfWidth) * size.height;
            std::unique_ptr<RealFft2d> fft;
            ASSERT_EQ(RealFft2d::create(size, RealFft2d::Scaling::DivideInverse, fft), Status::Ok);
            std::mt19937 gen(unsigned(7 + kind));
            std::uniform_real_distribution<float> dist(-10.0f, 10.0f);
            const auto image = [&](int seed) {
                AlignedArray<float> a = allocateRealArray(size);
                for (std::size_t i = 0; i < n; ++i) {
                    const int x = int(i % std::size_t(size.width));
                    a[i] = kind == 0   ? dist(gen)
                           : kind == 1 ? float(seed)
                                       : float(seed) * (x % 2 ? 1.0f : -1.0f) + float(x / 2 % 3);
                }
                return a;
            };
            const AlignedArray<float> ref = image(3), frame = image(5);

            // The packed steps.
            std::vector<float> refPack(ref.get(), ref.get() + n),
                pack(frame.get(), frame.get() + n);
            ASSERT_EQ(fft->forwardToPack(refPack.data(), step), Status::Ok);
            ASSERT_EQ(fft->forwardToPack(pack.data(), step), Status::Ok);
            ASSERT_EQ(multiplyPackedByConjugate(refPack.data(), step, pack.data(), step, size),
                      Status::Ok);
            std::vector<float> magnitude(n);
            std::vector<Complex> full(n);
            ASSERT_EQ(packedMagnitude(pack.data(), step, magnitude.data(), step, size), Status::Ok);
            ASSERT_EQ(packToComplexFull(pack.data(), step, size, full.data(), size.width * 8),
                      Status::Ok);
            for (std::size_t i = 0; i < n; ++i)
                if (magnitude[i] != 0.0f)
                    full[i] /= magnitude[i];
            ASSERT_EQ(complexFullToPack(full.data(), size.width * 8, size, pack.data(), step),
                      Status::Ok);
            std::vector<Complex> packedHalf(halfCount);
            unpackHalfSpectrum(pack.data(), step, size, packedHalf.data(), halfWidth);

            // One pass on the half spectra.
            AlignedArray<Complex> refHalf = allocateHalfSpectrum(size);
            AlignedArray<Complex> half = allocateHalfSpectrum(size);
            ASSERT_EQ(fft->forwardToHalf(ref.get(), refHalf.get()), Status::Ok);
            ASSERT_EQ(fft->forwardToHalf(frame.get(), half.get()), Status::Ok);
            ASSERT_EQ(normalisedCrossPower(refHalf.get(), half.get(), halfWidth, size), Status::Ok);
            EXPECT_EQ(std::memcmp(half.get(), packedHalf.data(), halfCount * sizeof(Complex)), 0);
            if (kind == 1) { // the first element, and one past it of magnitude 0
                EXPECT_EQ(half[0], Complex(1.0f, 0.0f));
                EXPECT_EQ(n > 1 ? half[1] : Complex(), Complex(0.0f, 0.0f));
            }

            // The surfaces: the packed inverse scales as it copies out.
            ASSERT_EQ(fft->inverseFromPack(pack.data(), step), Status::Ok);
            AlignedArray<float> surface = allocateRealArray(size);
            ASSERT_EQ(fft->inverseFromHalf(half.get(), surface.get()), Status::Ok);
            for (std::size_t i = 0; i < n; ++i)
                surface[i] *= fft->inverseScale();
            EXPECT_EQ(std::memcmp(surface.get(), pack.data(), n * sizeof(float)), 0);
        }
}

TEST(PackedSpectrum, RefusesBadArguments)
{
    std::vector<float> a(16), b(16);
    std::vector<Complex> c(16);
    EXPECT_EQ(multiplyPackedByConjugate(nullptr, 16, b.data(), 16, {4, 4}), Status::NullPointer);
    EXPECT_EQ(multiplyPackedByConjugate(a.data(), 12, b.data(), 16, {4, 4}), Status::BadStep);
    EXPECT_EQ(packedMagnitude(a.data(), 16, b.data(), 16, {0, 4}), Status::BadSize);
    EXPECT_EQ(packToComplexFull(a.data(), 16, {4, 4}, c.data(), 16), Status::BadStep);
    EXPECT_EQ(complexFullToPack(c.data(), 32, {4, -1}, a.data(), 16), Status::BadSize);
    EXPECT_EQ(normalisedCrossPower(c.data(), nullptr, 3, {4, 4}), Status::NullPointer);
    EXPECT_EQ(normalisedCrossPower(c.data(), c.data(), 3, {0, 4}), Status::BadSize);
    EXPECT_EQ(normalisedCrossPower(c.data(), c.data(), 2, {4, 4}), Status::BadStep);
}

} // namespace

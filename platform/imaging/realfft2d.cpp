#include "platform/imaging/realfft2d.h"

#include "platform/imaging/packedspectrum.h"

#include <fftw3.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace orlix::imaging {
namespace {

// Largest image the transforms accept (samples); far above any frame of the program.
constexpr std::int64_t kMaxSamples = std::int64_t(1) << 28;
// FFTW executes a plan on new arrays only when they share the planning arrays'
// alignment; every array is aligned alike, well beyond any SIMD need.
constexpr std::size_t kAlignment = 64;

bool alignedForPlans(const void *p)
{
    return reinterpret_cast<std::uintptr_t>(p) % kAlignment == 0;
}

// The element count of each array of an image, 0 for a size the transforms refuse.
std::size_t realCountOf(Size size)
{
    if (size.width <= 0 || size.height <= 0 || std::int64_t(size.width) * size.height > kMaxSamples)
        return 0;
    return std::size_t(size.width) * std::size_t(size.height);
}

std::size_t halfCountOf(Size size)
{
    return realCountOf(size) ? std::size_t(size.width / 2 + 1) * std::size_t(size.height) : 0;
}

// FFTW's planner is not thread-safe; every planner call runs under this lock.
std::mutex &plannerMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

struct detail::FftPlans
{
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;

    ~FftPlans()
    {
        std::lock_guard lock(plannerMutex());
        if (forward)
            fftwf_destroy_plan(forward);
        if (inverse)
            fftwf_destroy_plan(inverse);
    }
};

struct RealFft2d::Buffers
{
    AlignedArray<float> real;
    AlignedArray<fftwf_complex> half;
};

namespace {

using PlanCache = std::map<std::pair<int, int>, std::shared_ptr<const detail::FftPlans>>;

// Never destroyed, so that transform objects may outlive static destruction.
PlanCache &planCache()
{
    static auto *cache = new PlanCache;
    return *cache;
}

} // namespace

RealFft2d::RealFft2d(Size size, float forwardScale, float inverseScale)
    : m_size(size), m_forwardScale(forwardScale), m_inverseScale(inverseScale)
{
}

RealFft2d::~RealFft2d() = default;

AlignedArray<float> allocateRealArray(Size size)
{
    const std::size_t count = realCountOf(size);
    return count ? allocateAligned<float>(count, kAlignment) : nullptr;
}

AlignedArray<Complex> allocateHalfSpectrum(Size size)
{
    const std::size_t count = halfCountOf(size);
    return count ? allocateAligned<Complex>(count, kAlignment) : nullptr;
}

Status RealFft2d::create(Size size, Scaling scaling, std::unique_ptr<RealFft2d> &fft)
{
    fft.reset();
    const std::size_t realCount = realCountOf(size);
    const std::size_t halfCount = halfCountOf(size);
    if (!realCount)
        return Status::BadSize;

    const float n = float(realCount);
    float forwardScale = 1.0f;
    float inverseScale = 1.0f;
    switch (scaling) {
    case Scaling::DivideForward:
        forwardScale = 1.0f / n;
        break;
    case Scaling::DivideInverse:
        inverseScale = 1.0f / n;
        break;
    case Scaling::DivideBothBySqrtN:
        forwardScale = inverseScale = 1.0f / std::sqrt(n);
        break;
    case Scaling::None:
        break;
    }

    auto buffers = std::make_unique<Buffers>();
    buffers->real = allocateAligned<float>(realCount, kAlignment);
    buffers->half = allocateAligned<fftwf_complex>(halfCount, kAlignment);
    if (!buffers->real || !buffers->half)
        return Status::OutOfMemory;

    std::shared_ptr<const detail::FftPlans> plans;
    {
        std::lock_guard lock(plannerMutex());
        auto found = planCache().find({size.width, size.height});
        if (found != planCache().end()) {
            plans = found->second;
        } else {
            // FFTW_ESTIMATE plans without measuring, so the same plan (and the same
            // rounding) comes out on every run; it does not touch the arrays.
            fftwf_plan forward = fftwf_plan_dft_r2c_2d(size.height, size.width, buffers->real.get(),
                                                       buffers->half.get(), FFTW_ESTIMATE);
            fftwf_plan inverse = fftwf_plan_dft_c2r_2d(size.height, size.width, buffers->half.get(),
                                                       buffers->real.get(), FFTW_ESTIMATE);
            if (!forward || !inverse) {
                if (forward)
                    fftwf_destroy_plan(forward);
                if (inverse)
                    fftwf_destroy_plan(inverse);
                return Status::OutOfMemory;
            }
            auto made = std::make_shared<detail::FftPlans>();
            made->forward = forward;
            made->inverse = inverse;
            planCache().emplace(std::pair{size.width, size.height}, made);
            plans = std::move(made);
        }
    }
    fft.reset(new RealFft2d(size, forwardScale, inverseScale));
    fft->m_plans = std::move(plans);
    fft->m_buffers = std::move(buffers);
    return Status::Ok;
}

namespace {

Status checkImage(const float *srcDst, int step, Size size)
{
    if (!srcDst)
        return Status::NullPointer;
    if (std::int64_t(step) < std::int64_t(size.width) * std::int64_t(sizeof(float)) ||
        step % int(sizeof(float)) != 0)
        return Status::BadStep;
    return Status::Ok;
}

} // namespace

Status RealFft2d::forwardToPack(float *srcDst, int step)
{
    if (Status s = checkImage(srcDst, step, m_size); s != Status::Ok)
        return s;
    const int w = m_size.width;
    float *real = m_buffers->real.get();
    for (int y = 0; y < m_size.height; ++y) {
        const float *row = reinterpret_cast<const float *>(
            reinterpret_cast<const std::uint8_t *>(srcDst) + std::ptrdiff_t(y) * step);
        std::memcpy(real + std::ptrdiff_t(y) * w, row, sizeof(float) * w);
    }
    // The new-array execute functions are the thread-safe part of FFTW.
    fftwf_execute_dft_r2c(m_plans->forward, real, m_buffers->half.get());
    auto *half = reinterpret_cast<Complex *>(m_buffers->half.get());
    const int halfWidth = w / 2 + 1;
    if (m_forwardScale != 1.0f)
        for (std::size_t i = 0, n = std::size_t(halfWidth) * m_size.height; i < n; ++i)
            half[i] *= m_forwardScale;
    packHalfSpectrum(half, halfWidth, srcDst, step, m_size);
    return Status::Ok;
}

Status RealFft2d::inverseFromPack(float *srcDst, int step)
{
    if (Status s = checkImage(srcDst, step, m_size); s != Status::Ok)
        return s;
    const int w = m_size.width;
    const int halfWidth = w / 2 + 1;
    auto *half = reinterpret_cast<Complex *>(m_buffers->half.get());
    unpackHalfSpectrum(srcDst, step, m_size, half, halfWidth);
    // A complex-to-real transform overwrites its input, which is our own copy here.
    fftwf_execute_dft_c2r(m_plans->inverse, m_buffers->half.get(), m_buffers->real.get());
    const float *real = m_buffers->real.get();
    for (int y = 0; y < m_size.height; ++y) {
        float *row = reinterpret_cast<float *>(reinterpret_cast<std::uint8_t *>(srcDst) +
                                               std::ptrdiff_t(y) * step);
        for (int x = 0; x < w; ++x)
            row[x] = real[std::ptrdiff_t(y) * w + x] * m_inverseScale;
    }
    return Status::Ok;
}

Status RealFft2d::forwardToHalf(const float *real, Complex *half) const
{
    if (!real || !half)
        return Status::NullPointer;
    if (!alignedForPlans(real) || !alignedForPlans(half))
        return Status::BadStep;
    // FFTW's real-to-complex transforms keep their input unless asked otherwise.
    fftwf_execute_dft_r2c(m_plans->forward, const_cast<float *>(real),
                          reinterpret_cast<fftwf_complex *>(half));
    return Status::Ok;
}

Status RealFft2d::inverseFromHalf(Complex *half, float *real) const
{
    if (!real || !half)
        return Status::NullPointer;
    if (!alignedForPlans(real) || !alignedForPlans(half))
        return Status::BadStep;
    fftwf_execute_dft_c2r(m_plans->inverse, reinterpret_cast<fftwf_complex *>(half), real);
    return Status::Ok;
}

const char *fftLibraryVersion()
{
    return fftwf_version;
}

void releaseCachedFftPlans()
{
    PlanCache released;
    {
        std::lock_guard lock(plannerMutex());
        released.swap(planCache());
    }
    // The plans are destroyed here, outside the lock, which their destructor takes.
}

} // namespace orlix::imaging

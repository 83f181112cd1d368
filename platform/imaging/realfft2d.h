#pragma once
// Two-dimensional FFT of real single-precision images, in place, to and from the
// packed spectrum (packedspectrum.h). FFTW computes the transforms; its plans are
// made once per image size, deterministically, and shared by every transform
// object of that size.

#include "platform/base/alignedarray.h"
#include "platform/imaging/imagingtypes.h"

#include <memory>

namespace orlix::imaging {

using orlix::AlignedArray;

// Arrays for the half-spectrum transforms, aligned as FFTW's plans need (null when
// out of memory): width x height real samples row by row, and the half spectrum,
// height rows of width / 2 + 1 elements.
AlignedArray<float> allocateRealArray(Size size);
AlignedArray<Complex> allocateHalfSpectrum(Size size);

namespace detail {
struct FftPlans;
}

class RealFft2d
{
public:
    // Which direction is divided by the number of samples N.
    enum class Scaling { DivideForward, DivideInverse, DivideBothBySqrtN, None };

    // A transform of width x height samples; BadSize for an empty or oversized
    // image, OutOfMemory when its work arrays cannot be allocated.
    static Status create(Size size, Scaling scaling, std::unique_ptr<RealFft2d> &fft);
    ~RealFft2d();

    Size size() const { return m_size; }

    // width x height real samples (rows `step` bytes apart) become their packed spectrum.
    Status forwardToPack(float *srcDst, int step);
    // The packed spectrum becomes the real image again.
    Status inverseFromPack(float *srcDst, int step);

    // The transforms alone, in FFTW's own layout and unscaled, for callers that work on
    // the half spectrum: no packing and no copies. Both arrays come from the allocate
    // functions above (BadStep for an array aligned otherwise). The forward transform
    // keeps the real image; the inverse one overwrites the half spectrum. The scaled
    // results are these times forwardScale() and inverseScale(): forwardToPack and
    // inverseFromPack give the same values, packed and scaled.
    Status forwardToHalf(const float *real, Complex *half) const;
    Status inverseFromHalf(Complex *half, float *real) const;
    float forwardScale() const { return m_forwardScale; }
    float inverseScale() const { return m_inverseScale; }

private:
    struct Buffers;
    RealFft2d(Size size, float forwardScale, float inverseScale);

    Size m_size;
    float m_forwardScale;
    float m_inverseScale;
    std::shared_ptr<const detail::FftPlans> m_plans;
    std::unique_ptr<Buffers> m_buffers;
};

// FFTW's own version text, e.g. "fftw-3.3.10-sse2-avx".
const char *fftLibraryVersion();

// Forgets the cached plans; transform objects alive keep theirs.
void releaseCachedFftPlans();

} // namespace orlix::imaging

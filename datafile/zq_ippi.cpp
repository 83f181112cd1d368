/*
 * Implements the zq_ippi entry points by forwarding each call to the imaging library and turning
 * its status into the unit's negative codes through toStatus. An FFT spec wraps a RealFft2d:
 * ippiFFTInitAlloc_R_32f makes it, the forward and inverse calls use it, and the caller must pass
 * it to ippiFFTFree_R_32f. The version record is built once, on first request, from the FFT
 * library's version text. Loading does nothing beyond recording 0 at static start-up, and FreeDLL
 * only drops cached FFT plans.
 */
#include "datafile/zq_ippi.h"

#include "platform/imaging/fixedfilters.h"
#include "platform/imaging/hammingwindow.h"
#include "platform/imaging/medianfilter.h"
#include "platform/imaging/packedspectrum.h"
#include "platform/imaging/realfft2d.h"

#include <cstdio>
#include <memory>
#include <new>
#include <string>

namespace img = orlix::imaging;

// Owns the transform, so deleting the spec destroys it.
struct TIppiFFTSpec
{
    std::unique_ptr<img::RealFft2d> fft;
};

namespace {

// Largest FFT order: 2^16 samples a side, beyond any frame the program holds.
constexpr int kMaxOrder = 16;

// Stays -1 until InitDLL runs; the start-up constant below runs InitDLL during static
// initialization.
int loadResult = -1;

TIppStatus toStatus(img::Status s)
{
    // Any status outside the listed cases falls through to ippiErrSize.
    switch (s) {
    case img::Status::Ok:
        return ippiOk;
    case img::Status::NullPointer:
        return ippiErrNullPointer;
    case img::Status::BadSize:
        return ippiErrSize;
    case img::Status::BadStep:
        return ippiErrStep;
    case img::Status::BadMask:
        return ippiErrMaskSize;
    case img::Status::BadAnchor:
        return ippiErrAnchor;
    case img::Status::OutOfMemory:
        return ippiErrNoMemory;
    }
    return ippiErrSize;
}

// The fixed masks name their side in both digits: 33 is 3 x 3, 55 is 5 x 5.
int maskSide(TIppiMask mask)
{
    // Any other mask value gives side 0, which is passed on to the kernels unchanged.
    switch (mask) {
    case mask3x3:
        return 3;
    case mask5x5:
        return 5;
    }
    return 0;
}

// Keeps the version text in a member, so the record's version pointer stays valid as long as this
// object lives.
struct VersionRecord
{
    TIppLibVersion record;
    std::string versionText;

    VersionRecord()
    {
        record.name = img::fftLibraryVersion();
        // FFTW's text reads "fftw-<major>.<minor>.<patch>[-<build options>]".
        std::sscanf(record.name, "fftw-%d.%d.%d", &record.major, &record.minor, &record.majorBuild);
        versionText = std::to_string(record.major) + '.' + std::to_string(record.minor) + '.' +
                      std::to_string(record.majorBuild);
        // Points into versionText; the function-local static in ippiGetLibVersion keeps both alive
        // until exit.
        record.version = versionText.c_str();
    }
};

// Start-up of the unit: the binding has nothing to load, it records its result.
[[maybe_unused]] const int startUpResult = InitDLL(QString(), -1);

} // namespace

TIppStatus ToIppStatus(img::Status status)
{
    return toStatus(status);
}

int InitDLL(const QString &, int)
{
    // Both arguments are ignored, and the call always succeeds.
    loadResult = 0;
    return loadResult;
}

void FreeDLL()
{
    // loadResult is left unchanged, so ippiLoadResult still reports 0 afterwards.
    img::releaseCachedFftPlans();
}

int ippiLoadResult()
{
    return loadResult;
}

QString ippiLibraryVersionText()
{
    // Shows the whole library text, build options included, not the three-number version.
    return QString::fromLatin1(ippiGetLibVersion()->name);
}

const TIppLibVersion *ippiGetLibVersion()
{
    // Built once on the first call (C++ makes this initialization thread-safe); later calls return
    // the same pointer.
    static const VersionRecord version;
    return &version.record;
}

TIppStatus ippiFFTInitAlloc_R_32f(TIppiFFTSpec **spec, int orderX, int orderY, int flag, int)
{
    // *spec is cleared first, so every failure after this check leaves the caller holding null.
    if (!spec)
        return ippiErrNullPointer;
    *spec = nullptr;
    // Order 0 gives a side of 1 and order 16 gives 65536, so 1 << order cannot overflow.
    if (orderX < 0 || orderY < 0 || orderX > kMaxOrder || orderY > kMaxOrder)
        return ippiErrSize;
    img::RealFft2d::Scaling scaling;
    // Exactly one flag value is accepted; a combination such as fftDivForwardByN |
    // fftDivInverseByN (3) returns ippiErrFlag.
    switch (flag) {
    case fftDivForwardByN:
        scaling = img::RealFft2d::Scaling::DivideForward;
        break;
    case fftDivInverseByN:
        scaling = img::RealFft2d::Scaling::DivideInverse;
        break;
    case fftDivBySqrtN:
        scaling = img::RealFft2d::Scaling::DivideBothBySqrtN;
        break;
    case fftNoDivision:
        scaling = img::RealFft2d::Scaling::None;
        break;
    default:
        return ippiErrFlag;
    }
    // Allocating with nothrow makes memory failure a status; unique_ptr deletes the spec if create
    // fails.
    auto made = std::unique_ptr<TIppiFFTSpec>(new (std::nothrow) TIppiFFTSpec);
    if (!made)
        return ippiErrNoMemory;
    // Width comes from orderX: orders 8 and 9 make a 256 x 512 transform.
    const img::Status s =
        img::RealFft2d::create(img::Size{1 << orderX, 1 << orderY}, scaling, made->fft);
    if (s != img::Status::Ok)
        return toStatus(s);
    *spec = made.release();
    return ippiOk;
}

TIppStatus ippiFFTGetBufSize_R_32f(const TIppiFFTSpec *spec, int *size)
{
    if (!spec || !size)
        return ippiErrNullPointer;
    *size = 0;
    // The spec keeps its own work arrays, so the required buffer is always 0 bytes.
    return ippiOk;
}

TIppStatus ippiFFTFree_R_32f(TIppiFFTSpec *spec)
{
    if (!spec)
        return ippiErrNullPointer;
    // Destroys the RealFft2d too; the spec must not be used after this.
    delete spec;
    return ippiOk;
}

TIppStatus ippiFFTFwd_RToPack_32f_C1IR(float *srcDst, int srcDstStep, const TIppiFFTSpec *spec,
                                       std::uint8_t *)
{
    if (!spec)
        return ippiErrNullPointer;
    // The buffer argument is ignored; only a null spec is checked here, and every other check is
    // left to the transform.
    return toStatus(spec->fft->forwardToPack(srcDst, srcDstStep));
}

TIppStatus ippiFFTInv_PackToR_32f_C1IR(float *srcDst, int srcDstStep, const TIppiFFTSpec *spec,
                                       std::uint8_t *)
{
    if (!spec)
        return ippiErrNullPointer;
    return toStatus(spec->fft->inverseFromPack(srcDst, srcDstStep));
}

TIppStatus ippiWinHamming_32f_C1IR(float *srcDst, int srcDstStep, TIppiSize roiSize)
{
    return toStatus(img::hammingWindow(srcDst, srcDstStep, roiSize));
}

TIppStatus ippiMulPackConj_32f_C1IR(const float *src, int srcStep, float *srcDst, int srcDstStep,
                                    TIppiSize roiSize)
{
    return toStatus(img::multiplyPackedByConjugate(src, srcStep, srcDst, srcDstStep, roiSize));
}

TIppStatus ippiMagnitudePack_32f_C1R(const float *src, int srcStep, float *dst, int dstStep,
                                     TIppiSize dstRoiSize)
{
    return toStatus(img::packedMagnitude(src, srcStep, dst, dstStep, dstRoiSize));
}

TIppStatus ippiPackToCplxExtend_32f32fc_C1R(const float *src, TIppiSize srcSize, int srcStep,
                                            TComplex32f *dst, int dstStep)
{
    // The argument order differs: this entry point takes size before step, but the library call
    // takes step before size.
    return toStatus(img::packToComplexFull(src, srcStep, srcSize, dst, dstStep));
}

TIppStatus ippiCplxExtendToPack_32fc32f_C1R(const TComplex32f *src, int srcStep, TIppiSize srcSize,
                                            float *dst, int dstStep)
{
    return toStatus(img::complexFullToPack(src, srcStep, srcSize, dst, dstStep));
}

TIppStatus ippiFilterMedian_16u_C1R(const std::uint16_t *src, int srcStep, std::uint16_t *dst,
                                    int dstStep, TIppiSize dstRoiSize, TIppiSize maskSize,
                                    TIppiPoint anchor)
{
    // If the library rejects the mask or the anchor (BadMask or BadAnchor), the caller gets
    // ippiErrMaskSize or ippiErrAnchor.
    return toStatus(img::medianFilter16u(src, srcStep, dst, dstStep, dstRoiSize, maskSize, anchor));
}

TIppStatus ippiFilterLowpass_16s_C1R(const std::int16_t *src, int srcStep, std::int16_t *dst,
                                     int dstStep, TIppiSize dstRoiSize, TIppiMask mask)
{
    // maskSide turns mask3x3 into 3 and mask5x5 into 5.
    return toStatus(img::lowpass16s(src, srcStep, dst, dstStep, dstRoiSize, maskSide(mask)));
}

TIppStatus ippiFilterHipass_16s_C1R(const std::int16_t *src, int srcStep, std::int16_t *dst,
                                    int dstStep, TIppiSize dstRoiSize, TIppiMask mask)
{
    return toStatus(img::highpass16s(src, srcStep, dst, dstStep, dstRoiSize, maskSide(mask)));
}

TIppStatus ippiFilterSharpen_16s_C1R(const std::int16_t *src, int srcStep, std::int16_t *dst,
                                     int dstStep, TIppiSize dstRoiSize)
{
    return toStatus(img::sharpen16s(src, srcStep, dst, dstStep, dstRoiSize));
}

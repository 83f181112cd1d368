#pragma once
// Unit zq_ippi: the image functions that the frame filters, the heat map, the
// FRET window and motion correction call, under the names those callers use.
// The transforms run on FFTW (single precision); the 16-bit filters are our own
// kernels (platform/imaging). Every function returns a status, 0 for success.

#include "platform/imaging/imagingtypes.h"

#include <QString>

#include <complex>
#include <cstdint>

using TIppStatus = int;

constexpr TIppStatus ippiOk = 0;
constexpr TIppStatus ippiErrNullPointer = -1;
constexpr TIppStatus ippiErrSize = -2; // empty or oversized region or FFT order
constexpr TIppStatus ippiErrStep = -3; // a row step shorter than its rows
constexpr TIppStatus ippiErrMaskSize = -4;
constexpr TIppStatus ippiErrAnchor = -5;
constexpr TIppStatus ippiErrFlag = -6; // unknown FFT scaling flag
constexpr TIppStatus ippiErrNoMemory = -7;

// The status of an imaging library result.
TIppStatus ToIppStatus(orlix::imaging::Status status);

// Region sizes and mask anchors are the imaging library's.
using TIppiSize = orlix::imaging::Size;
using TIppiPoint = orlix::imaging::Point;

// Fixed masks of the low-pass and high-pass filters.
enum TIppiMask { mask3x3 = 33, mask5x5 = 55 };

// Scaling flags of an FFT spec: which direction is divided by the sample count N.
constexpr int fftDivForwardByN = 1;
constexpr int fftDivInverseByN = 2;
constexpr int fftDivBySqrtN = 4;
constexpr int fftNoDivision = 8;
// Hints are accepted and ignored: every transform is computed accurately.
constexpr int fftHintAccurate = 2;

using TComplex32f = std::complex<float>;

// The version record. The numbers and the texts are those of the FFT library
// (FFTW's version text, e.g. "fftw-3.3.10-sse2-avx", gives 3, 3, 10).
struct TIppLibVersion
{
    int major = 0;
    int minor = 0;
    int majorBuild = 0;
    int build = 0;
    const char *name = "";    // FFTW's version text
    const char *version = ""; // "major.minor.build"
};

// Spec of a two-dimensional real FFT (opaque; made by ippiFFTInitAlloc_R_32f).
struct TIppiFFTSpec;

// Binding. The functions are part of the program, so InitDLL only records the
// start-up result: 0 (a library is present); cpu and numThreads are not needed.
int InitDLL(const QString &cpu, int numThreads);
void FreeDLL();
int ippiLoadResult();
// The text the About box shows for the image library: FFTW's version text.
QString ippiLibraryVersionText();

const TIppLibVersion *ippiGetLibVersion();

// FFT of 2^orderX x 2^orderY real samples, in place, to and from the packed
// spectrum (layout: platform/imaging/packedspectrum.h). Each FFT spec keeps its own
// work arrays, so the work buffer size is 0 and the buffer argument may be null.
TIppStatus ippiFFTInitAlloc_R_32f(TIppiFFTSpec **spec, int orderX, int orderY, int flag, int hint);
TIppStatus ippiFFTGetBufSize_R_32f(const TIppiFFTSpec *spec, int *size);
TIppStatus ippiFFTFree_R_32f(TIppiFFTSpec *spec);
TIppStatus ippiFFTFwd_RToPack_32f_C1IR(float *srcDst, int srcDstStep, const TIppiFFTSpec *spec,
                                       std::uint8_t *buffer);
TIppStatus ippiFFTInv_PackToR_32f_C1IR(float *srcDst, int srcDstStep, const TIppiFFTSpec *spec,
                                       std::uint8_t *buffer);

TIppStatus ippiWinHamming_32f_C1IR(float *srcDst, int srcDstStep, TIppiSize roiSize);

// srcDst := src x conj(srcDst), element by element on packed spectra. With the
// reference spectrum as src and a frame's as srcDst, the inverse transform peaks
// at the shift that moves the frame back onto the reference.
TIppStatus ippiMulPackConj_32f_C1IR(const float *src, int srcStep, float *srcDst, int srcDstStep,
                                    TIppiSize roiSize);
// dst (full size) := the magnitude of every element of the packed spectrum.
TIppStatus ippiMagnitudePack_32f_C1R(const float *src, int srcStep, float *dst, int dstStep,
                                     TIppiSize dstRoiSize);
TIppStatus ippiPackToCplxExtend_32f32fc_C1R(const float *src, TIppiSize srcSize, int srcStep,
                                            TComplex32f *dst, int dstStep);
TIppStatus ippiCplxExtendToPack_32fc32f_C1R(const TComplex32f *src, int srcStep, TIppiSize srcSize,
                                            float *dst, int dstStep);

// Filters. src points at the source sample under the first output sample; the
// mask's reach around the region must lie inside the source. Only the
// dstRoiSize region of dst is written; an empty region writes nothing.
// Median: samples ranked as unsigned 16-bit numbers, odd masks (3 x 3 to 29 x 29 in use).
TIppStatus ippiFilterMedian_16u_C1R(const std::uint16_t *src, int srcStep, std::uint16_t *dst,
                                    int dstStep, TIppiSize dstRoiSize, TIppiSize maskSize,
                                    TIppiPoint anchor);
// Box mean, rounded to the nearest (no halves occur).
TIppStatus ippiFilterLowpass_16s_C1R(const std::int16_t *src, int srcStep, std::int16_t *dst,
                                     int dstStep, TIppiSize dstRoiSize, TIppiMask mask);
// Centre 8 (3 x 3) or 24 (5 x 5), neighbours -1, saturated.
TIppStatus ippiFilterHipass_16s_C1R(const std::int16_t *src, int srcStep, std::int16_t *dst,
                                    int dstStep, TIppiSize dstRoiSize, TIppiMask mask);
// 3 x 3: (16 centre - the 8 neighbours) / 8, rounded to the nearest, a half to even; saturated.
TIppStatus ippiFilterSharpen_16s_C1R(const std::int16_t *src, int srcStep, std::int16_t *dst,
                                     int dstStep, TIppiSize dstRoiSize);

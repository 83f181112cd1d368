#pragma once
// The packed spectrum: the spectrum of a real width x height image held in
// exactly width x height floats, as the in-place FFT leaves it. It is FFTW's
// half spectrum (columns 0 .. width/2) with the redundant halves dropped:
//  - a row's float 0 and, for an even width, float width - 1 hold the columns 0
//    and width/2, whose values are conjugate-symmetric down the column; each of
//    these two columns is stored down its rows as Re(0), then Re and Im of rows
//    1 .. (height-1)/2, then Re(height/2) for an even height;
//  - floats 2k-1 and 2k of row r hold Re and Im of element (r, k) for
//    k = 1 .. (width-1)/2.
// Every other element follows from conjugate symmetry:
// X(r, k) = conj(X((height - r) mod height, (width - k) mod width)).

#include "platform/imaging/imagingtypes.h"

namespace orlix::imaging {

// Element (row, column) of the full spectrum, for any row < height and column < width.
Complex packedElement(const float *pack, int step, Size size, int row, int column);

// Half spectrum (height rows of width/2 + 1 elements, stride halfStride elements)
// to and from the packed form.
void packHalfSpectrum(const Complex *half, int halfStride, float *pack, int step, Size size);
void unpackHalfSpectrum(const float *pack, int step, Size size, Complex *half, int halfStride);

// The full complex spectrum (width x height elements) to and from the packed form.
Status packToComplexFull(const float *pack, int packStep, Size size, Complex *full, int fullStep);
Status complexFullToPack(const Complex *full, int fullStep, Size size, float *pack, int packStep);

// srcDst := src x conj(srcDst), element by element.
Status multiplyPackedByConjugate(const float *src, int srcStep, float *srcDst, int srcDstStep,
                                 Size size);

// dst (width x height floats) := the magnitude of every element of the full spectrum.
Status packedMagnitude(const float *pack, int packStep, float *dst, int dstStep, Size size);

// The normalised cross-power spectrum of two half spectra (height rows of width/2 + 1
// elements, halfStride elements apart, as RealFft2d::forwardToHalf leaves them):
// frame := ref x conj(frame), each element divided by its magnitude unless that is 0.
// One pass, and bit for bit what packing both, multiplyPackedByConjugate, dividing the
// full form by packedMagnitude and unpacking give: the conjugate-symmetric columns are
// taken as the packed form holds them (their elements in rows 0 and height/2 real,
// their rows below height/2 the conjugates of the rows above).
Status normalisedCrossPower(const Complex *ref, Complex *frame, int halfStride, Size size);

} // namespace orlix::imaging

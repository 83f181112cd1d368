#include "platform/imaging/packedspectrum.h"

#include "platform/imaging/simdkernels_p.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace orlix::imaging {
using detail::rowAt;

namespace {

Status checkArgs(const void *a, int stepA, std::size_t elemA, const void *b, int stepB,
                 std::size_t elemB, Size size)
{
    if (!a || !b)
        return Status::NullPointer;
    if (size.width <= 0 || size.height <= 0)
        return Status::BadSize;
    const bool stepsHoldRows =
        std::int64_t(stepA) >= std::int64_t(size.width) * std::int64_t(elemA) &&
        std::int64_t(stepB) >= std::int64_t(size.width) * std::int64_t(elemB);
    return stepsHoldRows ? Status::Ok : Status::BadStep;
}

// Calls f(row, column of the pack, spectrum row, spectrum column, isImag) for
// every float of the two conjugate-symmetric columns (0 and, for an even width,
// width/2) of the packed form.
template <typename F> void forEachSymmetricColumnFloat(Size size, F f)
{
    const int w = size.width;
    const int h = size.height;
    auto symmetricColumn = [&](int packColumn, int k) {
        f(0, packColumn, 0, k, false);
        for (int r = 1; 2 * r < h; ++r) {
            f(2 * r - 1, packColumn, r, k, false);
            f(2 * r, packColumn, r, k, true);
        }
        if (h % 2 == 0 && h > 1)
            f(h - 1, packColumn, h / 2, k, false);
    };
    symmetricColumn(0, 0);
    if (w % 2 == 0 && w > 1)
        symmetricColumn(w - 1, w / 2);
}

// Elements (r, 1 .. pairColumns) lie in row r of the packed form as plain
// (Re, Im) pairs from float 1 on.
int pairColumns(Size size)
{
    return (size.width - 1) / 2;
}

// Fills the columns k > width/2 of a full-size array from their conjugate-symmetric
// partners: element (r, k) mirrors element ((height - r) mod height, width - k).
template <typename T, typename Mirror>
void fillMirroredHalf(T *full, int step, Size size, Mirror mirror)
{
    for (int r = 0; r < size.height; ++r) {
        T *out = rowAt(full, step, r);
        const T *partner = rowAt(full, step, (size.height - r) % size.height);
        for (int k = size.width / 2 + 1; k < size.width; ++k)
            out[k] = mirror(partner[size.width - k]);
    }
}

float magnitudeOf(Complex v)
{
    const double re = v.real();
    const double im = v.imag();
    return float(std::sqrt(re * re + im * im));
}

void multiplyConjugate(float sr, float si, float &dr, float &di)
{
    const float re = sr * dr + si * di;
    const float im = si * dr - sr * di;
    dr = re;
    di = im;
}

} // namespace

Complex packedElement(const float *pack, int step, Size size, int row, int column)
{
    const int w = size.width;
    const int h = size.height;
    bool conjugate = false;
    if (2 * column > w) {
        column = w - column;
        row = (h - row) % h;
        conjugate = true;
    }
    Complex value;
    if (column == 0 || 2 * column == w) {
        const int packColumn = column == 0 ? 0 : w - 1;
        int r = row;
        if (2 * r > h) {
            r = h - r;
            conjugate = !conjugate;
        }
        if (r == 0)
            value = {rowAt(pack, step, 0)[packColumn], 0.0f};
        else if (2 * r == h)
            value = {rowAt(pack, step, h - 1)[packColumn], 0.0f};
        else
            value = {rowAt(pack, step, 2 * r - 1)[packColumn],
                     rowAt(pack, step, 2 * r)[packColumn]};
    } else {
        const float *p = rowAt(pack, step, row);
        value = {p[2 * column - 1], p[2 * column]};
    }
    return conjugate ? std::conj(value) : value;
}

namespace {

// The conjugate-symmetric columns of the spectrum (0, and width/2 for an even
// width), element by element down the rows, read from the packed form where they lie.
struct SymmetricColumns
{
    const float *pack;
    int step;
    Size size;

    bool hasMiddle() const { return size.width % 2 == 0 && size.width > 1; }
    Complex first(int r) const { return at(0, r); }
    Complex middle(int r) const { return at(size.width - 1, r); }

    // Element r of the column held in float packColumn of the rows.
    Complex at(int packColumn, int r) const
    {
        const int h = size.height;
        if (r == 0)
            return {rowAt(pack, step, 0)[packColumn], 0.0f};
        if (2 * r == h)
            return {rowAt(pack, step, h - 1)[packColumn], 0.0f};
        if (2 * r > h)
            return std::conj(at(packColumn, h - r));
        return {rowAt(pack, step, 2 * r - 1)[packColumn], rowAt(pack, step, 2 * r)[packColumn]};
    }
};

// Elements 0 .. width/2 of row r of the spectrum.
void unpackRow(const float *pack, int step, Size size, const SymmetricColumns &columns, int r,
               Complex *out)
{
    out[0] = columns.first(r);
    std::memcpy(static_cast<void *>(out + 1), rowAt(pack, step, r) + 1,
                std::size_t(pairColumns(size)) * sizeof(Complex));
    if (columns.hasMiddle())
        out[size.width / 2] = columns.middle(r);
}

} // namespace

void packHalfSpectrum(const Complex *half, int halfStride, float *pack, int step, Size size)
{
    forEachSymmetricColumnFloat(size, [&](int pr, int pc, int r, int k, bool imag) {
        const Complex v = half[std::ptrdiff_t(r) * halfStride + k];
        rowAt(pack, step, pr)[pc] = imag ? v.imag() : v.real();
    });
    const int pairs = pairColumns(size);
    for (int r = 0; r < size.height; ++r)
        std::memcpy(rowAt(pack, step, r) + 1,
                    static_cast<const void *>(half + std::ptrdiff_t(r) * halfStride + 1),
                    std::size_t(pairs) * sizeof(Complex));
}

void unpackHalfSpectrum(const float *pack, int step, Size size, Complex *half, int halfStride)
{
    const SymmetricColumns columns{pack, step, size};
    for (int r = 0; r < size.height; ++r)
        unpackRow(pack, step, size, columns, r, half + std::ptrdiff_t(r) * halfStride);
}

Status packToComplexFull(const float *pack, int packStep, Size size, Complex *full, int fullStep)
{
    if (Status s = checkArgs(pack, packStep, sizeof(float), full, fullStep, sizeof(Complex), size);
        s != Status::Ok)
        return s;
    const SymmetricColumns columns{pack, packStep, size};
    for (int r = 0; r < size.height; ++r)
        unpackRow(pack, packStep, size, columns, r, rowAt(full, fullStep, r));
    fillMirroredHalf(full, fullStep, size, [](Complex v) { return std::conj(v); });
    return Status::Ok;
}

Status complexFullToPack(const Complex *full, int fullStep, Size size, float *pack, int packStep)
{
    if (Status s = checkArgs(full, fullStep, sizeof(Complex), pack, packStep, sizeof(float), size);
        s != Status::Ok)
        return s;
    forEachSymmetricColumnFloat(size, [&](int pr, int pc, int r, int k, bool imag) {
        const Complex v = rowAt(full, fullStep, r)[k];
        rowAt(pack, packStep, pr)[pc] = imag ? v.imag() : v.real();
    });
    const int pairs = pairColumns(size);
    for (int r = 0; r < size.height; ++r)
        std::memcpy(rowAt(pack, packStep, r) + 1,
                    static_cast<const void *>(rowAt(full, fullStep, r) + 1),
                    std::size_t(pairs) * sizeof(Complex));
    return Status::Ok;
}

Status multiplyPackedByConjugate(const float *src, int srcStep, float *srcDst, int srcDstStep,
                                 Size size)
{
    if (Status s = checkArgs(src, srcStep, sizeof(float), srcDst, srcDstStep, sizeof(float), size);
        s != Status::Ok)
        return s;
    const int w = size.width;
    const int h = size.height;
    // The conjugate-symmetric columns: real elements at their ends, pairs down the column.
    auto column = [&](int c) {
        rowAt(srcDst, srcDstStep, 0)[c] *= rowAt(src, srcStep, 0)[c];
        for (int r = 1; 2 * r < h; ++r)
            multiplyConjugate(rowAt(src, srcStep, 2 * r - 1)[c], rowAt(src, srcStep, 2 * r)[c],
                              rowAt(srcDst, srcDstStep, 2 * r - 1)[c],
                              rowAt(srcDst, srcDstStep, 2 * r)[c]);
        if (h % 2 == 0 && h > 1)
            rowAt(srcDst, srcDstStep, h - 1)[c] *= rowAt(src, srcStep, h - 1)[c];
    };
    column(0);
    if (w % 2 == 0 && w > 1)
        column(w - 1);
    for (int r = 0; r < h; ++r) {
        const float *s = rowAt(src, srcStep, r);
        float *d = rowAt(srcDst, srcDstStep, r);
        for (int k = 1; 2 * k < w; ++k)
            multiplyConjugate(s[2 * k - 1], s[2 * k], d[2 * k - 1], d[2 * k]);
    }
    return Status::Ok;
}

Status packedMagnitude(const float *pack, int packStep, float *dst, int dstStep, Size size)
{
    if (Status s = checkArgs(pack, packStep, sizeof(float), dst, dstStep, sizeof(float), size);
        s != Status::Ok)
        return s;
    // Magnitudes as the square root of the squared norm, in double precision:
    // no overflow or underflow for any finite float, and the result rounded once.
    const int pairs = pairColumns(size);
    const auto &kernels = detail::simdKernels();
    const SymmetricColumns columns{pack, packStep, size};
    for (int r = 0; r < size.height; ++r) {
        float *out = rowAt(dst, dstStep, r);
        out[0] = magnitudeOf(columns.first(r));
        kernels.magnitudes(rowAt(pack, packStep, r) + 1, out + 1, std::size_t(pairs));
        if (columns.hasMiddle())
            out[size.width / 2] = magnitudeOf(columns.middle(r));
    }
    fillMirroredHalf(dst, dstStep, size, [](float v) { return v; });
    return Status::Ok;
}

namespace {

// An element of the cross-power divided by its magnitude, as the full form is divided:
// the magnitude as magnitudeOf takes it, each part divided by it, nothing when it is 0.
Complex normalised(Complex v)
{
    const float m = magnitudeOf(v);
    return m != 0.0f ? Complex(v.real() / m, v.imag() / m) : v;
}

} // namespace

Status normalisedCrossPower(const Complex *ref, Complex *frame, int halfStride, Size size)
{
    if (!ref || !frame)
        return Status::NullPointer;
    if (size.width <= 0 || size.height <= 0)
        return Status::BadSize;
    if (halfStride < size.width / 2 + 1)
        return Status::BadStep;
    const int w = size.width;
    const int h = size.height;
    const auto at = [halfStride](auto *half, int r, int k) {
        return half + std::ptrdiff_t(r) * halfStride + k;
    };
    // Columns 1 .. (width-1)/2 are plain pairs in every row.
    const auto &kernels = detail::simdKernels();
    for (int r = 0; r < h; ++r)
        kernels.normalisedCrossPower(reinterpret_cast<const float *>(at(ref, r, 1)),
                                     reinterpret_cast<float *>(at(frame, r, 1)),
                                     std::size_t(pairColumns(size)));
    // The conjugate-symmetric columns, as the packed form holds them.
    const auto column = [&](int k) {
        const auto real = [&](int r) {
            Complex *d = at(frame, r, k);
            *d = {normalised({d->real() * at(ref, r, k)->real(), 0.0f}).real(), 0.0f};
        };
        real(0);
        for (int r = 1; 2 * r < h; ++r) {
            const Complex s = *at(ref, r, k);
            Complex *d = at(frame, r, k);
            float dr = d->real(), di = d->imag();
            multiplyConjugate(s.real(), s.imag(), dr, di);
            *d = normalised({dr, di});
            *at(frame, h - r, k) = std::conj(*d);
        }
        if (h % 2 == 0 && h > 1)
            real(h / 2);
    };
    column(0);
    if (w % 2 == 0 && w > 1)
        column(w / 2);
    return Status::Ok;
}

} // namespace orlix::imaging

/*
 * Builds MATLAB-ready double arrays from a document's frames and passes them to a MATLAB
 * automation object. New shapes the array from the scan mode and frame size. Fill reads one
 * frame's 16-bit samples and writes them column-major into that array. PutFullMatrix then passes
 * the array by reference through a late-bound call. Fill writes through the raw data pointer by
 * the document's own sizes, so the array must come from New for the same document.
 */
#include "datafile/framematrix.h"

#include "datafile/tjovfile.h"
#include "platform/com/dispatchcall.h"
#include "platform/com/variant.h"

#include <QString>

#include <vector>

namespace FrameMatrix {

orlix::com::SafeArray New(const TJovFile &document)
{
    using orlix::com::SafeArray;
    // A region scan has no 2-D shape, so it gets one vector of FrameSize doubles; a negative size
    // is clamped to zero and gives an empty array.
    if (document.ScanMode() == SM_REGIONSCAN)
        return SafeArray::vector(VT_R8, 0, ULONG(std::max(document.FrameSize(), 0)));
    const ULONG rows = ULONG(std::max(document.FrameHeight(), 0));
    const ULONG cols = ULONG(std::max(document.FrameWidth(), 0));
    // Bounds left-most first: rows, then columns; the first dimension runs fastest.
    return SafeArray(VT_R8, {SAFEARRAYBOUND{rows, 0}, SAFEARRAYBOUND{cols, 0}});
}

void Fill(TJovFile &document, int ch, std::int32_t frame, orlix::com::SafeArray &matrix)
{
    std::vector<std::int16_t> samples;
    document.ReadFrameSamples(frame, ch, samples);

    orlix::com::SafeArray::Access<double> access(matrix);
    double *out = access.data();
    if (!out)
        return;
    const bool fp = document.IsFPFile();
    const auto value = [&](std::int16_t s) { return fp ? document.ScaleFP(ch, s) : double(s); };
    if (document.ScanMode() == SM_REGIONSCAN) {
        // Region samples are copied in order, as many as the read returned.
        for (std::size_t j = 0; j < samples.size(); ++j)
            out[j] = value(samples[j]);
        return;
    }
    const std::size_t W = std::size_t(std::max(document.FrameWidth(), 0));
    const std::size_t H = std::size_t(std::max(document.FrameHeight(), 0));
    for (std::size_t y = 0; y < H; ++y)
        for (std::size_t x = 0; x < W; ++x) {
            const std::size_t i = y * W + x;
            // Sample i = y * W + x is row-major, while MATLAB wants element (y, x) at y + x * H;
            // with W = 3 and H = 2, sample (y 0, x 1) at i = 1 lands at out[2]. Pixels past the
            // end of the read samples become 0.
            out[y + x * H] = i < samples.size() ? value(samples[i]) : 0.0;
        }
}

HRESULT PutFullMatrix(IDispatch *matlab, const QString &name, const QString &workspace,
                      const orlix::com::SafeArray &real)
{
    orlix::com::Variant args[4] = {orlix::com::Variant(name.toStdU16String()),
                                   orlix::com::Variant(workspace.toStdU16String()),
                                   orlix::com::Variant(), orlix::com::Variant()};
    SAFEARRAY *raw = real.get();
    // The real part is a reference to the caller's SAFEARRAY pointer, so the variant points at the
    // caller's array instead of holding one.
    args[2].vt = VT_BYREF | VT_ARRAY | VT_R8;
    args[2].pparray = &raw;
    // An array variant with a null array stands for the empty imaginary part.
    args[3].vt = VT_ARRAY | VT_R8;
    args[3].parray = nullptr;
    const HRESULT hr = orlix::com::callMethod(matlab, u"PutFullMatrix", args);
    args[2] = orlix::com::Variant(); // the array is not the variant's to free
    return hr;
}

} // namespace FrameMatrix

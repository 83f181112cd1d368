/*
 * Implements the scripting methods of the frame companion. Each method hands a lambda to
 * WithFrame, which runs it on the GUI thread against the served TImagingFrame and turns a thrown
 * ComError into an error result with this class's source. Frame arguments are turned into frames
 * by FrameOf, which accepts only live companions of this class. Getters with an output pointer
 * check it for null and zero it before the GUI-thread call, so a failed call leaves 0 there.
 * dispatchMap binds each DISPID to its interface method for late-bound callers.
 */
#include "datafile/tqelframe.h"

#include "datafile/guithreadcall.h"
#include "datafile/qelautoinfo.h"
#include "datafile/timagingframe.h"
#include "platform/com/comerror.h"

#include <utility>

using namespace orlix::com;

namespace {

// Throws rather than returning, so a failed check inside a WithFrame body stops the body and
// becomes an E_UNEXPECTED result with the message.
[[noreturn]] void fail(const char *message)
{
    throw ComError(E_UNEXPECTED, message);
}

} // namespace

ComPtr<TQELFrame> TQELFrame::Create()
{
    return makeObject<TQELFrame>();
}

template <typename Body> HRESULT TQELFrame::WithFrame(Body &&body)
{
    // The lambda captures by reference, which works because the calling thread waits until the GUI
    // thread has run it.
    return orlix::CallOnGuiThread([&]() -> HRESULT {
        // The frame may have gone while the call waited for the GUI thread.
        if (!m_imagingFrame)
            return setError(E_UNEXPECTED, ProgID, u"The frame no longer exists.", IQELFrame::iid);
        return guarded(ProgID, [&] { body(*m_imagingFrame); }, IQELFrame::iid);
    });
}

TImagingFrame &TQELFrame::FrameOf(IQELFrame *arg)
{
    // A null argument also ends up here, because dynamic_cast of a null pointer yields null;
    // interfaces of other implementations fail the same way.
    auto *companion = dynamic_cast<TQELFrame *>(arg);
    if (!companion)
        fail("The argument is not a frame of this program.");
    if (!companion->m_imagingFrame)
        fail("The frame passed no longer exists.");
    return *companion->m_imagingFrame;
}

HRESULT TQELFrame::Add(IQELFrame *qel_Frame_1, IQELFrame *qel_Frame_2)
{
    // Both arguments are resolved before Add is entered, so a bad argument throws before this
    // frame is changed.
    return WithFrame([&](TImagingFrame &f) { f.Add(FrameOf(qel_Frame_1), FrameOf(qel_Frame_2)); });
}

HRESULT TQELFrame::AddC(LONG cst)
{
    return WithFrame([&](TImagingFrame &f) { f.AddC(cst); });
}

HRESULT TQELFrame::Divf(IQELFrame *qel_Frame_1, IQELFrame *qel_Frame_2)
{
    return WithFrame(
        [&](TImagingFrame &f) { f.Divf(FrameOf(qel_Frame_1), FrameOf(qel_Frame_2)); });
}

HRESULT TQELFrame::DivC(double cst)
{
    return WithFrame([&](TImagingFrame &f) { f.DivC(cst); });
}

HRESULT TQELFrame::MulC(double cst)
{
    return WithFrame([&](TImagingFrame &f) {
        // MulC divides; by 0 it fails and leaves the frame as it was.
        if (cst == 0)
            fail("Division by zero.");
        f.MulC(cst);
    });
}

HRESULT TQELFrame::Sub(IQELFrame *qel_Frame_1, IQELFrame *qel_Frame_2)
{
    return WithFrame([&](TImagingFrame &f) { f.Sub(FrameOf(qel_Frame_1), FrameOf(qel_Frame_2)); });
}

HRESULT TQELFrame::SubC(LONG cst)
{
    return WithFrame([&](TImagingFrame &f) { f.SubC(cst); });
}

HRESULT TQELFrame::LinCombi(double coeff1, IQELFrame *qel_Frame_1, double coeff2,
                            IQELFrame *qel_Frame_2)
{
    // Same pattern as Add: both frame arguments are checked first, and any failure leaves this
    // frame unchanged.
    return WithFrame([&](TImagingFrame &f) {
        f.LinCombi(coeff1, FrameOf(qel_Frame_1), coeff2, FrameOf(qel_Frame_2));
    });
}

HRESULT TQELFrame::CopyFrom(IQELFrame *fromFrame)
{
    return WithFrame([&](TImagingFrame &f) { f.CopyFrom(FrameOf(fromFrame)); });
}

HRESULT TQELFrame::MedianFilter(LONG filterSize)
{
    return WithFrame([&](TImagingFrame &f) { f.MedianFilter(filterSize); });
}

HRESULT TQELFrame::LowPassFilter(LONG filterSize)
{
    return WithFrame([&](TImagingFrame &f) { f.LowPassFilter(filterSize); });
}

HRESULT TQELFrame::HighPassFilter(LONG filterSize)
{
    return WithFrame([&](TImagingFrame &f) { f.HighPassFilter(filterSize); });
}

HRESULT TQELFrame::Sharpen()
{
    return WithFrame([&](TImagingFrame &f) { f.Sharpen(); });
}

namespace {

void checkInside(const TImagingFrame &f, LONG x, LONG y)
{
    // The valid ranges are 0 to Width-1 and 0 to Height-1; with a width of 512, x = 512 already
    // fails.
    if (x < 0 || y < 0 || x >= f.Width() || y >= f.Height())
        fail("The coordinates lie outside the frame.");
}

} // namespace

HRESULT TQELFrame::get_Pixel(LONG x, LONG y, LONG *pixelVal)
{
    // A null pointer is refused without a GUI-thread call, and zeroing first means that a missing
    // frame or an outside coordinate reports 0.
    if (!pixelVal)
        return E_POINTER;
    *pixelVal = 0;
    return WithFrame([&](TImagingFrame &f) {
        checkInside(f, x, y);
        *pixelVal = LONG(f.Pixels(x, y));
    });
}

HRESULT TQELFrame::put_Pixel(LONG x, LONG y, LONG value)
{
    return WithFrame([&](TImagingFrame &f) {
        checkInside(f, x, y);
        // The LONG is reduced modulo 65536 and then read as a signed 16-bit value, so 70000 is
        // stored as 4464 and 65535 as -1.
        f.SetPixels(x, y, static_cast<std::int16_t>(static_cast<std::uint16_t>(value)));
    });
}

HRESULT TQELFrame::get_Width(LONG *Value)
{
    if (!Value)
        return E_POINTER;
    *Value = 0;
    return WithFrame([&](TImagingFrame &f) { *Value = LONG(f.Width()); });
}

HRESULT TQELFrame::get_Height(LONG *Value)
{
    if (!Value)
        return E_POINTER;
    *Value = 0;
    return WithFrame([&](TImagingFrame &f) { *Value = LONG(f.Height()); });
}

HRESULT TQELFrame::RectAvg(LONG left, LONG top, LONG right, LONG bottom, LONG *avg)
{
    if (!avg)
        return E_POINTER;
    *avg = 0;
    return WithFrame([&](TImagingFrame &f) {
        // The corners may come in either order; left 10 and right 3 become 3 to 10.
        if (left > right)
            std::swap(left, right);
        if (top > bottom)
            std::swap(top, bottom);
        // Once the corners are ordered, checking the two of them keeps the whole rectangle inside
        // the frame.
        checkInside(f, left, top);
        checkInside(f, right, bottom);
        *avg = LONG(f.RectAvg(left, top, right, bottom));
    });
}

const CoClassInfo &TQELFrame::classInfo()
{
    return qelFrameClassInfo();
}

const DispatchMap<TQELFrame> &TQELFrame::dispatchMap()
{
    using K = InvokeKind;
    // A function-local static is built only once, even when several threads call at the same time.
    // Pixel is bound twice under one DISPID, once as a property get and once as a put.
    static const auto map =
        DispatchMap<TQELFrame>(qelFrameInfo(), std::u16string(ProgID))
            .bind(DISPID_QELFrame_Add, &IQELFrame::Add)
            .bind(DISPID_QELFrame_AddC, &IQELFrame::AddC)
            .bind(DISPID_QELFrame_Divf, &IQELFrame::Divf)
            .bind(DISPID_QELFrame_DivC, &IQELFrame::DivC)
            .bind(DISPID_QELFrame_MulC, &IQELFrame::MulC)
            .bind(DISPID_QELFrame_Sub, &IQELFrame::Sub)
            .bind(DISPID_QELFrame_SubC, &IQELFrame::SubC)
            .bind(DISPID_QELFrame_LinCombi, &IQELFrame::LinCombi)
            .bind(DISPID_QELFrame_CopyFrom, &IQELFrame::CopyFrom)
            .bind(DISPID_QELFrame_MedianFilter, &IQELFrame::MedianFilter)
            .bind(DISPID_QELFrame_LowPassFilter, &IQELFrame::LowPassFilter)
            .bind(DISPID_QELFrame_HighPassFilter, &IQELFrame::HighPassFilter)
            .bind(DISPID_QELFrame_Sharpen, &IQELFrame::Sharpen)
            .bind(DISPID_QELFrame_Pixel, K::PropertyGet, &IQELFrame::get_Pixel)
            .bind(DISPID_QELFrame_Pixel, K::PropertyPut, &IQELFrame::put_Pixel)
            .bind(DISPID_QELFrame_Width, &IQELFrame::get_Width)
            .bind(DISPID_QELFrame_Height, &IQELFrame::get_Height)
            .bind(DISPID_QELFrame_RectAvg, &IQELFrame::RectAvg);
    return map;
}

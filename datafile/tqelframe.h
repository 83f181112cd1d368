#pragma once
// The automation companion of a frame: a counted object that scripts hold
// while the frame belongs to its frame group. The frame detaches it when it
// goes; a detached companion answers E_UNEXPECTED and lives on until its last
// holder lets go. Every member does its work on the GUI thread; a caller on
// another thread waits for it there.

#include "platform/com/dispatchmap.h"

class TImagingFrame;

// Dual interface; the vtable follows the DISPIDs (Pixel: get, then put).
class IQELFrame : public IDispatch
{
public:
    static constexpr IID iid = makeGuid("{CFAACC78-D139-4B97-BABB-B72D5C5BB658}");
    using Base = IDispatch;

    virtual HRESULT Add(IQELFrame *qel_Frame_1, IQELFrame *qel_Frame_2) = 0;
    virtual HRESULT AddC(LONG cst) = 0;
    virtual HRESULT Divf(IQELFrame *qel_Frame_1, IQELFrame *qel_Frame_2) = 0;
    virtual HRESULT DivC(double cst) = 0;
    virtual HRESULT MulC(double cst) = 0;
    virtual HRESULT Sub(IQELFrame *qel_Frame_1, IQELFrame *qel_Frame_2) = 0;
    virtual HRESULT SubC(LONG cst) = 0;
    virtual HRESULT LinCombi(double coeff1, IQELFrame *qel_Frame_1, double coeff2,
                             IQELFrame *qel_Frame_2) = 0;
    virtual HRESULT CopyFrom(IQELFrame *fromFrame) = 0;
    virtual HRESULT MedianFilter(LONG filterSize) = 0;
    virtual HRESULT LowPassFilter(LONG filterSize) = 0;
    virtual HRESULT HighPassFilter(LONG filterSize) = 0;
    virtual HRESULT Sharpen() = 0;
    // The 16-bit pixel, sign-extended.
    virtual HRESULT get_Pixel(LONG x, LONG y, LONG *pixelVal) = 0;
    // Stores the low 16 bits.
    virtual HRESULT put_Pixel(LONG x, LONG y, LONG value) = 0;
    virtual HRESULT get_Width(LONG *Value) = 0;
    virtual HRESULT get_Height(LONG *Value) = 0;
    virtual HRESULT RectAvg(LONG left, LONG top, LONG right, LONG bottom, LONG *avg) = 0;

protected:
    ~IQELFrame() = default;
};

class TQELFrame
    : public orlix::com::ComObject<TQELFrame, orlix::com::DispatchImpl<TQELFrame, IQELFrame>,
                                   orlix::com::SupportErrorInfoImpl<IQELFrame::iid>,
                                   orlix::com::ProvideClassInfoImpl<TQELFrame>>
{
public:
    // Error source of the companion's failures.
    static constexpr std::u16string_view ProgID = u"Orlix.QELFrame";

    static orlix::com::ComPtr<TQELFrame> Create();
    static const orlix::com::DispatchMap<TQELFrame> &dispatchMap();
    static const orlix::com::CoClassInfo &classInfo();

    // The frame served; null once it is gone.
    TImagingFrame *imagingFrame() const { return m_imagingFrame; }
    void SetFrame(TImagingFrame *frame) { m_imagingFrame = frame; }

    HRESULT Add(IQELFrame *qel_Frame_1, IQELFrame *qel_Frame_2) override;
    HRESULT AddC(LONG cst) override;
    HRESULT Divf(IQELFrame *qel_Frame_1, IQELFrame *qel_Frame_2) override;
    HRESULT DivC(double cst) override;
    HRESULT MulC(double cst) override;
    HRESULT Sub(IQELFrame *qel_Frame_1, IQELFrame *qel_Frame_2) override;
    HRESULT SubC(LONG cst) override;
    HRESULT LinCombi(double coeff1, IQELFrame *qel_Frame_1, double coeff2,
                     IQELFrame *qel_Frame_2) override;
    HRESULT CopyFrom(IQELFrame *fromFrame) override;
    HRESULT MedianFilter(LONG filterSize) override;
    HRESULT LowPassFilter(LONG filterSize) override;
    HRESULT HighPassFilter(LONG filterSize) override;
    HRESULT Sharpen() override;
    HRESULT get_Pixel(LONG x, LONG y, LONG *pixelVal) override;
    HRESULT put_Pixel(LONG x, LONG y, LONG value) override;
    HRESULT get_Width(LONG *Value) override;
    HRESULT get_Height(LONG *Value) override;
    HRESULT RectAvg(LONG left, LONG top, LONG right, LONG bottom, LONG *avg) override;

private:
    friend orlix::com::ComPtr<TQELFrame> orlix::com::makeObject<TQELFrame>();
    TQELFrame() = default;
    // Runs body on the GUI thread with the frame, or answers E_UNEXPECTED
    // when it is gone; exceptions become results with this class's source.
    template <typename Body> HRESULT WithFrame(Body &&body);
    // The frame behind an argument: a live companion of this process, else
    // an E_UNEXPECTED ComError.
    static TImagingFrame &FrameOf(IQELFrame *arg);

    TImagingFrame *m_imagingFrame = nullptr;
};

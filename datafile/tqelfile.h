#pragma once
// The automation companion of a document: a counted object that scripts and
// outside clients hold. The document detaches it when it is destroyed; a
// detached companion answers E_UNEXPECTED (ReadProperty "Invalid file", Close
// nothing) and lives on until its last holder lets go. Every member does its
// work on the GUI thread; a caller on another thread waits for it there.

#include "platform/com/dispatchmap.h"

class TJovFile;
class IQELFrame;

// Dual interface; the vtable follows the DISPIDs.
class IQELFile : public IDispatch
{
public:
    static constexpr IID iid = makeGuid("{D224BC0F-A75C-4EA1-946E-CE552B093596}");
    using Base = IDispatch;

    // Channel counted from 1, the offset from 0.
    virtual HRESULT ReadAnalogData(LONG chIndex, LONG sampleCount, LONG sampleOffset,
                                   SAFEARRAY **data) = 0;
    // Channel and frame counted from 1; a null array when there is no such frame.
    virtual HRESULT ReadFrame(LONG chIndex, LONG frameIndex, SAFEARRAY **data) = 0;
    virtual HRESULT ReadProperty(BSTR propName, BSTR *propValue) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT DisplayFrame(LONG frameIndex) = 0;
    virtual HRESULT get_Filename(BSTR *Value) = 0;
    virtual HRESULT get_IsWorkspace(VARIANT_BOOL *Value) = 0;
    virtual HRESULT get_FrameCount(LONG *Value) = 0;
    virtual HRESULT Save(BSTR fname) = 0;
    virtual HRESULT CopyFrames(IQELFile *fromFile, LONG fromFrame, LONG toFrame, LONG chIndex) = 0;
    virtual HRESULT get_Frames(LONG frameIndex, LONG chIndex, IQELFrame **Value) = 0;
    virtual HRESULT get_ROICount(LONG *Value) = 0;
    virtual HRESULT ROIValue(LONG roiIndex, LONG frameIndex, double *roiArray) = 0;
    virtual HRESULT SetEpisode(LONG episodeIndex) = 0;
    virtual HRESULT Clear() = 0;
    virtual HRESULT AvgFrames(LONG fromFrame, LONG toFrame) = 0;
    virtual HRESULT PutFrameArray(VARIANT frameArray) = 0;

protected:
    ~IQELFile() = default;
};

class TQELFile
    : public orlix::com::ComObject<TQELFile, orlix::com::DispatchImpl<TQELFile, IQELFile>,
                                   orlix::com::SupportErrorInfoImpl<IQELFile::iid>,
                                   orlix::com::ProvideClassInfoImpl<TQELFile>>
{
public:
    // Error source of the companion's failures.
    static constexpr std::u16string_view ProgID = u"Orlix.QELFile";

    static orlix::com::ComPtr<TQELFile> Create();
    static const orlix::com::DispatchMap<TQELFile> &dispatchMap();
    static const orlix::com::CoClassInfo &classInfo();
    // The companion behind an interface of this process; null for any other object.
    static TQELFile *Of(IQELFile *file);

    // The document served; null once it is destroyed.
    TJovFile *qelFile() const { return m_qelFile; }
    void SetFile(TJovFile *file) { m_qelFile = file; }

    HRESULT ReadAnalogData(LONG chIndex, LONG sampleCount, LONG sampleOffset,
                           SAFEARRAY **data) override;
    HRESULT ReadFrame(LONG chIndex, LONG frameIndex, SAFEARRAY **data) override;
    HRESULT ReadProperty(BSTR propName, BSTR *propValue) override;
    HRESULT Close() override;
    HRESULT DisplayFrame(LONG frameIndex) override;
    HRESULT get_Filename(BSTR *Value) override;
    HRESULT get_IsWorkspace(VARIANT_BOOL *Value) override;
    HRESULT get_FrameCount(LONG *Value) override;
    HRESULT Save(BSTR fname) override;
    HRESULT CopyFrames(IQELFile *fromFile, LONG fromFrame, LONG toFrame, LONG chIndex) override;
    HRESULT get_Frames(LONG frameIndex, LONG chIndex, IQELFrame **Value) override;
    HRESULT get_ROICount(LONG *Value) override;
    HRESULT ROIValue(LONG roiIndex, LONG frameIndex, double *roiArray) override;
    HRESULT SetEpisode(LONG episodeIndex) override;
    HRESULT Clear() override;
    HRESULT AvgFrames(LONG fromFrame, LONG toFrame) override;
    HRESULT PutFrameArray(VARIANT frameArray) override;

private:
    friend orlix::com::ComPtr<TQELFile> orlix::com::makeObject<TQELFile>();
    TQELFile() = default;
    // Runs body on the GUI thread with the document, or answers E_UNEXPECTED
    // when there is none; exceptions become results with this class's source.
    template <typename Body> HRESULT WithFile(Body &&body);

    TJovFile *m_qelFile = nullptr;
};

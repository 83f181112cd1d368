/*
 * TQELFile is the scripting object for one open document (m_qelFile): each method that reads or
 * changes the document runs on the GUI thread through WithFile, which reports a closed document as
 * an error and otherwise hands the call to guarded with the document. Methods with an output
 * pointer reject null with E_POINTER and set a neutral value first, so a failed call leaves null,
 * 0 or false behind. Script indices for frames, channels, regions and episodes count from 1 and
 * are lowered by one before reaching the document, except in ReadFrame and ReadAnalogData.
 * dispatchMap ties each dispatch id to its interface method.
 */
#include "datafile/tqelfile.h"

#include "platform/com/bstr.h"

#include "common/orlixmessages.h"
#include "datafile/guithreadcall.h"
#include "datafile/qelautoinfo.h"
#include "datafile/timagingframe.h"
#include "datafile/timagingframegroup.h"
#include "datafile/tjovfile.h"
#include "datafile/tqelframe.h"
#include "datafile/troilist.h"
#include "datafile/viewerrois.h"
#include "platform/com/comerror.h"

#include <QCoreApplication>

using namespace orlix::com;

namespace {

// The string is converted to UTF-16 and detached from its BStr, so the caller's out parameter
// receives it and the wrapper no longer holds it.
BSTR allocBstr(const QString &text)
{
    return BStr(text.toStdU16String()).detach();
}

HRESULT noViewer()
{
    // The error returned by the region methods when FirstViewerROIs finds no viewer for the
    // document.
    return setError(E_UNEXPECTED, TQELFile::ProgID, u"The file has no viewer.", IQELFile::iid);
}

// Runs body, which may append frames to doc; the viewers move to the last of
// the new frames. True when frames were added.
template <typename Body> bool appendingFrames(TJovFile &doc, Body &&body)
{
    // Frames are counted before and after the body to see whether any were added: 10 before and 12
    // after calls OnNewFrames and returns true; 10 and 10 returns false and leaves the viewers as
    // they were.
    const std::int32_t before = doc.FrameCount();
    body();
    if (doc.FrameCount() <= before)
        return false;
    doc.OnNewFrames();
    return true;
}

} // namespace

ComPtr<TQELFile> TQELFile::Create()
{
    return makeObject<TQELFile>();
}

TQELFile *TQELFile::Of(IQELFile *file)
{
    // dynamic_cast yields null for an IQELFile that is not a TQELFile, so CopyFrames can reject
    // any source that does not carry a document of this process.
    return dynamic_cast<TQELFile *>(file);
}

template <typename Body> HRESULT TQELFile::WithFile(Body &&body)
{
    // The whole callable, the open check included, runs inside the GUI-thread call, and the body's
    // HRESULT becomes the result of the call.
    return orlix::CallOnGuiThread([&]() -> HRESULT {
        // The document may have gone while the call waited for the GUI thread.
        if (!m_qelFile)
            return setError(E_UNEXPECTED, ProgID, u"The file is no longer open.", IQELFile::iid);
        return guarded(ProgID, [&] { return body(*m_qelFile); }, IQELFile::iid);
    });
}

HRESULT TQELFile::ReadAnalogData(LONG chIndex, LONG sampleCount, LONG sampleOffset,
                                 SAFEARRAY **data)
{
    // The out array is nulled first, so a call that fails or asks for a negative count leaves null
    // behind.
    if (!data)
        return E_POINTER;
    *data = nullptr;
    // chIndex and sampleOffset reach the document exactly as the script gives them; no one is
    // subtracted here.
    return WithFile([&](TJovFile &doc) {
        // A negative count asks for nothing: a null array.
        if (sampleCount >= 0)
            *data = doc.GetAnalogData(chIndex, sampleOffset, sampleCount).detach();
        return S_OK;
    });
}

HRESULT TQELFile::ReadFrame(LONG chIndex, LONG frameIndex, SAFEARRAY **data)
{
    if (!data)
        return E_POINTER;
    *data = nullptr;
    // frameIndex and chIndex are passed on unchanged, unlike get_Frames, which subtracts one from
    // each.
    return WithFile([&](TJovFile &doc) {
        *data = doc.GetFrame(chIndex, frameIndex).detach();
        return S_OK;
    });
}

HRESULT TQELFile::ReadProperty(BSTR propName, BSTR *propValue)
{
    if (!propValue)
        return E_POINTER;
    *propValue = nullptr;
    // Not WithFile: when no document is open this answers with the text "Invalid file" rather than
    // an error.
    return orlix::CallOnGuiThread([&] {
        return guarded(
            ProgID,
            [&] {
                // A null BSTR is read as an empty name; SysStringLen supplies the length, so the
                // whole BSTR is read even if it holds a null character.
                const QString name = QString::fromUtf16(propName ? propName : u"",
                                                        propName ? SysStringLen(propName) : 0);
                *propValue =
                    allocBstr(m_qelFile ? m_qelFile->PropertyNameToValue(name)
                                                  : QStringLiteral("Invalid file"));
            },
            IQELFile::iid);
    });
}

HRESULT TQELFile::Close()
{
    // Posted, not waited for: the document goes once the file manager has
    // handled it. Without a document the request names none and is ignored.
    return orlix::CallOnGuiThread([&] {
        if (QObject *receiver = orlix::OrlixMessageReceiver(orlix::WM_CLOSEFILE)) {
            // The document's address, widened to a 64-bit integer, is the key that tells the file
            // manager which document to close.
            const auto key = std::int64_t(reinterpret_cast<std::uintptr_t>(m_qelFile));
            QCoreApplication::postEvent(receiver,
                                        new orlix::OrlixMessageEvent(orlix::WM_CLOSEFILE, 0, key));
        }
        return S_OK;
    });
}

HRESULT TQELFile::DisplayFrame(LONG frameIndex)
{
    return WithFile([&](TJovFile &doc) {
        // Pending drawing first, so that a script stepping through frames
        // sees each one; only the drawing, so that nothing else runs in the
        // middle of the call.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        // Sending the posted drawing events can run other code, so the document is checked again
        // before it is used.
        if (m_qelFile != &doc)
            return setError(E_UNEXPECTED, ProgID, u"The file is no longer open.", IQELFile::iid);
        doc.DisplayFrame(frameIndex);
        return S_OK;
    });
}

HRESULT TQELFile::get_Filename(BSTR *Value)
{
    if (!Value)
        return E_POINTER;
    *Value = nullptr;
    return WithFile([&](TJovFile &doc) {
        *Value = allocBstr(doc.Filename());
        return S_OK;
    });
}

HRESULT TQELFile::get_IsWorkspace(VARIANT_BOOL *Value)
{
    if (!Value)
        return E_POINTER;
    *Value = VARIANT_FALSE;
    return WithFile([&](TJovFile &doc) {
        *Value = doc.IsWorkspace() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

HRESULT TQELFile::get_FrameCount(LONG *Value)
{
    if (!Value)
        return E_POINTER;
    *Value = 0;
    return WithFile([&](TJovFile &doc) {
        *Value = LONG(doc.FrameCount());
        return S_OK;
    });
}

HRESULT TQELFile::Save(BSTR fname)
{
    return WithFile([&](TJovFile &doc) {
        // A data file is not saved; the call succeeds without doing anything.
        if (!doc.IsWorkspace())
            return S_OK;
        const QString name =
            QString::fromUtf16(fname ? fname : u"", fname ? SysStringLen(fname) : 0);
        // On success SaveAs turns this workspace into the saved data file; on failure the error's
        // text is given to the script.
        const TFileErr err = doc.SaveAs(name);
        if (err != feOK)
            return setError(E_UNEXPECTED, ProgID, FileErrToStr(err).toStdU16String(),
                            IQELFile::iid);
        return S_OK;
    });
}

HRESULT TQELFile::CopyFrames(IQELFile *fromFile, LONG fromFrame, LONG toFrame, LONG chIndex)
{
    return WithFile([&](TJovFile &doc) {
        // Only a companion of this process names a document we may read.
        TQELFile *source = fromFile ? Of(fromFile) : nullptr;
        if (!source || !source->m_qelFile)
            return setError(E_UNEXPECTED, ProgID, u"The source is not an open file.",
                            IQELFile::iid);
        if (!doc.IsWorkspace())
            return S_OK;
        appendingFrames(doc, [&] {
            // Channel and frame numbers drop by one: channel 1, frames 1 to 5 become channel 0,
            // frames 0 to 4; the frames are appended to this workspace.
            source->m_qelFile->CopyFrames(int(chIndex) - 1, fromFrame - 1, toFrame - 1, doc);
        });
        return S_OK;
    });
}

HRESULT TQELFile::get_Frames(LONG frameIndex, LONG chIndex, IQELFrame **Value)
{
    if (!Value)
        return E_POINTER;
    *Value = nullptr;
    return WithFile([&](TJovFile &doc) {
        // Frame 1 of channel 1 is frame 0, channel 0; a frame without an autoFrame is reported
        // like a missing one.
        TImagingFrame *frame = doc.ChannelFrame(frameIndex - 1, chIndex - 1);
        if (!frame || !frame->autoFrame)
            return setError(E_UNEXPECTED, ProgID, u"There is no such frame or channel.",
                            IQELFile::iid);
        *Value = ComPtr<IQELFrame>(frame->autoFrame.get()).detach();
        return S_OK;
    });
}

HRESULT TQELFile::get_ROICount(LONG *Value)
{
    if (!Value)
        return E_POINTER;
    *Value = 0;
    return WithFile([&](TJovFile &doc) {
        // Region counts and values come from the first viewer's ROI list only.
        const TROIList *rois = FirstViewerROIs(&doc);
        if (!rois)
            return noViewer();
        *Value = rois->Count();
        return S_OK;
    });
}

HRESULT TQELFile::ROIValue(LONG roiIndex, LONG frameIndex, double *roiArray)
{
    if (!roiArray)
        return E_POINTER;
    *roiArray = 0;
    return WithFile([&](TJovFile &doc) {
        const TROIList *rois = FirstViewerROIs(&doc);
        if (!rois)
            return noViewer();
        // Both indices count from 1 and include the upper end: with 3 regions and 20 frames,
        // region 3 of frame 20 is accepted and region 4 of frame 20 is rejected.
        if (roiIndex < 1 || roiIndex > rois->Count() || frameIndex < 1 ||
            frameIndex > doc.FrameCount())
            return setError(E_UNEXPECTED, ProgID, u"There is no such region or frame.",
                            IQELFile::iid);
        *roiArray = doc.GetROIAverageValue(*rois, roiIndex - 1, frameIndex - 1);
        return S_OK;
    });
}

HRESULT TQELFile::SetEpisode(LONG episodeIndex)
{
    return WithFile([&](TJovFile &doc) {
        // Episode numbers count from 1, so episode 1 reaches the document as 0.
        doc.ClientsSetEpisode(episodeIndex - 1);
        return S_OK;
    });
}

HRESULT TQELFile::Clear()
{
    return WithFile([&](TJovFile &doc) {
        doc.Clear();
        return S_OK;
    });
}

HRESULT TQELFile::AvgFrames(LONG fromFrame, LONG toFrame)
{
    return WithFile([&](TJovFile &doc) {
        // When the averaging appends a frame, the viewers move to it; no error is reported when it
        // appends none.
        appendingFrames(doc, [&] { doc.AvgFrames(fromFrame - 1, toFrame - 1); });
        return S_OK;
    });
}

HRESULT TQELFile::PutFrameArray(VARIANT frameArray)
{
    return WithFile([&](TJovFile &doc) {
        if (!doc.IsWorkspace())
            return S_OK;
        // A script's variable may arrive as a reference to the array.
        const VARIANT *value = &frameArray;
        // Only one level of reference is unwrapped, and only when it points to a VARIANT.
        if (value->vt == (VT_BYREF | VT_VARIANT) && value->pvarVal)
            value = value->pvarVal;
        // The document ignores anything but a Width x Height x n array of
        // 16-bit integers; an array that adds no frame is reported.
        if (!appendingFrames(doc, [&] { doc.PutFrameArray(*value); }))
            return setError(E_INVALIDARG, ProgID,
                            u"The frames must be a 3-D array of 16-bit integers, the first "
                            u"dimension the frame width and the second the frame height.",
                            IQELFile::iid);
        return S_OK;
    });
}

const CoClassInfo &TQELFile::classInfo()
{
    return qelFileClassInfo();
}

const DispatchMap<TQELFile> &TQELFile::dispatchMap()
{
    // Built once, on the first call; each dispatch id is bound to the matching IQELFile method,
    // read or put, under this ProgID.
    static const auto map =
        DispatchMap<TQELFile>(qelFileInfo(), std::u16string(ProgID))
            .bind(DISPID_QELFile_ReadAnalogData, &IQELFile::ReadAnalogData)
            .bind(DISPID_QELFile_ReadFrame, &IQELFile::ReadFrame)
            .bind(DISPID_QELFile_ReadProperty, &IQELFile::ReadProperty)
            .bind(DISPID_QELFile_Close, &IQELFile::Close)
            .bind(DISPID_QELFile_DisplayFrame, &IQELFile::DisplayFrame)
            .bind(DISPID_QELFile_Filename, &IQELFile::get_Filename)
            .bind(DISPID_QELFile_IsWorkspace, &IQELFile::get_IsWorkspace)
            .bind(DISPID_QELFile_FrameCount, &IQELFile::get_FrameCount)
            .bind(DISPID_QELFile_Save, &IQELFile::Save)
            .bind(DISPID_QELFile_CopyFrames, &IQELFile::CopyFrames)
            .bind(DISPID_QELFile_Frames, &IQELFile::get_Frames)
            .bind(DISPID_QELFile_ROICount, &IQELFile::get_ROICount)
            .bind(DISPID_QELFile_ROIValue, &IQELFile::ROIValue)
            .bind(DISPID_QELFile_SetEpisode, &IQELFile::SetEpisode)
            .bind(DISPID_QELFile_Clear, &IQELFile::Clear)
            .bind(DISPID_QELFile_AvgFrames, &IQELFile::AvgFrames)
            .bind(DISPID_QELFile_PutFrameArray, &IQELFile::PutFrameArray);
    return map;
}

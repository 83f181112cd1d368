/*
 * Implements the COM control: a data reader and a set of button properties behind one IDispatch
 * map. The reader methods share one TJovFile, created by the first OpenQELFile and reused by later
 * opens, and go through withReader. withReader refuses every call made before that first open, and
 * turns a read error into the call's HRESULT and error text. Arrays and strings are built here and
 * detached to the caller, who then owns them. Most button setters store into FButton and call
 * buttonChanged, which font changes also trigger through a callback set in the constructor.
 */
#include "activex/tqelx.h"

#include "activex/qelxlibrary.h"

#include "platform/com/bstr.h"
#include "platform/com/safearray.h"

#include <algorithm>

namespace qelx {

using namespace orlix::com;

namespace {

VARIANT_BOOL toVariantBool(bool b)
{
    // VARIANT_TRUE is -1 and VARIANT_FALSE is 0.
    return b ? VARIANT_TRUE : VARIANT_FALSE;
}

template <class T> HRESULT give(T *out, T value)
{
    // A null out pointer gives E_POINTER and nothing is written; otherwise the value is stored and
    // S_OK returned.
    if (!out)
        return E_POINTER;
    *out = value;
    return S_OK;
}

} // namespace

TQELX::TQELX() : FFont(makeObject<TQELXFont>())
{
    // Registers the event connection point that the Fire methods below send through.
    addConnectionPoint(FEvents);
    // The callback captures this, so the destructor must clear it before the control is gone.
    FFont->SetOnChange([this] { buttonChanged(); });
}

TQELX::~TQELX()
{
    // A host may keep the font object after the control is gone.
    FFont->SetOnChange({});
    FEvents.clear();
    // Deleting through the raw pointer is a no-op when it is null.
    delete FButtonControl.data();
}

template <class Body> HRESULT TQELX::withReader(Body &&body)
{
    // Only a control that has never had OpenQELFile called has no reader. After a failed open the
    // reader exists without a document, and calls go on to it.
    if (!jovFile)
        return setError(E_UNEXPECTED, ProgId, u"No data file has been opened with OpenQELFile.",
                        IQELX::iid);
    return guarded(
        ProgId,
        [&]() -> HRESULT {
            try {
                // An exception other than EReadError leaves this lambda and is left to guarded.
                body(*jovFile);
                return S_OK;
            } catch (const EReadError &e) {
                return setError(e.hr(), ProgId, e.message().toStdU16String(), IQELX::iid);
            }
        },
        IQELX::iid);
}

// ---- data members ----

HRESULT TQELX::OpenQELFile(BSTR filename, HRESULT *openResult)
{
    // The outcome of the open goes to openResult, so it must be present before anything is done.
    if (!openResult)
        return E_POINTER;
    return guarded(
        ProgId,
        [&]() -> HRESULT {
            // The reader is created once and kept; each Open closes the previous document first.
            if (!jovFile)
                jovFile = std::make_unique<TJovFile>();
            // The call returns S_OK even when the file fails to open, whose result goes only to
            // *openResult. Only EReadError from damaged contents becomes the call's own error.
            try {
                *openResult =
                    jovFile->Open(QString::fromStdU16String(BStr::copyOf(filename).str()));
                return S_OK;
            } catch (const EReadError &e) {
                return setError(e.hr(), ProgId, e.message().toStdU16String(), IQELX::iid);
            }
        },
        IQELX::iid);
}

// channelIndex and frameIndex count from 1. Out of range, the call still returns S_OK with
// *frameData left null.
HRESULT TQELX::ReadFrame(LONG channelIndex, LONG frameIndex, SAFEARRAY **frameData)
{
    if (!frameData)
        return E_POINTER;
    *frameData = nullptr;
    return withReader([&](TJovFile &reader) {
        // The samples go from the stream straight into the array.
        SafeArray a;
        // GetFrame calls the lambda with the frame's shape: a width by height array, or a
        // one-dimensional array of count samples for a region scan.
        const bool read = reader.GetFrame(
            channelIndex, frameIndex, [&a](const TFrameShape &shape) -> std::int16_t * {
                // Every element is written: the array is not cleared first.
                a = shape.oneDimensional
                        ? SafeArray::forOverwrite(VT_I2, {{ULONG(shape.count), 0}})
                        : SafeArray::forOverwrite(
                              VT_I2, {{ULONG(shape.width), 0}, {ULONG(shape.height), 0}});
                // Returning null tells GetFrame there is no memory. The size check also catches a
                // shape whose width times height differs from count, so the reader never writes
                // past the array.
                if (!a || a.size() != shape.count)
                    return nullptr;
                return static_cast<std::int16_t *>(a.get()->pvData);
            });
        // Detached only on success; on failure the array stays with a.
        if (read)
            *frameData = a.detach();
    });
}

// channelIndex counts from 1 and the offset from 0. When the request does not fit, S_OK is
// returned with *analogData null.
HRESULT TQELX::ReadAnalog(LONG channelIndex, LONG cSamples, LONG cSamplesOffset,
                          SAFEARRAY **analogData)
{
    if (!analogData)
        return E_POINTER;
    *analogData = nullptr;
    return withReader([&](TJovFile &reader) {
        // The reader takes the first sample before the count.
        std::vector<std::int16_t> samples;
        if (!reader.GetAnalogData(channelIndex, cSamplesOffset, cSamples, samples))
            return;
        // A one-dimensional array from index 0, sized to the samples actually read.
        SafeArray a = SafeArray::vector(VT_I2, 0, ULONG(samples.size()));
        SafeArray::Access<SHORT> data(a);
        // Failing to reach the array's data is treated as an allocation failure, so the call fails
        // rather than handing back an unfilled array.
        if (!data.data())
            throw std::bad_alloc();
        std::copy(samples.begin(), samples.end(), data.data());
        *analogData = a.detach();
    });
}

HRESULT TQELX::ReadVideoFrame(LONG frameIndex, SAFEARRAY **videoFrameData)
{
    if (!videoFrameData)
        return E_POINTER;
    *videoFrameData = nullptr;
    return withReader([&](TJovFile &reader) {
        TVideoFrameData frame;
        // A frame the reader cannot supply leaves *videoFrameData null with S_OK.
        if (!reader.GetVideoFrame(frameIndex, frame))
            return;
        // Unsigned bytes, whatever the declaration says: pixel values 0 to 255.
        SafeArray a(VT_UI1, {{ULONG(frame.width), 0}, {ULONG(frame.height), 0}});
        SafeArray::Access<BYTE> data(a);
        if (!data.data())
            throw std::bad_alloc();
        // The bytes, width times height of them row by row, fill the array in order.
        std::copy(frame.bytes.begin(), frame.bytes.end(), data.data());
        *videoFrameData = a.detach();
    });
}

HRESULT TQELX::SetEpisode(LONG episodeIndex)
{
    // The COM side counts episodes from 1 and the reader from 0, so SetEpisode(1) selects episode
    // 0. Widening before subtracting keeps the smallest LONG from overflowing.
    return withReader([&](TJovFile &reader) { reader.SetEpisode(std::int64_t(episodeIndex) - 1); });
}

HRESULT TQELX::ReadParameter(BSTR paramName, BSTR *paramValue)
{
    if (!paramValue)
        return E_POINTER;
    *paramValue = nullptr;
    return withReader([&](TJovFile &reader) {
        // The name is compared ignoring case; an unknown name yields the text "No match", not an
        // error.
        const QString name = QString::fromStdU16String(BStr::copyOf(paramName).str());
        *paramValue = BStr(reader.PropertyNameToValue(name).toStdU16String()).detach();
    });
}

// ---- events ----

void TQELX::FireClick()
{
    FEvents.fire(DISPID_QELXEvents_OnClick);
}

void TQELX::FireKeyPress(SHORT &key)
{
    // The key is passed by reference, so a handler can change it and the caller sees the new value
    // in key.
    Variant arg = Variant::byRef(VT_I2, &key);
    FEvents.fire(DISPID_QELXEvents_OnKeyPress, {&arg, 1});
}

void TQELX::FireMouseEnter()
{
    FEvents.fire(DISPID_QELXEvents_OnMouseEnter);
}

void TQELX::FireMouseLeave()
{
    FEvents.fire(DISPID_QELXEvents_OnMouseLeave);
}

// ---- button members ----

HRESULT TQELX::setBool(bool &field, VARIANT_BOOL value)
{
    // Any non-zero VARIANT_BOOL counts as true. Every put calls buttonChanged, even when the value
    // is unchanged.
    field = value != 0;
    buttonChanged();
    return S_OK;
}

HRESULT TQELX::get_Cancel(VARIANT_BOOL *Value)
{
    return give(Value, toVariantBool(FButton.cancel));
}
HRESULT TQELX::put_Cancel(VARIANT_BOOL Value)
{
    return setBool(FButton.cancel, Value);
}
HRESULT TQELX::get_Caption(BSTR *Value)
{
    if (!Value)
        return E_POINTER;
    // The new BSTR belongs to the caller once detached.
    return guarded(ProgId, [&] { *Value = BStr(FButton.caption).detach(); });
}
HRESULT TQELX::put_Caption(BSTR Value)
{
    return guarded(ProgId, [&] {
        // The text is copied out of the caller's BSTR before it is stored.
        FButton.caption = BStr::copyOf(Value).str();
        buttonChanged();
    });
}
HRESULT TQELX::get_Default(VARIANT_BOOL *Value)
{
    return give(Value, toVariantBool(FButton.isDefault));
}
HRESULT TQELX::put_Default(VARIANT_BOOL Value)
{
    return setBool(FButton.isDefault, Value);
}
HRESULT TQELX::get_DragCursor(SHORT *Value)
{
    return give(Value, FButton.dragCursor);
}
HRESULT TQELX::put_DragCursor(SHORT Value)
{
    // Stored only; this put, like DragMode, does not call buttonChanged.
    FButton.dragCursor = Value;
    return S_OK;
}
HRESULT TQELX::get_DragMode(LONG *Value)
{
    return give(Value, FButton.dragMode);
}
HRESULT TQELX::put_DragMode(LONG Value)
{
    // Any value other than dmAutomatic is stored as dmManual.
    FButton.dragMode = Value == dmAutomatic ? dmAutomatic : dmManual;
    return S_OK;
}
HRESULT TQELX::get_Enabled(VARIANT_BOOL *Value)
{
    return give(Value, toVariantBool(FButton.enabled));
}
HRESULT TQELX::put_Enabled(VARIANT_BOOL Value)
{
    return setBool(FButton.enabled, Value);
}
HRESULT TQELX::get_Font(IDispatch **Value)
{
    if (!Value)
        return E_POINTER;
    *Value = FFont.get();
    // The caller receives its own reference and releases it; the control keeps its own.
    FFont->AddRef();
    return S_OK;
}
HRESULT TQELX::put_Font(IDispatch *Value)
{
    // The font is copied from the given object, and Assign's result is returned; the font's change
    // callback then updates the button.
    return guarded(ProgId, [&] { return FFont->Assign(Value); });
}
HRESULT TQELX::putref_Font(IDispatch *Value)
{
    // The button keeps one font: a font put by reference is copied as well.
    return put_Font(Value);
}
HRESULT TQELX::get_Visible(VARIANT_BOOL *Value)
{
    return give(Value, toVariantBool(FButton.visible));
}
HRESULT TQELX::put_Visible(VARIANT_BOOL Value)
{
    return setBool(FButton.visible, Value);
}
HRESULT TQELX::get_WordWrap(VARIANT_BOOL *Value)
{
    return give(Value, toVariantBool(FButton.wordWrap));
}
HRESULT TQELX::put_WordWrap(VARIANT_BOOL Value)
{
    return setBool(FButton.wordWrap, Value);
}
HRESULT TQELX::get_DockSite(VARIANT_BOOL *Value)
{
    return give(Value, toVariantBool(FButton.dockSite));
}
HRESULT TQELX::put_DockSite(VARIANT_BOOL Value)
{
    return setBool(FButton.dockSite, Value);
}
HRESULT TQELX::get_DoubleBuffered(VARIANT_BOOL *Value)
{
    return give(Value, toVariantBool(FButton.doubleBuffered));
}
HRESULT TQELX::put_DoubleBuffered(VARIANT_BOOL Value)
{
    return setBool(FButton.doubleBuffered, Value);
}
HRESULT TQELX::SetDesignVisible(VARIANT_BOOL Value)
{
    return setBool(FButton.designVisible, Value);
}
HRESULT TQELX::get_AlignDisabled(VARIANT_BOOL *Value)
{
    // This member and the dock and right-to-left queries below always answer with fixed values.
    return give(Value, VARIANT_FALSE);
}
HRESULT TQELX::get_MouseInClient(VARIANT_BOOL *Value)
{
    return give(Value, toVariantBool(buttonMouseInside()));
}
HRESULT TQELX::get_VisibleDockClientCount(LONG *Value)
{
    return give(Value, LONG(0));
}
HRESULT TQELX::get_UseDockManager(VARIANT_BOOL *Value)
{
    return give(Value, toVariantBool(FButton.useDockManager));
}
HRESULT TQELX::put_UseDockManager(VARIANT_BOOL Value)
{
    return setBool(FButton.useDockManager, Value);
}
HRESULT TQELX::DrawTextBiDiModeFlagsReadingOnly(LONG *Value)
{
    return give(Value, LONG(0));
}
HRESULT TQELX::InitiateAction()
{
    return S_OK;
}
HRESULT TQELX::IsRightToLeft(VARIANT_BOOL *Value)
{
    return give(Value, VARIANT_FALSE);
}
HRESULT TQELX::UseRightToLeftReading(VARIANT_BOOL *Value)
{
    return give(Value, VARIANT_FALSE);
}
HRESULT TQELX::UseRightToLeftScrollBar(VARIANT_BOOL *Value)
{
    return give(Value, VARIANT_FALSE);
}
HRESULT TQELX::get_ExplicitLeft(LONG *Value)
{
    // buttonGeometry is read as left, top, width and height at indexes 0 to 3.
    return give(Value, buttonGeometry()[0]);
}
HRESULT TQELX::get_ExplicitTop(LONG *Value)
{
    return give(Value, buttonGeometry()[1]);
}
HRESULT TQELX::get_ExplicitWidth(LONG *Value)
{
    return give(Value, buttonGeometry()[2]);
}
HRESULT TQELX::get_ExplicitHeight(LONG *Value)
{
    return give(Value, buttonGeometry()[3]);
}
HRESULT TQELX::get_AlignWithMargins(VARIANT_BOOL *Value)
{
    return give(Value, toVariantBool(FButton.alignWithMargins));
}
HRESULT TQELX::put_AlignWithMargins(VARIANT_BOOL Value)
{
    return setBool(FButton.alignWithMargins, Value);
}
HRESULT TQELX::SetSubComponent(VARIANT_BOOL IsSubComponent)
{
    return setBool(FButton.subComponent, IsSubComponent);
}
HRESULT TQELX::ClassNameIs(BSTR Name, VARIANT_BOOL *Value)
{
    if (!Value)
        return E_POINTER;
    // Class names compare without regard to case.
    const QString name = QString::fromStdU16String(BStr::copyOf(Name).str());
    *Value = toVariantBool(name.compare(QLatin1String("TButton"), Qt::CaseInsensitive) == 0);
    return S_OK;
}

// ---- dispatch ----

const CoClassInfo &TQELX::classInfo()
{
    // The control's class is looked up in the type library by CLSID_Data.
    return *qelxLibrary().findCoClass(CLSID_Data);
}

const DispatchMap<TQELX> &TQELX::dispatchMap()
{
    using K = InvokeKind;
    // Built once, on the first call, and shared by every instance; each DISPID and invoke kind
    // maps to one member.
    static const auto map =
        DispatchMap<TQELX>(qelxInterfaceInfo(), ProgId)
            .bind(DISPID_QELX_Cancel, K::PropertyGet, &IQELX::get_Cancel)
            .bind(DISPID_QELX_Cancel, K::PropertyPut, &IQELX::put_Cancel)
            .bind(DISPID_QELX_Caption, K::PropertyGet, &IQELX::get_Caption)
            .bind(DISPID_QELX_Caption, K::PropertyPut, &IQELX::put_Caption)
            .bind(DISPID_QELX_Default, K::PropertyGet, &IQELX::get_Default)
            .bind(DISPID_QELX_Default, K::PropertyPut, &IQELX::put_Default)
            .bind(DISPID_QELX_DragCursor, K::PropertyGet, &IQELX::get_DragCursor)
            .bind(DISPID_QELX_DragCursor, K::PropertyPut, &IQELX::put_DragCursor)
            .bind(DISPID_QELX_DragMode, K::PropertyGet, &IQELX::get_DragMode)
            .bind(DISPID_QELX_DragMode, K::PropertyPut, &IQELX::put_DragMode)
            .bind(DISPID_QELX_Enabled, K::PropertyGet, &IQELX::get_Enabled)
            .bind(DISPID_QELX_Enabled, K::PropertyPut, &IQELX::put_Enabled)
            .bind(DISPID_QELX_Font, K::PropertyGet, &IQELX::get_Font)
            .bind(DISPID_QELX_Font, K::PropertyPut, &IQELX::put_Font)
            .bind(DISPID_QELX_Font, K::PropertyPutRef, &IQELX::putref_Font)
            .bind(DISPID_QELX_Visible, K::PropertyGet, &IQELX::get_Visible)
            .bind(DISPID_QELX_Visible, K::PropertyPut, &IQELX::put_Visible)
            .bind(DISPID_QELX_WordWrap, K::PropertyGet, &IQELX::get_WordWrap)
            .bind(DISPID_QELX_WordWrap, K::PropertyPut, &IQELX::put_WordWrap)
            .bind(DISPID_QELX_DockSite, K::PropertyGet, &IQELX::get_DockSite)
            .bind(DISPID_QELX_DockSite, K::PropertyPut, &IQELX::put_DockSite)
            .bind(DISPID_QELX_DoubleBuffered, K::PropertyGet, &IQELX::get_DoubleBuffered)
            .bind(DISPID_QELX_DoubleBuffered, K::PropertyPut, &IQELX::put_DoubleBuffered)
            .bind(DISPID_QELX_SetDesignVisible, &IQELX::SetDesignVisible)
            .bind(DISPID_QELX_AlignDisabled, &IQELX::get_AlignDisabled)
            .bind(DISPID_QELX_MouseInClient, &IQELX::get_MouseInClient)
            .bind(DISPID_QELX_VisibleDockClientCount, &IQELX::get_VisibleDockClientCount)
            .bind(DISPID_QELX_UseDockManager, K::PropertyGet, &IQELX::get_UseDockManager)
            .bind(DISPID_QELX_UseDockManager, K::PropertyPut, &IQELX::put_UseDockManager)
            .bind(DISPID_QELX_DrawTextBiDiModeFlagsReadingOnly,
                  &IQELX::DrawTextBiDiModeFlagsReadingOnly)
            .bind(DISPID_QELX_InitiateAction, &IQELX::InitiateAction)
            .bind(DISPID_QELX_IsRightToLeft, &IQELX::IsRightToLeft)
            .bind(DISPID_QELX_UseRightToLeftReading, &IQELX::UseRightToLeftReading)
            .bind(DISPID_QELX_UseRightToLeftScrollBar, &IQELX::UseRightToLeftScrollBar)
            .bind(DISPID_QELX_ExplicitLeft, &IQELX::get_ExplicitLeft)
            .bind(DISPID_QELX_ExplicitTop, &IQELX::get_ExplicitTop)
            .bind(DISPID_QELX_ExplicitWidth, &IQELX::get_ExplicitWidth)
            .bind(DISPID_QELX_ExplicitHeight, &IQELX::get_ExplicitHeight)
            .bind(DISPID_QELX_AlignWithMargins, K::PropertyGet, &IQELX::get_AlignWithMargins)
            .bind(DISPID_QELX_AlignWithMargins, K::PropertyPut, &IQELX::put_AlignWithMargins)
            .bind(DISPID_QELX_SetSubComponent, &IQELX::SetSubComponent)
            .bind(DISPID_QELX_ClassNameIs, &IQELX::ClassNameIs)
            .bind(DISPID_QELX_AboutBox, &IQELX::AboutBox)
            .bind(DISPID_QELX_ReadAnalog, &IQELX::ReadAnalog)
            .bind(DISPID_QELX_ReadFrame, &IQELX::ReadFrame)
            .bind(DISPID_QELX_ReadParameter, &IQELX::ReadParameter)
            .bind(DISPID_QELX_OpenQELFile,
                  [](TQELX &self, BSTR filename, SCODE *result) {
                      // This entry goes through a lambda that takes the result as SCODE* and
                      // forwards it to OpenQELFile.
                      return self.OpenQELFile(filename, result);
                  })
            .bind(DISPID_QELX_ReadVideoFrame, &IQELX::ReadVideoFrame)
            .bind(DISPID_QELX_SetEpisode, &IQELX::SetEpisode);
    // Entries not bound above are not served by this map.
    return map;
}

} // namespace qelx

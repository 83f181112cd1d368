#pragma once
// TQELX: the data control. A host opens one data file through it and reads
// frames, calibrated analog samples, behaviour-video frames and header texts;
// nothing is written to the file. The control's face is a push button whose
// properties the host may set and whose click, key and mouse events it
// receives through the IQELXEvents connection point. The data members need no
// GUI; the button's properties are kept by the control and passed to the
// button widget when one has been made (IQELXWindow tells how a host gets it).

#include "activex/iqelx.h"
#include "activex/iqelxwindow.h"
#include "activex/tjovfile.h"
#include "activex/tqelxfont.h"

#include "platform/com/connectionpoint.h"
#include "platform/com/dispatchmap.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <memory>
#include <string>

namespace qelx {

// The button's properties as the host sets them.
struct TButtonProps
{
    std::u16string caption = u"Data";
    bool cancel = false;
    bool isDefault = false;
    SHORT dragCursor = -12; // the drag cursor's number
    LONG dragMode = dmManual;
    bool enabled = true;
    bool visible = true;
    bool wordWrap = false;
    bool dockSite = false;
    bool doubleBuffered = false;
    bool useDockManager = false;
    bool alignWithMargins = false;
    bool designVisible = true;
    bool subComponent = false;
};

class TQELX : public orlix::com::ComObject<TQELX, orlix::com::DispatchImpl<TQELX, IQELX>,
                                           orlix::com::ConnectionPointContainerImpl,
                                           orlix::com::SupportErrorInfoImpl<IQELX::iid>,
                                           orlix::com::ProvideClassInfoImpl<TQELX>, IQELXWindow>
{
public:
    static constexpr const char16_t *ProgId = u"QELX.Data";

    TQELX();
    ~TQELX() override;

    static const orlix::com::DispatchMap<TQELX> &dispatchMap();
    static const orlix::com::CoClassInfo &classInfo();

    HRESULT get_Cancel(VARIANT_BOOL *Value) override;
    HRESULT put_Cancel(VARIANT_BOOL Value) override;
    HRESULT get_Caption(BSTR *Value) override;
    HRESULT put_Caption(BSTR Value) override;
    HRESULT get_Default(VARIANT_BOOL *Value) override;
    HRESULT put_Default(VARIANT_BOOL Value) override;
    HRESULT get_DragCursor(SHORT *Value) override;
    HRESULT put_DragCursor(SHORT Value) override;
    HRESULT get_DragMode(LONG *Value) override;
    HRESULT put_DragMode(LONG Value) override;
    HRESULT get_Enabled(VARIANT_BOOL *Value) override;
    HRESULT put_Enabled(VARIANT_BOOL Value) override;
    HRESULT get_Font(IDispatch **Value) override;
    HRESULT put_Font(IDispatch *Value) override;
    HRESULT putref_Font(IDispatch *Value) override;
    HRESULT get_Visible(VARIANT_BOOL *Value) override;
    HRESULT put_Visible(VARIANT_BOOL Value) override;
    HRESULT get_WordWrap(VARIANT_BOOL *Value) override;
    HRESULT put_WordWrap(VARIANT_BOOL Value) override;
    HRESULT get_DockSite(VARIANT_BOOL *Value) override;
    HRESULT put_DockSite(VARIANT_BOOL Value) override;
    HRESULT get_DoubleBuffered(VARIANT_BOOL *Value) override;
    HRESULT put_DoubleBuffered(VARIANT_BOOL Value) override;
    HRESULT SetDesignVisible(VARIANT_BOOL Value) override;
    HRESULT get_AlignDisabled(VARIANT_BOOL *Value) override;
    HRESULT get_MouseInClient(VARIANT_BOOL *Value) override;
    HRESULT get_VisibleDockClientCount(LONG *Value) override;
    HRESULT get_UseDockManager(VARIANT_BOOL *Value) override;
    HRESULT put_UseDockManager(VARIANT_BOOL Value) override;
    HRESULT DrawTextBiDiModeFlagsReadingOnly(LONG *Value) override;
    HRESULT InitiateAction() override;
    HRESULT IsRightToLeft(VARIANT_BOOL *Value) override;
    HRESULT UseRightToLeftReading(VARIANT_BOOL *Value) override;
    HRESULT UseRightToLeftScrollBar(VARIANT_BOOL *Value) override;
    HRESULT get_ExplicitLeft(LONG *Value) override;
    HRESULT get_ExplicitTop(LONG *Value) override;
    HRESULT get_ExplicitWidth(LONG *Value) override;
    HRESULT get_ExplicitHeight(LONG *Value) override;
    HRESULT get_AlignWithMargins(VARIANT_BOOL *Value) override;
    HRESULT put_AlignWithMargins(VARIANT_BOOL Value) override;
    HRESULT SetSubComponent(VARIANT_BOOL IsSubComponent) override;
    HRESULT ClassNameIs(BSTR Name, VARIANT_BOOL *Value) override;
    HRESULT AboutBox() override;

    HRESULT ReadAnalog(LONG channelIndex, LONG cSamples, LONG cSamplesOffset,
                       SAFEARRAY **analogData) override;
    HRESULT ReadFrame(LONG channelIndex, LONG frameIndex, SAFEARRAY **frameData) override;
    HRESULT ReadParameter(BSTR paramName, BSTR *paramValue) override;
    HRESULT OpenQELFile(BSTR filename, HRESULT *openResult) override;
    HRESULT ReadVideoFrame(LONG frameIndex, SAFEARRAY **videoFrameData) override;
    HRESULT SetEpisode(LONG episodeIndex) override;

    HRESULT GetWindow(void **widget) override;

    // The event forwarders the button calls; with no sink nothing happens.
    // OnKeyPress hands the key by reference, so that the host may change it
    // or suppress it (0).
    void FireClick();
    void FireKeyPress(SHORT &key);
    void FireMouseEnter();
    void FireMouseLeave();

    const TButtonProps &ButtonProps() const { return FButton; }
    const TFontProps &FontProps() const { return FFont->Props(); }

private:
    // Runs a data member's body on the reader: E_UNEXPECTED with no reader;
    // a read failure gives its result and message as error info.
    template <class Body> HRESULT withReader(Body &&body);
    HRESULT setBool(bool &field, VARIANT_BOOL value);
    // Passes the properties to the button widget, when there is one.
    void buttonChanged();
    // Left, top, width and height of the button widget; zeros without one.
    std::array<LONG, 4> buttonGeometry() const;
    bool buttonMouseInside() const;

    std::unique_ptr<TJovFile> jovFile;
    // The button's font; the control keeps this object and copies a font a
    // host puts into it.
    orlix::com::ComPtr<TQELXFont> FFont;
    TButtonProps FButton;
    // The button widget (a TQELXButton), made on a host's request.
    QPointer<QObject> FButtonControl;
    orlix::com::ConnectionPoint FEvents{*this, IID_IQELXEvents};
};

} // namespace qelx

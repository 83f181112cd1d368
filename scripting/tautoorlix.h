#pragma once
// The application object: the root through which scripts and outside
// programs open data files, create workspaces and reach open documents.
// The main window owns one (its references neither end it nor keep an
// automation start alive); every outside client gets its own through the
// class object. Both act on the same file manager and documents.

#include "platform/com/connectionpoint.h"
#include "platform/com/dispatchmap.h"
#include "platform/script/activscp.h"
#include "scripting/tscriptingstatus.h"

#include <atomic>
#include <string>

class IAutomationHost;
class IQELFile;
class IScriptWindow;
class TJovFile;
class TScriptThread;

// Dual interface; the vtable follows the DISPIDs.
class IApplication : public IDispatch
{
public:
    static constexpr IID iid = makeGuid("{41551920-FB4D-4048-B556-C1868B3830EB}");
    using Base = IDispatch;

    virtual HRESULT OpenQELFile(BSTR Filename, IQELFile **dataFile) = 0;
    virtual HRESULT get_QELFiles(LONG fileIndex, IQELFile **dataFile) = 0;
    virtual HRESULT Quit() = 0;
    virtual HRESULT WriteMessage(BSTR msg) = 0;
    virtual HRESULT NewWorkspace(IQELFile *refQELFile, LONG channelIndex,
                                 IQELFile **workspace) = 0;
    virtual HRESULT CreateWorkspace(LONG frameWidth, LONG frameHeight, IQELFile **pwk) = 0;
    virtual HRESULT Workspaces(LONG wkIndex, IQELFile **wk) = 0;

protected:
    ~IApplication() = default;
};

class TAutoOrlix
    : public orlix::com::ComObject<TAutoOrlix, orlix::com::DispatchImpl<TAutoOrlix, IApplication>,
                                   orlix::com::SupportErrorInfoImpl<IApplication::iid>,
                                   orlix::com::ProvideClassInfoImpl<TAutoOrlix>,
                                   orlix::com::ConnectionPointContainerImpl, IActiveScriptSite,
                                   IActiveScriptSiteWindow, IActiveScriptSiteUI>
{
public:
    static constexpr std::u16string_view ProgID = u"Orlix.Application";

    // The main window's object (theApp: the main window).
    static orlix::com::ComPtr<TAutoOrlix> Create(void *theApp);
    // An outside client's object: no main window, no script thread.
    static orlix::com::ComPtr<TAutoOrlix> CreateForClient();
    static const orlix::com::DispatchMap<TAutoOrlix> &dispatchMap();
    static const orlix::com::CoClassInfo &classInfo();

    // The shell's lists and message pane, for every instance of the process.
    static void SetHost(IAutomationHost *host);

    // The script window, while it exists (null otherwise), for every instance.
    static void SetScriptWindow(IScriptWindow *window);
    static IScriptWindow *ScriptWindow();

    bool ScriptEnding() const { return fbScriptEnding; }
    void SetScriptEnding(bool ending) { fbScriptEnding = ending; }
    // Evaluates a console line on the script thread (the result comes back
    // through the script window's EndConsoleCommand).
    void ExecuteConsoleCommand(const std::u16string &line);
    orlix::com::ConnectionPoint &ConnectionPoint() { return FConnectionPoint; }

    HRESULT OpenQELFile(BSTR Filename, IQELFile **dataFile) override;
    HRESULT get_QELFiles(LONG fileIndex, IQELFile **dataFile) override;
    HRESULT Quit() override;
    HRESULT WriteMessage(BSTR msg) override;
    HRESULT NewWorkspace(IQELFile *refQELFile, LONG channelIndex, IQELFile **workspace) override;
    HRESULT CreateWorkspace(LONG frameWidth, LONG frameHeight, IQELFile **pwk) override;
    HRESULT Workspaces(LONG wkIndex, IQELFile **wk) override;

    // IActiveScriptSite, IActiveScriptSiteWindow and IActiveScriptSiteUI: the
    // script engine's site, called on the script thread.
    HRESULT GetLCID(LCID *plcid) override;
    HRESULT GetItemInfo(LPCOLESTR pstrName, DWORD dwReturnMask, IUnknown **ppiunkItem,
                        ITypeInfo **ppti) override;
    HRESULT GetDocVersionString(BSTR *pbstrVersion) override;
    HRESULT OnScriptTerminate(const VARIANT *pvarResult, const EXCEPINFO *pexcepinfo) override;
    HRESULT OnStateChange(SCRIPTSTATE ssScriptState) override;
    HRESULT OnScriptError(IActiveScriptError *pscripterror) override;
    HRESULT OnEnterScript() override;
    HRESULT OnLeaveScript() override;
    HRESULT GetWindow(ULONGLONG *phwnd) override;
    HRESULT EnableModeless(BOOL fEnable) override;
    HRESULT MsgBox(LPCOLESTR prompt, LONG buttons, LPCOLESTR title, LONG *result) override;
    HRESULT InputBox(LPCOLESTR prompt, LPCOLESTR title, LPCOLESTR defaultText, BSTR *result,
                     BOOL *cancelled) override;

    // The script host's fields, shared by the GUI thread and the script thread.
    std::atomic<TScriptMode> fScriptMode{SM_NORMAL_SCRIPT};
    std::atomic<bool> bTerminateScripting{false};
    // Set and cleared by the GUI thread; read by the script thread too.
    std::atomic<TScriptThread *> m_scriptThread{nullptr};
    std::u16string consoleCommand; // written before the start event is set
    std::atomic<int> evtArg{0};
    // The last console evaluation's error text (console runs report no error).
    std::u16string consoleError;

private:
    explicit TAutoOrlix(void *theApp);
    ~TAutoOrlix() override;
    // Runs body on the GUI thread; exceptions become results with this class's source.
    template <typename Body> HRESULT OnGui(Body &&body);

    void *app = nullptr; // the main window; null in an outside client's object
    std::atomic<bool> fbScriptEnding{false};
    orlix::com::ConnectionPoint FConnectionPoint;
};

// The application object as the script engine's site.

#include "datafile/guithreadcall.h"
#include "platform/com/bstr.h"
#include "platform/com/excepinfo.h"
#include "scripting/autoappu.h"
#include "scripting/iscriptwindow.h"
#include "scripting/orlixtypelib.h"
#include "scripting/tautoorlix.h"
#include "scripting/tscriptthread.h"

#include <QString>

#include <utility>

using namespace orlix::com;

namespace {

// Shared by every instance of the application object; SetScriptWindow and ScriptWindow set and
// read it, and the GUI-thread calls below check it for null before each use.
IScriptWindow *g_scriptWindow = nullptr;

// Both strings become QStrings and are compared ignoring case, so a script that names the item
// "application" still finds "Application".
bool sameName(LPCOLESTR a, std::u16string_view b)
{
    return QString::fromUtf16(a).compare(QString::fromUtf16(b.data(), b.size()),
                                         Qt::CaseInsensitive) == 0;
}

// Type information of a coclass's default interface, made once.
HRESULT coclassTypeInfo(const CoClassInfo &coclass, ITypeInfo **ppti)
{
    // A coclass without a default interface gives TYPE_E_ELEMENTNOTFOUND and leaves *ppti as the
    // caller cleared it.
    const InterfaceInfo *itf = coclass.defaultInterface();
    return itf ? createTypeInfo(*itf, ppti) : TYPE_E_ELEMENTNOTFOUND;
}

} // namespace

void TAutoOrlix::SetScriptWindow(IScriptWindow *window)
{
    g_scriptWindow = window;
}

IScriptWindow *TAutoOrlix::ScriptWindow()
{
    return g_scriptWindow;
}

void TAutoOrlix::ExecuteConsoleCommand(const std::u16string &line)
{
    // The text is stored before the run is started, because the script thread reads consoleCommand
    // once the start event is set.
    consoleCommand = line;
    AutoAppu::StartScript(SM_CONSOLE_CMD);
}

HRESULT TAutoOrlix::GetLCID(LCID *plcid)
{
    if (!plcid)
        return E_POINTER;
    *plcid = 0;
    return S_OK;
}

HRESULT TAutoOrlix::GetItemInfo(LPCOLESTR pstrName, DWORD dwReturnMask, IUnknown **ppiunkItem,
                                ITypeInfo **ppti)
{
    // Each bit in the mask needs its matching out pointer, and at least one pointer must be given;
    // both are then cleared, so every later failure returns nulls.
    if ((!ppiunkItem && !ppti) || ((dwReturnMask & SCRIPTINFO_IUNKNOWN) && !ppiunkItem) ||
        ((dwReturnMask & SCRIPTINFO_ITYPEINFO) && !ppti))
        return E_INVALIDARG;
    if (ppiunkItem)
        *ppiunkItem = nullptr;
    if (ppti)
        *ppti = nullptr;
    if (!pstrName)
        return E_INVALIDARG;
    if (sameName(pstrName, u"Application")) {
        if (dwReturnMask & SCRIPTINFO_IUNKNOWN) {
            *ppiunkItem = static_cast<IApplication *>(this);
            // The engine gets its own reference to this object's IApplication face and releases it
            // itself.
            AddRef();
        }
        if (dwReturnMask & SCRIPTINFO_ITYPEINFO)
            return coclassTypeInfo(applicationClassInfo(), ppti);
        return S_OK;
    }
    if (sameName(pstrName, u"QELFile")) {
        // Type information only: scripts reach files through Application.
        if (!(dwReturnMask & SCRIPTINFO_ITYPEINFO))
            return E_INVALIDARG;
        return coclassTypeInfo(qelFileClassInfo(), ppti);
    }
    // Any other item name is unknown to this site.
    return E_INVALIDARG;
}

HRESULT TAutoOrlix::GetDocVersionString(BSTR *)
{
    return E_NOTIMPL;
}

HRESULT TAutoOrlix::OnScriptTerminate(const VARIANT *, const EXCEPINFO *)
{
    // A console evaluation ends without touching the script window; any other run asks the GUI
    // thread to stop the script, and only while a script window exists.
    if (fScriptMode != SM_CONSOLE_CMD) {
        orlix::CallOnGuiThread([] {
            if (g_scriptWindow)
                AutoAppu::StopScript();
            return S_OK;
        });
    }
    return S_OK;
}

HRESULT TAutoOrlix::OnStateChange(SCRIPTSTATE)
{
    return S_OK;
}

HRESULT TAutoOrlix::OnScriptError(IActiveScriptError *pscripterror)
{
    if (!pscripterror)
        return E_FAIL;
    // Zero-initialised, so fields the engine leaves unfilled stay null.
    EXCEPINFO info{};
    pscripterror->GetExceptionInfo(&info);
    // Source and description are taken out before clearExcepInfo frees the rest; std::exchange
    // leaves nulls behind, so those strings are not freed twice.
    const BStr source = BStr::adopt(std::exchange(info.bstrSource, nullptr));
    const BStr description = BStr::adopt(std::exchange(info.bstrDescription, nullptr));
    clearExcepInfo(info);
    // The texts were still taken and released above, so a console error leaks nothing, but it is
    // not reported.
    if (fScriptMode == SM_CONSOLE_CMD)
        return E_FAIL;
    DWORD context = 0;
    ULONG line = 0;
    LONG column = 0;
    pscripterror->GetSourcePosition(&context, &line, &column);
    BStr lineText;
    // A failed or empty line text becomes a single space, so the window always gets some line
    // text.
    if (FAILED(pscripterror->GetSourceLineText(lineText.put())) || !lineText.get())
        lineText = BStr(u" ");
    // Only the failed run stops (the window may have asked for the next one
    // already), so that the thread leaves its event loop at once; the
    // window's report then ends the run.
    if (TScriptThread *thread = m_scriptThread.load()) {
        thread->StopCurrentRun();
        thread->ErrorReported();
    }
    // The line is passed as the engine reported it; the column argument is always 1.
    orlix::CallOnGuiThread([&] {
        if (g_scriptWindow) {
            g_scriptWindow->SetScriptSuccess(false);
            g_scriptWindow->OnScriptError(line, 1, source.str(), lineText.str(), description.str());
        }
        return S_OK;
    });
    // Every script error gives E_FAIL, whether reported or not.
    return E_FAIL;
}

HRESULT TAutoOrlix::OnEnterScript()
{
    return S_OK;
}

HRESULT TAutoOrlix::OnLeaveScript()
{
    return S_OK;
}

HRESULT TAutoOrlix::GetWindow(ULONGLONG *phwnd)
{
    if (!phwnd)
        return E_POINTER;
    *phwnd = 0;
    // *phwnd stays 0 when no script window exists.
    return orlix::CallOnGuiThread([&] {
        if (g_scriptWindow)
            *phwnd = g_scriptWindow->WindowHandle();
        return S_OK;
    });
}

HRESULT TAutoOrlix::EnableModeless(BOOL)
{
    return S_OK;
}

HRESULT TAutoOrlix::MsgBox(LPCOLESTR prompt, LONG buttons, LPCOLESTR title, LONG *result)
{
    if (!result)
        return E_POINTER;
    *result = 0;
    // Without a script window no box is shown: the result stays 0 and E_FAIL comes back. A null
    // prompt or title becomes an empty string.
    return orlix::CallOnGuiThread([&]() -> HRESULT {
        if (!g_scriptWindow)
            return E_FAIL;
        *result = g_scriptWindow->MsgBox(prompt ? prompt : u"", int(buttons), title ? title : u"");
        return S_OK;
    });
}

HRESULT TAutoOrlix::InputBox(LPCOLESTR prompt, LPCOLESTR title, LPCOLESTR defaultText, BSTR *result,
                             BOOL *cancelled)
{
    if (!result || !cancelled)
        return E_POINTER;
    *result = nullptr;
    *cancelled = FALSE;
    return orlix::CallOnGuiThread([&]() -> HRESULT {
        if (!g_scriptWindow)
            return E_FAIL;
        std::u16string text;
        // When the box is cancelled, cancelled is TRUE and the result is made from an empty string
        // instead of what was typed.
        const bool ok = g_scriptWindow->InputBox(prompt ? prompt : u"", title ? title : u"",
                                                 defaultText ? defaultText : u"", &text);
        *cancelled = ok ? FALSE : TRUE;
        *result = BStr(ok ? text : std::u16string()).detach();
        return S_OK;
    });
}

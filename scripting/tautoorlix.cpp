#include "scripting/tautoorlix.h"

#include "common/orlixmessages.h"
#include "datafile/guithreadcall.h"
#include "datafile/tdocumentrequests.h"
#include "datafile/tjovfile.h"
#include "datafile/tqelfile.h"
#include "platform/com/comerror.h"
#include "scripting/autoappu.h"
#include "scripting/iautomationhost.h"
#include "scripting/orlixtypelib.h"

#include <cstdint>

using namespace orlix::com;

namespace {

IAutomationHost *g_host = nullptr;

// The companion of a document with a new reference, null for none.
IQELFile *companionOf(TJovFile *document)
{
    return document ? ComPtr<IQELFile>(document->AutoFile()).detach() : nullptr;
}

// Entry index (from 1) of a list, or null.
IQELFile *entry(const std::vector<TJovFile *> &list, LONG index)
{
    return index >= 1 && std::size_t(index) <= list.size() ? companionOf(list[std::size_t(index - 1)])
                                                           : nullptr;
}

std::int64_t keyOf(const TJovFile *document)
{
    return std::int64_t(reinterpret_cast<std::uintptr_t>(document));
}

} // namespace

TAutoOrlix::TAutoOrlix(void *theApp)
    : app(theApp), FConnectionPoint(*this, IID_IApplicationEvents, 1)
{
    addConnectionPoint(FConnectionPoint);
}

TAutoOrlix::~TAutoOrlix()
{
    FConnectionPoint.clear();
}

ComPtr<TAutoOrlix> TAutoOrlix::Create(void *theApp)
{
    return ComPtr<TAutoOrlix>::adopt(new TAutoOrlix(theApp));
}

ComPtr<TAutoOrlix> TAutoOrlix::CreateForClient()
{
    return ComPtr<TAutoOrlix>::adopt(new TAutoOrlix(nullptr));
}

void TAutoOrlix::SetHost(IAutomationHost *host)
{
    g_host = host;
}

template <typename Body> HRESULT TAutoOrlix::OnGui(Body &&body)
{
    return orlix::CallOnGuiThread(
        [&] { return guarded(ProgID, std::forward<Body>(body), IApplication::iid); });
}

HRESULT TAutoOrlix::OpenQELFile(BSTR Filename, IQELFile **dataFile)
{
    if (!dataFile)
        return E_POINTER;
    *dataFile = nullptr;
    return OnGui([&] {
        const QString name =
            QString::fromUtf16(Filename ? Filename : u"", Filename ? SysStringLen(Filename) : 0);
        *dataFile = companionOf(TDocumentRequests::PostAndWait(orlix::WM_OPENQELFILE, 0, 0, name));
    });
}

HRESULT TAutoOrlix::get_QELFiles(LONG fileIndex, IQELFile **dataFile)
{
    if (!dataFile)
        return E_POINTER;
    *dataFile = nullptr;
    return OnGui([&] {
        if (g_host)
            *dataFile = entry(g_host->OpenDocuments(), fileIndex);
    });
}

HRESULT TAutoOrlix::Quit()
{
    if (!app)
        return setError(E_UNEXPECTED, ProgID, u"There is no script to end.", IApplication::iid);
    fbScriptEnding = true;
    // Ends the running code at once; the run then ends as a successful one.
    AutoAppu::InterruptScript(nullptr);
    return S_OK;
}

HRESULT TAutoOrlix::WriteMessage(BSTR msg)
{
    return OnGui([&] {
        if (g_host)
            g_host->WriteMessage(QString::fromUtf16(msg ? msg : u"", msg ? SysStringLen(msg) : 0));
    });
}

HRESULT TAutoOrlix::NewWorkspace(IQELFile *refQELFile, LONG channelIndex, IQELFile **workspace)
{
    if (!workspace)
        return E_POINTER;
    *workspace = nullptr;
    return OnGui([&]() -> HRESULT {
        TQELFile *ref = TQELFile::Of(refQELFile);
        if (!ref)
            return setError(E_UNEXPECTED, ProgID, u"The file is not a file of this program.",
                            IApplication::iid);
        VARIANT_BOOL isWorkspace = VARIANT_FALSE;
        if (const HRESULT hr = refQELFile->get_IsWorkspace(&isWorkspace); FAILED(hr))
            return hr;
        if (isWorkspace)
            return S_OK;
        *workspace = companionOf(TDocumentRequests::PostAndWait(
            orlix::WM_NEWWORKSPACE, channelIndex - 1, keyOf(ref->qelFile())));
        return S_OK;
    });
}

HRESULT TAutoOrlix::CreateWorkspace(LONG frameWidth, LONG frameHeight, IQELFile **pwk)
{
    if (!pwk)
        return E_POINTER;
    *pwk = nullptr;
    return OnGui([&] {
        *pwk = companionOf(
            TDocumentRequests::PostAndWait(orlix::WM_CREATEWORKSPACE, frameWidth, frameHeight));
    });
}

HRESULT TAutoOrlix::Workspaces(LONG wkIndex, IQELFile **wk)
{
    if (!wk)
        return E_POINTER;
    *wk = nullptr;
    return OnGui([&] {
        if (g_host)
            *wk = entry(g_host->WorkspaceEntries(), wkIndex);
    });
}

const CoClassInfo &TAutoOrlix::classInfo()
{
    return applicationClassInfo();
}

const DispatchMap<TAutoOrlix> &TAutoOrlix::dispatchMap()
{
    static const auto map = DispatchMap<TAutoOrlix>(applicationInfo(), std::u16string(ProgID))
                                .bind(DISPID_App_OpenQELFile, &IApplication::OpenQELFile)
                                .bind(DISPID_App_QELFiles, &IApplication::get_QELFiles)
                                .bind(DISPID_App_Quit, &IApplication::Quit)
                                .bind(DISPID_App_WriteMessage, &IApplication::WriteMessage)
                                .bind(DISPID_App_NewWorkspace, &IApplication::NewWorkspace)
                                .bind(DISPID_App_CreateWorkspace, &IApplication::CreateWorkspace)
                                .bind(DISPID_App_Workspaces, &IApplication::Workspaces);
    return map;
}

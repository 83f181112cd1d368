// In-process activation: the class registry names the library, which is
// loaded once and asked for its class object through DllGetClassObject.

#include "platform/com/classregistry.h"
#include "platform/com/comptr.h"
#include "platform/com/oleauto.h"

#include <cstring>
#include <dlfcn.h>
#include <map>
#include <mutex>

using namespace orlix::com;

namespace {

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void **);
using CanUnloadNowFn = HRESULT (*)();

std::mutex g_librariesMutex;
std::map<std::string, void *> g_libraries; // path -> handle

HRESULT classObjectFrom(const std::string &path, REFCLSID clsid, REFIID riid, void **ppv)
{
    void *handle = nullptr;
    {
        std::lock_guard lock(g_librariesMutex);
        auto it = g_libraries.find(path);
        if (it == g_libraries.end()) {
            handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle)
                return CO_E_DLLNOTFOUND;
            g_libraries.emplace(path, handle);
        } else {
            handle = it->second;
        }
    }
    auto get = reinterpret_cast<GetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
    if (!get)
        return CO_E_ERRORINDLL;
    return get(clsid, riid, ppv);
}

} // namespace

namespace {

struct RegisteredClass
{
    CLSID clsid;
    ComPtr<IUnknown> object;
    DWORD flags;
};
std::mutex g_classObjectsMutex;
std::map<DWORD, RegisteredClass> g_classObjects; // by cookie
DWORD g_nextCookie = 1;

// The registered class object of clsid, withdrawn when it serves one use only.
ComPtr<IUnknown> takeRegistered(REFCLSID clsid)
{
    std::lock_guard lock(g_classObjectsMutex);
    for (auto it = g_classObjects.begin(); it != g_classObjects.end(); ++it) {
        if (it->second.clsid != clsid)
            continue;
        ComPtr<IUnknown> object = it->second.object;
        if (it->second.flags == REGCLS_SINGLEUSE)
            g_classObjects.erase(it);
        return object;
    }
    return {};
}

} // namespace

HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown *pUnk, DWORD, DWORD flags,
                              DWORD *lpdwRegister)
{
    if (!pUnk || !lpdwRegister)
        return E_INVALIDARG;
    std::lock_guard lock(g_classObjectsMutex);
    for (const auto &[cookie, entry] : g_classObjects)
        if (entry.clsid == rclsid)
            return CO_E_OBJISREG;
    *lpdwRegister = g_nextCookie++;
    g_classObjects.emplace(*lpdwRegister, RegisteredClass{rclsid, ComPtr<IUnknown>(pUnk), flags});
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD dwRegister)
{
    ComPtr<IUnknown> released;
    std::lock_guard lock(g_classObjectsMutex);
    const auto it = g_classObjects.find(dwRegister);
    if (it == g_classObjects.end())
        return E_INVALIDARG;
    released = std::move(it->second.object);
    g_classObjects.erase(it);
    return S_OK;
}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void *, REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (dwClsContext & CLSCTX_LOCAL_SERVER) {
        if (ComPtr<IUnknown> registered = takeRegistered(rclsid))
            return registered->QueryInterface(riid, ppv);
    }
    if (!(dwClsContext & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    try {
        const auto entry = ClassRegistry().findClass(rclsid);
        if (!entry || entry->libraryPath.empty())
            return REGDB_E_CLASSNOTREG;
        return classObjectFrom(entry->libraryPath, rclsid, riid, ppv);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown *pUnkOuter, DWORD dwClsContext, REFIID riid,
                         void **ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    ComPtr<IClassFactory> factory;
    HRESULT hr =
        CoGetClassObject(rclsid, dwClsContext, nullptr, IClassFactory::iid, factory.putVoid());
    if (FAILED(hr))
        return hr;
    return factory->CreateInstance(pUnkOuter, riid, ppv);
}

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID *lpclsid)
{
    if (!lpszProgID || !lpclsid)
        return E_INVALIDARG;
    *lpclsid = GUID_NULL;
    try {
        const auto entry = ClassRegistry().findProgId(lpszProgID);
        if (!entry)
            return CO_E_CLASSSTRING;
        *lpclsid = entry->clsid;
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

namespace {
LPOLESTR taskString(std::u16string_view s)
{
    auto *p = static_cast<LPOLESTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(OLECHAR)));
    if (p) {
        std::memcpy(p, s.data(), s.size() * sizeof(OLECHAR));
        p[s.size()] = 0;
    }
    return p;
}
} // namespace

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR *lplpszProgID)
{
    if (!lplpszProgID)
        return E_INVALIDARG;
    *lplpszProgID = nullptr;
    try {
        const auto entry = ClassRegistry().findClass(clsid);
        if (!entry || entry->progId.empty())
            return REGDB_E_CLASSNOTREG;
        *lplpszProgID = taskString(entry->progId);
        return *lplpszProgID ? S_OK : E_OUTOFMEMORY;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID *pclsid)
{
    if (!lpsz || !pclsid)
        return E_INVALIDARG;
    std::u16string_view text(lpsz);
    if (!text.empty() && text.front() == u'{') {
        const auto g = text.size() == 38 ? parseGuid(text) : std::nullopt;
        *pclsid = g ? *g : GUID_NULL;
        return g ? S_OK : CO_E_CLASSSTRING;
    }
    return CLSIDFromProgID(lpsz, pclsid);
}

HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR *lplpsz)
{
    if (!lplpsz)
        return E_INVALIDARG;
    *lplpsz = taskString(formatGuidUtf16(rclsid));
    return *lplpsz ? S_OK : E_OUTOFMEMORY;
}

void CoFreeUnusedLibraries()
{
    std::lock_guard lock(g_librariesMutex);
    for (auto it = g_libraries.begin(); it != g_libraries.end();) {
        auto canUnload = reinterpret_cast<CanUnloadNowFn>(dlsym(it->second, "DllCanUnloadNow"));
        if (canUnload && canUnload() == S_OK) {
            dlclose(it->second);
            it = g_libraries.erase(it);
        } else {
            ++it;
        }
    }
}

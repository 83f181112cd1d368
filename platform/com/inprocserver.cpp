#include "platform/com/inprocserver.h"

#include <dlfcn.h>

namespace orlix::com {

HRESULT InprocServer::getClassObject(REFCLSID rclsid, REFIID riid, void **ppv) const noexcept
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    for (const InprocClass &c : m_classes)
        if (c.clsid == rclsid)
            return guarded(
                u"", [&] { return makeObject<ClassFactory>(c.create)->QueryInterface(riid, ppv); });
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT InprocServer::canUnloadNow() const noexcept
{
    return objectCount() == 0 && lockCount() == 0 ? S_OK : S_FALSE;
}

HRESULT InprocServer::registerServer(const std::string &libraryPath) const noexcept
{
    if (libraryPath.empty())
        return SELFREG_E_CLASS;
    return guarded(u"", [&]() -> HRESULT {
        for (const InprocClass &c : m_classes) {
            ClassEntry e{c.clsid, c.progId, c.description, libraryPath, c.threadingModel,
                         std::nullopt, 0, 0, {}};
            if (const TypeLibraryInfo *lib = c.typeLibrary) {
                e.typeLib = lib->libid;
                e.typeLibMajor = lib->majorVersion;
                e.typeLibMinor = lib->minorVersion;
                if (FAILED(m_registry.registerTypeLib({lib->libid, lib->majorVersion,
                                                       lib->minorVersion, lib->name, libraryPath})))
                    return SELFREG_E_TYPELIB;
            }
            if (FAILED(m_registry.registerClass(e)))
                return SELFREG_E_CLASS;
        }
        return S_OK;
    });
}

HRESULT InprocServer::unregisterServer() const noexcept
{
    return guarded(u"", [&]() -> HRESULT {
        HRESULT result = S_OK;
        for (const InprocClass &c : m_classes) {
            if (FAILED(m_registry.unregisterClass(c.clsid)))
                result = SELFREG_E_CLASS;
            if (const TypeLibraryInfo *lib = c.typeLibrary;
                lib && FAILED(m_registry.unregisterTypeLib(lib->libid, lib->majorVersion,
                                                           lib->minorVersion)))
                result = SELFREG_E_TYPELIB;
        }
        return result;
    });
}

HRESULT InprocServer::install(BOOL install, const std::string &libraryPath) const noexcept
{
    return install ? registerServer(libraryPath) : unregisterServer();
}

std::string modulePathOf(const void *address)
{
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname)
        return {};
    char resolved[4096];
    if (realpath(info.dli_fname, resolved))
        return resolved;
    return info.dli_fname;
}

} // namespace orlix::com

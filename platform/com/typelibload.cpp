// Type libraries: those in code, found by the file that holds them, and
// compiled library files read into the model.

#include "platform/com/bstr.h"
#include "platform/com/classregistry.h"
#include "platform/com/dispatchmap.h"
#include "platform/com/typelib.h"
#include "platform/com/typelibfile.h"
#include "platform/com/typelibload.h"
#include "platform/com/utf.h"

#include <map>
#include <mutex>

namespace orlix::com {

namespace {

std::mutex g_filesMutex;
std::map<std::string, const TypeLibraryInfo *> &files()
{
    static std::map<std::string, const TypeLibraryInfo *> map;
    return map;
}

class TypeLib final : public ComObject<TypeLib, ITypeLib>
{
public:
    static constexpr bool countsForModule = false;

    explicit TypeLib(const TypeLibraryInfo &lib) : m_lib(lib) {}
    // A library read from a file, kept alive by this object and its type information.
    explicit TypeLib(std::shared_ptr<const LoadedTypeLibrary> loaded)
        : m_lib(loaded->info), m_owner(std::move(loaded))
    {
    }

    UINT GetTypeInfoCount() override { return UINT(m_lib.types.size()); }

    HRESULT GetTypeInfo(UINT index, ITypeInfo **ppTInfo) override
    {
        if (!ppTInfo)
            return E_INVALIDARG;
        *ppTInfo = nullptr;
        if (index >= m_lib.types.size())
            return TYPE_E_ELEMENTNOTFOUND;
        const auto *itf = std::get_if<const InterfaceInfo *>(&m_lib.types[index]);
        return itf ? createTypeInfo(**itf, ppTInfo, m_owner) : TYPE_E_ELEMENTNOTFOUND;
    }

    HRESULT GetDocumentation(INT index, BSTR *name, BSTR *doc, DWORD *helpContext,
                             BSTR *helpFile) override
    {
        return guarded(u"", [&]() -> HRESULT {
            if (index < -1 || index >= INT(m_lib.types.size()))
                return TYPE_E_ELEMENTNOTFOUND;
            std::u16string_view n = m_lib.name, d = m_lib.help;
            if (index >= 0) {
                const auto &entry = m_lib.types[std::size_t(index)];
                n = TypeLibraryInfo::entryName(entry);
                std::visit([&](const auto *e) { d = e->help; }, entry);
            }
            if (name)
                *name = BStr(n).detach();
            if (doc)
                *doc = BStr(d).detach();
            if (helpContext)
                *helpContext = 0;
            if (helpFile)
                *helpFile = nullptr;
            return S_OK;
        });
    }

    const TypeLibraryInfo *GetLibraryInfo() override { return &m_lib; }

private:
    const TypeLibraryInfo &m_lib;
    std::shared_ptr<const void> m_owner;
};

} // namespace

void registerTypeLibraryFile(const std::string &path, const TypeLibraryInfo &library)
{
    std::lock_guard lock(g_filesMutex);
    files()[path] = &library;
}

HRESULT createTypeLib(const TypeLibraryInfo &library, ITypeLib **pptlib)
{
    if (!pptlib)
        return E_INVALIDARG;
    *pptlib = nullptr;
    return guarded(u"", [&] { *pptlib = makeObject<TypeLib>(library).detach(); });
}

} // namespace orlix::com

using namespace orlix::com;

HRESULT LoadTypeLib(LPCOLESTR szFile, ITypeLib **pptlib)
{
    if (!szFile || !pptlib)
        return E_INVALIDARG;
    *pptlib = nullptr;
    return guarded(u"", [&]() -> HRESULT {
        const std::string path = orlix::com::toUtf8(szFile);
        const TypeLibraryInfo *lib = nullptr;
        {
            std::lock_guard lock(g_filesMutex);
            const auto it = files().find(path);
            if (it != files().end())
                lib = it->second;
        }
        if (lib) {
            *pptlib = makeObject<TypeLib>(*lib).detach();
            return S_OK;
        }
        std::shared_ptr<const LoadedTypeLibrary> loaded;
        const HRESULT hr = readTypeLibraryFile(path, &loaded);
        if (FAILED(hr))
            return hr;
        *pptlib = makeObject<TypeLib>(std::move(loaded)).detach();
        return S_OK;
    });
}

HRESULT LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD, LCID, ITypeLib **pptlib)
{
    if (!pptlib)
        return E_INVALIDARG;
    *pptlib = nullptr;
    return guarded(u"", [&]() -> HRESULT {
        const auto entry = ClassRegistry().findTypeLib(rguid);
        if (!entry || entry->majorVersion != wVerMajor)
            return TYPE_E_LIBNOTREGISTERED;
        const std::u16string path = toUtf16(entry->path);
        return LoadTypeLib(path.c_str(), pptlib);
    });
}

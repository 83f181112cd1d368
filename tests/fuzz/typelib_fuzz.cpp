// Feeds arbitrary bytes to the compiled type-library reader; a library it
// accepts must be walkable: every coclass's interfaces, every interface's
// members through its bases, every type's interface, and its documentation
// through ITypeLib and ITypeInfo.

#include "platform/com/bstr.h"
#include "platform/com/comptr.h"
#include "platform/com/oleauto.h"
#include "platform/com/typelibfile.h"
#include "platform/com/typelibload.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace orlix::com;

namespace {

std::size_t walk(const TypeDesc &t)
{
    const InterfaceInfo *itf = t.interfaceInfo();
    return t.typeName.size() + (itf ? itf->name.size() : 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::shared_ptr<const LoadedTypeLibrary> lib;
    if (FAILED(readTypeLibrary(std::span(data, size), &lib)))
        return 0;
    if (!lib)
        std::abort();
    std::size_t total = 0;
    for (const auto &entry : lib->info.types) {
        if (auto *c = std::get_if<const CoClassInfo *>(&entry)) {
            for (const CoClassInfo::Impl &i : (*c)->interfaces)
                if (!i.itf)
                    std::abort();
            if (const InterfaceInfo *def = (*c)->defaultInterface())
                total += def->allMembers().size();
        } else if (auto *itf = std::get_if<const InterfaceInfo *>(&entry)) {
            for (const MemberInfo *m : (*itf)->allMembers()) {
                total += walk(m->result);
                for (const ParamInfo &p : m->params)
                    total += walk(p.type);
            }
        }
    }
    // The same library served through the interfaces, outliving its loader.
    ComPtr<ITypeLib> typeLib;
    if (FAILED(createTypeLib(lib->info, typeLib.put())))
        std::abort();
    for (UINT i = 0; i < typeLib->GetTypeInfoCount(); ++i) {
        BSTR name = nullptr;
        if (FAILED(typeLib->GetDocumentation(INT(i), &name, nullptr, nullptr, nullptr)))
            std::abort();
        SysFreeString(name);
        ComPtr<ITypeInfo> info;
        if (SUCCEEDED(typeLib->GetTypeInfo(i, info.put())))
            for (const MemberInfo *m : info->GetInterfaceInfo()->allMembers()) {
                BSTR names[4] = {};
                UINT count = 0;
                if (SUCCEEDED(info->GetNames(m->id, names, 4, &count)))
                    for (UINT n = 0; n < count; ++n)
                        SysFreeString(names[n]);
            }
    }
    return total == std::size_t(-1) ? 1 : 0;
}

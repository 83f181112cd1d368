#pragma once
// IDispatch's type information for objects reached by name only: none, or
// one that names nothing but the type (what a script's TypeName shows). Null
// pointers get the answer DispatchImpl gives them.

#include "platform/com/comobject.h"
#include "platform/com/interfaces.h"

#include <string>
#include <string_view>

namespace orlix::com {

// Type information that holds only the name of a type.
ComPtr<ITypeInfo> makeNamedTypeInfo(std::u16string name);

// IDispatch::GetTypeInfoCount and GetTypeInfo of an object whose type is
// typeName; an empty name: the object has no type information.
HRESULT lateBoundTypeInfoCount(std::u16string_view typeName, UINT *pctinfo);
HRESULT lateBoundTypeInfo(std::u16string_view typeName, UINT index, ITypeInfo **ppTInfo);

// The type information half of IDispatch for Derived, which may name its
// type with `static std::u16string_view typeName()`.
template <class Derived, class... More>
class LateBoundDispatch : public ComObject<Derived, IDispatch, More...>
{
public:
    static std::u16string_view typeName() { return {}; }

    HRESULT GetTypeInfoCount(UINT *pctinfo) override
    {
        return lateBoundTypeInfoCount(Derived::typeName(), pctinfo);
    }
    HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo **ppTInfo) override
    {
        return lateBoundTypeInfo(Derived::typeName(), index, ppTInfo);
    }
};

} // namespace orlix::com

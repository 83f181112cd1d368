#pragma once
// Dispatch driven by the type-library model. A DispatchMap<T> binds each
// member of an interface description to a C++ member function or callable of
// T; Invoke then finds the member by DISPID and invoke kind, places the
// arguments (given in reverse order, the named DISPID_PROPERTYPUT value last),
// converts them to the declared types with VariantChangeType, calls, and
// turns a failure into DISP_E_EXCEPTION with EXCEPINFO taken from the error
// info. DispatchImpl<Derived, Itf> implements IDispatch on top of it:
//
//   class Frame : public ComObject<Frame, DispatchImpl<Frame, IFrame>, ISupportErrorInfo>
//   {
//       static const DispatchMap<Frame> &dispatchMap()
//       {
//           static const auto map = DispatchMap<Frame>(frameInfo, u"Orlix.QELFrame")
//               .bind(214, InvokeKind::PropertyGet, &IFrame::get_Pixel)
//               .bind(214, InvokeKind::PropertyPut, &IFrame::put_Pixel);
//           return map;
//       }
//   };

#include "platform/com/comerror.h"
#include "platform/com/comobject.h"
#include "platform/com/dispatchargs_p.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <tuple>

namespace orlix::com {

class DispatchCore
{
public:
    using Thunk = std::function<HRESULT(void *object, detail::ArgFrame &frame)>;

    // source: the name error info reports (the class's ProgID).
    DispatchCore(const InterfaceInfo &itf, std::u16string source);

    const InterfaceInfo &interfaceInfo() const { return *m_itf; }
    const std::u16string &source() const { return m_source; }

    HRESULT getIDsOfNames(LPOLESTR *names, UINT count, DISPID *ids) const;
    // object: the T the bindings are called on.
    HRESULT invoke(void *object, DISPID id, WORD flags, DISPPARAMS *params, VARIANT *result,
                   EXCEPINFO *excepInfo, UINT *argErr) const;

protected:
    // The member a binding names; throws std::logic_error when there is none.
    const MemberInfo &memberFor(DISPID id, std::optional<InvokeKind> kind) const;
    void addBinding(const MemberInfo &m, Thunk thunk);

private:
    HRESULT placeArguments(const MemberInfo &m, const DISPPARAMS &params,
                           std::vector<const VARIANT *> &supplied, std::vector<UINT> &rgvargIndex,
                           UINT *argErr) const;

    struct Binding
    {
        const MemberInfo *member;
        Thunk thunk;
    };
    const Binding *find(DISPID id, WORD flags) const;
    const InterfaceInfo *m_itf;
    std::u16string m_source;
    std::vector<Binding> m_bindings;
};

namespace detail {

template <class F> struct CallableArgs : CallableArgs<decltype(&F::operator())>
{
};
template <class C, class... A> struct CallableArgs<HRESULT (C::*)(A...)>
{
    using Args = std::tuple<A...>;
};
template <class C, class... A>
struct CallableArgs<HRESULT (C::*)(A...) noexcept> : CallableArgs<HRESULT (C::*)(A...)>
{
};
// Lambdas: HRESULT (T &self, A...) const
template <class L, class Self, class... A> struct CallableArgs<HRESULT (L::*)(Self &, A...) const>
{
    using Args = std::tuple<A...>;
};
template <class L, class Self, class... A>
struct CallableArgs<HRESULT (L::*)(Self &, A...) const noexcept>
{
    using Args = std::tuple<A...>;
};

template <class A> bool fitsResult(const TypeDesc &t)
{
    if constexpr (requires { Slot<A>::fitsResult(t); })
        return Slot<A>::fitsResult(t);
    else
        return false;
}

template <class... A, std::size_t... I>
bool signatureFits(const MemberInfo &m, std::index_sequence<I...>)
{
    return ((I < m.params.size() ? Slot<A>::fits(&m.params[I]) : fitsResult<A>(m.result)) && ...);
}

template <class T, class F, class... A, std::size_t... I>
HRESULT callBound(T &obj, const F &fn, ArgFrame &frame, const MemberInfo &m,
                  std::index_sequence<I...>)
{
    std::tuple<Slot<A>...> argSlots{Slot<A>(frame, I)...};
    const HRESULT hr = std::invoke(fn, obj, std::get<I>(argSlots).arg()...);
    if (SUCCEEDED(hr))
        (std::get<I>(argSlots).finish(frame, I, m), ...);
    return hr;
}

} // namespace detail

template <class T> class DispatchMap : public DispatchCore
{
public:
    using DispatchCore::DispatchCore;

    // Binds the member with this DISPID (and kind, where a property has a get
    // and a put) to fn: a member function of T or of one of its interfaces, or
    // a callable HRESULT(T &, args...). Its parameters follow the declaration:
    // inputs by value, outputs as pointers, the result as a last pointer.
    // A signature that does not fit the declaration throws std::logic_error.
    template <class F> DispatchMap &bind(DISPID id, InvokeKind kind, F fn) &
    {
        add(memberFor(id, kind), std::move(fn));
        return *this;
    }
    template <class F> DispatchMap &&bind(DISPID id, InvokeKind kind, F fn) &&
    {
        add(memberFor(id, kind), std::move(fn));
        return std::move(*this);
    }
    template <class F> DispatchMap &bind(DISPID id, F fn) &
    {
        add(memberFor(id, std::nullopt), std::move(fn));
        return *this;
    }
    template <class F> DispatchMap &&bind(DISPID id, F fn) &&
    {
        add(memberFor(id, std::nullopt), std::move(fn));
        return std::move(*this);
    }

private:
    template <class F> void add(const MemberInfo &m, F fn)
    {
        using Args = typename detail::CallableArgs<F>::Args;
        addTyped(m, std::move(fn), std::type_identity<Args>{});
    }

    template <class F, class... A>
    void addTyped(const MemberInfo &m, F fn, std::type_identity<std::tuple<A...>>)
    {
        static_assert((detail::BindableParam<A> && ...),
                      "a parameter type that dispatch cannot pass");
        const std::size_t expected = m.params.size() + (m.result.vt != VT_EMPTY ? 1 : 0);
        if (sizeof...(A) != expected ||
            !detail::signatureFits<A...>(m, std::index_sequence_for<A...>{}))
            throw std::logic_error("the C++ signature bound to a member does not fit its "
                                   "declaration");
        const MemberInfo *member = &m;
        addBinding(m, [fn = std::move(fn), member](void *object, detail::ArgFrame &frame) {
            return detail::callBound<T, F, A...>(*static_cast<T *>(object), fn, frame, *member,
                                                 std::index_sequence_for<A...>{});
        });
    }
};

// Creates type information for an interface description, kept alive by the
// caller or by owner (the storage of a library read from a file).
HRESULT createTypeInfo(const InterfaceInfo &itf, ITypeInfo **ppTInfo,
                       std::shared_ptr<const void> owner = {});
// Type information of a coclass: it names the class, and its members are
// those of the class's default interface.
HRESULT createClassTypeInfo(const CoClassInfo &coclass, ITypeInfo **ppTInfo);

// IDispatch for an object implementing the dual interface Itf; Derived
// provides `static const DispatchMap<Derived> &dispatchMap()`.
template <class Derived, class Itf> class DispatchImpl : public Itf
{
public:
    static constexpr IID iid = Itf::iid;
    using Base = typename Itf::Base;

    HRESULT GetTypeInfoCount(UINT *pctinfo) override
    {
        if (!pctinfo)
            return E_INVALIDARG;
        *pctinfo = 1;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT iTInfo, LCID, ITypeInfo **ppTInfo) override
    {
        if (!ppTInfo)
            return E_INVALIDARG;
        *ppTInfo = nullptr;
        if (iTInfo != 0)
            return DISP_E_BADINDEX;
        return createTypeInfo(Derived::dispatchMap().interfaceInfo(), ppTInfo);
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR *rgszNames, UINT cNames, LCID, DISPID *rgDispId) override
    {
        return Derived::dispatchMap().getIDsOfNames(rgszNames, cNames, rgDispId);
    }
    HRESULT Invoke(DISPID dispIdMember, REFIID, LCID, WORD wFlags, DISPPARAMS *pDispParams,
                   VARIANT *pVarResult, EXCEPINFO *pExcepInfo, UINT *puArgErr) override
    {
        auto &self = static_cast<Derived &>(*this);
        return Derived::dispatchMap().invoke(&self, dispIdMember, wFlags, pDispParams, pVarResult,
                                             pExcepInfo, puArgErr);
    }

protected:
    ~DispatchImpl() = default;
};

// ISupportErrorInfo answering S_OK for the listed interfaces.
template <const IID &...Iids> class SupportErrorInfoImpl : public ISupportErrorInfo
{
public:
    static constexpr IID iid = ISupportErrorInfo::iid;
    using Base = IUnknown;
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override
    {
        return ((riid == Iids) || ...) ? S_OK : S_FALSE;
    }

protected:
    ~SupportErrorInfoImpl() = default;
};

// IProvideClassInfo of an object whose class Derived describes with
// `static const CoClassInfo &classInfo()`.
template <class Derived> class ProvideClassInfoImpl : public IProvideClassInfo
{
public:
    static constexpr IID iid = IProvideClassInfo::iid;
    using Base = IUnknown;
    HRESULT GetClassInfo(ITypeInfo **ppTI) override
    {
        return createClassTypeInfo(Derived::classInfo(), ppTI);
    }

protected:
    ~ProvideClassInfoImpl() = default;
};

} // namespace orlix::com

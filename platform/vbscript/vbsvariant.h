#pragma once
// The interpreter's value: a VARIANT that owns what it holds, like the
// runtime's orlix::com::Variant, with the copies and clears of plain numbers
// done in place. Values that own something (texts, objects, arrays) go
// through the runtime's VariantCopy and VariantClear as ever.

#include "platform/com/bstr.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

namespace orlix::vbscript {

class Variant : public VARIANT
{
public:
    // Types whose value is all in the VARIANT itself.
    static bool plain(VARTYPE t) { return t < VT_BSTR || t == VT_BOOL || t == VT_ERROR || (t >= VT_I1 && t <= VT_UINT); }

    Variant() { init(); }
    Variant(const VARIANT &v)
    {
        init();
        assignFrom(v);
    }
    Variant(const Variant &v) : Variant(static_cast<const VARIANT &>(v)) {}
    Variant(Variant &&v) noexcept
    {
        static_cast<VARIANT &>(*this) = v;
        v.init();
    }
    Variant &operator=(const Variant &v)
    {
        if (this != &v) {
            Variant copy(v);
            swap(copy);
        }
        return *this;
    }
    Variant &operator=(Variant &&v) noexcept
    {
        swap(v);
        return *this;
    }
    ~Variant()
    {
        if (!plain(vt))
            VariantClear(this);
    }

    Variant(bool b) { setPlain(VT_BOOL).boolVal = b ? VARIANT_TRUE : VARIANT_FALSE; }
    Variant(std::uint8_t i) { setPlain(VT_UI1).bVal = i; }
    Variant(std::int16_t i) { setPlain(VT_I2).iVal = i; }
    Variant(std::int32_t i) { setPlain(VT_I4).lVal = i; }
    Variant(float f) { setPlain(VT_R4).fltVal = f; }
    Variant(double d) { setPlain(VT_R8).dblVal = d; }
    Variant(std::u16string_view s)
    {
        init();
        if (s.size() > 0x7FFFFFF8) // beyond the length a string can keep
            throw std::bad_alloc();
        BSTR b = SysAllocStringLen(s.data(), UINT(s.size()));
        if (!b)
            throw std::bad_alloc();
        vt = VT_BSTR;
        bstrVal = b;
    }
    Variant(const std::u16string &s) : Variant(std::u16string_view(s)) {}
    Variant(const char16_t *s) : Variant(std::u16string_view(s ? s : u"")) {}
    Variant(IDispatch *p) { setObject(VT_DISPATCH, p); }
    Variant(IUnknown *p) { setObject(VT_UNKNOWN, p); }
    Variant(const char *) = delete;
    Variant(const void *) = delete;

    static Variant missing()
    {
        Variant r;
        r.vt = VT_ERROR;
        r.scode = DISP_E_PARAMNOTFOUND;
        return r;
    }

    void clear()
    {
        if (!plain(vt))
            VariantClear(this);
        init();
    }
    VARIANT *put()
    {
        clear();
        return this;
    }
    void detachTo(VARIANT *out) noexcept
    {
        *out = *this;
        init();
    }
    void swap(Variant &o) noexcept { std::swap(static_cast<VARIANT &>(*this), static_cast<VARIANT &>(o)); }

private:
    void init()
    {
        vt = VT_EMPTY;
        wReserved1 = wReserved2 = wReserved3 = 0;
        brecVal = {nullptr, nullptr};
    }
    VARIANT &setPlain(VARTYPE t)
    {
        init();
        vt = t;
        return *this;
    }
    void setObject(VARTYPE t, IUnknown *p)
    {
        init();
        vt = t;
        punkVal = p;
        if (p)
            p->AddRef();
    }
    void assignFrom(const VARIANT &v)
    {
        if (plain(v.vt)) {
            static_cast<VARIANT &>(*this) = v;
            return;
        }
        const HRESULT hr = VariantCopy(this, &v);
        if (hr == E_OUTOFMEMORY)
            throw std::bad_alloc();
        if (FAILED(hr))
            init();
    }
};
static_assert(sizeof(Variant) == sizeof(VARIANT));

} // namespace orlix::vbscript

#pragma once
// BStr: an owning BSTR. Frees its string; converts from and to std::u16string
// and UTF-8; `put()` hands out the slot for an out parameter.

#include "platform/com/oleauto.h"

#include <string>
#include <string_view>
#include <utility>

namespace orlix::com {

// Appends count bytes to a string that the caller alone holds (s may be
// null). Its block grows geometrically, so that a string built by repeated
// appends costs amortised constant time per append; false, with the string
// unchanged, when memory or the length field runs out.
bool appendToString(BSTR &s, const void *bytes, std::size_t count);

class BStr
{
public:
    BStr() = default;
    BStr(std::u16string_view text); // throws std::bad_alloc when out of memory
    // A zero-terminated text (for a BSTR argument, copyOf keeps embedded zeros).
    BStr(const char16_t *text) : BStr(std::u16string_view(text ? text : u"")) {}
    static BStr fromUtf8(std::string_view text);
    // A copy of a BSTR with its full length (embedded zeros kept; null stays null).
    static BStr copyOf(BSTR s);
    // Takes over a BSTR the caller owns.
    static BStr adopt(BSTR s)
    {
        BStr r;
        r.m_s = s;
        return r;
    }
    BStr(const BStr &o);
    BStr(BStr &&o) noexcept : m_s(std::exchange(o.m_s, nullptr)) {}
    BStr &operator=(BStr o) noexcept
    {
        std::swap(m_s, o.m_s);
        return *this;
    }
    ~BStr() { SysFreeString(m_s); }

    BSTR get() const { return m_s; }
    BSTR detach() { return std::exchange(m_s, nullptr); }
    BSTR *put()
    {
        SysFreeString(std::exchange(m_s, nullptr));
        return &m_s;
    }
    // A copy for an out parameter (null stays null).
    BSTR copy() const;

    UINT length() const { return SysStringLen(m_s); }
    bool empty() const { return length() == 0; }
    std::u16string_view view() const { return {m_s ? m_s : u"", length()}; }
    std::u16string str() const { return std::u16string(view()); }
    std::string toUtf8() const;

    friend bool operator==(const BStr &a, std::u16string_view b) { return a.view() == b; }

private:
    BSTR m_s = nullptr;
};

} // namespace orlix::com

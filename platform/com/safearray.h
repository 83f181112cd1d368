#pragma once
// SafeArray: an owning SAFEARRAY*, and SafeArray::Access<T>, a scope that
// keeps the data locked (SafeArrayAccessData) while it is read or written.

#include "platform/com/oleauto.h"

#include <cstddef>
#include <initializer_list>
#include <utility>

namespace orlix::com {

class SafeArray
{
public:
    SafeArray() = default;
    // Bounds are listed left-most dimension first; the array is null when it
    // cannot be created (unsupported type, no memory).
    SafeArray(VARTYPE vt, std::initializer_list<SAFEARRAYBOUND> bounds)
        : m_p(SafeArrayCreate(vt, UINT(bounds.size()), bounds.begin()))
    {
    }
    // SafeArrayCreateForOverwrite: the caller writes every element.
    static SafeArray forOverwrite(VARTYPE vt, std::initializer_list<SAFEARRAYBOUND> bounds)
    {
        return adopt(SafeArrayCreateForOverwrite(vt, UINT(bounds.size()), bounds.begin()));
    }
    static SafeArray vector(VARTYPE vt, LONG lowerBound, ULONG count)
    {
        return adopt(SafeArrayCreateVector(vt, lowerBound, count));
    }
    static SafeArray adopt(SAFEARRAY *p)
    {
        SafeArray r;
        r.m_p = p;
        return r;
    }
    SafeArray(const SafeArray &) = delete;
    SafeArray &operator=(const SafeArray &) = delete;
    SafeArray(SafeArray &&o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    SafeArray &operator=(SafeArray &&o) noexcept
    {
        std::swap(m_p, o.m_p);
        return *this;
    }
    ~SafeArray() { SafeArrayDestroy(m_p); }

    SAFEARRAY *get() const { return m_p; }
    SAFEARRAY *detach() { return std::exchange(m_p, nullptr); }
    SAFEARRAY **put()
    {
        SafeArrayDestroy(std::exchange(m_p, nullptr));
        return &m_p;
    }
    explicit operator bool() const { return m_p != nullptr; }

    UINT dims() const { return SafeArrayGetDim(m_p); }
    LONG lowerBound(UINT dim = 1) const
    {
        LONG v = 0;
        SafeArrayGetLBound(m_p, dim, &v);
        return v;
    }
    LONG upperBound(UINT dim = 1) const
    {
        LONG v = -1;
        SafeArrayGetUBound(m_p, dim, &v);
        return v;
    }
    VARTYPE vartype() const
    {
        VARTYPE v = VT_EMPTY;
        SafeArrayGetVartype(m_p, &v);
        return v;
    }
    // Number of elements over all dimensions.
    std::size_t size() const
    {
        if (!m_p)
            return 0;
        std::size_t n = 1;
        for (USHORT d = 0; d < m_p->cDims; ++d)
            n *= m_p->rgsabound[d].cElements;
        return n;
    }

    template <class T> class Access
    {
    public:
        explicit Access(SAFEARRAY *p) : m_p(p)
        {
            void *data = nullptr;
            if (p && sizeof(T) == p->cbElements && SUCCEEDED(SafeArrayAccessData(p, &data)))
                m_data = static_cast<T *>(data);
            else
                m_p = nullptr;
        }
        explicit Access(const SafeArray &a) : Access(a.get()) {}
        Access(const Access &) = delete;
        Access &operator=(const Access &) = delete;
        ~Access()
        {
            if (m_p)
                SafeArrayUnaccessData(m_p);
        }
        // Null when the array is null or its elements are not of T's size.
        T *data() const { return m_data; }
        T &operator[](std::size_t i) const { return m_data[i]; }
        explicit operator bool() const { return m_data != nullptr || m_p != nullptr; }

    private:
        SAFEARRAY *m_p = nullptr;
        T *m_data = nullptr;
    };

private:
    SAFEARRAY *m_p = nullptr;
};

} // namespace orlix::com

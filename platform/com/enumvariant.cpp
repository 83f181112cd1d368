#include "platform/com/enumvariant.h"

#include "platform/com/comobject.h"

#include <memory>
#include <new>

namespace orlix::com {

namespace {

class VariantEnumerator : public ComObject<VariantEnumerator, IEnumVARIANT>
{
public:
    VariantEnumerator(std::shared_ptr<const std::vector<Variant>> values, std::size_t at)
        : m_values(std::move(values)), m_at(at)
    {
    }

    HRESULT Next(ULONG celt, VARIANT *rgVar, ULONG *pCeltFetched) override
    {
        if (pCeltFetched)
            *pCeltFetched = 0;
        if (celt && !rgVar)
            return E_POINTER;
        if (celt > 1 && !pCeltFetched)
            return E_INVALIDARG;
        ULONG n = 0;
        for (; n < celt && m_at < m_values->size(); ++n) {
            VariantInit(&rgVar[n]);
            const HRESULT hr = VariantCopy(&rgVar[n], &(*m_values)[m_at]);
            if (FAILED(hr)) {
                for (ULONG k = 0; k < n; ++k)
                    VariantClear(&rgVar[k]);
                return hr;
            }
            ++m_at;
        }
        if (pCeltFetched)
            *pCeltFetched = n;
        return n == celt ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG celt) override
    {
        const std::size_t left = m_values->size() - m_at;
        if (celt > left) {
            m_at = m_values->size();
            return S_FALSE;
        }
        m_at += celt;
        return S_OK;
    }
    HRESULT Reset() override
    {
        m_at = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumVARIANT **ppEnum) override
    {
        if (!ppEnum)
            return E_POINTER;
        *ppEnum = new (std::nothrow) VariantEnumerator(m_values, m_at);
        return *ppEnum ? S_OK : E_OUTOFMEMORY;
    }

private:
    std::shared_ptr<const std::vector<Variant>> m_values;
    std::size_t m_at;
};

} // namespace

HRESULT createVariantEnumerator(std::vector<Variant> values, IEnumVARIANT **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    try {
        auto shared = std::make_shared<const std::vector<Variant>>(std::move(values));
        *out = new VariantEnumerator(std::move(shared), 0);
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

} // namespace orlix::com

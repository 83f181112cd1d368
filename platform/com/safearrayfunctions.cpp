// Safe arrays. Each descriptor is preceded by 16 bytes that hold the element
// interface's IID (at -16, FADF_HAVEIID) and the element VARTYPE (at -4,
// FADF_HAVEVARTYPE); the bounds are stored right-most dimension first; the
// data is laid out with the left-most dimension varying fastest.

#include "platform/com/releasedrain.h"
#include "platform/com/variant_p.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

// Bytes in front of every descriptor: the element IID in the first 16 and the VARTYPE in the last
// 4, so the descriptor starts headerSize into its allocated block.
constexpr std::size_t headerSize = 16;
// Upper limit on dimensions; SafeArrayCopy also relies on it to size the bounds array it keeps on
// the stack.
constexpr std::size_t maxDims = 64;

std::size_t elementSize(VARTYPE vt)
{
    // Any modifier bit (VT_ARRAY, VT_BYREF and the like) gives 0, and createArray turns a size of
    // 0 into a null array.
    if (vt & ~VT_TYPEMASK)
        return 0;
    return vt == VT_VARIANT ? sizeof(VARIANT) : orlix::com::detail::variantValueSize(vt);
}

char *blockOf(SAFEARRAY *psa)
{
    // Inverse of createArray's `block + headerSize`; freeing the descriptor must go through this,
    // since the descriptor is not itself the start of an allocation.
    return reinterpret_cast<char *>(psa) - headerSize;
}

void setVartype(SAFEARRAY *psa, VARTYPE vt)
{
    const DWORD v = vt;
    // The VARTYPE is kept as a 4-byte value right before the descriptor; SafeArrayGetVartype reads
    // it back from the same offset with memcpy.
    std::memcpy(blockOf(psa) + headerSize - 4, &v, 4);
}

// Dimension nDim (1-based, left-most first) of the stored, reversed bounds.
SAFEARRAYBOUND &bound(SAFEARRAY *psa, UINT nDim)
{
    // Bounds are stored reversed, so for cDims 3 dimension 1 is rgsabound[2] and dimension 3 is
    // rgsabound[0].
    return psa->rgsabound[psa->cDims - nDim];
}

bool elementCount(const SAFEARRAY *psa, std::size_t &count)
{
    // Multiplies the element counts of all dimensions and returns false if the product would
    // overflow; a dimension of 0 skips the division and makes the count 0, e.g. bounds of 4 and 0
    // give 0.
    count = 1;
    for (USHORT d = 0; d < psa->cDims; ++d) {
        const std::size_t n = psa->rgsabound[d].cElements;
        if (n != 0 && count > std::numeric_limits<std::size_t>::max() / n)
            return false;
        count *= n;
    }
    return true;
}

VARTYPE vartypeOf(SAFEARRAY *psa)
{
    VARTYPE vt = VT_EMPTY;
    SafeArrayGetVartype(psa, &vt);
    return vt;
}

void releaseElements(SAFEARRAY *psa, std::size_t count)
{
    // A zero-element array has no data block, so there is nothing to release.
    if (!psa->pvData)
        return;
    // Strings are freed directly, since they hold nothing further; interfaces and VARIANTs may
    // hold nested arrays or objects.
    if (psa->fFeatures & FADF_BSTR) {
        auto *p = static_cast<BSTR *>(psa->pvData);
        for (std::size_t i = 0; i < count; ++i)
            SysFreeString(p[i]);
    } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        // Elements that hold more (arrays of arrays, objects) go through
        // the thread's outermost release, however deep they nest.
        orlix::com::releaseOwned(static_cast<IUnknown **>(psa->pvData), count);
    } else if (psa->fFeatures & FADF_VARIANT) {
        orlix::com::releaseOwned(static_cast<VARIANT *>(psa->pvData), count);
    }
}

// Copies one element into uninitialised storage, as the element functions do.
HRESULT copyElement(USHORT features, const void *from, void *to, std::size_t size)
{
    if (features & FADF_BSTR) {
        const BSTR s = *static_cast<const BSTR *>(from);
        BSTR copy = nullptr;
        if (s &&
            !(copy = SysAllocStringByteLen(reinterpret_cast<const char *>(s), SysStringByteLen(s))))
            return E_OUTOFMEMORY;
        *static_cast<BSTR *>(to) = copy;
    } else if (features & (FADF_UNKNOWN | FADF_DISPATCH)) {
        IUnknown *p = *static_cast<IUnknown *const *>(from);
        if (p)
            p->AddRef();
        *static_cast<IUnknown **>(to) = p;
    } else if (features & FADF_VARIANT) {
        // VariantCopy clears its destination first, so the uninitialised cell has to be turned
        // into a valid empty VARIANT before the copy.
        VariantInit(static_cast<VARIANT *>(to));
        return VariantCopy(static_cast<VARIANT *>(to), static_cast<const VARIANT *>(from));
    } else {
        // Plain numbers own nothing, so a byte copy of cbElements is the whole copy.
        std::memcpy(to, from, size);
    }
    return S_OK;
}

// zeroed: the elements start as zero bytes; otherwise arrays of plain numbers
// are left unset (elements that own something are always zeroed).
SAFEARRAY *createArray(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND *rgsabound, bool zeroed)
{
    const std::size_t size = elementSize(vt);
    if (size == 0 || cDims == 0 || cDims > maxDims || !rgsabound)
        return nullptr;
    // SAFEARRAY already contains one bound, so only cDims - 1 more are added; for cDims 3 the
    // descriptor is sizeof(SAFEARRAY) plus two bounds.
    const std::size_t descriptor = sizeof(SAFEARRAY) + (cDims - 1) * sizeof(SAFEARRAYBOUND);
    // calloc zeroes the header, cLocks and pvData, so a failure before the data is allocated only
    // needs to free this one block.
    char *block = static_cast<char *>(std::calloc(1, headerSize + descriptor));
    if (!block)
        return nullptr;
    auto *psa = reinterpret_cast<SAFEARRAY *>(block + headerSize);
    psa->cDims = USHORT(cDims);
    psa->cbElements = ULONG(size);
    // Caller bounds come left-most first and are stored reversed: with {a, b}, rgsabound[0] holds
    // b and rgsabound[1] holds a.
    for (UINT i = 0; i < cDims; ++i)
        psa->rgsabound[cDims - 1 - i] = rgsabound[i];
    psa->fFeatures = FADF_HAVEVARTYPE;
    switch (vt) {
    case VT_BSTR:
        psa->fFeatures |= FADF_BSTR;
        break;
    case VT_VARIANT:
        psa->fFeatures |= FADF_VARIANT;
        break;
    case VT_UNKNOWN:
        psa->fFeatures |= FADF_UNKNOWN | FADF_HAVEIID;
        // The IID goes at the very start of the block, 16 bytes before the descriptor.
        std::memcpy(block, &IUnknown::iid, sizeof(IID));
        break;
    case VT_DISPATCH:
        psa->fFeatures |= FADF_DISPATCH | FADF_HAVEIID;
        std::memcpy(block, &IDispatch::iid, sizeof(IID));
        break;
    default:
        break;
    }
    setVartype(psa, vt);

    std::size_t count = 0;
    // Checks both the product of the dimensions and that product times the element size, so `count
    // * size` below cannot wrap.
    if (!elementCount(psa, count) || count > std::numeric_limits<std::size_t>::max() / size) {
        std::free(block);
        return nullptr;
    }
    if (count > 0) {
        // Zeroed storage is a valid empty element of every type (null BSTR, VT_EMPTY, ...).
        const bool owning = (psa->fFeatures & (FADF_BSTR | FADF_VARIANT | FADF_UNKNOWN |
                                               FADF_DISPATCH)) != 0;
        // Owning elements are always zeroed, because release and copy treat zero bytes as an empty
        // element; only plain numbers created for overwrite skip the clearing.
        psa->pvData = zeroed || owning ? std::calloc(count, size) : std::malloc(count * size);
        if (!psa->pvData) {
            std::free(block);
            return nullptr;
        }
    }
    return psa;
}

} // namespace

SAFEARRAY *SafeArrayCreate(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND *rgsabound)
{
    return createArray(vt, cDims, rgsabound, true);
}

SAFEARRAY *SafeArrayCreateForOverwrite(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND *rgsabound)
{
    return createArray(vt, cDims, rgsabound, false);
}

SAFEARRAY *SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements)
{
    const SAFEARRAYBOUND b{cElements, lLbound};
    return SafeArrayCreate(vt, 1, &b);
}

HRESULT SafeArrayDestroy(SAFEARRAY *psa)
{
    if (!psa)
        return S_OK;
    // A locked array is refused and left intact; nothing in it is freed.
    if (psa->cLocks > 0)
        return DISP_E_ARRAYISLOCKED;
    std::size_t count = 0;
    // Elements are released before pvData is freed; nested arrays and objects go through
    // releaseOwned, so deep nesting does not deepen the native stack.
    if (elementCount(psa, count))
        releaseElements(psa, count);
    std::free(psa->pvData);
    std::free(blockOf(psa));
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY *psa, SAFEARRAY **ppsaOut)
{
    if (!ppsaOut)
        return E_INVALIDARG;
    *ppsaOut = nullptr;
    if (!psa)
        return S_OK;
    // Arrays nested in the elements are copied from a list, not recursively,
    // however deep they nest: each one's cell stays empty until its copy is
    // made, so that a copy that fails is freed as it stands.
    struct Nested
    {
        SAFEARRAY *from;
        VARIANT *cell; // null: the array asked for
        VARTYPE vt;
    };
    std::vector<Nested> nested;
    // Destination for the top-level copy; it stays null until that copy exists and is what gets
    // destroyed on failure.
    SAFEARRAY *root = nullptr;
    HRESULT hr = S_OK;
    try {
        nested.push_back({psa, nullptr, VT_EMPTY});
        // Stops at the first failure; whatever has been built so far hangs off root.
        while (!nested.empty() && SUCCEEDED(hr)) {
            const Nested n = nested.back();
            nested.pop_back();
            // Bounds are read back left-most first, because SafeArrayCreate reverses them again
            // when storing.
            SAFEARRAYBOUND bounds[maxDims];
            for (UINT d = 1; d <= n.from->cDims; ++d)
                bounds[d - 1] = bound(n.from, d);
            // The new array comes out zeroed, so every cell still waiting for its nested copy is
            // VT_EMPTY and a partial copy can be destroyed safely.
            SAFEARRAY *copy = SafeArrayCreate(vartypeOf(n.from), n.from->cDims, bounds);
            if (!copy) {
                hr = E_OUTOFMEMORY;
                break;
            }
            // The cell is given its vt and parray only once the copy exists, so a failed nested
            // copy leaves the cell empty.
            if (n.cell) {
                n.cell->vt = n.vt;
                n.cell->parray = copy;
            } else {
                root = copy;
            }
            std::size_t count = 0;
            // These bounds were just accepted by SafeArrayCreate, so this count cannot overflow.
            elementCount(n.from, count);
            const auto *from = static_cast<const char *>(n.from->pvData);
            auto *to = static_cast<char *>(copy->pvData);
            for (std::size_t i = 0; i < count && SUCCEEDED(hr); ++i) {
                const void *src = from + i * n.from->cbElements;
                void *dst = to + i * n.from->cbElements;
                const auto *v = static_cast<const VARIANT *>(src);
                // A VARIANT that holds an array by value is pushed for later rather than copied
                // here; dst points into the copy's data, which does not move while the loop runs.
                if ((n.from->fFeatures & FADF_VARIANT) && (v->vt & VT_ARRAY) &&
                    !(v->vt & VT_BYREF) && v->parray)
                    nested.push_back({v->parray, static_cast<VARIANT *>(dst), v->vt});
                else
                    hr = copyElement(n.from->fFeatures, src, dst, n.from->cbElements);
            }
        }
    } catch (const std::bad_alloc &) {
        // Thrown only by the vector's growth; it is handled like a failed SafeArrayCreate.
        hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        // Destroying root also frees every nested copy already attached to a cell.
        SafeArrayDestroy(root);
        return hr;
    }
    *ppsaOut = root;
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY *psa)
{
    if (!psa)
        return E_INVALIDARG;
    // Lock count is capped at 0xFFFF; a lock past the cap fails and leaves cLocks unchanged.
    if (psa->cLocks >= 0xFFFF)
        return E_UNEXPECTED;
    ++psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY *psa)
{
    if (!psa)
        return E_INVALIDARG;
    if (psa->cLocks == 0)
        return E_UNEXPECTED;
    --psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY *psa, void **ppvData)
{
    if (!psa || !ppvData)
        return E_INVALIDARG;
    const HRESULT hr = SafeArrayLock(psa);
    *ppvData = SUCCEEDED(hr) ? psa->pvData : nullptr;
    return hr;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY *psa)
{
    return SafeArrayUnlock(psa);
}

HRESULT SafeArrayPtrOfIndex(SAFEARRAY *psa, const LONG *rgIndices, void **ppvData)
{
    if (!psa || !rgIndices || !ppvData)
        return E_INVALIDARG;
    std::size_t offset = 0;
    std::size_t stride = 1;
    for (UINT d = 1; d <= psa->cDims; ++d) {
        const SAFEARRAYBOUND &b = bound(psa, d);
        // Computed in 64 bits so that subtracting the lower bound cannot overflow LONG.
        const std::int64_t i = std::int64_t(rgIndices[d - 1]) - b.lLbound;
        if (i < 0 || i >= std::int64_t(b.cElements))
            return DISP_E_BADINDEX;
        // The left-most dimension varies fastest: with element counts 3 and 4, lower bounds 0 and
        // indices {1, 2}, the offset is 1 + 2 * 3 = 7.
        offset += std::size_t(i) * stride;
        stride *= b.cElements;
    }
    *ppvData = static_cast<char *>(psa->pvData) + offset * psa->cbElements;
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY *psa, const LONG *rgIndices, void *pv)
{
    if (!pv)
        return E_INVALIDARG;
    void *cell = nullptr;
    HRESULT hr = SafeArrayPtrOfIndex(psa, rgIndices, &cell);
    if (FAILED(hr))
        return hr;
    // Locked for the duration of the copy, so the array cannot be destroyed in the middle of it.
    SafeArrayLock(psa);
    hr = copyElement(psa->fFeatures, cell, pv, psa->cbElements);
    SafeArrayUnlock(psa);
    return hr;
}

HRESULT SafeArrayPutElement(SAFEARRAY *psa, const LONG *rgIndices, void *pv)
{
    void *cell = nullptr;
    HRESULT hr = SafeArrayPtrOfIndex(psa, rgIndices, &cell);
    if (FAILED(hr))
        return hr;
    // Strings and interfaces are passed as the pointer itself, other types by address.
    const bool byPointer = psa->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH);
    // A null pv is accepted for strings and interfaces and stores a null element; other types need
    // an address to read from.
    if (!pv && !byPointer)
        return E_INVALIDARG;
    SafeArrayLock(psa);
    if (psa->fFeatures & FADF_BSTR) {
        BSTR copy = nullptr;
        const auto s = static_cast<BSTR>(pv);
        // The new string is allocated before the old one is freed, so running out of memory leaves
        // the cell unchanged.
        if (s && !(copy = SysAllocStringByteLen(reinterpret_cast<const char *>(s),
                                                SysStringByteLen(s)))) {
            hr = E_OUTOFMEMORY;
        } else {
            SysFreeString(*static_cast<BSTR *>(cell));
            *static_cast<BSTR *>(cell) = copy;
        }
    } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        auto *p = static_cast<IUnknown *>(pv);
        // AddRef comes before Release, so storing the pointer that is already there cannot drop
        // its last reference.
        if (p)
            p->AddRef();
        IUnknown *&slot = *static_cast<IUnknown **>(cell);
        if (slot)
            slot->Release();
        slot = p;
    } else if (psa->fFeatures & FADF_VARIANT) {
        // VariantCopy clears the cell's previous value before copying pv into it.
        hr = VariantCopy(static_cast<VARIANT *>(cell), static_cast<const VARIANT *>(pv));
    } else {
        std::memcpy(cell, pv, psa->cbElements);
    }
    SafeArrayUnlock(psa);
    return hr;
}

HRESULT SafeArrayGetLBound(SAFEARRAY *psa, UINT nDim, LONG *plLbound)
{
    if (!psa || !plLbound)
        return E_INVALIDARG;
    // Dimensions are 1-based and counted from the left.
    if (nDim == 0 || nDim > psa->cDims)
        return DISP_E_BADINDEX;
    *plLbound = bound(psa, nDim).lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY *psa, UINT nDim, LONG *plUbound)
{
    if (!psa || !plUbound)
        return E_INVALIDARG;
    if (nDim == 0 || nDim > psa->cDims)
        return DISP_E_BADINDEX;
    const SAFEARRAYBOUND &b = bound(psa, nDim);
    *plUbound = LONG(std::int64_t(b.lLbound) + std::int64_t(b.cElements) - 1);
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY *psa)
{
    return psa ? psa->cDims : 0;
}

UINT SafeArrayGetElemsize(SAFEARRAY *psa)
{
    return psa ? psa->cbElements : 0;
}

HRESULT SafeArrayGetVartype(SAFEARRAY *psa, VARTYPE *pvt)
{
    if (!psa || !pvt)
        return E_INVALIDARG;
    // createArray sets FADF_HAVEVARTYPE on every array, so this branch covers arrays created
    // there; the feature flags are a fallback for descriptors without it.
    if (psa->fFeatures & FADF_HAVEVARTYPE) {
        DWORD v = 0;
        std::memcpy(&v, blockOf(psa) + headerSize - 4, 4);
        *pvt = VARTYPE(v);
    } else if (psa->fFeatures & FADF_BSTR) {
        *pvt = VT_BSTR;
    } else if (psa->fFeatures & FADF_UNKNOWN) {
        *pvt = VT_UNKNOWN;
    } else if (psa->fFeatures & FADF_DISPATCH) {
        *pvt = VT_DISPATCH;
    } else if (psa->fFeatures & FADF_VARIANT) {
        *pvt = VT_VARIANT;
    } else {
        return E_INVALIDARG;
    }
    return S_OK;
}

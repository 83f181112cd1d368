// Task memory and BSTR allocation. A BSTR points 4 bytes past the start of its
// block, where the length in bytes (without the terminator) is stored; the
// text is followed by one 0 code unit.

#include "platform/com/bstr.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

void *CoTaskMemAlloc(std::size_t cb)
{
    return std::malloc(cb == 0 ? 1 : cb);
}

void *CoTaskMemRealloc(void *pv, std::size_t cb)
{
    return std::realloc(pv, cb == 0 ? 1 : cb);
}

void CoTaskMemFree(void *pv)
{
    std::free(pv);
}

namespace {

constexpr std::size_t prefixSize = sizeof(std::uint32_t);
constexpr std::uint32_t maxByteLen = 0xFFFFFFF0u;

std::uint32_t &bytePrefix(BSTR s)
{
    return *reinterpret_cast<std::uint32_t *>(reinterpret_cast<char *>(s) - prefixSize);
}

// Room for the length, `bytes` bytes of text and the terminators.
constexpr std::size_t blockSize(std::size_t bytes)
{
    return prefixSize + bytes + sizeof(OLECHAR) + 1;
}

// Writes the length and the terminators into a block: its string.
BSTR setLength(char *block, std::size_t bytes)
{
    const auto len = std::uint32_t(bytes);
    std::memcpy(block, &len, prefixSize);
    // Terminate both as a byte string and as a UTF-16 string.
    std::memset(block + prefixSize + bytes, 0, sizeof(OLECHAR) + 1);
    return reinterpret_cast<BSTR>(block + prefixSize);
}

// A block for `bytes` bytes of text; the text itself is left for the caller.
BSTR allocateBytes(std::size_t bytes)
{
    if (bytes > maxByteLen)
        return nullptr;
    char *block = static_cast<char *>(std::malloc(blockSize(bytes)));
    if (!block)
        return nullptr;
    return setLength(block, bytes);
}

std::size_t unitLength(const OLECHAR *s)
{
    std::size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

} // namespace

BSTR SysAllocStringLen(const OLECHAR *strIn, UINT ui)
{
    BSTR s = allocateBytes(std::size_t(ui) * sizeof(OLECHAR));
    if (!s)
        return nullptr;
    if (strIn)
        std::memcpy(s, strIn, std::size_t(ui) * sizeof(OLECHAR));
    else
        std::memset(s, 0, std::size_t(ui) * sizeof(OLECHAR));
    return s;
}

BSTR SysAllocString(const OLECHAR *psz)
{
    if (!psz)
        return nullptr;
    const std::size_t n = unitLength(psz);
    if (n > maxByteLen / sizeof(OLECHAR))
        return nullptr;
    return SysAllocStringLen(psz, UINT(n));
}

BSTR SysAllocStringByteLen(const char *psz, UINT len)
{
    BSTR s = allocateBytes(len);
    if (!s)
        return nullptr;
    if (psz)
        std::memcpy(s, psz, len);
    else
        std::memset(s, 0, len);
    return s;
}

INT SysReAllocStringLen(BSTR *pbstr, const OLECHAR *psz, UINT len)
{
    if (!pbstr)
        return FALSE;
    // The new text may lie inside the old string: copy before freeing.
    BSTR fresh = SysAllocStringLen(psz, len);
    if (!fresh)
        return FALSE;
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return TRUE;
}

INT SysReAllocString(BSTR *pbstr, const OLECHAR *psz)
{
    if (!pbstr)
        return FALSE;
    BSTR fresh = SysAllocString(psz);
    if (!fresh && psz)
        return FALSE;
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return TRUE;
}

void SysFreeString(BSTR bstrString)
{
    if (bstrString)
        std::free(reinterpret_cast<char *>(bstrString) - prefixSize);
}

UINT SysStringByteLen(BSTR bstr)
{
    return bstr ? bytePrefix(bstr) : 0;
}

UINT SysStringLen(BSTR pbstr)
{
    return pbstr ? bytePrefix(pbstr) / sizeof(OLECHAR) : 0;
}

bool orlix::com::appendToString(BSTR &s, const void *bytes, std::size_t count)
{
    if (!s) {
        if (count > maxByteLen)
            return false;
        s = SysAllocStringByteLen(static_cast<const char *>(bytes), UINT(count));
        return s != nullptr;
    }
    const std::size_t have = bytePrefix(s);
    if (count > maxByteLen - have)
        return false;
    char *block = reinterpret_cast<char *>(s) - prefixSize;
    const std::size_t need = blockSize(have + count);
    if (malloc_usable_size(block) < need) {
        // The bytes may be the string's own: keep them across the move.
        const char *from = static_cast<const char *>(bytes);
        std::string own;
        if (from >= block && from < block + blockSize(have)) {
            own.assign(from, count);
            bytes = own.data();
        }
        // Twice what is needed, so that the next appends find room.
        const std::size_t grown = std::max(need, std::min(2 * need, blockSize(maxByteLen)));
        char *moved = static_cast<char *>(std::realloc(block, grown));
        if (!moved)
            moved = static_cast<char *>(std::realloc(block, need));
        if (!moved)
            return false;
        block = moved;
        std::memcpy(block + prefixSize + have, bytes, count);
        s = setLength(block, have + count);
        return true;
    }
    std::memmove(block + prefixSize + have, bytes, count);
    s = setLength(block, have + count);
    return true;
}

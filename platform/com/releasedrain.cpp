// Freeing a container's values through the outermost release of the thread.

#include "platform/com/releasedrain.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace orlix::com {
namespace {

// The values the outermost release of a thread has still to free; the last
// is freed first.
struct Drain
{
    std::vector<VARIANT> pending;
};

thread_local Drain *t_drain = nullptr;

// Whether clearing v may free a container in turn.
bool mayNest(const VARIANT &v)
{
    if (v.vt & VT_BYREF)
        return false;
    if (v.vt & VT_ARRAY)
        return v.parray != nullptr;
    return (v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) && v.punkVal;
}

// Room for n more values, keeping the vector's doubling; false without memory.
bool makeRoom(std::vector<VARIANT> &pending, std::size_t n) noexcept
{
    if (pending.capacity() - pending.size() >= n)
        return true;
    try {
        pending.reserve(std::max(pending.size() + n, 2 * pending.capacity()));
        return true;
    } catch (const std::exception &) { // bad_alloc, length_error
        return false;
    }
}

// The outermost release: the values are freed one by one, each with all that
// its release hands to the drain.
template <class Free> void releaseOutermost(std::size_t count, const Free &freeOne) noexcept
{
    Drain drain;
    t_drain = &drain;
    for (std::size_t i = 0; i < count; ++i) {
        freeOne(i);
        while (!drain.pending.empty()) {
            VARIANT v = drain.pending.back();
            drain.pending.pop_back();
            VariantClear(&v);
        }
    }
    t_drain = nullptr;
}

// Hands the values that may hold more to the drain, the first value last,
// so that it is freed first; frees the others here. Without memory for the
// drain's list every value is freed here, as it always could be.
template <class MayNest, class Take, class Free>
void handOver(Drain &drain, std::size_t count, const MayNest &mayNestAt, const Take &take,
              const Free &freeOne) noexcept
{
    std::size_t nesting = 0;
    for (std::size_t i = 0; i < count; ++i)
        nesting += mayNestAt(i);
    if (!makeRoom(drain.pending, nesting)) {
        for (std::size_t i = 0; i < count; ++i)
            freeOne(i);
        return;
    }
    for (std::size_t i = count; i-- > 0;) {
        if (mayNestAt(i))
            drain.pending.push_back(take(i));
        else
            freeOne(i);
    }
}

// Hands the values to the drain that runs below, or is the outermost release.
template <class MayNest, class Take, class Free>
void release(std::size_t count, const MayNest &mayNestAt, const Take &take,
             const Free &freeOne) noexcept
{
    if (Drain *drain = t_drain)
        handOver(*drain, count, mayNestAt, take, freeOne);
    else
        releaseOutermost(count, freeOne);
}

} // namespace

void releaseOwned(VARIANT *values, std::size_t count) noexcept
{
    // Numbers own nothing: only texts, objects and arrays go to VariantClear.
    const auto freeOne = [values](std::size_t i) {
        if (values[i].vt == VT_BSTR || (values[i].vt & (VT_ARRAY | VT_BYREF)) ||
            values[i].vt == VT_DISPATCH || values[i].vt == VT_UNKNOWN)
            VariantClear(&values[i]);
        else
            values[i].vt = VT_EMPTY;
    };
    // Values that hold nothing more (numbers, texts) are freed here at once.
    if (std::none_of(values, values + count, mayNest)) {
        for (std::size_t i = 0; i < count; ++i)
            freeOne(i);
        return;
    }
    release(
        count, [values](std::size_t i) { return mayNest(values[i]); },
        [values](std::size_t i) {
            const VARIANT v = values[i];
            VariantInit(&values[i]);
            return v;
        },
        freeOne);
}

void releaseOwned(IUnknown **values, std::size_t count) noexcept
{
    const auto freeOne = [values](std::size_t i) {
        if (IUnknown *p = std::exchange(values[i], nullptr))
            p->Release();
    };
    release(
        count, [values](std::size_t i) { return values[i] != nullptr; },
        [values](std::size_t i) {
            VARIANT v;
            VariantInit(&v);
            v.vt = VT_UNKNOWN;
            v.punkVal = std::exchange(values[i], nullptr);
            return v;
        },
        freeOne);
}

ReleaseBoundary::ReleaseBoundary() noexcept : m_saved(std::exchange(t_drain, nullptr)) {}

ReleaseBoundary::~ReleaseBoundary()
{
    t_drain = static_cast<Drain *>(m_saved);
}

} // namespace orlix::com

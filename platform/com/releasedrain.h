#pragma once
// Freeing what a container that goes owns (an object's fields, an array's
// elements) without native recursion, so that a graph of any length (a chain
// of objects, arrays nested in arrays) is freed in constant native stack.
//
// The first container freed on a thread frees its values one by one, each
// completely: what their release frees in turn (the fields of an object
// whose last reference went, the elements of a nested array) is not freed
// there but handed to that outermost release, which frees it in a loop, the
// first value of a container first, so that the order is that of a
// recursive release: a container's values, each with all it holds, in turn.

#include "platform/com/oleauto.h"

#include <cstddef>

namespace orlix::com {

// Clears count VARIANTs that a container being freed owns; each is left
// empty (the container's storage may go as soon as this returns).
void releaseOwned(VARIANT *values, std::size_t count) noexcept;
// Releases count interface pointers (null ones skipped); each is left null.
void releaseOwned(IUnknown **values, std::size_t count) noexcept;

// Code that a release calls out to (a script's Class_Terminate, a script
// called back from an object's destructor) frees what it lets go of before
// it goes on, as anywhere else: while a ReleaseBoundary lives, the
// containers freed on this thread are freed before their release returns,
// not handed to the release that runs below the boundary.
class ReleaseBoundary
{
public:
    ReleaseBoundary() noexcept;
    ~ReleaseBoundary();
    ReleaseBoundary(const ReleaseBoundary &) = delete;
    ReleaseBoundary &operator=(const ReleaseBoundary &) = delete;

private:
    void *m_saved;
};

} // namespace orlix::com

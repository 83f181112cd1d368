#pragma once
// An IEnumVARIANT over a list of values, for collections that serve
// _NewEnum (DISPID_NEWENUM): each Next hands out copies, Clone starts a second
// walk at the same place.

#include "platform/com/interfaces.h"
#include "platform/com/variant.h"

#include <vector>

namespace orlix::com {

// *out receives an enumerator holding its own copies of the values.
HRESULT createVariantEnumerator(std::vector<Variant> values, IEnumVARIANT **out);

} // namespace orlix::com

#pragma once
// Announces the type library in code that a file (a program or a library)
// holds, so that LoadTypeLib on that file finds it.

#include "platform/com/interfaces.h"

#include <string>

namespace orlix::com {

struct TypeLibraryInfo;

void registerTypeLibraryFile(const std::string &path, const TypeLibraryInfo &library);

// The ITypeLib of a library in code (kept alive by the caller), without a file.
HRESULT createTypeLib(const TypeLibraryInfo &library, ITypeLib **pptlib);

} // namespace orlix::com
